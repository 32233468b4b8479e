#pragma once

// The plain container: a rounded box, optionally filled and bordered, in
// which other widgets are packed, gridded or placed.

#include "toolkit/widget.h"

namespace quenza::toolkit {

class KitFrame : public Container {
public:
    static const WidgetClass& klass();

    // width, height: design pixels, 200 x 200 when none.
    explicit KitFrame(const std::shared_ptr<W>& master, const Value& width = Value(), const Value& height = Value(),
                      const Options& options = {});
    KitFrame(const std::shared_ptr<W>& master, const Options& options) : KitFrame(master, Value(), Value(), options) {}

    void paintEvent(QPaintEvent* e) override;

protected:
    // For a class of frame of its own (its options table and default size).
    KitFrame(const std::shared_ptr<W>& master, const WidgetClass& cls, const Value& width, const Value& height,
             const Options& options);
};

// Paints a frame's box on the widget's Qt surface from the widget's
// fg_color, border_width, border_color and corner_radius options. Opens no
// painter when there is neither a fill nor a border. Any widget that looks
// like a frame paints with this.
void paint_frame_box(W& widget);

}  // namespace quenza::toolkit
