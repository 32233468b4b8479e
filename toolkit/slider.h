#pragma once

// The horizontal slider: a rounded track, its filled part up to the knob
// and a round knob as tall as the widget. The left mouse button sets the
// value by pressing or dragging; values run from `from_` at the left end to
// `to` at the right end, continuously or in `number_of_steps` steps.

#include "toolkit/widget.h"

namespace quenza::toolkit {

class KitSlider : public W {
public:
    static const WidgetClass& klass();
    // width, height: design pixels, 200 x 16 when none. Throws
    // std::invalid_argument when `from_` is not a number.
    explicit KitSlider(const std::shared_ptr<W>& master, const Value& width = Value(), const Value& height = Value(),
                       const Options& options = {});
    KitSlider(const std::shared_ptr<W>& master, const Options& options)
        : KitSlider(master, Value(), Value(), options) {}

    double get() const { return _value; }
    // Clamps into the range and repaints; never runs the command. Throws
    // std::invalid_argument, changing nothing, for a value that is not a number.
    void set(const Value& value);
    // Where the value lies along the track, 0.0 to 1.0.
    double _frac() const;
    // The value a pointer at x (real pixels from the left edge) selects.
    double _from_x(double x) const;
    void _apply_mouse(QMouseEvent* e);

    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void enterEvent(QEnterEvent* e) override;
    void leaveEvent(QEvent* e) override;
    void paintEvent(QPaintEvent* e) override;

    double _value = 0.0;
    bool _hover = false;
};

}  // namespace quenza::toolkit
