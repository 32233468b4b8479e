#pragma once

// The consent to usage statistics: asked shortly after each start as long
// as no answer is stored, in a small window that does not block the main
// one, and changed at will with the settings switch, which always mirrors
// the stored answer. A yes sends the opening events. A no removes nothing
// but gives the installation a new identifier, so that what a later yes
// sends cannot be tied to what was sent before. The consent covers usage
// statistics only: incident reports go out only when the user asks for
// each one.

#include "services/usage_stats.h"
#include "texts/language.h"
#include "toolkit/widget.h"

#include <functional>
#include <memory>
#include <string>

namespace quenza::toolkit {
class KitButton;
class KitLabel;
class KitToplevel;
class Toggle;
}  // namespace quenza::toolkit

namespace quenza::notices {

// What the consent reaches of the application.
class HoteConsentement {
public:
    virtual ~HoteConsentement() = default;
    // The interface language.
    virtual texts::Language lang() const = 0;
    // The main window: owner of the dialog, and the timer of the
    // continuation.
    virtual std::shared_ptr<toolkit::W> fenetre_principale() const = 0;
    // The settings switch once the main window has built it, else null.
    virtual std::shared_ptr<toolkit::Toggle> stats_switch() const = 0;
};

// The consent dialog's widgets, for the code that acts like the user.
struct DialogueConsentement {
    std::weak_ptr<toolkit::KitToplevel> fenetre;
    std::weak_ptr<toolkit::KitLabel> titre, corps;
    std::weak_ptr<toolkit::KitButton> oui, non;
};

class ConsentementStatistiques {
public:
    static constexpr int DELAI_APRES_MS = 200;

    ConsentementStatistiques(HoteConsentement& hote, services::Statistiques& statistiques);

    // The start-up step: the dialog while the answer was never given;
    // otherwise the opening events, then `apres` at once.
    void _telemetrie_demarrage(std::function<void()> apres = {});
    // Builds the dialog (not modal) and returns at once; the answer comes
    // through its buttons, and `apres` runs 200 ms after it. Closing it by
    // its title bar records nothing and skips `apres`. What building it
    // raises reaches the caller.
    void _stats_demander_accord(std::function<void()> apres = {});
    // Records a yes or a no, brings the switch in step, and on a yes sends
    // the opening events.
    void _stats_definir_accord(bool accord);
    // The switch's command, after it has changed state. Silent on any
    // failure.
    void _stats_basculer();

    // The dialog built last (its widgets expire once it is gone).
    const DialogueConsentement& dialogue() const { return dialogue_; }

private:
    HoteConsentement& hote_;
    services::Statistiques& stats_;
    DialogueConsentement dialogue_;
};

}  // namespace quenza::notices
