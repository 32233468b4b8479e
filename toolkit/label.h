#pragma once

// A block of text (several lines allowed, optionally wrapped) or one image,
// placed in the widget by an anchor and inner padding, on an optional
// rounded background.

#include "toolkit/drawing.h"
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
    // Width in real pixels the text has inside the widget's padding.
    double _text_room() const;
    // The lines the label draws at its present size: a line wider than the
    // room ends on a whole word and "…" (wrapped labels keep their wrapping).
    FittedText _shown();
    // The width in real pixels a wrapped text wraps at: its wrap length, or
    // the label's room when that is narrower; 0 for a label that never wraps.
    double _wrap_width() const;
    void resizeEvent(QResizeEvent* e) override;

    double _wrapped_at = -1;
    void paintEvent(QPaintEvent* e) override;
};

}  // namespace quenza::toolkit
