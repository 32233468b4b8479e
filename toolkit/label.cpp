/*
 * Measures and paints a label's content: its text when there is any, otherwise its image. _natural
 * builds the wanted size on _block, paintEvent draws the lines chosen by _shown, and both wrap at
 * the width given by _wrap_width. That width depends on the room the widget has now, so
 * resizeEvent calls _invalidate when it changes and keeps the last one in _wrapped_at. Text
 * without a wrap length is shortened to the room instead.
 */
#include "toolkit/label.h"

#include "toolkit/appearance.h"
#include "toolkit/drawing.h"
#include "toolkit/fonts.h"
#include "toolkit/images.h"

#include <QPainter>

#include <algorithm>
#include <cctype>
#include <cmath>

namespace quenza::toolkit {

namespace {

// The text a label shows: nothing for an empty or false value, else the
// value's text form (12 shows "12", 0 shows nothing).
std::string label_text(const Value& v) { return v.truthy() ? v.to_text() : ""; }

// The image shown in image mode, or null in text mode.
KitImage* shown_image(const W& w) {
    // Text wins over an image: with a non-empty text the image is neither measured nor painted.
    if (label_text(w.cget("text")).size()) {
        return nullptr;
    }
    const Value img = w.cget("image");
    const auto* p = img.get_if<std::shared_ptr<KitImage>>();
    return p ? p->get() : nullptr;
}

// A falsy option counts as 0 and never reaches to_real, so an unset padding or wrap length needs
// no numeric form.
double design_or_zero(const Value& v) { return v.truthy() ? to_real(v) : 0.0; }

}  // namespace

const WidgetClass& KitLabel::klass() {
    static const WidgetClass cls = [] {
        WidgetClass c;
        c.name = "KitLabel";
        c.def_w = 0;
        c.def_h = 28;
        c.defaults = {{"text", ""},
                      {"text_color", List{"#1A1A1A", "#DCE4EE"}},
                      {"fg_color", "transparent"},
                      {"corner_radius", 0},
                      {"anchor", "center"},
                      {"justify", "center"},
                      {"wraplength", 0},
                      {"padx", 1},
                      {"pady", 1},
                      {"font", Value()},
                      {"image", Value()}};
        return c;
    }();
    return cls;
}

KitLabel::KitLabel(const std::shared_ptr<W>& master, const Value& width, const Value& height, const Options& options)
    : W(master, klass(), width, height, options) {}

double KitLabel::_wrap_width() const {
    const double wrap = static_cast<double>(S(design_or_zero(cget("wraplength"))));
    QWidget* q = qw();
    // Without a managed widget wider than one pixel there is no room to go by, so the option's own
    // value stands, including 0 for no wrapping.
    if (wrap <= 0 || !q || !_managed || q->width() <= 1) {
        return wrap;
    }
    // A label given less than its wrap length wraps in the room it has:
    // its lines stay inside it and it asks for the height they need.
    const double room = std::floor(_text_room() - 4);
    // The 4 pixels taken off match the margin paintEvent adds to the block. With a wrap length of
    // 300, a widget 202 wide and 1 pixel of padding on each side, the room is 196 and wins. A
    // label too narrow to leave any room keeps 300.
    return room > 0 ? std::min(wrap, room) : wrap;
}

Size KitLabel::_block() {
    if (KitImage* img = shown_image(*this)) {
        // This is the configured box, not the pixmap's own size, which can be smaller on one side
        // because scaling keeps the aspect ratio.
        return {S(img->_size.first), S(img->_size.second)};
    }
    return _text_block(_qfont(cget("font")), label_text(cget("text")), _wrap_width());
}

void KitLabel::resizeEvent(QResizeEvent* e) {
    W::resizeEvent(e);
    const double wrap = _wrap_width();
    // A resize that leaves the wrap width as it was, such as widening a label already at its full
    // wrap length, needs no new height. _wrapped_at starts at -1, which no wrap width equals here,
    // so the first resize of a wrapped label always counts.
    if (design_or_zero(cget("wraplength")) > 0 && wrap != _wrapped_at) {
        _wrapped_at = wrap;
        _invalidate();
    }
}

std::pair<double, double> KitLabel::_natural() {
    Size b = _block();
    // The width asked for is the text's at its own wrap length, whatever the
    // label got last time: only the height follows the room it was given,
    // so a label squeezed once widens again when there is room.
    if (!shown_image(*this) && design_or_zero(cget("wraplength")) > 0) {
        b.w = _text_block(_qfont(cget("font")), label_text(cget("text")),
                          static_cast<double>(S(design_or_zero(cget("wraplength")))))
                  .w;
    }
    const auto padx = S(design_or_zero(cget("padx")));
    const auto pady = S(design_or_zero(cget("pady")));
    return {static_cast<double>(b.w + 2 * padx), static_cast<double>(b.h + 2 * pady)};
}

double KitLabel::_text_room() const {
    QWidget* q = qw();
    if (!q) return 0.0;
    const double padx = static_cast<double>(S(design_or_zero(cget("padx"))));
    return std::max(q->width() - 2 * padx, 0.0);
}

FittedText KitLabel::_shown() {
    const QString text = QString::fromStdString(label_text(cget("text")));
    const double wrap = static_cast<double>(S(design_or_zero(cget("wraplength"))));
    // Wrapped text is passed on unshortened and marked whole, because it gains lines instead of
    // losing words.
    if (text.isEmpty() || shown_image(*this) || wrap != 0 || !qw()) {
        return FittedText{{text}, true};
    }
    return _fit_each_line(_qfont(cget("font")), text, _text_room());
}

void KitLabel::paintEvent(QPaintEvent*) {
    QWidget* q = qw();
    if (!q) {
        return;
    }
    const double w = q->width();
    const double h = q->height();
    QPainter p(q);
    if (auto fill = _qc(cget("fg_color"))) {
        _draw_box(p, w, h, design_or_zero(cget("corner_radius")), fill);
    }
    const double padx = static_cast<double>(S(design_or_zero(cget("padx"))));
    const double pady = static_cast<double>(S(design_or_zero(cget("pady"))));
    const double inner_w = std::max(w - 2 * padx, 0.0);
    const double inner_h = std::max(h - 2 * pady, 0.0);
    std::string anchor = option_text(cget("anchor"));
    if (anchor.empty()) {
        anchor = "center";
    }
    std::transform(anchor.begin(), anchor.end(), anchor.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    // The name is lower-cased first, so case does not matter in the lookup; an unknown anchor is
    // centred.
    const AnchorFractions a = anchor_fractions(anchor).value_or(AnchorFractions{0.5, 0.5});

    if (KitImage* img = shown_image(*this)) {
        if (const QPixmap* pm = img->pixmap(q->devicePixelRatioF())) {
            const double iw = static_cast<double>(S(img->_size.first));
            const double ih = static_cast<double>(S(img->_size.second));
            p.setRenderHint(SMOOTH, true);
            // The anchor fraction shares out the free space: with inner_w 100, iw 20 and fx 0.5
            // the image starts 40 pixels after the padding. For an image larger than the room the
            // free space is negative, so a centred one overflows equally on both sides.
            p.drawPixmap(QPointF(padx + (inner_w - iw) * a.fx, pady + (inner_h - ih) * a.fy), *pm);
        }
        return;
    }
    const std::string full = label_text(cget("text"));
    if (full.empty()) {
        return;
    }
    const FittedText fitted = _shown();
    _note_shortened(*this, QString::fromStdString(full), fitted.whole);
    const std::string text = fitted.joined().toStdString();
    const QFont font = _qfont(cget("font"));
    p.setFont(font);
    p.setPen(_qc(cget("text_color")).value_or(QColor("#000000")));
    p.setRenderHint(TAA, true);
    const double wrap = _wrap_width();
    // The fitted lines are measured, not the full text, so the anchor places what is really drawn.
    Size block = _text_block(font, text, wrap);
    double bw = static_cast<double>(block.w);
    if (wrap != 0) {
        bw = std::min(bw, std::max(inner_w, wrap));
    }
    double rw = bw + 4;
    // Lines fitted to the room are drawn inside it, never pushed past its
    // left edge by the measuring margin.
    if (wrap == 0 && rw > inner_w) {
        rw = inner_w;
    }
    const double bh = static_cast<double>(block.h);
    const double x = padx + (inner_w - rw) * a.fx;
    const double y = pady + (inner_h - bh) * a.fy;
    std::string justify = option_text(cget("justify"));
    // justify aligns the lines inside the block, while the anchor places the block in the widget.
    // The block is about as wide as its longest line, so justify shows mainly when lines differ in
    // length. Any value other than left or right centres them.
    const int align = justify == "left" ? AL_LEFT : justify == "right" ? AL_RIGHT : AL_HCENTER;
    const int flags = align | AL_TOP | (wrap != 0 ? TXT_WRAP : 0);
    p.setClipRect(QRectF(0, 0, w, h));
    p.drawText(QRectF(x, y, rw, bh + 2), flags, QString::fromStdString(text));
}

}  // namespace quenza::toolkit
