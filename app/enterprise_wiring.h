#pragma once

// Puts the enterprise workspace into the running program: its settings
// record and start-up behind EnterpriseServices, its page behind the
// builder hooks, and its language follow-ups behind the language switch.
//
//   auto e = brancher_entreprise(hooks);         // before MainWindow is built
//   auto fenetre = std::make_shared<MainWindow>(std::move(hooks));
//   e->fenetre = fenetre;
//   services.enterprise = e;
//   services.tray = e->tray();
//   ... the application object is made ...
//   e->brancher_langue(host);                    // before attacher_langue
//   ... the application runs ...
//   e->liberer();                                // after the event loop

#include "app/language_switch.h"
#include "app/main_window.h"
#include "app/services.h"
#include "app/tray_adapter.h"
#include "autosort/auto_engine.h"
#include "enterprise/auto_host.h"
#include "enterprise/auto_personal.h"
#include "enterprise/enterprise_workspace.h"

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

namespace quenza::app {

class EntrepriseBranchement final : public EnterpriseServices {
public:
    EntrepriseBranchement();
    ~EntrepriseBranchement() override;
    EntrepriseBranchement(const EntrepriseBranchement&) = delete;
    EntrepriseBranchement& operator=(const EntrepriseBranchement&) = delete;

    // --- EnterpriseServices: the first call makes the workspace over the
    // shell's fields.
    autosort::AutoTeamSettings _ent_charger_config(ApplicationShell& app) override;
    void _ent_initialiser(ApplicationShell& app) override;
    std::optional<bool> mode_auto_actif() const override;

    // The workspace, once the shell has read the settings (null before and
    // after liberer).
    enterprise::EnterpriseWorkspace* espace() const { return espace_.get(); }

    // The Enterprise page rebuild and its follow-up after a language switch.
    void brancher_langue(LanguageSwitchHost& host);
    // Frees the workspace before the application object goes; a batch of
    // automatic sorting still running stops after its current file.
    void liberer();
    // At quit, before liberer: both engines asked to stop, and waited for
    // until `limite`. False when one still works then.
    bool arreter_avant(std::chrono::steady_clock::time_point limite);

    // The application object the workspace was made over (null before and
    // after liberer).
    ApplicationShell* application() const { return app_; }

    // The enterprise engine of automatic sorting (null before the settings
    // are read).
    autosort::AutoEngine* moteur_auto() const { return moteur_auto_.get(); }
    // The personal engine (null until the enterprise start-up has made it)
    // and the sidebar's Automatic page that shows it.
    autosort::AutoEngine* moteur_perso() const { return moteur_perso_.get(); }
    enterprise::PageAutomatique* page_auto() const { return page_auto_.get(); }

    // The tray icon of both engines, for the shell's services; another one
    // (a test's, on a fake tray) may take its place before the shell is
    // made.
    std::shared_ptr<BranchementTray> tray() const { return tray_; }
    void utiliser_tray(std::shared_ptr<BranchementTray> t) {
        if (t) tray_ = std::move(t);
    }

    // Receives the page for its navigation.
    std::weak_ptr<MainWindow> fenetre;
    // Run on the workspace as soon as it is made, before the shell's start-up
    // uses it: the parts that plug their views and services into it.
    std::vector<std::function<void(enterprise::EnterpriseWorkspace&)>> a_la_creation;

private:
    class Hote;
    friend std::shared_ptr<EntrepriseBranchement> brancher_entreprise(BuilderHooks& hooks);

    ApplicationShell* app_ = nullptr;
    std::shared_ptr<enterprise::HoteAutoEntreprise> hote_auto_;
    std::shared_ptr<autosort::AutoEngine> moteur_auto_;
    std::shared_ptr<enterprise::HoteAutoParticulier> hote_perso_;
    std::shared_ptr<autosort::AutoEngine> moteur_perso_;
    std::unique_ptr<enterprise::PageAutomatique> page_auto_;
    std::shared_ptr<BranchementTray> tray_ = std::make_shared<BranchementTray>();
    std::unique_ptr<enterprise::EnterpriseWorkspace> espace_;
};

// Sets the builder hooks of the Enterprise page and of the Automatic page.
std::shared_ptr<EntrepriseBranchement> brancher_entreprise(BuilderHooks& hooks);

}  // namespace quenza::app
