/*
 * Drives a slider and a progress bar with synthetic mouse input and direct calls, then checks the
 * stored value, the command calls and single pixels of the rendered widget. The slider fixture
 * fixes the widget's size and collects the command's arguments, so a test can tell a change made
 * by the mouse from one made by set(). Table-driven suites cover step rounding, clamping and
 * colours. In the look suites the mode and scale guards come before the widget, so it is built and
 * painted under them.
 */
#include "painted_support.h"

#include "toolkit/progressbar.h"
#include "toolkit/slider.h"

#include <cmath>
#include <limits>
#include <stdexcept>

using namespace painted;

namespace {

class Sliders : public Painted {
protected:
    // The size is fixed because the tests aim at pixels: the knob's centre travels from x 8 to x
    // 192, so a press at x stands for the fraction (x - 8) / 184.
    std::shared_ptr<KitSlider> slider(Options o = {}, int w = 200, int h = 16) {
        o.push_back({"command", ValueCallback([this](const Value& v) { values.push_back(v.to_double()); })});
        auto s = W::make<KitSlider>(root, o);
        s->qw()->resize(w, h);
        return s;
    }
    std::vector<double> values;
};

}  // namespace

TEST_F(Sliders, StartsAtFromAndSetClampsWithoutTheCommand) {
    auto plain = slider();
    EXPECT_EQ(plain->get(), 0.0);
    EXPECT_EQ(plain->_req(), (Size{200, 16}));
    auto s = slider({{"from_", 0}, {"to", 1024}, {"number_of_steps", 1024}});
    // set() clamps at both ends without calling the command, which is why values later holds the
    // press alone.
    s->set(2000);
    EXPECT_EQ(s->get(), 1024.0);
    s->set(-3);
    EXPECT_EQ(s->get(), 0.0);
    press(*s, {100, 8});  // the middle of the usable span 8..192
    EXPECT_EQ(s->get(), 512.0);
    EXPECT_EQ(values, (std::vector<double>{512.0}));
    EXPECT_THROW(s->set("beaucoup"), std::invalid_argument);
    EXPECT_EQ(s->get(), 512.0);
}

TEST_F(Sliders, AFallingRangeRunsFromLeftToRight) {
    auto s = slider({{"from_", 10}, {"to", 0}});
    // x 0 and x 200 lie outside the span 8..192 and count as its ends, so the left edge gives
    // from_ (10) although it is the larger number.
    press(*s, {0, 8});
    EXPECT_EQ(s->get(), 10.0);
    press(*s, {200, 8});
    EXPECT_EQ(s->get(), 0.0);
    s->set(20);
    EXPECT_EQ(s->get(), 10.0);
    s->set(-5);
    EXPECT_EQ(s->get(), 0.0);
    s->set(7.5);
    // (7.5 - 10) / (0 - 10) = 0.25: the signed span lets one formula serve rising and falling
    // ranges.
    EXPECT_DOUBLE_EQ(s->_frac(), 0.25);
}

struct StepCase {
    const char* name;
    Value steps;
    double x;
    double value;
};

class SliderSteps : public Sliders, public ::testing::WithParamInterface<StepCase> {};

TEST_P(SliderSteps, SnapWithTiesToTheEvenStep) {
    auto s = slider({{"from_", 0}, {"to", 1024}, {"number_of_steps", GetParam().steps}});
    // Fraction times steps is rounded, a half going to the even neighbour. With 5 steps, x 100
    // gives 92 / 184 * 5 = 2.5, hence step 2 and 2 / 5 * 1024 = 409.6. With 4 steps, x 77 gives
    // 1.5 and x 123 gives 2.5, and both land on step 2, which is 512. Without steps, x 54 keeps
    // its 46 / 184 = 0.25.
    EXPECT_DOUBLE_EQ(s->_from_x(GetParam().x), GetParam().value);
}

