#pragma once

// A few seconds after start-up, the previous run is judged once: did it
// crash, was it closed abruptly, or did it only stop because the machine
// was shut down or restarted? Its report text is built in every case (the
// error lines it takes are then never offered again). A report leaves the
// computer only when the user asks for it in the alert shown for evidence
// of a crash; the statistics consent does not cover incident reports, so
// nothing goes out on its strength, and the alert's upload carries a fresh
// identifier, never the installation's.

#include "platform/json.h"
#include "services/boite_noire.h"
#include "texts/language.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace quenza::services {

// Boot times further apart than this mean the machine started again.
inline constexpr std::int64_t ECART_REDEMARRAGE_S = 300;

// What the judgement makes of the previous run.
struct JugementPrecedent {
    // A record of this version that did not end to install an update.
    bool juge = false;
    // Evidence of a crash: a fault dump, or an operation running.
    bool preuve = false;
    // The machine was shut down or restarted during that run.
    bool arret_windows = false;
    // "plantage" with evidence, "fermeture" without; "" when not judged.
    std::string type;
};

// The judgement of a previous run's record and fault-dump tail, given the
// current boot time. A stored boot time that is not a number throws
// std::invalid_argument.
JugementPrecedent juger_precedente(const std::optional<Json>& precedente, const std::string& plantage_precedent,
                                   std::optional<std::int64_t> boot_actuel);

// The texts of the incident alert in a language.
struct TextesIncident {
    std::string titre;
    std::string message;
    std::string bouton;
    // How the upload ended.
    std::string envoye;
    std::string non_envoye;
};
TextesIncident textes_incident(texts::Language lang);

// What the judgement reaches of the application.
class HoteJugement {
public:
    virtual ~HoteJugement() = default;
    // The interface language.
    virtual texts::Language lang() const = 0;
    // The common warning alert over the main window; its extra button,
    // labelled `action_text`, closes it and then runs `action`.
    virtual void alerte(const std::string& titre, const std::string& message, const std::string& action_text,
                        std::function<void()> action) = 0;
    // A function that shows a plain alert (title, message, kind) over the
    // main window. It may be called from any thread and after this host is
    // gone, so it reaches the interface through the UI queue only.
    using AlerteDifferee =
        std::function<void(const std::string& titre, const std::string& message, const std::string& kind)>;
    virtual AlerteDifferee alerte_differee() = 0;
};

// The judgement itself, on the UI thread, once per process: marks the
// previous run handled, notes a shutdown of the machine in its record,
// builds its report and, with evidence of a crash, offers to send it; once
// the upload ends the user is told whether it was sent. Any failure on the
// way stops it there and goes to the error log; nothing is shown for it.
// `boite` must outlive the alert.
void _boite_noire_au_demarrage(BoiteNoire& boite, HoteJugement& hote);

}  // namespace quenza::services
