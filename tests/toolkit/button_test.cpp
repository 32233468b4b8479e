/*
 * Drives KitButton with synthetic mouse input and checks its requested size, when its command
 * runs, and the pixels it paints. The fixture builds buttons whose command bumps a counter, so
 * click tests compare that counter with the expected number of runs. Appearance tests render into
 * an image and sample single pixels chosen to fall on the body, the text or a corner. Scale, mode
 * and button style are global, so tests that depend on them pin them first.
 */
#include "painted_support.h"

#include "toolkit/button.h"
#include "toolkit/drawing.h"
#include "toolkit/fonts.h"

#include <functional>
#include <stdexcept>

using namespace painted;

namespace {

// Base for the button tests. The command captures the fixture to count runs, and the widget is
// resized by hand to 140 by 28 so that pointer positions and pixels have known places.
class Button : public Painted {
protected:
    std::shared_ptr<KitButton> button(Options o = {}) {
        o.push_back({"command", Callback([this] { ++runs; })});
        auto b = W::make<KitButton>(root, o);
        b->qw()->resize(140, 28);
        return b;
    }
    int runs = 0;
};

}  // namespace

// Radius and border do not enter the request. A short text gets the minimum of 140 by 28; a wide
// one gets its measured width plus 24.
TEST_F(Button, RequestGrowsWithItsTextOnly) {
    ScopedK k(1.0);
    auto b = button({{"text", "OK"}});
    EXPECT_EQ(b->_req(), (Size{140, 28}));
    const std::string wide(40, 'W');
    b->configure({{"text", wide}, {"corner_radius", 30}, {"border_width", 4}});
    // Measured with the default font instead of a fixed number, since glyph widths depend on the
    // installed fonts.
    Size t = _text_block(_qfont(Value()), wide);
    EXPECT_EQ(b->_req(), (Size{t.w + 24, 28}));
    b->configure({{"text", ""}});
    // Without text only the padding is left, 24 across and 6 down. _natural reports this before
    // the minimum size is applied.
    EXPECT_EQ(b->_natural(), (std::pair<double, double>{24, 6}));
}

struct ClickCase {
    const char* name;
    std::function<void(W&)> input;
    int runs;
};

// The fixture already derives from the gtest base class, so the parameter comes in through
// WithParamInterface; TestWithParam would bring in a second base.
class ButtonClick : public Button, public ::testing::WithParamInterface<ClickCase> {};

TEST_P(ButtonClick, RunsTheCommandOnlyForACompletedLeftClick) {
    auto b = button();
    GetParam().input(*b);
    EXPECT_EQ(runs, GetParam().runs);
}

// A run needs a left press and a left release inside, with nothing in between that cancels it.
// Leaving cancels for good, even if the pointer returns. A right release or a switch to disabled
// also cancels. The point (500, 5) lies outside the 140-wide button. Qt sends a double-click event
// in place of the second press, so it has to arm the button just as a press does.
INSTANTIATE_TEST_SUITE_P(
    Sequences, ButtonClick,
    ::testing::Values(
        ClickCase{"click", [](W& w) { click(w); }, 1},
        ClickCase{"leave_and_back", [](W& w) { press(w); leave(w); enter(w); release(w); }, 0},
        ClickCase{"release_outside", [](W& w) { press(w); release(w, {500, 5}); }, 0},
        ClickCase{"right_release_first",
                  [](W& w) { press(w); release(w, {5, 5}, Qt::RightButton); release(w); }, 0},
        ClickCase{"right_click", [](W& w) { press(w, {5, 5}, Qt::RightButton); release(w, {5, 5}, Qt::RightButton); }, 0},
        ClickCase{"release_without_press", [](W& w) { release(w); }, 0},
        ClickCase{"disabled_while_held", [](W& w) { press(w); w.configure({{"state", "disabled"}}); release(w); }, 0},
        // Each click of a double-click runs the command once.
        ClickCase{"double_click", [](W& w) { press(w); release(w); double_click(w); release(w); }, 2},
        ClickCase{"two_clicks", [](W& w) { click(w); click(w); }, 2}),
    [](const auto& info) { return std::string(info.param.name); });

