#pragma once

// What every painted widget shares: the rounded body box, the measure of a
// text block, and the readings of option values the painters make (text
// form, "disabled", numbers).

#include "toolkit/geometry.h"
#include "toolkit/qapp.h"
#include "toolkit/value.h"

#include <QColor>
#include <QFont>
#include <QPainter>

#include <optional>
#include <string>
#include <vector>

namespace quenza::toolkit {

class W;

// Paints a rounded box over (0, 0, w, h) of the painter: the fill, then the
// border stroked inside the box. radius and bw are design pixels unless
// actual is set. The painter keeps antialiasing and the last pen and brush.
void _draw_box(QPainter& p, double w, double h, double radius, const std::optional<QColor>& fill, double bw = 0,
               const std::optional<QColor>& bc = std::nullopt, bool actual = false);

// Size in real pixels of a text laid out left-aligned (wrapped in a column
// of `wrap` pixels when wrap > 0), with a margin that keeps it inside its
// widget at any scale. An empty text measures (0, 0).
Size _text_block(const QFont& font, const std::string& text, double wrap = 0);
// The block for a bounding rectangle of rect_w x rect_h and a font line
// height: 3 % wider plus 3 pixels, never lower than one line plus 1.
Size _block_size(double rect_w, double rect_h, double line_h);

// Whether one line of text fits in `width` real pixels, its glyphs included.
bool _line_fits(const QFont& font, const QString& line, double width);
// What a text shows in a box `width` real pixels wide and `lines` lines high.
// A text that fits stays whole. Otherwise its words fill the lines in turn
// (its own line breaks kept) and the last line shown ends on the last whole
// word that fits, followed by "…": never a word cut in the middle, unless a
// single word is wider than the box. `whole` says whether nothing was left out.
struct FittedText {
    std::vector<QString> lines;
    bool whole = true;
    QString joined() const;
};
FittedText _fit_text(const QFont& font, const QString& text, double width, int lines = 1);
// The same, line by line: each of the text's own lines is fitted on its own.
FittedText _fit_each_line(const QFont& font, const QString& text, double width);
// Shows the full text as the widget's tooltip while it is drawn shortened,
// and takes that tooltip away once it fits again.
void _note_shortened(W& w, const QString& full, bool whole);

// The text a widget shows for its `text` option: empty for none or "".
std::string option_text(const Value& v);
// Whether the `state` option disables the widget: exactly "disabled".
bool is_disabled_state(const Value& state);
// A real from a number or a text holding one; throws std::invalid_argument
// for anything else.
double to_real(const Value& v);

// Hand cursor over an enabled clickable widget, the parent's otherwise.
void sync_hand_cursor(W& w);

}  // namespace quenza::toolkit
