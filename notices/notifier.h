#pragma once

// Whether notifications are welcome now, and the one way every feature
// notifies: a notification card, or nothing when the user has switched
// notifications off or is busy (presentation, full-screen program, locked
// screen). Every doubt lets the card through.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace quenza::notices {

// A stored switch: a number, or a text that spells one.
using ValeurInterrupteur = std::variant<std::int64_t, std::string>;

// What the system says, asked afresh each time. The Windows answers come
// from the per-user notification switches of the registry and the shell's
// user notification state; where neither exists (this build's system) the
// probe says so and the answer is yes.
class SondeNotifications {
public:
    virtual ~SondeNotifications() = default;
    // False where there is no registry at all.
    virtual bool registre_present() const = 0;
    // The value under the current user's `cle`, or nullopt when the key or
    // the value can't be opened or read.
    virtual std::optional<ValeurInterrupteur> lire(std::string_view cle, std::string_view nom) const = 0;
    // The user notification state (1 to 7), or nullopt when the query
    // fails or can't be made.
    virtual std::optional<int> etat_utilisateur() const = 0;
};

// The probe of the system this program runs on.
const SondeNotifications& sonde_systeme();

// False only when a switch reads 0 or the shell reports a state other
// than "accepts notifications" (5) and "store app in front" (7).
bool _windows_accepte_notifications(const SondeNotifications& sonde = sonde_systeme());

// Shows one card with `titre` and the one-line `texte`, whose click runs
// `sur_clic`; nothing when notifications are refused (dropped, not kept).
// A failure of the card is logged and goes no further.
void _quenza_notifier(const std::string& titre, const std::string& texte, std::function<void()> sur_clic,
                      const SondeNotifications& sonde = sonde_systeme());

}  // namespace quenza::notices
