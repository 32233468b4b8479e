/*
 * Keeps, measures and paints the on/off widgets. A left release inside the widget passes through
 * invoke, toggle and _set, which stores the state, writes the linked variable and asks for a
 * repaint; the command runs last. A change made on the variable's side comes back through a hook
 * and only brings the stored state in line. The check box also counts the lines its text needs, so
 * the height it asks for follows its width, while the switch keeps to its plain text height. Both
 * painters read the options afresh on each paint, together with the shared _on and _hover flags.
 */
#include "toolkit/toggle.h"

#include "toolkit/appearance.h"
#include "toolkit/callbacks.h"
#include "toolkit/drawing.h"
#include "toolkit/fonts.h"
#include "toolkit/variables.h"

#include <QMouseEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace quenza::toolkit {

namespace {

// Gives null when the option holds something other than a variable, so callers need one test for
// "none" and "wrong kind".
std::shared_ptr<Var> var_of(const Value& v) {
    const auto* p = v.get_if<std::shared_ptr<Var>>();
    return p ? *p : nullptr;
}

}  // namespace

// ---------------------------------------------------------------- Toggle

Toggle::Toggle(const std::shared_ptr<W>& master, const WidgetClass& cls, const Value& width, const Value& height,
               const Options& options)
    : W(master, cls, width, height, options) {
    if (QWidget* q = qw()) {
        q->setFocusPolicy(Qt::NoFocus);
    }
    // Only the value is read here. The hook has to wait for _after_create, since weak_from_this
    // gives an empty pointer while the constructor runs.
    if (auto var = var_of(cget("variable"))) {
        _on = var->get().truthy();
    }
    _sync_cursor();
}

void Toggle::_after_create() {
    // The hook needs the widget's handle, which exists only now.
    if (auto var = var_of(cget("variable"))) {
        link(var);
    }
}

void Toggle::link(const std::shared_ptr<Var>& var) {
    // Weak, so that the hook stored with the variable does not keep the toggle alive.
    std::weak_ptr<W> self = weak_from_this();
    // Dropped by the variable once this toggle is destroyed.
    bind_variable_hook(*var, *this, [self] {
        if (auto w = self.lock()) {
            static_cast<Toggle*>(w.get())->_var_changed();
        }
    });
}

void Toggle::_sync_cursor() { sync_hand_cursor(*this); }

// Reads the variable the option holds now, whichever variable called. The comparison ends the
// round trip: a write that came from _set finds _on equal already and causes no second repaint.
void Toggle::_var_changed() {
    auto var = var_of(cget("variable"));
    if (!var) {
        return;
    }
    const bool on = var->get().truthy();
    if (on != _on) {
        _on = on;
        if (QWidget* q = qw()) {
            q->update();
        }
    }
}

void Toggle::_on_opt(const std::string& key, const Value& value) {
    if (key == "state") {
        _sync_cursor();
    } else if (key == "variable") {
        // Only a real variable is taken over, together with its present value. Setting the option
        // to none leaves the toggle as it stands.
        if (auto var = var_of(value)) {
            link(var);
            _on = var->get().truthy();
        }
    }
}

void Toggle::_set(bool on) {
    // Stored before the variable is written: if that write calls the hook, _var_changed must
    // already find the new state, or it would treat the toggle's own change as one from outside.
    _on = on;
    if (auto var = var_of(cget("variable"))) {
        var->set(Value(_on));
    }
    if (QWidget* q = qw()) {
        q->update();
    }
}

void Toggle::toggle() {
    _set(!_on);
    // A local copy, because fn points into it: the callable stays valid even when the command
    // replaces this option while it runs.
    const Value cmd = cget("command");
    const auto* fn = cmd.get_if<Callback>();
    // Two cases end here: the option holds no callback, or it holds an empty one that would throw
    // when called.
    if (!fn || !*fn) {
        return;
    }
    // The command may destroy this widget: keep it while the call runs. A
    // command that throws leaves the new state in place.
    auto keep = weak_from_this().lock();
    call_guarded([&] { (*fn)(); });
}

