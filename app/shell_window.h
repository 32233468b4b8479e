#pragma once

// The window commands the application shell gives its main window. The
// program's window implements them over the toolkit's main-window class;
// tests use a double that records them and runs timers on demand.

#include "app/palette.h"

#include <functional>
#include <string>

namespace quenza::app {

class ShellWindow {
public:
    virtual ~ShellWindow() = default;

    virtual void withdraw() = 0;
    virtual void deiconify() = 0;
    virtual void title(const std::string& text) = 0;
    virtual void background(const toolkit::Value& colour) = 0;
    virtual void geometry(int width, int height) = 0;
    virtual void resizable(bool width, bool height) = 0;
    virtual void minsize(int width, int height) = 0;
    // state("zoomed"): a shown window is maximised now, a hidden one when
    // it is next shown.
    virtual void zoom() = 0;
    // Raises and activates the window.
    virtual void lift_and_focus() = 0;
    virtual void update_idletasks() = 0;
    // The window manager's close button.
    virtual void on_close_request(std::function<void()> handler) = 0;
    // Runs `callback` once on the UI thread after `ms` milliseconds (0: at
    // the first idle moment), through the callback-error policy.
    virtual void after(int ms, std::function<void()> callback) = 0;
    // Destroys the window; the event loop ends at its next turn.
    virtual void destroy() = 0;
};

}  // namespace quenza::app
