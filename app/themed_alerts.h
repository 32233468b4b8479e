#pragma once

// The shell's own alerts (the recovery warning at start-up, closing during
// an operation, a profile that could not be saved) in the themed dialog
// over the main window, as the pages show theirs. Before the main window
// exists, or once it has gone, the plain message box stands in.

#include "app/services.h"
#include "toolkit/widget.h"

#include <functional>
#include <memory>
#include <string>

namespace quenza::app {

class ThemedAlerts final : public AlertServices {
public:
    // `fenetre`: the window the dialog opens over; by default the live
    // main window of the process.
    explicit ThemedAlerts(std::function<std::shared_ptr<toolkit::W>()> fenetre = {});

    std::shared_ptr<AlertHandle> alerte(const std::string& titre, const std::string& message,
                                        const std::string& kind, const std::string& action_text = {},
                                        std::function<void()> action = {}) override;

private:
    std::function<std::shared_ptr<toolkit::W>()> fenetre_;
    MessageBoxAlerts repli_;
};

}  // namespace quenza::app
