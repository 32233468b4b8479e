/*
 * Holds the toolkit's shared state and converts between design and real pixels through the factor
 * K. _init_scale sets K from the screen's ratio and the cap; sizes computed earlier keep the
 * factor they were made with.
 */
#include "toolkit/core.h"

#include "platform/numeric.h"
#include "toolkit/diag.h"

#include <QGuiApplication>
#include <QScreen>

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <string>

namespace quenza::toolkit {

ToolkitState& STATE() {
    static ToolkitState state;
    return state;
}

double K = 1.0;

std::int64_t S(double v) { return round_half_even_int(v * K); }

std::int64_t S1(double v) {
    if (v == 0.0 || std::isnan(v)) {
        return 0;
    }
    // At K = 0.5 a width of 1 gives 0.5, which rounds to the even 0; the floor brings it back to 1
    // so the border stays visible.
    return std::max<std::int64_t>(1, S(v));
}

std::int64_t D(double v) { return round_half_even_int(v / K); }

double _plafond_pct() {
    const char* env = std::getenv("QUENZA_MAX_UI_SCALE");
    if (!env) {
        return QUENZA_MAX_UI_SCALE;
    }
    std::string text(env);
    std::size_t b = 0, e = text.size();
    while (b < e && std::isspace(static_cast<unsigned char>(text[b]))) {
        ++b;
    }
    while (e > b && std::isspace(static_cast<unsigned char>(text[e - 1]))) {
        --e;
    }
    text = text.substr(b, e - b);
    if (text.empty()) {
        return 0.0;
    }
    // Only plain decimal numbers: "nan" and "inf" would make the factor
    // meaningless, so they mean no cap like any other unreadable text.
    for (char c : text) {
        if (!(std::isdigit(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.' || c == 'e' ||
              c == 'E')) {
            return 0.0;
        }
    }
    char* end = nullptr;
    double v = std::strtod(text.c_str(), &end);
    // The whole text must be read: "12e" leaves a rest and "1e999" overflows to infinity, and both
    // mean no cap.
    if (end != text.c_str() + text.size() || !std::isfinite(v)) {
        return 0.0;
    }
    return v;
}

double _k_pour_dpr(double dpr) {
    double cap = _plafond_pct();
    double pct = dpr * 100.0;
    if (cap <= 0) {
        return 1.0;
    }
    // One point of tolerance absorbs rounding in the ratio. With a cap of 125, a ratio of 1.25
    // keeps 1.0, while 1.5 gives 125 / 150, about 0.833.
    if (!(pct > cap + 1.0)) {
        return 1.0;
    }
    return cap / pct;
}

void _init_scale(QGuiApplication* app) {
    double ratio = 1.0;
    try {
        QScreen* screen = app ? app->primaryScreen() : QGuiApplication::primaryScreen();
        if (screen) {
            ratio = static_cast<double>(screen->devicePixelRatio());
        }
        if (!std::isfinite(ratio) || ratio <= 0) {
            ratio = 1.0;
        }
    } catch (...) {
        ratio = 1.0;
    }
    K = _k_pour_dpr(ratio);
    _diag("Échelle Windows détectée : %.0f %% — plafond : %.0f %% — facteur interface : %.3f",
          {ratio * 100.0, _plafond_pct(), K});
}

}  // namespace quenza::toolkit
