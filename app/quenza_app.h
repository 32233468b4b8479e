#pragma once

// The application object: the program's main window, a toolkit main
// window, owning the shell state of the running program.

#include "app/application_shell.h"
#include "app/icons.h"
#include "app/services.h"
#include "notices/alert.h"
#include "toolkit/toplevel.h"

#include <memory>

namespace quenza::app {

class QUENZAApp : public toolkit::KitRoot, public notices::ApplicationFenetres {
public:
    // Builds the application object with its window hidden and its timers
    // armed; whatever a construction step raises propagates.
    static std::shared_ptr<QUENZAApp> create(ShellServices services, bool arriere_plan);

    QUENZAApp(ShellServices services, bool arriere_plan);
    ~QUENZAApp() override;

    ApplicationShell& shell() { return *shell_; }

    // Runs the construction steps once the window exists; called by make.
    void _after_create() override;
    // The window gone, nothing is asked any more: alerts held back for a
    // question still to come are let go.
    void _mark_dead() override;

    // What the windows it owns find by walking their masters.
    look::Palette _palette() const override;
    texts::Language lang() const override;
    void _appliquer_icone_fenetre(toolkit::W& fenetre) override;

private:
    class Window;

    ShellServices services_;
    const bool arriere_plan_;
    std::unique_ptr<Window> window_;
    std::unique_ptr<ApplicationShell> shell_;
    std::unique_ptr<WindowIcons> icons_;
};

}  // namespace quenza::app
