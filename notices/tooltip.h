#pragma once

// A short explanatory text on one widget: after the pointer rests on it for
// a delay a tip window opens just below it; leaving the widget or pressing a
// mouse button on it closes the tip. The widget's leave event alone is not
// trusted: a modal window (the folder chooser) or a scroll can take the
// pointer away without one, so the tip opens only while the pointer is over
// the widget and, while open, closes itself once the pointer is elsewhere.

#include "toolkit/tooltip.h"
#include "toolkit/widget.h"

#include <QPointer>

#include <memory>
#include <optional>
#include <string>

namespace quenza::notices {

class ToolTip : public std::enable_shared_from_this<ToolTip> {
public:
    static constexpr int DELAI_DEFAUT_MS = 550;
    // How often an open tip looks where the pointer is.
    static constexpr int VEILLE_MS = 200;

    // Adds its handlers to the widget's own ("<Enter>", "<Leave>",
    // "<ButtonPress>"); they do nothing once the tooltip is gone.
    static std::shared_ptr<ToolTip> creer(const std::shared_ptr<toolkit::W>& widget, std::string text,
                                          int delay = DELAI_DEFAUT_MS);
    ~ToolTip();
    ToolTip(const ToolTip&) = delete;
    ToolTip& operator=(const ToolTip&) = delete;

    void _schedule();
    void _show();
    void _hide();
    void set_text(std::string text);
    // Whether the pointer is over the widget, shown and alive.
    bool _pointeur_dessus() const;
    // The open tip's look at the pointer: closes it when it left the widget,
    // else looks again VEILLE_MS later.
    void _veiller();

    const std::string& text() const { return text_; }
    int delay() const { return delay_; }
    // The open tip window, null while none is shown.
    toolkit::TipWindow* tip() const { return tip_.data(); }
    bool pending() const { return job_.has_value(); }

private:
    ToolTip(const std::shared_ptr<toolkit::W>& widget, std::string text, int delay);

    std::weak_ptr<toolkit::W> widget_;
    std::string text_;
    int delay_;
    QPointer<toolkit::TipWindow> tip_;
    std::optional<std::string> job_;
    std::optional<std::string> veille_;
};

}  // namespace quenza::notices
