#pragma once

// The small frameless window of a tooltip: built, styled, sized, placed and
// shown by its constructor. The caller ends it with close and deleteLater.

#include <QLabel>

#include <string>

namespace quenza::toolkit {

class TipWindow : public QLabel {
public:
    // x, y: design pixels of the anchor on the screen; the tip is centred
    // on x with its top at y, kept on the screen that holds the anchor.
    TipWindow(const std::string& text, double x, double y);
};

// Left and top of a tip of `size` anchored at (x, y), real pixels: centred
// on x (toward zero), top at y, then kept inside `available` (a tip larger
// than the area keeps its top-left corner on it).
QPoint tip_position(double x, double y, QSize size, const QRect& available);

}  // namespace quenza::toolkit