// Disabling blocks both the click and invoke(), but bindings still see the press. The hand cursor
// is present only while enabled: Qt sets WA_SetCursor when a widget is given its own cursor.
TEST_F(Button, DisabledButtonRunsNothingButStillFiresItsPressBindings) {
    auto b = button({{"state", "disabled"}});
    int presses = 0;
    b->bind("<ButtonPress>", [&](const Event&) { ++presses; });
    click(*b);
    b->invoke();
    EXPECT_EQ(runs, 0);
    EXPECT_EQ(presses, 1);
    EXPECT_FALSE(b->qw()->testAttribute(Qt::WA_SetCursor));
    b->configure({{"state", "normal"}});
    EXPECT_EQ(b->qw()->cursor().shape(), Qt::PointingHandCursor);
    b->invoke();
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(b->qw()->focusPolicy(), Qt::NoFocus);
}

TEST_F(Button, AThrowingCommandIsReportedAndTheNextClickRunsItAgain) {
    Logs logs;
    int calls = 0;
    // Built without the fixture's helper, which would add its own counting command.
    auto b = W::make<KitButton>(root, Options{{"command", Callback([&] {
                                                   ++calls;
                                                   throw std::runtime_error("commande cassée");
                                               })}});
    b->qw()->resize(140, 28);
    EXPECT_NO_THROW(click(*b));
    EXPECT_EQ(logs.count("commande cassée"), 1);
    // The second click shows that the exception did not leave the button stuck halfway through a
    // click.
    click(*b);
    EXPECT_EQ(calls, 2);
}

struct BodyCase {
    const char* name;
    bool dark;
    double k;
    bool hover;
    bool disabled;
    const char* body;
};

class ButtonBody : public Button, public ::testing::WithParamInterface<BodyCase> {};

// Pixel (8, 14) is at mid-height near the left edge, clear of the rounded corners and of the
// centred text, so it shows the plain body colour. The 0.75 cases expect the same colours, since
// scaling alters sizes only.
TEST_P(ButtonBody, HoverColourOnlyWhileEnabled) {
    ScopedMode mode(GetParam().dark);
    ScopedK k(GetParam().k);
    auto b = button({{"text", "OK"}, {"state", GetParam().disabled ? "disabled" : "normal"}});
    if (GetParam().hover) {
        enter(*b);
    }
    QImage img = render(*b, 140, 28);
    EXPECT_EQ(px(img, 8, 14), opaque(GetParam().body));
    EXPECT_EQ(img.pixelColor(0, 0).alpha() < 255, true);  // rounded corner
}

INSTANTIATE_TEST_SUITE_P(Looks, ButtonBody,
                         ::testing::Values(BodyCase{"light", false, 1.0, false, false, "#3B8ED0"},
                                           BodyCase{"light_hover", false, 1.0, true, false, "#36719F"},
                                           BodyCase{"dark", true, 1.0, false, false, "#1F6AA5"},
                                           BodyCase{"dark_hover", true, 1.0, true, false, "#144870"},
                                           BodyCase{"dark_hover_075", true, 0.75, true, false, "#144870"},
                                           BodyCase{"light_075", false, 0.75, false, false, "#3B8ED0"},
                                           BodyCase{"disabled_hover", false, 1.0, true, true, "#3B8ED0"}),
                         [](const auto& info) { return std::string(info.param.name); });

// Full-block characters fill their cells, so the centre pixel (70, 14) lands on text and not in a
// gap between strokes. A transparent text colour resolves to nothing, which is where white comes
// in.
TEST_F(Button, TextColourFollowsTheStateAndFallsBackToWhite) {
    ScopedMode light(false);
    ScopedK k(1.0);
    auto b = button({{"text", "██"}});
    EXPECT_EQ(px(render(*b, 140, 28), 70, 14), opaque("#DCE4EE"));
    b->configure({{"state", "disabled"}});
    EXPECT_EQ(px(render(*b, 140, 28), 70, 14), opaque("#A5A5A5"));
    b->configure({{"state", "normal"}, {"text_color", "transparent"}});
    EXPECT_EQ(px(render(*b, 140, 28), 70, 14), opaque("#FFFFFF"));
}

