/*
 * Draws a push button and turns a left press and release into one run of its command. Options are
 * read through cget at each measurement and paint; the button itself keeps the hover and press
 * flags and the last wrapping answer. _natural gives the size asked for, resizeEvent asks again
 * when a new width changes the wrapping, and paintEvent draws the lines _shown fits into
 * _text_rect. Measuring and painting share that rectangle and font, so they agree on where a line
 * stops fitting. Both the mouse path and calling code end in invoke, which checks command and
 * state.
 */
#include "toolkit/button.h"

#include "toolkit/appearance.h"
#include "toolkit/callbacks.h"
#include "toolkit/drawing.h"
#include "toolkit/fonts.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cctype>

namespace quenza::toolkit {

ButtonStyle& BTN_STYLE() {
    static ButtonStyle style;
    return style;
}

// Built once, on the first call, and handed to the W constructor. The defaults here are what cget
// falls back on, so a key read in this file needs an entry in this table.
const WidgetClass& KitButton::klass() {
    static const WidgetClass cls = [] {
        WidgetClass c;
        c.name = "KitButton";
        c.def_w = 140;
        c.def_h = 28;
        c.defaults = {{"text", "KitButton"},
                      {"fg_color", List{"#3B8ED0", "#1F6AA5"}},
                      {"hover_color", List{"#36719F", "#144870"}},
                      {"text_color", List{"#DCE4EE", "#DCE4EE"}},
                      {"text_color_disabled", List{"#A5A5A5", "#8A8A8A"}},
                      {"border_color", List{"#3E454A", "#949A9F"}},
                      {"border_width", 0},
                      {"corner_radius", 6},
                      {"anchor", "center"},
                      {"state", "normal"},
                      {"command", Value()},
                      {"font", Value()},
                      {"wrap", false}};
        return c;
    }();
    return cls;
}

KitButton::KitButton(const std::shared_ptr<W>& master, const Value& width, const Value& height,
                     const Options& options)
    : W(master, klass(), width, height, options) {
    if (QWidget* q = qw()) {
        q->setFocusPolicy(Qt::NoFocus);
    }
    _sync_cursor();
}

void KitButton::_sync_cursor() { sync_hand_cursor(*this); }

void KitButton::_on_opt(const std::string& key, const Value&) {
    if (key == "state") {
        // A state change drops the hover colour even with the pointer still inside; the next
        // enterEvent brings it back.
        _hover = false;
        _sync_cursor();
    }
}

namespace {

std::string lower_anchor(const Value& v) {
    std::string a = option_text(v);
    if (a.empty()) {
        return "center";
    }
    std::transform(a.begin(), a.end(), a.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return a;
}

std::int64_t int_or_zero(const Value& v) { return v.truthy() ? v.to_int() : 0; }

bool side_anchor(const std::string& anchor) {
    return anchor == "w" || anchor == "nw" || anchor == "sw" || anchor == "e" || anchor == "ne" || anchor == "se";
}

// Room kept between the body's side and a text anchored to that side.
double side_inset(const Value& radius) {
    // The radius counts as at least 10, then 4 is added before scaling: radius 6 gives 14 design
    // pixels, radius 16 gives 20.
    return static_cast<double>(S(static_cast<double>(std::max<std::int64_t>(int_or_zero(radius), 10) + 4)));
}

}  // namespace

// With K at 1, a text block 100 wide asks for 124 when centred. Anchored to "w" with radius 6 it
// asks for 128, as two insets of 14 exceed the usual 24.
std::pair<double, double> KitButton::_natural() {
    Size t = _text_block(_qfont(cget("font")), option_text(cget("text")), 0);
    // A text anchored to a side keeps its inset on both sides, so its own
    // width asks for room it will really get.
    const double margin = side_anchor(lower_anchor(cget("anchor")))
                              ? std::max(2 * side_inset(cget("corner_radius")), static_cast<double>(S(24)))
                              : static_cast<double>(S(24));
    double h = static_cast<double>(t.h + S(6));
    if (_deux_lignes()) {
        const double line = QFontMetricsF(_qfont(cget("font"))).lineSpacing();
        // Two lines of spacing 17 ask for 34 + 10 = 44 pixels at K = 1. That is above the 38
        // _shown needs before it lays out two lines, so a granted height does show both.
        h = std::max(h, std::ceil(2 * line) + static_cast<double>(S(10)));
    }
    return {static_cast<double>(t.w) + margin, h};
}

bool KitButton::_deux_lignes() const {
    if (!cget("wrap").truthy()) return false;
    QWidget* q = qw();
    // A width of 0 or 1 is taken as not laid out yet; judging the text against it would ask for
    // two lines too early.
    if (!q || q->width() <= 1) return false;
    const QString text = QString::fromStdString(option_text(cget("text")));
    if (text.isEmpty() || text.contains(QLatin1Char('\n'))) return false;
    return !_line_fits(_qfont(cget("font")), text, _text_rect().width());
}

void KitButton::resizeEvent(QResizeEvent* e) {
    // A width that changes whether the text fits on one line changes the
    // height the button asks for.
    if (const bool deux = _deux_lignes(); deux != _deux_lignes_demandees) {
        // Comparing with the last answer limits _invalidate to resizes that change it. The new
        // answer is stored first, so a resize brought on by that call finds nothing left to
        // change.
        _deux_lignes_demandees = deux;
        _invalidate();
    }
    W::resizeEvent(e);
}

QRectF KitButton::_text_rect() const {
    QWidget* q = qw();
    if (!q) return {};
    const double w = q->width();
    const double h = q->height();
    if (side_anchor(lower_anchor(cget("anchor")))) {
        const double inset = side_inset(cget("corner_radius"));
        // The inset is taken from both sides whichever side the text is anchored to, matching the
        // margin in _natural. A button 140 wide with an inset of 14 leaves 112; one narrower than
        // both insets leaves 0, not a negative width.
        return QRectF(inset, 0, std::max(w - 2 * inset, 0.0), h);
    }
    const double s4 = static_cast<double>(S(4));
    return QRectF(s4, 0, std::max(w - 2 * s4, 0.0), h);
}

FittedText KitButton::_shown() {
    const QString text = QString::fromStdString(option_text(cget("text")));
    if (text.isEmpty() || !qw()) return FittedText{{text}, true};
    const QFont font = _qfont(cget("font"));
    const QRectF room = _text_rect();
    if (text.contains(QLatin1Char('\n'))) return _fit_each_line(font, text, room.width());
    const double line = QFontMetricsF(font).lineSpacing();
    // Height alone decides here, not the "wrap" option: any button at least two line spacings plus
    // S(4) high may show two lines.
    const int lines = room.height() >= 2 * line + static_cast<double>(S(4)) ? 2 : 1;
    return _fit_text(font, text, room.width(), lines);
}

void KitButton::paintEvent(QPaintEvent*) {
    QWidget* q = qw();
    if (!q) {
        return;
    }
    const double w = q->width();
    const double h = q->height();
    const bool disabled = is_disabled_state(cget("state"));
    QPainter p(q);
    // Disabled wins over hover, so a disabled button under the pointer keeps its fg_color.
    std::optional<QColor> body = _qc(_hover && !disabled ? cget("hover_color") : cget("fg_color"));
    const std::int64_t bw = int_or_zero(cget("border_width"));
    const std::string anchor = lower_anchor(cget("anchor"));
    const bool pill = BTN_STYLE().pilule && anchor == "center" && h <= static_cast<double>(S(44));
    std::optional<QColor> bc = bw != 0 ? _qc(cget("border_color")) : std::nullopt;
    const Value radius = cget("corner_radius");
    if (pill) {
        // h is already in real pixels, so the box is drawn with actual set and the border is
        // scaled here. The other branch passes design values and lets _draw_box scale them; mixing
        // the two would scale twice or not at all.
        _draw_box(p, w, h, h / 2.0, body, static_cast<double>(S1(static_cast<double>(bw))), bc, true);
    } else {
        _draw_box(p, w, h, radius.truthy() ? to_real(radius) : 0.0, body, static_cast<double>(bw), bc);
    }
    const std::string full = option_text(cget("text"));
    if (full.empty()) {
        return;
    }
    const FittedText fitted = _shown();
    _note_shortened(*this, QString::fromStdString(full), fitted.whole);
    p.setFont(_qfont(cget("font")));
    p.setRenderHint(TAA, true);
    p.setPen(_qc(disabled ? cget("text_color_disabled") : cget("text_color")).value_or(QColor("#FFFFFF")));
    const QRectF rect = _text_rect();
    int flags = AL_HCENTER | AL_VCENTER;
    if (anchor == "w" || anchor == "nw" || anchor == "sw") {
        flags = AL_LEFT | AL_VCENTER;
    } else if (anchor == "e" || anchor == "ne" || anchor == "se") {
        flags = AL_RIGHT | AL_VCENTER;
    }
    p.setClipRect(QRectF(0, 0, w, h));
    p.drawText(rect, flags, fitted.joined());
}

void KitButton::enterEvent(QEnterEvent* e) {
    _hover = true;
    if (QWidget* q = qw()) {
        q->update();
    }
    W::enterEvent(e);
}

void KitButton::leaveEvent(QEvent* e) {
    _hover = false;
    // Leaving also drops a pending press, so a release that comes after it runs nothing.
    _down = false;
    if (QWidget* q = qw()) {
        q->update();
    }
    W::leaveEvent(e);
}

void KitButton::mousePressEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton && !is_disabled_state(cget("state"))) {
        _down = true;
    }
    W::mousePressEvent(e);
}

void KitButton::mouseReleaseEvent(QMouseEvent* e) {
    const bool was = _down;
    // Cleared before invoke, since the command may run for long or destroy the button, and a stale
    // flag would let a later release count as a click.
    _down = false;
    QWidget* q = qw();
    if (was && e->button() == Qt::LeftButton && q && q->rect().contains(e->position().toPoint())) {
        invoke();
    }
    W::mouseReleaseEvent(e);
}

// The second press of a double-click is one more press, handled once: the
// click it starts runs the command once, like any other click.
void KitButton::mouseDoubleClickEvent(QMouseEvent* e) { mousePressEvent(e); }

void KitButton::invoke() {
    const Value cmd = cget("command");
    // fn points into cmd, so this local must stay alive until the call below returns, even if the
    // command replaces its own option.
    const auto* fn = cmd.get_if<Callback>();
    if (!fn || !*fn) {
        return;
    }
    // Checked here as well as on the press: code may call invoke directly, and the state may
    // change between press and release.
    if (is_disabled_state(cget("state"))) {
        return;
    }
    // The command may destroy this button: keep it while the call runs.
    auto keep = shared_from_this();
    call_guarded([&] { (*fn)(); });
}

}  // namespace quenza::toolkit
