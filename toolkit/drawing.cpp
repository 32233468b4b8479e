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
    QRectF rect = wrap > 0 ? fm.boundingRect(QRectF(0, 0, wrap, 100000.0), TXT_WRAP | AL_LEFT, t)
                           : fm.boundingRect(QRectF(0, 0, 100000.0, 100000.0), AL_LEFT, t);
    return _block_size(rect.width(), rect.height(), fm.height());
}

Size _block_size(double rect_w, double rect_h, double line_h) {
    auto width = static_cast<std::int64_t>(std::ceil(rect_w * 1.03)) + 3;
    auto height = static_cast<std::int64_t>(std::ceil(std::max(rect_h, line_h))) + 1;
    return {width, height};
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
        q->unsetCursor();
    } else {
        q->setCursor(Qt::PointingHandCursor);
    }
}

}  // namespace quenza::toolkit