// Setting the state clears the hover even when the value stays "normal". The hover colour returns
// only with the next enter event.
TEST_F(Button, ChangingTheStateForgetsTheHover) {
    ScopedMode light(false);
    auto b = button({{"text", ""}});
    enter(*b);
    b->configure({{"state", "normal"}});
    EXPECT_FALSE(b->_hover);
    EXPECT_EQ(px(render(*b, 140, 28), 8, 14), opaque("#3B8ED0"));
    // A transparent body shows only under the pointer.
    b->configure({{"fg_color", "transparent"}});
    EXPECT_EQ(render(*b, 140, 28).pixelColor(8, 14).alpha(), 0);
    enter(*b);
    EXPECT_EQ(px(render(*b, 140, 28), 8, 14), opaque("#36719F"));
}

struct TextPlaceCase {
    const char* name;
    const char* anchor;
    Value radius;
    int min_x;
    int max_x;
};

class ButtonTextPlace : public Button, public ::testing::WithParamInterface<TextPlaceCase> {};

// Radius 20 moves the text in to about 24, while radii 0 and 6 both leave it near 14, so a small
// radius does not bring it closer to the edge. "n" names no side and is centred. Anchor letters
// work in either case. The ranges leave room for glyph shapes that differ between fonts.
TEST_P(ButtonTextPlace, SideAnchorsKeepTheInsetOthersCentre) {
    ScopedK k(1.0);
    auto b = button({{"text", "█"}, {"text_color", "#FF0000"}, {"anchor", GetParam().anchor},
                     {"corner_radius", GetParam().radius}});
    int x = leftmost(render(*b, 140, 28), QColor("#FF0000"));
    EXPECT_GE(x, GetParam().min_x);
    EXPECT_LE(x, GetParam().max_x);
}

INSTANTIATE_TEST_SUITE_P(Anchors, ButtonTextPlace,
                         ::testing::Values(TextPlaceCase{"nw", "nw", 6, 14, 16}, TextPlaceCase{"w_radius20", "w", 20, 24, 26},
                                           TextPlaceCase{"w_radius0", "W", 0, 14, 16},
                                           TextPlaceCase{"n_centres", "n", 6, 60, 70},
                                           TextPlaceCase{"e", "e", 6, 110, 126}),
                         [](const auto& info) { return std::string(info.param.name); });

struct PillCase {
    const char* name;
    bool pilule;
    int height;
    const char* anchor;
    bool corner_cut;  // the pixel at (3, 3) is outside a radius-14 corner
};

class ButtonPill : public Button, public ::testing::WithParamInterface<PillCase> {};

// A pill's radius is half its height. At height 28 the corner circle has radius 14 and centre (14,
// 14); the middle of pixel (3, 3) is about 14.8 away, so it stays mostly unpainted. The rule holds
// up to height 44 and only for the centre anchor.
TEST_P(ButtonPill, CentredSmallButtonsArePillsOnlyWhenTheStyleSaysSo) {
    ScopedK k(1.0);
    // A copy of the global style. It is put back right after rendering and before the check, so a
    // failed expectation cannot leak the setting.
    ButtonStyle saved = BTN_STYLE();
    BTN_STYLE().pilule = GetParam().pilule;
    auto b = button({{"text", ""}, {"anchor", GetParam().anchor}});
    QImage img = render(*b, 140, GetParam().height);
    BTN_STYLE() = saved;
    EXPECT_EQ(img.pixelColor(3, 3).alpha() < 128, GetParam().corner_cut) << px(img, 3, 3);
}

INSTANTIATE_TEST_SUITE_P(Styles, ButtonPill,
                         ::testing::Values(PillCase{"plain", false, 28, "center", false},
                                           PillCase{"pill", true, 28, "center", true},
                                           PillCase{"pill_44", true, 44, "center", true},
                                           PillCase{"too_tall", true, 45, "center", false},
                                           PillCase{"west", true, 28, "w", false}),
                         [](const auto& info) { return std::string(info.param.name); });
