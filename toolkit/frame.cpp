/*
 * Defines the plain frame widget and the painting of its box. The class table supplies the default
 * size and options, which the constructors hand to Container. Painting keeps no state of its own:
 * paintEvent calls paint_frame_box, which reads the options afresh each time, so a changed option
 * shows at the next repaint.
 */
#include "toolkit/frame.h"

#include "toolkit/appearance.h"
#include "toolkit/drawing.h"

#include <QPainter>

namespace quenza::toolkit {

const WidgetClass& KitFrame::klass() {
    // Built on the first call and kept for the whole run, so the returned reference stays valid.
    static const WidgetClass cls = [] {
        WidgetClass c;
        c.name = "KitFrame";
        c.def_w = 200;
        c.def_h = 200;
        c.defaults = {{"fg_color", List{"#DBDBDB", "#2B2B2B"}},
                      {"border_color", List{"#979DA2", "#565B5E"}},
                      {"corner_radius", 6},
                      {"border_width", 0}};
        return c;
    }();
    return cls;
}

KitFrame::KitFrame(const std::shared_ptr<W>& master, const Value& width, const Value& height, const Options& options)
    : Container(master, klass(), width, height, options) {}

KitFrame::KitFrame(const std::shared_ptr<W>& master, const WidgetClass& cls, const Value& width, const Value& height,
                   const Options& options)
    : Container(master, cls, width, height, options) {}

void KitFrame::paintEvent(QPaintEvent*) { paint_frame_box(*this); }

void paint_frame_box(W& widget) {
    QWidget* q = widget.qw();
    if (!q) {
        return;
    }
    std::optional<QColor> fill = _qc(widget.cget("fg_color"));
    const Value bw_opt = widget.cget("border_width");
    // Only the whole part of a border width counts.
    const std::int64_t bw = bw_opt.truthy() ? bw_opt.to_int() : 0;
    // The border colour is looked up only when a border will be drawn.
    std::optional<QColor> bc = bw != 0 ? _qc(widget.cget("border_color")) : std::nullopt;
    if (!fill && bw == 0) {
        return;
    }
    const Value radius = widget.cget("corner_radius");
    // The box covers the whole widget; a missing or zero radius gives square corners.
    QPainter p(q);
    _draw_box(p, q->width(), q->height(), radius.truthy() ? to_real(radius) : 0.0, fill, static_cast<double>(bw), bc);
}

}  // namespace quenza::toolkit
