/*
 * Decides at start-up how the previous run ended, from the record it left, its crash dump and the
 * machine's boot time, and offers to send a report when there is evidence of a crash. The start-up
 * routine marks the record as handled, has it judged, builds the report text, then raises an alert
 * whose button sends that text and shows the outcome. An exception on the way is logged and goes
 * no further.
 */
#include "services/startup_judgement.h"

#include "platform/error_log.h"
#include "services/system_probes.h"
#include "sorting/settings.h"
#include "texts/texts.h"

#include <QString>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <stdexcept>

namespace quenza::services {

namespace {

// Whitespace alone counts as blank, so a dump holding only line breaks is not taken as a trace of
// a crash.
bool blanc(const std::string& texte) { return QString::fromStdString(texte).trimmed().isEmpty(); }

// A stored boot time as a whole number of seconds: an integer, a number
// with its fraction dropped, or a text spelling an integer.
std::int64_t entier(const Json& v) {
    if (v.is_number_integer()) return v.get<std::int64_t>();
    if (v.is_number_unsigned()) {
        const std::uint64_t u = v.get<std::uint64_t>();
        if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
            throw std::invalid_argument("heure de démarrage hors limites");
        }
        return static_cast<std::int64_t>(u);
    }
    if (v.is_boolean()) return v.get<bool>() ? 1 : 0;
    if (v.is_number_float()) {
        const double d = v.get<double>();
        // The bound stays under the 64-bit maximum (about 9.22e18), so the cast below is always
        // defined; 1700000000.9 gives 1700000000.
        if (!std::isfinite(d) || std::abs(d) > 9.0e18) throw std::invalid_argument("heure de démarrage invalide");
        return static_cast<std::int64_t>(std::trunc(d));
    }
    if (v.is_string()) {
        const std::string t = QString::fromStdString(v.get<std::string>()).trimmed().toStdString();
        std::size_t fin = 0;
        std::int64_t n = 0;
        try {
            n = std::stoll(t, &fin, 10);
        } catch (const std::exception&) {
            throw std::invalid_argument("heure de démarrage invalide : " + t);
        }
        // stoll stops at the first character it cannot use: "12.5" parses as 12 with fin at 2 of 4
        // characters, and is refused here.
        if (fin != t.size()) throw std::invalid_argument("heure de démarrage invalide : " + t);
        return n;
    }
    throw std::invalid_argument("heure de démarrage invalide");
}

}  // namespace

JugementPrecedent juger_precedente(const std::optional<Json>& precedente, const std::string& plantage_precedent,
                                   std::optional<std::int64_t> boot_actuel) {
    JugementPrecedent j;
    // Leaving before juge is set tells the caller there is nothing to judge; the same goes for a
    // record of another version or of the update step.
    if (!precedente || !precedente->is_object() || precedente->empty()) return j;
    const Json& p = *precedente;
    if (json_string(p, "version") != APP_VERSION) return j;
    if (auto it = p.find("etape"); it != p.end() && it->is_string() && it->get<std::string>() == "mise_a_jour") {
        return j;
    }
    j.juge = true;
    const bool trace = !blanc(plantage_precedent);
    auto op = p.find("operation");
    j.preuve = trace || (op != p.end() && json_truthy(*op));

    // A dump is a crash whatever the machine did; otherwise a new boot
    // time says the run ended with the machine.
    auto boot = p.find("boot");
    if (!trace && boot_actuel && *boot_actuel != 0 && boot != p.end() && json_truthy(*boot)) {
        const std::int64_t avant = entier(*boot);
        const std::int64_t maintenant = *boot_actuel;
        const std::int64_t ecart = maintenant > avant ? maintenant - avant : avant - maintenant;
        // The gap is absolute, so a clock moved backwards counts too; a gap exactly equal to the
        // threshold is still the same boot.
        if (ecart > ECART_REDEMARRAGE_S) {
            j.arret_windows = true;
            // Withdraws the evidence an unfinished operation gave above: the run is then typed
            // "fermeture" and no alert is raised.
            j.preuve = false;
        }
    }
    j.type = j.preuve ? "plantage" : "fermeture";
    return j;
}

TextesIncident textes_incident(texts::Language lang) {
    return {texts::texte(lang, "incident_title"), texts::texte(lang, "incident_body"),
            texts::texte(lang, "incident_send"), texts::texte(lang, "incident_sent"),
            texts::texte(lang, "incident_not_sent")};
}

void _boite_noire_au_demarrage(BoiteNoire& boite, HoteJugement& hote) {
    try {
        const std::optional<Json> precedente = boite.precedente;
        // Set before judging, since an unreadable boot time makes entier throw: the record stays
        // marked as handled even then.
        boite.precedente_traitee = true;
        const JugementPrecedent j = juger_precedente(precedente, boite.plantage_precedent, _demarrage_windows());
        if (!j.juge) return;
        // The optional surely holds an object here, because juge is set only for a non-empty one.
        if (j.arret_windows) (*boite.precedente)["arret_windows"] = true;

        const texts::Language lang = hote.lang();
        // Built in every case: the error lines it takes are not offered
        // again, sent or not.
        const std::string texte = boite.rapport(j.type, lang.str());
        if (!j.preuve) return;
        const TextesIncident t = textes_incident(lang);
        BoiteNoire* b = &boite;
        const std::string type = j.type;
        HoteJugement::AlerteDifferee montrer = hote.alerte_differee();
        // The text and labels are captured by copy, but the box only by pointer: it must outlive
        // the alert's button.
        hote.alerte(t.titre, t.message, t.bouton, [b, type, texte, t, montrer] {
            b->envoyer(type, texte, std::nullopt, [t, montrer](bool envoye) {
                if (!montrer) return;
                montrer(t.titre, envoye ? t.envoye : t.non_envoye, envoye ? "success" : "warning");
            });
        });
    } catch (...) {
        log_exception("Exception dans un rappel de l'interface :");
    }
}

}  // namespace quenza::services
