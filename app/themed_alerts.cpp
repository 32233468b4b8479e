/*
 * Opens the shell's alerts as themed dialogs over the main window, or as plain message boxes when
 * there is no live window. The window is looked up at each alert, so the choice follows the
 * program's current state. The returned handle only observes the dialog and does not keep it open.
 */
#include "app/themed_alerts.h"

#include "notices/alert.h"
#include "toolkit/toplevel.h"

namespace quenza::app {

namespace {

class ThemedHandle final : public AlertHandle {
public:
    explicit ThemedHandle(std::weak_ptr<notices::QUENZAAlert> alerte) : alerte_(std::move(alerte)) {}

    bool winfo_exists() const override {
        auto a = alerte_.lock();
        return a && a->winfo_exists();
    }
    void lift_and_focus() override {
        // Once the dialog is gone the lock fails and this does nothing, so a caller may keep the
        // handle for as long as it likes.
        if (auto a = alerte_.lock(); a && a->winfo_exists()) {
            a->lift();
            a->focus_force();
        }
    }

private:
    std::weak_ptr<notices::QUENZAAlert> alerte_;
};

// The newest live main window.
std::shared_ptr<toolkit::W> fenetre_principale() {
    // Walks from the end, where the newest entry is. An expired entry locks to null, the cast of
    // null is null, and the loop moves on.
    for (auto it = toolkit::TOPLEVELS().rbegin(); it != toolkit::TOPLEVELS().rend(); ++it) {
        if (auto root = std::dynamic_pointer_cast<toolkit::KitRoot>(it->lock()); root && root->_alive) {
            return root;
        }
    }
    return nullptr;
}

}  // namespace

ThemedAlerts::ThemedAlerts(std::function<std::shared_ptr<toolkit::W>()> fenetre)
    : fenetre_(fenetre ? std::move(fenetre) : fenetre_principale) {}

std::shared_ptr<AlertHandle> ThemedAlerts::alerte(const std::string& titre, const std::string& message,
                                                  const std::string& kind, const std::string& action_text,
                                                  std::function<void()> action) {
    std::shared_ptr<toolkit::W> parent = fenetre_();
    if (!parent || !parent->_alive) {
        // The action is moved in one branch only, so it reaches either the box or the dialog.
        return repli_.alerte(titre, message, kind, action_text, std::move(action));
    }
    auto a = notices::QUENZAAlert::ouvrir(parent, titre, message, kind, std::move(action), action_text);
    return std::make_shared<ThemedHandle>(a);
}

}  // namespace quenza::app
