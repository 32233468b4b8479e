#pragma once

// The tray icon in the running program: one icon for both automatic-sorting
// engines, behind the shell's TrayServices (closing to the background, the
// icon hidden when the program really ends) and the workspace's
// TrayEntreprise (its start-up and language follow-ups).

#include "app/services.h"
#include "autosort/auto_engine.h"
#include "enterprise/workspace_services.h"
#include "notices/tray.h"

#include <functional>
#include <memory>

namespace quenza::app {

class BranchementTray final : public TrayServices, public enterprise::TrayEntreprise {
public:
    explicit BranchementTray(notices::PlateformeTray& plateforme = notices::plateforme_tray_systeme());

    // Links the tray to the running program: the shell (window, close, quit
    // flag) and the engines, found afresh at each use (the personal one
    // may not exist).
    void attacher(ApplicationShell& app, std::function<autosort::AutoEngine*()> moteur,
                  std::function<autosort::AutoEngine*()> perso = {});
    void detacher();

    // --- TrayServices
    bool _fermeture_vers_arriere_plan(ApplicationShell& app) override;
    bool icone_visible() const override;
    void cacher_icone() override;

    // --- TrayEntreprise
    void reinitialiser() override;
    void _auto_maj_tray() override;

    notices::TrayQuenza& tray() { return tray_; }

private:
    notices::TrayQuenza tray_;
};

}  // namespace quenza::app