void Toggle::invoke() {
    if (!is_disabled_state(cget("state"))) {
        toggle();
    }
}

void Toggle::enterEvent(QEnterEvent* e) {
    _hover = true;
    if (QWidget* q = qw()) {
        q->update();
    }
    W::enterEvent(e);
}

void Toggle::leaveEvent(QEvent* e) {
    _hover = false;
    if (QWidget* q = qw()) {
        q->update();
    }
    W::leaveEvent(e);
}

void Toggle::mouseReleaseEvent(QMouseEvent* e) {
    QWidget* q = qw();
    // The position is relative to the widget, and Qt sends the release to the widget that got the
    // press. Pressing, dragging off and letting go therefore changes nothing.
    if (e->button() == Qt::LeftButton && q && q->rect().contains(e->position().toPoint())) {
        invoke();
    }
    W::mouseReleaseEvent(e);
}

// ---------------------------------------------------------------- KitCheckBox

const WidgetClass& KitCheckBox::klass() {
    static const WidgetClass cls = [] {
        WidgetClass c;
        c.name = "KitCheckBox";
        c.def_w = 100;
        c.def_h = 24;
        c.defaults = {{"text", "KitCheckBox"},
                      {"fg_color", List{"#3B8ED0", "#1F6AA5"}},
                      {"hover_color", List{"#36719F", "#144870"}},
                      {"border_color", List{"#3E454A", "#949A9F"}},
                      {"text_color", List{"#1A1A1A", "#DCE4EE"}},
                      {"text_color_disabled", List{"#A5A5A5", "#6B6B6B"}},
                      {"checkmark_color", List{"#DCE4EE", "#DCE4EE"}},
                      {"checkbox_width", 24},
                      {"checkbox_height", 24},
                      {"corner_radius", 6},
                      {"border_width", 3},
                      {"state", "normal"},
                      {"font", Value()},
                      {"command", Value()},
                      {"variable", Value()}};
        return c;
    }();
    return cls;
}

KitCheckBox::KitCheckBox(const std::shared_ptr<W>& master, const Value& width, const Value& height,
                         const Options& options)
    : Toggle(master, klass(), width, height, options) {}

// Answers 1 whenever there is nothing to measure against: no text, no handle, not yet managed, or
// a width of 0 or 1. Otherwise the result lies between one line and the limit of three.
int KitCheckBox::_lines_needed() {
    const QString t = QString::fromStdString(option_text(cget("text")));
    QWidget* q = qw();
    if (t.isEmpty() || !q || !_managed || q->width() <= 1) return 1;
    const QFont font = _qfont(cget("font"));
    const double room = _text_room();
    if (room <= 0 || _line_fits(font, t, room)) return 1;
    // Given less than its text's width, the text wraps: up to three lines.
    return static_cast<int>(_fit_text(font, t, room, 3).lines.size());
}

// The width asked for is that of the unwrapped text; only the height reacts to wrapping. At factor
// 1, a box of 24 and a text 80 wide give 24 + 6 + 80 = 110. If the present width forces two lines
// with a spacing of 16, the height is 32 + 2 = 34 instead of the box's 24.
std::pair<double, double> KitCheckBox::_natural() {
    const std::string t = option_text(cget("text"));
    const QFont font = _qfont(cget("font"));
    Size text = _text_block(font, t);
    const auto bw = S(to_real(cget("checkbox_width")));
    const auto bh = S(to_real(cget("checkbox_height")));
    const auto width = t.empty() ? bw : bw + S(6) + text.w;
    // Remembered for resizeEvent, which compares against the count this height was based on.
    _wrapped_lines = _lines_needed();
    const double lines_h = _wrapped_lines > 1
                               ? std::ceil(_wrapped_lines * QFontMetricsF(font).lineSpacing()) + 2
                               : static_cast<double>(text.h);
    return {static_cast<double>(width), std::max(static_cast<double>(bh), lines_h)};
}

void KitCheckBox::resizeEvent(QResizeEvent* e) {
    Toggle::resizeEvent(e);
    // Asks for a new measure only when the line count differs. Doing it on every resize could keep
    // layout and resize calling each other.
    if (_lines_needed() != _wrapped_lines) _invalidate();
}

