/*
 * Builds a tooltip window and works out its place. The label is styled and sized first, because
 * tip_position needs the final size; it then finds the screen under the scaled anchor, moves there
 * and shows itself.
 */
#include "toolkit/tooltip.h"

#include "toolkit/core.h"
#include "toolkit/qapp.h"

#include <QGuiApplication>
#include <QScreen>

#include <algorithm>
#include <cmath>

namespace quenza::toolkit {

QPoint tip_position(double x, double y, QSize size, const QRect& available) {
    auto left = static_cast<std::int64_t>(std::trunc(x - size.width() / 2.0));
    auto top = static_cast<std::int64_t>(std::trunc(y));
    if (available.isValid()) {
        auto keep_on = [](std::int64_t v, std::int64_t lo, std::int64_t extent, std::int64_t len) {
            // The size test must come first, since std::clamp is undefined when its upper bound
            // lies below the lower. A tip 300 wide with left 1800 on an area from 0 to 1920 moves
            // to 1620.
            return len >= extent ? lo : std::clamp(v, lo, lo + extent - len);
        };
        left = keep_on(left, available.x(), available.width(), size.width());
        top = keep_on(top, available.y(), available.height(), size.height());
    }
    return QPoint(static_cast<int>(left), static_cast<int>(top));
}

TipWindow::TipWindow(const std::string& text, double x, double y)
    : QLabel(nullptr, Qt::ToolTip | Qt::FramelessWindowHint) {
    setText(QString::fromStdString(text));
    setWordWrap(true);
    setMaximumWidth(static_cast<int>(S(320)));
    // Rounded only where the corners outside the border can be see-through;
    // elsewhere they would show as dark squares around the rounded border.
    const bool arrondi = translucidite_affichable();
    if (arrondi) {
        setAttribute(Qt::WA_TranslucentBackground, true);
    }
    setStyleSheet(QString("QLabel{background:#111827;color:#F8FAFC;border:1px solid #2B3D5B;border-radius:%1px;"
                          "padding:%2px %3px;font-size:%4px;font-family:'Segoe UI';}")
                      .arg(arrondi ? S(6) : 0)
                      .arg(S(7))
                      .arg(S(10))
                      .arg(S(12)));
    adjustSize();
    const QPoint anchor(static_cast<int>(S(x)), static_cast<int>(S(y)));
    QScreen* screen = QGuiApplication::screenAt(anchor);
    // An anchor outside all screens falls back to the primary one. With no screen at all, the
    // empty rectangle is invalid and tip_position skips the clamping.
    if (!screen) {
        screen = QGuiApplication::primaryScreen();
    }
    move(tip_position(static_cast<double>(S(x)), static_cast<double>(S(y)), size(),
                      screen ? screen->availableGeometry() : QRect()));
    show();
}

}  // namespace quenza::toolkit
