/*
 * Draws a fraction between 0 and 1 as a filled part of a capsule; set clamps and stores the
 * fraction and asks for a repaint, and paintEvent turns it into a width.
 */
#include "toolkit/progressbar.h"

#include "toolkit/appearance.h"
#include "toolkit/drawing.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace quenza::toolkit {

const WidgetClass& KitProgressBar::klass() {
    static const WidgetClass cls = [] {
        WidgetClass c;
        c.name = "KitProgressBar";
        c.def_w = 200;
        c.def_h = 8;
        c.defaults = {{"fg_color", List{"#939BA2", "#4A4D50"}},
                      {"progress_color", List{"#3B8ED0", "#1F6AA5"}},
                      {"border_color", List{"#3E454A", "#949A9F"}},
                      {"border_width", 0},
                      {"mode", "determinate"}};
        return c;
    }();
    return cls;
}

KitProgressBar::KitProgressBar(const std::shared_ptr<W>& master, const Value& width, const Value& height,
                               const Options& options)
    : W(master, klass(), width, height, options) {}

void KitProgressBar::set(const Value& value) {
    const double v = to_real(value);
    // NaN would otherwise pass both comparisons and show a full bar.
    _value = std::isfinite(v) ? std::max(0.0, std::min(1.0, v)) : 0.0;
    if (QWidget* q = qw()) {
        q->update();
    }
}

void KitProgressBar::paintEvent(QPaintEvent*) {
    QWidget* q = qw();
    if (!q) {
        return;
    }
    const double w = q->width();
    const double h = q->height();
    QPainter p(q);
    p.setRenderHint(AA, true);
    // Half the height as radius makes the ends round. Track and filled part use the same radius,
    // so their outlines match.
    const double r = h / 2.0;
    _draw_box(p, w, h, r, _qc(cget("fg_color")), 0, std::nullopt, true);
    // The fraction is applied at each paint, so the bar follows a resize: 0.25 fills 50 of 200
    // pixels, then 100 of 400. At 0 nothing is drawn over the track.
    const double fw = _value * w;
    if (fw > 0) {
        p.setPen(Qt::NoPen);
        p.setBrush(_qc(cget("progress_color")).value_or(QColor("#3B8ED0")));
        // The whole capsule cut at fw: a round left end and a straight edge.
        p.setClipRect(QRectF(0, 0, std::max(fw, 0.0), h));
        p.drawRoundedRect(QRectF(0, 0, w, h), r, r);
    }
}

}  // namespace quenza::toolkit
