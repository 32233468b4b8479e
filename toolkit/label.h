#pragma once

// A block of text (several lines allowed, optionally wrapped) or one image,
// placed in the widget by an anchor and inner padding, on an optional
// rounded background.

#include "toolkit/widget.h"

namespace quenza::toolkit {

class KitLabel : public W {
public:
    static const WidgetClass& klass();

    // width, height: design pixels, 0 x 28 when none.
    explicit KitLabel(const std::shared_ptr<W>& master, const Value& width = Value(), const Value& height = Value(),
                      const Options& options = {});
    KitLabel(const std::shared_ptr<W>& master, const Options& options) : KitLabel(master, Value(), Value(), options) {}

    // Size of the text or image block in real pixels, padding excluded.
    Size _block();
    std::pair<double, double> _natural() override;
    void paintEvent(QPaintEvent* e) override;
};

}  // namespace quenza::toolkit
