#pragma once

// Usage statistics, their consent and the start-up judgement of the
// previous run, plugged into the running program: the settings switch's
// hooks, the consent step of start-up, the events of each operation's end,
// and the incident alert over the main window.
//
// Order of use (the process entry does it):
//   auto stats = std::make_shared<BranchementStatistiques>();
//   stats->brancher(hooks);                      // before MainWindow is built
//   mises_a_jour->statistiques(stats);           // the shell's follow-ups
//   ... QUENZAApp::create(services, ...) ...
//   stats->attacher(app->shell(), app, fenetre); // before the event loop
//   ... the application runs ...
//   stats->liberer();                            // after the loop: posts joined

#include "app/main_window.h"
#include "notices/stats_consent.h"
#include "services/usage_stats.h"

#include <cstdint>
#include <memory>
#include <string>

namespace quenza::services {
class BoiteNoire;
}

namespace quenza::toolkit {
class KitRoot;
}

namespace quenza::app {

class ApplicationShell;

class BranchementStatistiques final : public notices::HoteConsentement {
public:
    BranchementStatistiques();
    explicit BranchementStatistiques(services::OptionsStatistiques options);
    ~BranchementStatistiques() override;
    BranchementStatistiques(const BranchementStatistiques&) = delete;
    BranchementStatistiques& operator=(const BranchementStatistiques&) = delete;

    // Sets the settings switch's hooks: its state read from the record,
    // its command recording the answer.
    void brancher(BuilderHooks& hooks);
    // The application object now exists.
    void attacher(ApplicationShell& shell, std::weak_ptr<toolkit::KitRoot> racine, std::weak_ptr<MainWindow> fenetre);
    // Stops and joins the posts under way and lets go of the application.
    void liberer();

    // The shell's follow-up at +900 ms.
    void _telemetrie_demarrage();
    // The event of an operation's end ("simulation" or "tri" and its count).
    void _telemetrie(const std::string& evenement, std::int64_t valeur);

    services::Statistiques& statistiques() { return *stats_; }
    notices::ConsentementStatistiques& consentement() { return *consentement_; }

    // --- notices::HoteConsentement
    texts::Language lang() const override;
    std::shared_ptr<toolkit::W> fenetre_principale() const override;
    std::shared_ptr<toolkit::Toggle> stats_switch() const override;

private:
    ApplicationShell* shell_ = nullptr;
    std::weak_ptr<toolkit::KitRoot> racine_;
    std::weak_ptr<MainWindow> fenetre_;
    std::unique_ptr<services::Statistiques> stats_;
    std::unique_ptr<notices::ConsentementStatistiques> consentement_;
};

// The shell's follow-up at +6000 ms for the recorder `boite`: the previous
// run judged, its incident alert shown over the application's main window.
void juger_session_precedente(services::BoiteNoire& boite, ApplicationShell& app);

}  // namespace quenza::app