double KitCheckBox::_text_room() const {
    QWidget* q = qw();
    if (!q) return 0.0;
    const double bw = static_cast<double>(S(to_real(cget("checkbox_width"))));
    // Never negative: a widget narrower than its box has no text room. A width of 120 with a box
    // of 24 and a gap of 6 leaves 90.
    return std::max(q->width() - bw - static_cast<double>(S(6)), 0.0);
}

FittedText KitCheckBox::_shown() {
    const QString t = QString::fromStdString(option_text(cget("text")));
    QWidget* q = qw();
    if (t.isEmpty() || !q) return FittedText{{t}, true};
    const QFont font = _qfont(cget("font"));
    // A text with its own line breaks keeps them and is fitted line by line; the widget's height
    // sets no limit on this path.
    if (t.contains(QLatin1Char('\n'))) return _fit_each_line(font, t, _text_room());
    const double line = QFontMetricsF(font).lineSpacing();
    // Whole lines that fit the height: 40 high at a spacing of 16 gives 2, and 10 high gives 0,
    // raised to 1. The upper limit matches the one in _lines_needed.
    const int lines = std::clamp(static_cast<int>(q->height() / line), 1, 3);
    return _fit_text(font, t, _text_room(), lines);
}

void KitCheckBox::paintEvent(QPaintEvent*) {
    QWidget* q = qw();
    if (!q) {
        return;
    }
    const double w = q->width();
    const double h = q->height();
    const double bw = static_cast<double>(S(to_real(cget("checkbox_width"))));
    const double bh = static_cast<double>(S(to_real(cget("checkbox_height"))));
    const bool disabled = is_disabled_state(cget("state"));
    QPainter p(q);
    const double y0 = (h - bh) / 2.0;
    // Moves the origin to the top of the vertically centred box, so box and check mark use box
    // coordinates. The move is undone before the text, whose rectangle spans the full widget
    // height.
    p.translate(0, y0);
    const Value border_opt = cget("border_width");
    const std::int64_t border = border_opt.truthy() ? border_opt.to_int() : 0;
    const Value radius_opt = cget("corner_radius");
    const double radius = radius_opt.truthy() ? to_real(radius_opt) : 0.0;
    if (_on) {
        auto fill = _qc(_hover && !disabled ? cget("hover_color") : cget("fg_color"));
        _draw_box(p, bw, bh, radius, fill);
        QPen pen(_qc(cget("checkmark_color")).value_or(QColor("#FFFFFF")));
        // The stroke grows with the box, 24 / 9 = 2.67 for the default height, but stays at least
        // 2 wide in small boxes.
        pen.setWidthF(std::max(2.0, bh / 9.0));
        pen.setCapStyle(Qt::RoundCap);
        pen.setJoinStyle(Qt::RoundJoin);
        p.setPen(pen);
        // The corners are fractions of the box, so the mark scales with it. In a 24 x 24 box it
        // runs from (5.76, 12.48) down to (10.32, 16.8) and up to (18.24, 7.68).
        QPainterPath path;
        path.moveTo(0.24 * bw, 0.52 * bh);
        path.lineTo(0.43 * bw, 0.7 * bh);
        path.lineTo(0.76 * bw, 0.32 * bh);
        p.setBrush(Qt::NoBrush);
        p.drawPath(path);
    } else {
        // An off box has no fill, so its border is all there is to see. A border option of 0 or
        // none is therefore drawn with 2.
        _draw_box(p, bw, bh, radius, std::nullopt, static_cast<double>(border == 0 ? 2 : border),
                  _qc(cget("border_color")));
    }
    p.translate(0, -y0);
    const std::string t = option_text(cget("text"));
    if (t.empty()) {
        return;
    }
    p.setFont(_qfont(cget("font")));
    p.setRenderHint(TAA, true);
    p.setPen(_qc(disabled ? cget("text_color_disabled") : cget("text_color")).value_or(QColor("#000000")));
    const FittedText fitted = _shown();
    _note_shortened(*this, QString::fromStdString(t), fitted.whole);
    const double gap = static_cast<double>(S(6));
    // Box width and gap must match _text_room: the lines in fitted were cut for exactly this
    // width.
    p.drawText(QRectF(bw + gap, 0, std::max(w - bw - gap, 0.0), h), AL_LEFT | AL_VCENTER, fitted.joined());
}

