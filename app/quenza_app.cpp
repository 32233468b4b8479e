/*
 * Joins the toolkit's main window to the application shell. Creation runs in two stages: the
 * constructor only stores its arguments, then the after-create step builds the window adapter and
 * the shell on top of it. Shell commands go through the adapter back to this object, while other
 * windows ask it for palette, language and icon. Those language and icon queries also work before
 * the shell exists, using defaults.
 */
#include "app/quenza_app.h"

#include "app/icons.h"
#include "app/palette.h"
#include "texts/texts.h"
#include "toolkit/core.h"

namespace quenza::app {

// The shell's window commands on the toolkit main window.
class QUENZAApp::Window final : public ShellWindow {
public:
    explicit Window(QUENZAApp& root) : root_(root) {}

    void withdraw() override { root_.withdraw(); }
    void deiconify() override { root_.deiconify(); }
    void title(const std::string& text) override { root_.title(toolkit::Value(text)); }
    void background(const toolkit::Value& colour) override { root_.configure({{"fg_color", colour}}); }
    void geometry(int width, int height) override {
        // The size travels as one "WIDTHxHEIGHT" string: 1200 and 800 become "1200x800".
        root_.geometry(toolkit::Value(std::to_string(width) + "x" + std::to_string(height)));
    }
    void resizable(bool width, bool height) override { root_.resizable(toolkit::Value(width), toolkit::Value(height)); }
    void minsize(int width, int height) override { root_.minsize(toolkit::Value(width), toolkit::Value(height)); }
    void zoom() override {
        try {
            // Maximising is asked for in two ways, as a window state and, if the toolkit refuses
            // that, as an attribute. A second refusal is swallowed, so the window just keeps its
            // size and start-up goes on.
            root_.state(toolkit::Value("zoomed"));
        } catch (const toolkit::KitError&) {
            try {
                root_.attributes({toolkit::Value("-zoomed"), toolkit::Value(true)});
            } catch (const toolkit::KitError&) {
            }
        }
    }
    void lift_and_focus() override {
        root_.lift();
        root_.focus_force();
        if (QWidget* q = root_.qw()) {
            q->activateWindow();
        }
    }
    void update_idletasks() override { root_.update_idletasks(); }
    void on_close_request(std::function<void()> handler) override {
        root_.protocol("WM_DELETE_WINDOW", std::move(handler));
    }
    void after(int ms, std::function<void()> callback) override { root_.W::after(ms, std::move(callback)); }
    void destroy() override { root_.destroy(); }

private:
    // The adapter is owned by this same root, so the reference stays valid for as long as the
    // adapter lives.
    QUENZAApp& root_;
};

std::shared_ptr<QUENZAApp> QUENZAApp::create(ShellServices services, bool arriere_plan) {
    // Going through make matters: it triggers the after-create step, without which the shell
    // pointer stays null and shell() must not be called.
    return toolkit::W::make<QUENZAApp>(std::move(services), arriere_plan);
}

QUENZAApp::QUENZAApp(ShellServices services, bool arriere_plan)
    : KitRoot(), services_(std::move(services)), arriere_plan_(arriere_plan) {}

// Defined here because the header only declares Window, and destroying its unique_ptr needs the
// complete type.
QUENZAApp::~QUENZAApp() = default;

void QUENZAApp::_mark_dead() {
    // Alerts are let go before the base class marks the window dead. The shell is still null if
    // the window dies before construction got that far.
    if (shell_) shell_->_liberer_alertes();
    KitRoot::_mark_dead();
}

void QUENZAApp::_after_create() {
    KitRoot::_after_create();
    window_ = std::make_unique<Window>(*this);
    // The shell receives a reference to the adapter, so the adapter is made first; members are
    // destroyed in reverse order, so the shell also goes first. It is stored before construire()
    // runs, so lang() already reaches it during construction.
    shell_ = std::make_unique<ApplicationShell>(*window_, services_, arriere_plan_);
    shell_->construire();
}

look::Palette QUENZAApp::_palette() const { return app::_palette(); }

texts::Language QUENZAApp::lang() const { return shell_ ? shell_->lang : texts::Language(); }

void QUENZAApp::_appliquer_icone_fenetre(toolkit::W& fenetre) {
    auto* top = dynamic_cast<toolkit::TopBase*>(&fenetre);
    if (!top) {
        return;
    }
    // The mode is read afresh at each call, so a window opened after a theme change passes the
    // current one.
    const std::string mode = shell_ ? shell_->theme_mode : std::string("dark");
    if (!icons_) {
        // Decoded once, on the first window that asks.
        icons_ = std::make_unique<WindowIcons>();
        icons_->_creer_icone_fenetre(nullptr, mode);
    }
    icons_->_appliquer_icone_fenetre(*top, mode, false);
}

}  // namespace quenza::app
