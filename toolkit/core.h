#pragma once

// Process-wide state of the toolkit and the interface scale. Everything here
// is read and written on the UI thread only.

#include <QtGlobal>

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>

class QApplication;
class QGuiApplication;

namespace quenza::toolkit {

// The toolkit's error: a destroyed widget refuses configure, pack, grid and
// place with it ("bad window path name").
class KitError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct ToolkitState {
    bool dark = true;                  // dark appearance in force
    QApplication* app = nullptr;       // the one Qt application object, once it exists
    std::optional<bool> scale_init;    // absent until the first application object is set up
};
ToolkitState& STATE();

// Interface factor: design pixels times K give Qt logical pixels. One slot,
// read at every use.
extern double K;

// Default cap of the display scale the interface follows, in percent.
constexpr int QUENZA_MAX_UI_SCALE = 125;

// Design to real pixels, halves to even.
std::int64_t S(double v);
// A border width: 0 stays 0, anything else is at least one real pixel.
std::int64_t S1(double v);
// Real to design pixels, halves to even.
std::int64_t D(double v);

// The cap in percent; 0 or less (also for an empty, unparsable or
// non-finite setting) means no cap.
double _plafond_pct();
// The interface factor for a device-pixel ratio, in (0, 1].
double _k_pour_dpr(double dpr);
// Sets K from the primary screen of the application and writes the
// display-log line. The ratio is 1.0 when there is no screen.
void _init_scale(QGuiApplication* app);

}  // namespace quenza::toolkit
