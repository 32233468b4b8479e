/*
 * Converts between a value, a fraction of the range and a pixel position, and paints the result. A
 * left press or drag goes through _apply_mouse, which gets the value from _from_x, stores it,
 * repaints and runs the command; set stores a clamped value without the command. paintEvent goes
 * the other way through _frac. Both directions let the knob's centre travel from r to w - r, r
 * being half the height, so a change to one must be made in the other.
 */
#include "toolkit/slider.h"

#include "toolkit/appearance.h"
#include "toolkit/callbacks.h"
#include "toolkit/drawing.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace quenza::toolkit {

namespace {

// min and max that keep the first operand unless the second is strictly
// smaller (larger), as the clamps are written.
double first_min(double a, double b) { return b < a ? b : a; }
// When b is NaN the comparison is false and a is kept; first_min behaves alike.
double first_max(double a, double b) { return b > a ? b : a; }

}  // namespace

const WidgetClass& KitSlider::klass() {
    static const WidgetClass cls = [] {
        WidgetClass c;
        c.name = "KitSlider";
        c.def_w = 200;
        c.def_h = 16;
        c.defaults = {{"from_", 0},
                      {"to", 1},
                      {"number_of_steps", Value()},
                      {"fg_color", List{"#939BA2", "#4A4D50"}},
                      {"progress_color", List{"#3B8ED0", "#1F6AA5"}},
                      {"button_color", List{"#3B8ED0", "#1F6AA5"}},
                      {"button_hover_color", List{"#36719F", "#144870"}},
                      {"state", "normal"},
                      {"command", Value()}};
        return c;
    }();
    return cls;
}

KitSlider::KitSlider(const std::shared_ptr<W>& master, const Value& width, const Value& height,
                     const Options& options)
    : W(master, klass(), width, height, options) {
    // Starts at the left end, which is the larger number when the range runs downwards.
    _value = to_real(cget("from_"));
    if (QWidget* q = qw()) {
        // A click leaves the keyboard focus where it was.
        q->setFocusPolicy(Qt::NoFocus);
        q->setCursor(Qt::PointingHandCursor);
    }
}

void KitSlider::set(const Value& value) {
    const double a = to_real(cget("from_"));
    const double b = to_real(cget("to"));
    const double v = to_real(value);
    // The range may run downwards: with from_ 10 and to 0, lo is 0 and hi is 10, so 12 is stored
    // as 10.
    const double lo = a <= b ? a : b;
    const double hi = a <= b ? b : a;
    _value = first_max(lo, first_min(hi, v));
    if (QWidget* q = qw()) {
        q->update();
    }
}

double KitSlider::_frac() const {
    const double a = to_real(cget("from_"));
    const double b = to_real(cget("to"));
    // An empty range would divide by zero.
    if (a == b) {
        return 0.0;
    }
    // Clamped again because from_ or to may have changed since the value was stored. A downward
    // range works too: from 10 to 0, the value 7.5 gives -2.5 / -10 = 0.25.
    return std::max(0.0, std::min(1.0, (_value - a) / (b - a)));
}

// At 200 x 16, r is 8 and span 184, so x = 100 gives the fraction 0.5, while x up to 8 gives 0 and
// x from 192 gives 1.
double KitSlider::_from_x(double x) const {
    QWidget* q = qw();
    const double w = q ? q->width() : 0.0;
    const double h = q ? q->height() : 0.0;
    const double r = h / 2.0;
    // At least 1, so a widget no wider than it is tall does not divide by zero.
    const double span = std::max(w - 2 * r, 1.0);
    double frac = std::max(0.0, std::min(1.0, (x - r) / span));
    const double a = to_real(cget("from_"));
    const double b = to_real(cget("to"));
    const Value steps_opt = cget("number_of_steps");
    // None or 0 steps means a continuous slider. With 4 steps, 0.4 becomes 1.6, rounds to 2 and
    // gives 0.5.
    if (!steps_opt.is_none()) {
        const double steps = to_real(steps_opt);
        if (steps != 0) {
            frac = std::nearbyint(frac * steps) / steps;  // ties to the even step
        }
    }
    return a + (b - a) * frac;
}

void KitSlider::_apply_mouse(QMouseEvent* e) {
    if (is_disabled_state(cget("state"))) {
        return;
    }
    const double v = _from_x(e->position().x());
    // Dragging within one step changes nothing, so the command is not run again.
    if (v == _value) {
        return;
    }
    // Stored before the command runs, so a command that calls get() sees the new value.
    _value = v;
    if (QWidget* q = qw()) {
        q->update();
    }
    const Value cmd = cget("command");
    if (cmd.is_none()) {
        return;
    }
    // The command may drop the last outside reference to this slider; keep holds it until the call
    // returns.
    auto keep = weak_from_this().lock();
    if (const auto* fn = cmd.get_if<ValueCallback>(); fn && *fn) {
        call_guarded([&] { (*fn)(Value(v)); });
    }
}

void KitSlider::mousePressEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton) {
        _apply_mouse(e);
    }
    W::mousePressEvent(e);
}

void KitSlider::mouseMoveEvent(QMouseEvent* e) {
    // A move event reports no single button, so the set of held buttons is tested.
    if (e->buttons() & Qt::LeftButton) {
        _apply_mouse(e);
    }
}

void KitSlider::enterEvent(QEnterEvent* e) {
    _hover = true;
    if (QWidget* q = qw()) {
        q->update();
    }
    W::enterEvent(e);
}

void KitSlider::leaveEvent(QEvent* e) {
    _hover = false;
    if (QWidget* q = qw()) {
        q->update();
    }
    W::leaveEvent(e);
}

void KitSlider::paintEvent(QPaintEvent*) {
    QWidget* q = qw();
    if (!q) {
        return;
    }
    const double frac = _frac();  // a bad from_ or to abandons the paint here
    const double w = q->width();
    const double h = q->height();
    QPainter p(q);
    p.setRenderHint(AA, true);
    const double r = h / 2.0;
    // Half the height, held between S(4) and S(8).
    const double gh = std::max(static_cast<double>(S(4)), std::min(h * 0.5, static_cast<double>(S(8))));
    const double gy = (h - gh) / 2.0;
    p.setPen(Qt::NoPen);
    p.setBrush(_qc(cget("fg_color")).value_or(QColor("#888888")));
    p.drawRoundedRect(QRectF(0, gy, w, gh), gh / 2, gh / 2);
    const double x = r + frac * std::max(w - 2 * r, 0.0);
    p.setBrush(_qc(cget("progress_color")).value_or(QColor("#3B8ED0")));
    // The filled part ends at the knob's centre, and the knob, drawn last, covers that end.
    p.drawRoundedRect(QRectF(0, gy, x, gh), gh / 2, gh / 2);
    const bool disabled = is_disabled_state(cget("state"));
    p.setBrush(_qc(_hover && !disabled ? cget("button_hover_color") : cget("button_color")).value_or(QColor("#3B8ED0")));
    p.drawEllipse(QPointF(x, h / 2.0), r, r);
}

}  // namespace quenza::toolkit
