/*
 * Paints boxes, measures text and shortens it to a given room, and reads loosely typed option
 * values for the widgets. _fit_text is the centre of the text side: it lays words out with
 * _line_fits, and whatever has no room goes through ending_on_a_word. The FittedText it returns
 * carries the lines and a flag telling whether the text is whole, which _note_shortened turns into
 * a tooltip. Widths given to the fitting functions are in real pixels, as font metrics are.
 */
#include "toolkit/drawing.h"

#include "toolkit/core.h"
#include "toolkit/widget.h"

#include <QFontMetricsF>
#include <QPen>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <stdexcept>

namespace quenza::toolkit {

void _draw_box(QPainter& p, double w, double h, double radius, const std::optional<QColor>& fill, double bw,
               const std::optional<QColor>& bc, bool actual) {
    if (!actual) {
        radius = static_cast<double>(S(radius));
        bw = static_cast<double>(S1(bw));
    }
    p.setRenderHint(AA, true);
    // The radius is held to half the shorter side: a 140 x 28 box asked for 20 gets 14, which
    // makes round ends.
    double r = std::max(0.0, std::min(radius, std::min(w, h) / 2.0));
    if (fill) {
        p.setPen(Qt::NoPen);
        p.setBrush(QBrush(*fill));
        p.drawRoundedRect(QRectF(0, 0, w, h), r, r);
    }
    if (bw != 0 && bc) {
        QPen pen(*bc);
        pen.setWidthF(bw);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        // Qt centres a stroke on its path, so the path moves in by half the border to keep the
        // stroke inside the box. A border of 2 is drawn on a rectangle starting at 1 and 2 smaller
        // each way, its radius 1 less to stay parallel to the fill.
        double half = bw / 2.0;
        double br = std::max(r - half, 0.0);
        p.drawRoundedRect(QRectF(half, half, w - bw, h - bw), br, br);
    }
}

Size _text_block(const QFont& font, const std::string& text, double wrap) {
    QFontMetricsF fm(font);
    if (text.empty()) {
        return {0, 0};
    }
    const QString t = QString::fromStdString(text);
    // 100000 stands for no limit; wrap bounds the width alone, and 0 or less leaves breaks to the
    // text's own newlines.
    QRectF rect = wrap > 0 ? fm.boundingRect(QRectF(0, 0, wrap, 100000.0), TXT_WRAP | AL_LEFT, t)
                           : fm.boundingRect(QRectF(0, 0, 100000.0, 100000.0), AL_LEFT, t);
    return _block_size(rect.width(), rect.height(), fm.height());
}

Size _block_size(double rect_w, double rect_h, double line_h) {
    // The extra 3 % and 3 pixels leave slack between measuring and drawing: 50 wide gives
    // ceil(51.5) + 3 = 55. The height is never below one line.
    auto width = static_cast<std::int64_t>(std::ceil(rect_w * 1.03)) + 3;
    auto height = static_cast<std::int64_t>(std::ceil(std::max(rect_h, line_h))) + 1;
    return {width, height};
}

bool _line_fits(const QFont& font, const QString& line, double width) {
    QFontMetricsF fm(font);
    // Both measures are needed, since a slanted last letter can reach past its advance; the larger
    // one decides.
    return std::max(fm.horizontalAdvance(line), fm.boundingRect(line).right()) <= width;
}

QString FittedText::joined() const {
    QString out;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i) out += QLatin1Char('\n');
        out += lines[i];
    }
    return out;
}

namespace {

const QString ELLIPSIS = QStringLiteral("\u2026");

// `line` cut after its last whole word that leaves room for the ellipsis.
QString ending_on_a_word(const QFont& font, const QString& line, double width) {
    // Each turn drops the last word of kept and tests the rest with the ellipsis, so the longest
    // fitting cut wins. kept loses at least one character a turn, which ends the loop.
    QString kept = line;
    while (true) {
        const qsizetype space = kept.lastIndexOf(QLatin1Char(' '));
        if (space <= 0) break;
        kept = kept.left(space);
        while (kept.endsWith(QLatin1Char(' '))) kept.chop(1);
        // A word ending on punctuation that introduces what follows reads
        // better without it: "Source :" becomes "Source…".
        QString shown = kept;
        // Only shown loses the punctuation. kept stays intact, so the next turn cuts from the real
        // text.
        while (!shown.isEmpty() && QStringLiteral(":;,(-\u2013\u2014").contains(shown.back())) {
            shown.chop(1);
            while (shown.endsWith(QLatin1Char(' '))) shown.chop(1);
        }
        if (!shown.isEmpty() && _line_fits(font, shown + ELLIPSIS, width)) return shown + ELLIPSIS;
    }
    // Not even the first word fits: the least bad is that word shortened.
    return QFontMetricsF(font).elidedText(line, Qt::ElideRight, width);
}

}  // namespace

