/*
 * Decides whether a notification card may appear, then shows it. The answer comes from a probe:
 * first its stored switches in table order, then the shell's state number, with an absent answer
 * at either stage counting as yes. The built-in probe has neither to offer, so under the default
 * argument cards go through; a caller can pass another probe that refuses.
 */
#include "notices/notifier.h"

#include "notices/notification_card.h"
#include "toolkit/diag.h"

#include <cctype>

namespace quenza::notices {

namespace {

// Neither the registry nor the shell's notification state exist here.
class SondeAbsente final : public SondeNotifications {
public:
    bool registre_present() const override { return false; }
    std::optional<ValeurInterrupteur> lire(std::string_view, std::string_view) const override { return std::nullopt; }
    std::optional<int> etat_utilisateur() const override { return std::nullopt; }
};

// The decimal number a stored value spells; nullopt when it spells none.
std::optional<std::int64_t> en_entier(const ValeurInterrupteur& v) {
    if (const auto* n = std::get_if<std::int64_t>(&v)) {
        return *n;
    }
    std::string_view s = std::get<std::string>(v);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
    bool negatif = false;
    if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
        negatif = s.front() == '-';
        s.remove_prefix(1);
    }
    // The length counts digits once spaces and sign are gone. Eighteen nines still fit in 64 bits,
    // so the loop below cannot overflow; a lone "-" is empty here and spells no number.
    if (s.empty() || s.size() > 18) {
        return std::nullopt;
    }
    std::int64_t n = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return std::nullopt;
        n = n * 10 + (c - '0');
    }
    // " -0 " is trimmed, loses its sign and gives 0, which reads as switched off; "1.0" stops at
    // the point and gives nullopt.
    return negatif ? -n : n;
}

struct Interrupteur {
    const char* cle;
    const char* nom;
};
constexpr Interrupteur INTERRUPTEURS[] = {
    {"Software\\Microsoft\\Windows\\CurrentVersion\\PushNotifications", "ToastEnabled"},
    {"Software\\Microsoft\\Windows\\CurrentVersion\\Notifications\\Settings", "NOC_GLOBAL_SETTING_TOASTS_ENABLED"},
};

constexpr int QUNS_ACCEPTS_NOTIFICATIONS = 5;
constexpr int QUNS_APP = 7;

}  // namespace

const SondeNotifications& sonde_systeme() {
    static const SondeAbsente sonde;
    return sonde;
}

bool _windows_accepte_notifications(const SondeNotifications& sonde) {
    if (sonde.registre_present()) {
        for (const Interrupteur& i : INTERRUPTEURS) {
            const std::optional<ValeurInterrupteur> v = sonde.lire(i.cle, i.nom);
            // A switch that can't be read has no say: the next one is still consulted.
            if (!v) {
                continue;
            }
            const std::optional<std::int64_t> n = en_entier(*v);
            if (!n) {
                // A value that is no number ends the switch reading; the
                // shell's state decides.
                break;
            }
            // One zero is enough to refuse, while a non-zero value only moves on: 1 in the first
            // switch and 0 in the second gives false.
            if (*n == 0) {
                return false;
            }
        }
    }
    const std::optional<int> etat = sonde.etat_utilisateur();
    if (!etat) {
        return true;
    }
    return *etat == QUNS_ACCEPTS_NOTIFICATIONS || *etat == QUNS_APP;
}

void _quenza_notifier(const std::string& titre, const std::string& texte, std::function<void()> sur_clic,
                      const SondeNotifications& sonde) {
    if (!_windows_accepte_notifications(sonde)) {
        return;
    }
    try {
        QuenzaNotification::montrer(titre, texte, std::move(sur_clic));
    } catch (...) {
        toolkit::_log_exc();
    }
}

}  // namespace quenza::notices