INSTANTIATE_TEST_SUITE_P(Steps, SliderSteps,
                         ::testing::Values(StepCase{"five_half", 5, 100, 409.6}, StepCase{"four_one_and_half", 4, 77, 512.0},
                                           StepCase{"four_two_and_half", 4, 123, 512.0},
                                           StepCase{"continuous_none", Value(), 54, 256.0},
                                           StepCase{"continuous_zero", 0, 54, 256.0},
                                           StepCase{"past_the_end", 4, 500, 1024.0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Sliders, DraggingCallsTheCommandForEveryChange) {
    // A range of 184 over 184 pixels makes one pixel one unit: value = x - 8.
    auto s = slider({{"from_", 0}, {"to", 184}});
    press(*s, {8, 8});  // already the value: no call
    drag(*s, {18, 8});
    // The same 10 again: a call follows a changed value, not a mouse event.
    drag(*s, {18, 8});
    drag(*s, {28, 8});
    // Had these two moves counted, 42 and 52 would show up in values.
    drag(*s, {50, 8}, Qt::NoButton);
    drag(*s, {60, 8}, Qt::RightButton);
    drag(*s, {999, 8});
    EXPECT_EQ(values, (std::vector<double>{10.0, 20.0, 184.0}));
}

TEST_F(Sliders, RightPressesAndADisabledSliderOnlyFireBindings) {
    auto s = slider();
    int presses = 0;
    s->bind("<ButtonPress>", [&](const Event&) { ++presses; });
    press(*s, {150, 8}, Qt::RightButton);
    s->configure({{"state", "disabled"}});
    press(*s, {150, 8});
    drag(*s, {120, 8});
    EXPECT_EQ(s->get(), 0.0);
    EXPECT_TRUE(values.empty());
    // Bindings see both the right press and the press on the disabled slider, although neither
    // moves the knob.
    EXPECT_EQ(presses, 2);
    s->set(0.5);
    EXPECT_EQ(s->get(), 0.5);
    EXPECT_EQ(s->qw()->focusPolicy(), Qt::NoFocus);
}

TEST_F(Sliders, ANewRangeKeepsTheValueAndTheKnobClamps) {
    auto s = slider({{"from_", 0}, {"to", 100}});
    s->set(80);
    // The stored 80 outlives the narrower range; only the knob's fraction is clamped, 80 / 40
    // becoming 1.0.
    s->configure({{"to", 40}});
    EXPECT_EQ(s->get(), 80.0);
    EXPECT_EQ(s->_frac(), 1.0);
    // Both ends are now 40, so the span is zero and cannot be divided by: the fraction is 0.0 and
    // a press position maps to 40.
    s->configure({{"from_", 40}});
    EXPECT_EQ(s->_frac(), 0.0);
    EXPECT_EQ(s->_from_x(150), 40.0);
}

TEST_F(Sliders, AThrowingCommandLeavesTheKnobMoved) {
    Logs logs;
    int calls = 0;
    auto s = W::make<KitSlider>(root, Options{{"command", ValueCallback([&](const Value&) {
                                                  ++calls;
                                                  throw std::runtime_error("curseur cassé");
                                              })}});
    s->qw()->resize(200, 16);
    // The exception ends in the log, not in the caller, and the new value is kept. The drag that
    // follows shows that the slider still works after a throw.
    EXPECT_NO_THROW(press(*s, {100, 8}));
    EXPECT_DOUBLE_EQ(s->get(), 0.5);
    drag(*s, {192, 8});
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(logs.count("curseur cassé"), 2);
}

struct SliderLookCase {
    const char* name;
    bool dark;
    bool hover;
    bool disabled;
    double value;
    int x, y;
    const char* colour;
};

class SliderLook : public Sliders, public ::testing::WithParamInterface<SliderLookCase> {};

// 200 x 16 at factor 1.0: track 8 high at y 4, knob 16 wide centred at
// x 8 + 184 * value.
TEST_P(SliderLook, PaintsTrackFilledPartAndKnob) {
    const SliderLookCase& c = GetParam();
    ScopedMode mode(c.dark);
    ScopedK k(1.0);
    auto s = slider({{"state", c.disabled ? "disabled" : "normal"}});
    s->set(c.value);
    if (c.hover) {
        enter(*s);
    }
    QImage img = render(*s, 200, 16);
    EXPECT_EQ(px(img, c.x, c.y), opaque(c.colour));
}

// At 0.5 the knob is centred on 100 and covers about 92..108, so x 50 is filled track and x 150
// bare track. The last row samples y 1, above the track's top at y 4, where only the knob paints.
INSTANTIATE_TEST_SUITE_P(
    Looks, SliderLook,
    ::testing::Values(SliderLookCase{"track_right", false, false, false, 0.0, 150, 8, "#939BA2"},
                      SliderLookCase{"knob_left", false, false, false, 0.0, 8, 8, "#3B8ED0"},
                      SliderLookCase{"filled_dark", true, false, false, 0.5, 50, 8, "#1F6AA5"},
                      SliderLookCase{"track_dark", true, false, false, 0.5, 150, 8, "#4A4D50"},
                      SliderLookCase{"knob_hover", false, true, false, 0.5, 100, 8, "#36719F"},
                      SliderLookCase{"knob_hover_disabled", false, true, true, 0.5, 100, 8, "#3B8ED0"},
                      SliderLookCase{"knob_top_edge", false, false, false, 0.5, 100, 1, "#3B8ED0"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Sliders, AnUnpaintableTrackIsGrey) {
    // The slider paints a grey where its track has no usable colour; the progress bar leaves its
    // track out instead.
    auto s = slider({{"fg_color", "transparent"}});
    EXPECT_EQ(px(render(*s, 200, 16), 150, 8), opaque("#888888"));
}

// ---------------------------------------------------------------- progress bar

struct ProgressCase {
    const char* name;
    Value v;
    double stored;
};

class ProgressSet : public Painted, public ::testing::WithParamInterface<ProgressCase> {};

TEST_P(ProgressSet, ClampsToZeroToOne) {
    auto bar = W::make<KitProgressBar>(root);
    bar->set(GetParam().v);
    EXPECT_EQ(bar->get(), GetParam().stored);
}

// Infinity ends at 0.0 instead of being clamped to 1.0. Text is parsed as a number first, so "nan"
// is stored as 0.0 and does not throw.
INSTANTIATE_TEST_SUITE_P(
    Values, ProgressSet,
    ::testing::Values(ProgressCase{"above", 1.7, 1.0}, ProgressCase{"below", -0.2, 0.0},
                      ProgressCase{"text", "0.25", 0.25}, ProgressCase{"integer", 1, 1.0},
                      // A ratio over a zero total must not show a finished bar.
                      ProgressCase{"nan", std::numeric_limits<double>::quiet_NaN(), 0.0},
                      ProgressCase{"infinite", std::numeric_limits<double>::infinity(), 0.0},
                      ProgressCase{"minus_infinite", -std::numeric_limits<double>::infinity(), 0.0},
                      ProgressCase{"nan_text", "nan", 0.0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Painted, ProgressBarStartsHalfFullAndRejectsNonNumbers) {
    ScopedMode light(false);
    auto bar = W::make<KitProgressBar>(root);
    EXPECT_EQ(bar->get(), 0.5);
    EXPECT_EQ(bar->_req(), (Size{200, 8}));
    QImage half = render(*bar, 200, 8);
    EXPECT_EQ(px(half, 50, 4), opaque("#3B8ED0"));
    EXPECT_EQ(px(half, 150, 4), opaque("#939BA2"));
    EXPECT_THROW(bar->set("moitié"), std::invalid_argument);
    EXPECT_EQ(bar->get(), 0.5);
}

struct BarLookCase {
    const char* name;
    bool dark;
    double k;
    double value;
    int x;
    const char* colour;
};

class ProgressLook : public Painted, public ::testing::WithParamInterface<BarLookCase> {};

TEST_P(ProgressLook, FillsFromTheLeftUpToTheValue) {
    ScopedMode mode(GetParam().dark);
    ScopedK k(GetParam().k);
    auto bar = W::make<KitProgressBar>(root);
    bar->set(GetParam().value);
    QImage img = render(*bar, 200, 8);
    EXPECT_EQ(px(img, GetParam().x, 4), opaque(GetParam().colour));
}

// The filled part ends at value * width: 0.25 * 200 = 50, so x 48 and x 52 lie on either side. At
// factor 0.75 the image is still 200 real pixels wide, so 0.5 ends at 100 and x 90 is filled.
INSTANTIATE_TEST_SUITE_P(Looks, ProgressLook,
                         ::testing::Values(BarLookCase{"quarter_in", false, 1.0, 0.25, 48, "#3B8ED0"},
                                           BarLookCase{"quarter_out", false, 1.0, 0.25, 52, "#939BA2"},
                                           BarLookCase{"empty", true, 1.0, 0.0, 4, "#4A4D50"},
                                           BarLookCase{"full", true, 1.0, 1.0, 196, "#1F6AA5"},
                                           BarLookCase{"dark_075", true, 0.75, 0.5, 90, "#1F6AA5"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Painted, ProgressBarBorderAndModeChangeNothing) {
    auto plain = W::make<KitProgressBar>(root);
    auto dressed = W::make<KitProgressBar>(
        root, Options{{"border_width", 5}, {"border_color", "#FF0000"}, {"mode", "indeterminate"}});
    // Whole images are compared, so a single pixel changed by the border or the mode would fail
    // this.
    EXPECT_EQ(render(*plain, 200, 8), render(*dressed, 200, 8));
    // The ends are rounded; an unpaintable fill colour falls back, a track none.
    EXPECT_LT(render(*plain, 200, 8).pixelColor(0, 0).alpha(), 128);
    auto odd = W::make<KitProgressBar>(root, Options{{"fg_color", "transparent"}, {"progress_color", ""}});
    QImage img = render(*odd, 200, 8);
    EXPECT_EQ(px(img, 50, 4), opaque("#3B8ED0"));
    EXPECT_EQ(img.pixelColor(150, 4).alpha(), 0);
}