FittedText _fit_text(const QFont& font, const QString& text, double width, int lines) {
    FittedText out;
    const QStringList own = text.split(QLatin1Char('\n'));
    // A single line that fits is returned untouched, runs of spaces included; the word filling
    // below would reduce each run to one space.
    if (lines <= 1 && own.size() == 1) {
        if (_line_fits(font, text, width)) {
            out.lines = {text};
        } else {
            out.lines = {ending_on_a_word(font, text, width)};
            out.whole = false;
        }
        return out;
    }
    // Greedy filling: each word goes on the current line while it fits.
    std::vector<QString> laid;
    for (const QString& para : own) {
        const QStringList words = para.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        QString cur;
        for (const QString& word : words) {
            const QString with = cur.isEmpty() ? word : cur + QLatin1Char(' ') + word;
            // The first word on a line is accepted even when too wide, otherwise it could never be
            // placed; the last loop shortens it.
            if (cur.isEmpty() || _line_fits(font, with, width)) {
                cur = with;
            } else {
                laid.push_back(cur);
                cur = word;
            }
        }
        // Also reached by an empty paragraph, so a blank line in the text keeps its place.
        laid.push_back(cur);
    }
    const auto room = static_cast<std::size_t>(std::max(lines, 1));
    for (std::size_t i = 0; i < laid.size() && i < room; ++i) {
        // True just when lines are left over: with three laid out and room for two, the second is
        // joined with the third and cut.
        const bool last = i + 1 == room && laid.size() > room;
        if (last) {
            // What does not fit any more joins the last line, which then ends on "…".
            QString rest = laid[i];
            for (std::size_t k = i + 1; k < laid.size(); ++k) rest += QLatin1Char(' ') + laid[k];
            out.lines.push_back(ending_on_a_word(font, rest, width));
            out.whole = false;
        } else if (_line_fits(font, laid[i], width)) {
            out.lines.push_back(laid[i]);
        } else {
            out.lines.push_back(ending_on_a_word(font, laid[i], width));
            out.whole = false;
        }
    }
    return out;
}

FittedText _fit_each_line(const QFont& font, const QString& text, double width) {
    FittedText out;
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        FittedText one = _fit_text(font, line, width, 1);
        // Each piece holds no newline and asks for one line, so _fit_text returns exactly one and
        // front() is valid.
        out.lines.push_back(one.lines.front());
        out.whole = out.whole && one.whole;
    }
    return out;
}

void _note_shortened(W& w, const QString& full, bool whole) {
    QWidget* q = w.qw();
    if (!q) return;
    const QVariant mine = q->property("quenza_fit_tip");
    if (!whole) {
        // The quenza_fit_tip property marks a tooltip set here. One set by other code is neither
        // replaced nor, further down, cleared.
        if (q->toolTip() != full && (q->toolTip().isEmpty() || mine.toBool())) {
            q->setToolTip(full);
            q->setProperty("quenza_fit_tip", true);
        }
    } else if (mine.toBool()) {
        q->setToolTip(QString());
        q->setProperty("quenza_fit_tip", false);
    }
}

std::string option_text(const Value& v) {
    if (v.is_none()) {
        return "";
    }
    return v.to_text();
}

bool is_disabled_state(const Value& state) {
    const std::string* s = state.get_if<std::string>();
    return s && *s == "disabled";
}

double to_real(const Value& v) {
    if (v.is_number()) {
        return v.to_double();
    }
    if (const std::string* s = v.get_if<std::string>()) {
        std::size_t b = s->find_first_not_of(" \t\r\n");
        std::size_t e = s->find_last_not_of(" \t\r\n");
        if (b != std::string::npos) {
            const char* first = s->data() + b;
            const char* last = s->data() + e + 1;
            // std::from_chars refuses a leading "+", so it is skipped first: " +12.5 " gives 12.5.
            // Text left after the number, as in "12px", throws, and so does a blank text.
            if (*first == '+') {
                ++first;
            }
            double out = 0;
            auto res = std::from_chars(first, last, out);
            if (res.ec == std::errc() && res.ptr == last) {
                return out;
            }
        }
        throw std::invalid_argument("could not convert text to a real: '" + *s + "'");
    }
    throw std::invalid_argument("value is not a number: " + v.to_text());
}

void sync_hand_cursor(W& w) {
    QWidget* q = w.qw();
    if (!q) {
        return;
    }
    if (is_disabled_state(w.cget("state"))) {
        // Unsetting gives the widget its parent's cursor back, rather than forcing an arrow.
        q->unsetCursor();
    } else {
        q->setCursor(Qt::PointingHandCursor);
    }
}

}  // namespace quenza::toolkit
