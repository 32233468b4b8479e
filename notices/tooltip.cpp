/*
 * Opens a tip under a widget once the pointer has rested on it, and closes it when the pointer
 * goes. Entering runs _schedule, whose timer runs _show; from then on _veiller re-arms itself
 * while the tip is open. _hide undoes any of these stages. Handlers and timers hold the tooltip
 * weakly, so the caller must keep the pointer that creer returns or the tooltip vanishes at once.
 */
#include "notices/tooltip.h"

#include "toolkit/core.h"

#include <QCursor>
#include <QScreen>
#include <QWidget>

#include <stdexcept>

namespace quenza::notices {

ToolTip::ToolTip(const std::shared_ptr<toolkit::W>& widget, std::string text, int delay)
    : widget_(widget), text_(std::move(text)), delay_(delay) {}

std::shared_ptr<ToolTip> ToolTip::creer(const std::shared_ptr<toolkit::W>& widget, std::string text, int delay) {
    // The constructor is private, out of make_shared's reach; shared ownership is still required,
    // because weak_from_this serves the timers.
    std::shared_ptr<ToolTip> t(new ToolTip(widget, std::move(text), delay));
    std::weak_ptr<ToolTip> faible = t;
    if (widget) {
        widget->bind("<Enter>", [faible](const toolkit::Event&) {
            if (auto s = faible.lock()) s->_schedule();
        }, "+");
        widget->bind("<Leave>", [faible](const toolkit::Event&) {
            if (auto s = faible.lock()) s->_hide();
        }, "+");
        widget->bind("<ButtonPress>", [faible](const toolkit::Event&) {
            if (auto s = faible.lock()) s->_hide();
        }, "+");
    }
    return t;
}

// Pending timers need no cancelling here: their weak pointer has expired, so they fire without
// effect.
ToolTip::~ToolTip() {
    // A tooltip dropped by its owner takes its tip window with it.
    if (tip_) {
        tip_->close();
        tip_->deleteLater();
    }
}

void ToolTip::_schedule() {
    // Cancels an earlier wait, so entering again restarts the full delay and two openings are
    // never pending together.
    _hide();
    auto w = widget_.lock();
    if (!w) return;
    std::weak_ptr<ToolTip> faible = weak_from_this();
    job_ = w->after(delay_, [faible] {
        if (auto s = faible.lock()) s->_show();
    });
}

void ToolTip::_show() {
    // This timer has fired; forgetting its id makes pending() false and keeps _hide from
    // cancelling a spent timer.
    job_.reset();
    auto w = widget_.lock();
    if (tip_ || !w || !w->winfo_exists()) {
        return;
    }
    // A leave that never came (the pointer went away under a modal window)
    // must not leave a tip under nobody's pointer.
    if (!_pointeur_dessus()) {
        return;
    }
    const double x = static_cast<double>(w->winfo_rootx() + w->winfo_width() / 2);
    // A widget at (100, 50) measuring 80 by 30 gives the point (140, 88): its horizontal middle, 8
    // pixels below its lower edge.
    const double y = static_cast<double>(w->winfo_rooty() + w->winfo_height() + 8);
    tip_ = new toolkit::TipWindow(text_, x, y);
    _veiller();
}

bool ToolTip::_pointeur_dessus() const {
    auto w = widget_.lock();
    if (!w || !w->winfo_exists()) return false;
    QWidget* q = w->qw();
    if (!q || !q->isVisible()) return false;
    const QRect zone(q->mapToGlobal(QPoint(0, 0)), q->size());
    return zone.contains(QCursor::pos(q->screen()));
}

void ToolTip::_veiller() {
    veille_.reset();
    if (!tip_) return;
    if (!_pointeur_dessus()) {
        _hide();
        return;
    }
    auto w = widget_.lock();
    if (!w) return;
    std::weak_ptr<ToolTip> faible = weak_from_this();
    // If the timer can't be set the tip stays open unwatched; a leave or a button press still
    // closes it.
    try {
        veille_ = w->after(VEILLE_MS, [faible] {
            if (auto s = faible.lock()) s->_veiller();
        });
    } catch (const toolkit::KitError&) {
    } catch (const std::runtime_error&) {
    }
}

void ToolTip::_hide() {
    for (auto* id : {&job_, &veille_}) {
        if (!*id) continue;
        if (auto w = widget_.lock()) {
            try {
                w->after_cancel(*id);
            } catch (const toolkit::KitError&) {
            } catch (const std::runtime_error&) {
            }
        }
        id->reset();
    }
    if (tip_) {
        try {
            tip_->close();
            tip_->deleteLater();
        } catch (const std::runtime_error&) {
        }
    }
    // Deletion is deferred to the event loop, so the pointer is cleared now to let _show open a
    // new tip meanwhile.
    tip_.clear();
}

void ToolTip::set_text(std::string text) {
    text_ = std::move(text);
    // An open tip keeps its old text, so it is closed, and a pending one cancelled; the new text
    // shows after the next enter.
    _hide();
}

}  // namespace quenza::notices
