#pragma once

// The horizontal progress bar: a capsule track filled from the left edge up
// to its value, a fraction from 0 to 1.

#include "toolkit/widget.h"

namespace quenza::toolkit {

class KitProgressBar : public W {
public:
    static const WidgetClass& klass();
    // width, height: design pixels, 200 x 8 when none.
    explicit KitProgressBar(const std::shared_ptr<W>& master, const Value& width = Value(),
                            const Value& height = Value(), const Options& options = {});
    KitProgressBar(const std::shared_ptr<W>& master, const Options& options)
        : KitProgressBar(master, Value(), Value(), options) {}

    // A number or a text holding one, clamped to 0..1; a value that is not
    // finite (a ratio over a zero total) shows as 0. Throws
    // std::invalid_argument, changing nothing, for anything else.
    void set(const Value& value);
    double get() const { return _value; }
    void paintEvent(QPaintEvent* e) override;

    double _value = 0.5;
};

}  // namespace quenza::toolkit