// ---------------------------------------------------------------- KitSwitch

const WidgetClass& KitSwitch::klass() {
    static const WidgetClass cls = [] {
        WidgetClass c;
        c.name = "KitSwitch";
        c.def_w = 100;
        c.def_h = 24;
        c.defaults = {{"text", "KitSwitch"},
                      {"fg_color", List{"#939BA2", "#4A4D50"}},
                      {"progress_color", List{"#3B8ED0", "#1F6AA5"}},
                      {"button_color", List{"#FFFFFF", "#D5D9DE"}},
                      {"button_hover_color", List{"#F0F0F0", "#FFFFFF"}},
                      {"text_color", List{"#1A1A1A", "#DCE4EE"}},
                      {"state", "normal"},
                      {"font", Value()},
                      {"command", Value()},
                      {"variable", Value()},
                      {"switch_width", 36},
                      {"switch_height", 18}};
        return c;
    }();
    return cls;
}

KitSwitch::KitSwitch(const std::shared_ptr<W>& master, const Value& width, const Value& height,
                     const Options& options)
    : Toggle(master, klass(), width, height, options) {}

// One row of track, gap and text: 36 + 6 + 50 = 92 for a text 50 wide at factor 1. Without text
// the gap goes too and the track alone counts.
std::pair<double, double> KitSwitch::_natural() {
    const std::string t = option_text(cget("text"));
    Size text = _text_block(_qfont(cget("font")), t);
    const auto sw = S(to_real(cget("switch_width")));
    const auto width = t.empty() ? sw : sw + S(6) + text.w;
    return {static_cast<double>(width), static_cast<double>(std::max(S(to_real(cget("switch_height"))), text.h))};
}

void KitSwitch::paintEvent(QPaintEvent*) {
    QWidget* q = qw();
    if (!q) {
        return;
    }
    const double w = q->width();
    const double h = q->height();
    // The track never exceeds the widget.
    const double sw = std::min(static_cast<double>(S(to_real(cget("switch_width")))), w);
    const double sh = std::min(static_cast<double>(S(to_real(cget("switch_height")))), h);
    QPainter p(q);
    p.setRenderHint(AA, true);
    const double y0 = (h - sh) / 2.0;
    QColor track = _qc(_on ? cget("progress_color") : cget("fg_color")).value_or(QColor("#888888"));
    p.setPen(Qt::NoPen);
    p.setBrush(track);
    p.drawRoundedRect(QRectF(0, y0, sw, sh), sh / 2.0, sh / 2.0);
    QColor knob = _qc(_hover ? cget("button_hover_color") : cget("button_color")).value_or(QColor("#FFFFFF"));
    // At least 1, so a small factor that rounds the inset to 0 still leaves a rim of track around
    // the knob.
    const double ins = static_cast<double>(std::max<std::int64_t>(S(3), 1));
    // A widget lower than both insets leaves no room for a knob.
    const double d = std::max(sh - 2 * ins, 0.0);
    // For a track of 36 x 18 with an inset of 3 the knob is 12 wide; its left edge is at 3 when
    // off and at 36 - 12 - 3 = 21 when on.
    const double x = _on ? sw - d - ins : ins;
    p.setBrush(knob);
    p.drawEllipse(QRectF(x, y0 + ins, d, d));
    const std::string t = option_text(cget("text"));
    if (t.empty()) {
        return;
    }
    p.setFont(_qfont(cget("font")));
    p.setPen(_qc(cget("text_color")).value_or(QColor("#000000")));
    const double gap = static_cast<double>(S(6));
    p.drawText(QRectF(sw + gap, 0, std::max(w - sw - gap, 0.0), h), AL_LEFT | AL_VCENTER, QString::fromStdString(t));
}

}  // namespace quenza::toolkit
