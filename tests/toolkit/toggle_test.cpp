/*
 * Checks the check box and the switch: how clicks, code and a shared variable change their state,
 * when the command runs, and which colours they paint. State travels both ways, since a click or
 * select() writes the variable and a write to the variable moves the widgets bound to it. The
 * command is kept apart from that path: it runs for a click or toggle(), but not for select(),
 * deselect() or a write to the variable. The fixture counts command runs so that each test can
 * check this separation. The look suites render a widget and sample one pixel per row of their
 * table.
 */
#include "painted_support.h"

#include "toolkit/drawing.h"
#include "toolkit/fonts.h"
#include "toolkit/toggle.h"
#include "toolkit/variables.h"

#include <stdexcept>

using namespace painted;

namespace {

class Toggles : public Painted {
protected:
    // The callback holds a copy of the pointer, so an int passed as counter must outlive the box.
    // Without one the fixture's runs is counted. The fixed 100 x 24 is what makes a release at x
    // 300 fall outside.
    std::shared_ptr<KitCheckBox> box(Options o = {}, int* counter = nullptr) {
        int* c = counter ? counter : &runs;
        o.push_back({"command", Callback([c] { ++*c; })});
        auto b = W::make<KitCheckBox>(root, o);
        b->qw()->resize(100, 24);
        return b;
    }
    int runs = 0;
};

}  // namespace

TEST_F(Toggles, StartsFromItsVariableWithoutRunningTheCommand) {
    auto var = std::make_shared<BooleanVar>(true);
    auto b = box({{"variable", var}});
    EXPECT_EQ(b->get(), 1);
    EXPECT_EQ(runs, 0);
    auto plain = box();
    EXPECT_EQ(plain->get(), 0);
    plain->select();
    EXPECT_EQ(plain->get(), 1);
    EXPECT_EQ(runs, 0);
    EXPECT_EQ(plain->qw()->focusPolicy(), Qt::NoFocus);
}

TEST_F(Toggles, SelectAndDeselectAlwaysWriteTheVariable) {
    auto var = std::make_shared<BooleanVar>(false);
    int traces = 0;
    var->trace_add("write", [&](auto&&...) { ++traces; });
    auto b = box({{"variable", var}});
    // The box is already off, yet deselect() still writes the variable, so the trace fires for a
    // value that did not change.
    b->deselect();
    EXPECT_EQ(traces, 1);
    b->select();
    EXPECT_TRUE(var->get());
    EXPECT_EQ(traces, 2);
    EXPECT_EQ(runs, 0);
}

TEST_F(Toggles, DisabledRefusesClicksAndInvokeButNotCode) {
    auto b = box({{"state", "disabled"}});
    int presses = 0;
    b->bind("<Button-1>", [&](const Event&) { ++presses; });
    click(*b);
    // The click reaches the binding, but neither it nor invoke() changes the state or runs the
    // command.
    b->invoke();
    EXPECT_EQ(b->get(), 0);
    EXPECT_EQ(presses, 1);
    EXPECT_FALSE(b->qw()->testAttribute(Qt::WA_SetCursor));
    b->select();
    b->deselect();
    // After select() and deselect() the box is off, so toggle() turns it on. It works on a
    // disabled box and is the only one of the three that runs the command, hence runs is 1.
    b->toggle();
    EXPECT_EQ(b->get(), 1);
    EXPECT_EQ(runs, 1);
}

// on is the final get() and runs the number of command calls; a double-click needs both, as it
// ends off after two runs.
struct MouseCase {
    const char* name;
    std::function<void(W&)> input;
    int on;
    int runs;
};

class ToggleMouse : public Toggles, public ::testing::WithParamInterface<MouseCase> {};

TEST_P(ToggleMouse, TogglesOnALeftReleaseInside) {
    auto b = box();
    GetParam().input(*b);
    EXPECT_EQ(b->get(), GetParam().on);
    EXPECT_EQ(runs, GetParam().runs);
}

// The release decides. Leaving and entering again with the button held does not cancel the click,
// while a release at x 300 is beyond the 100-pixel width and toggles nothing. Qt sends a
// double-click event in place of the second press, so the widget has to treat that event as a
// press or the second toggle would be lost.
INSTANTIATE_TEST_SUITE_P(
    Sequences, ToggleMouse,
    ::testing::Values(MouseCase{"click", [](W& w) { click(w); }, 1, 1},
                      MouseCase{"out_and_back", [](W& w) { press(w); leave(w); enter(w); release(w); }, 1, 1},
                      MouseCase{"release_outside", [](W& w) { press(w); release(w, {300, 5}); }, 0, 0},
                      MouseCase{"right_click",
                                [](W& w) { press(w, {5, 5}, Qt::RightButton); release(w, {5, 5}, Qt::RightButton); }, 0, 0},
                      // Each click of a double-click toggles once.
                      MouseCase{"double_click", [](W& w) { press(w); release(w); double_click(w); release(w); }, 0, 2}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Toggles, WidgetsOnOneVariableMoveTogetherAndOnlyTheClickedOneRuns) {
    auto var = std::make_shared<BooleanVar>(false);
    int other_runs = 0;
    auto a = box({{"variable", var}});
    auto b = box({{"variable", var}}, &other_runs);
    auto s = W::make<KitSwitch>(root, Options{{"variable", var}});
    click(*a);
    EXPECT_EQ(a->get(), 1);
    EXPECT_EQ(b->get(), 1);
    EXPECT_EQ(s->get(), 1);
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(other_runs, 0);
    // Code setting the variable moves the widgets and runs no command.
    int traces = 0;
    var->trace_add("write", [&](auto&&...) { ++traces; });
    var->set(false);
    EXPECT_EQ(a->get(), 0);
    EXPECT_EQ(s->get(), 0);
    // Writing an equal value still fires the trace, so traces reaches 2 for one real change.
    var->set(false);
    EXPECT_EQ(traces, 2);
    EXPECT_EQ(runs, 1);
}

TEST_F(Toggles, AnyTrueVariableValueCountsAsOn) {
    // Truth is that of the text, not of the number it spells: "0" counts as on.
    auto text = std::make_shared<StringVar>("0");
    EXPECT_EQ(box({{"variable", text}})->get(), 1);
    auto empty = std::make_shared<StringVar>("");
    EXPECT_EQ(box({{"variable", empty}})->get(), 0);
}

TEST_F(Toggles, ANewVariableTakesOverAtOnce) {
    auto first = std::make_shared<BooleanVar>(false);
    auto second = std::make_shared<BooleanVar>(true);
    auto b = box({{"variable", first}});
    b->configure({{"variable", second}});
    EXPECT_EQ(b->get(), 1);
    // first already holds false, but an equal write still notifies its followers. If the box still
    // followed first, this would pull it down to 0.
    first->set(false);
    EXPECT_EQ(b->get(), 1);
    second->set(false);
    EXPECT_EQ(b->get(), 0);
    // An empty Value unbinds the box, so the select() that follows must leave second at false.
    b->configure({{"variable", Value()}});
    b->select();
    EXPECT_FALSE(second->get());
}

TEST_F(Toggles, AThrowingCommandKeepsTheNewStateAndIsLoggedOnce) {
    Logs logs;
    auto var = std::make_shared<BooleanVar>(false);
    // Made directly because box() would add its own counting command.
    auto b = W::make<KitCheckBox>(root, Options{{"variable", var}, {"command", Callback([] {
                                                    throw std::runtime_error("bascule cassée");
                                                })}});
    b->qw()->resize(100, 24);
    EXPECT_NO_THROW(click(*b));
    EXPECT_EQ(b->get(), 1);
    // The variable is checked as well as the box: both keep the new state when the command throws.
    EXPECT_TRUE(var->get());
    EXPECT_EQ(logs.count("bascule cassée"), 1);
}

TEST_F(Toggles, StateChangeKeepsTheHover) {
    auto b = box();
    enter(*b);
    b->configure({{"state", "disabled"}});
    // The pointer is still inside, so disabling must not clear the flag; only the leave event
    // does.
    EXPECT_TRUE(b->_hover);
    leave(*b);
    EXPECT_FALSE(b->_hover);
}

TEST_F(Toggles, ADestroyedToggleNoLongerFollowsItsVariable) {
    auto var = std::make_shared<BooleanVar>(false);
    auto gone = box({{"variable", var}});
    auto kept = box({{"variable", var}});
    int traces = 0;
    var->trace_add("write", [&](auto&&...) { ++traces; });
    gone->destroy();
    var->set(true);
    // destroy() ends the link at once, even though the handle still exists and get() can still be
    // called.
    EXPECT_EQ(gone->get(), 0);
    EXPECT_EQ(kept->get(), 1);
    // Once Qt has deleted it and the last handle is gone.
    delete_later_now();
    gone.reset();
    EXPECT_NO_THROW(var->set(false));
    EXPECT_EQ(kept->get(), 0);
    // Both writes reach the test's own trace, so destroying the box removed its link and not the
    // other traces.
    EXPECT_EQ(traces, 2);
}

// ---------------------------------------------------------------- check box look

TEST_F(Toggles, CheckBoxNaturalSizeIsTheBoxAndItsLabel) {
    ScopedK k(1.0);
    auto b = box({{"text", ""}});
    EXPECT_EQ(b->_natural(), (std::pair<double, double>{24, 24}));
    b->configure({{"text", "Photos"}});
    Size t = _text_block(_qfont(Value()), "Photos");
    // The box is 24 wide, followed by a gap of 6 and the measured text. At 0.75 the box alone
    // shrinks to 24 * 0.75 = 18.
    EXPECT_EQ(b->_natural(), (std::pair<double, double>{static_cast<double>(24 + 6 + t.w), 24}));
    ScopedK small(0.75);
    b->configure({{"text", ""}});
    EXPECT_EQ(b->_natural(), (std::pair<double, double>{18, 18}));
}

struct CheckLookCase {
    const char* name;
    bool dark;
    double k;
    bool on;
    bool hover;
    bool disabled;
    int x, y;  // a pixel of the box, real pixels in a 100 x 24 widget
    const char* colour;
};

class CheckBoxLook : public Toggles, public ::testing::WithParamInterface<CheckLookCase> {};

TEST_P(CheckBoxLook, PaintsTheBoxForItsState) {
    const CheckLookCase& c = GetParam();
    ScopedMode mode(c.dark);
    ScopedK k(c.k);
    auto b = box({{"text", ""}, {"state", c.disabled ? "disabled" : "normal"}});
    if (c.on) {
        b->select();
    }
    if (c.hover) {
        enter(*b);
    }
    // The 24-pixel-high box fills the height at 1.0, so y 12 is its middle row, clear of the
    // rounded corners. At 0.75 the box starts at (24 - 18) / 2 = 3, and the 3-pixel outline
    // becomes 2.25, drawn as 2.
    QImage img = render(*b, 100, 24);
    EXPECT_EQ(px(img, c.x, c.y), opaque(c.colour));
}

INSTANTIATE_TEST_SUITE_P(
    Looks, CheckBoxLook,
    ::testing::Values(
        // Off: a 3-pixel outline (x 0..2 on the middle row), nothing inside.
        CheckLookCase{"off_outline_light", false, 1.0, false, false, false, 1, 12, "#3E454A"},
        CheckLookCase{"off_outline_dark", true, 1.0, false, false, false, 1, 12, "#949A9F"},
        CheckLookCase{"off_hover_outline", false, 1.0, false, true, false, 1, 12, "#3E454A"},
        CheckLookCase{"on_fill_light", false, 1.0, true, false, false, 3, 12, "#3B8ED0"},
        CheckLookCase{"on_fill_dark", true, 1.0, true, false, false, 3, 12, "#1F6AA5"},
        CheckLookCase{"on_hover", false, 1.0, true, true, false, 3, 12, "#36719F"},
        CheckLookCase{"on_hover_disabled", false, 1.0, true, true, true, 3, 12, "#3B8ED0"},
        // The check mark's lowest point is (10.32, 16.8).
        CheckLookCase{"check_mark", false, 1.0, true, false, false, 10, 16, "#DCE4EE"},
        // At 0.75 the box is 18 x 18 from y 3 and the outline 2 pixels wide.
        CheckLookCase{"off_outline_075", false, 0.75, false, false, false, 1, 12, "#3E454A"},
        CheckLookCase{"on_fill_075_dark", true, 0.75, true, false, false, 2, 12, "#1F6AA5"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Toggles, CheckBoxOffInsideIsEmptyAndLabelFollowsTheState) {
    ScopedMode light(false);
    ScopedK k(1.0);
    // Solid block characters make the label a filled area, so one pixel is enough to read the text
    // colour. The label starts at 24 + 6 = 30, which puts x 40 inside it.
    auto b = box({{"text", "██"}});
    b->qw()->resize(100, 24);
    QImage off = render(*b, 100, 24);
    EXPECT_EQ(off.pixelColor(12, 12).alpha(), 0);
    EXPECT_EQ(off.pixelColor(3, 12).alpha(), 0);  // outline 3 px: x 0..2
    EXPECT_EQ(px(off, 40, 12), opaque("#1A1A1A"));
    b->configure({{"state", "disabled"}});
    EXPECT_EQ(px(render(*b, 100, 24), 40, 12), opaque("#A5A5A5"));
    // A zero border is drawn 2 pixels wide.
    b->configure({{"border_width", 0}});
    QImage two = render(*b, 100, 24);
    EXPECT_EQ(px(two, 1, 12), opaque("#3E454A"));
    EXPECT_EQ(two.pixelColor(2, 12).alpha(), 0);
}

// ---------------------------------------------------------------- switch look

TEST_F(Toggles, SwitchNaturalSizeAndTheMainWindowSwitch) {
    ScopedK k(1.0);
    auto s = W::make<KitSwitch>(root, 42, 20, Options{{"text", ""}});
    EXPECT_EQ(s->_natural(), (std::pair<double, double>{36, 18}));
    // The size passed to the constructor is the requested one and does not change the natural 36 x
    // 18.
    EXPECT_EQ(s->_req(), (Size{42, 20}));
    s->configure({{"text", "Sombre"}});
    Size t = _text_block(_qfont(Value()), "Sombre");
    EXPECT_EQ(s->_natural().first, 36 + 6 + t.w);
}

struct SwitchLookCase {
    const char* name;
    bool dark;
    double k;
    bool on;
    bool hover;
    bool disabled;
    int x, y;
    const char* colour;
};

class SwitchLook : public Toggles, public ::testing::WithParamInterface<SwitchLookCase> {};

TEST_P(SwitchLook, PaintsTrackAndKnobForItsState) {
    const SwitchLookCase& c = GetParam();
    ScopedMode mode(c.dark);
    ScopedK k(c.k);
    auto s = W::make<KitSwitch>(root, Options{{"text", ""}, {"state", c.disabled ? "disabled" : "normal"}});
    if (c.on) {
        s->select();
    }
    if (c.hover) {
        enter(*s);
    }
    // With a knob inset of 3, the on position at 1.0 is 36 - 3 - 12 = 21. At 0.75 the inset is 2,
    // so the knob is 14 - 2 * 2 = 10 wide and sits at 27 - 2 - 10 = 15. A hovered switch that is
    // disabled does not fall back to its resting knob colour, unlike the check box.
    QImage img = render(*s, 100, 24);
    EXPECT_EQ(px(img, c.x, c.y), opaque(c.colour));
}

// At 1.0 the track is (0, 3, 36, 18) and the knob 12 wide at x 3 (off) or
// 21 (on); at 0.75 the track is 27 x 14 at y 5 and the on knob 10 wide at 15.
INSTANTIATE_TEST_SUITE_P(
    Looks, SwitchLook,
    ::testing::Values(SwitchLookCase{"off_track", false, 1.0, false, false, false, 30, 12, "#939BA2"},
                      SwitchLookCase{"off_knob", false, 1.0, false, false, false, 9, 12, "#FFFFFF"},
                      SwitchLookCase{"on_track_dark", true, 1.0, true, false, false, 8, 12, "#1F6AA5"},
                      SwitchLookCase{"on_knob_dark", true, 1.0, true, false, false, 27, 12, "#D5D9DE"},
                      SwitchLookCase{"hover_knob", false, 1.0, false, true, false, 9, 12, "#F0F0F0"},
                      SwitchLookCase{"hover_knob_disabled", true, 1.0, true, true, true, 27, 12, "#FFFFFF"},
                      SwitchLookCase{"on_knob_075", false, 0.75, true, false, false, 20, 12, "#FFFFFF"},
                      SwitchLookCase{"on_track_075", false, 0.75, true, false, false, 5, 12, "#3B8ED0"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Toggles, SwitchLowerThanItsKnobInsetsDrawsNoKnob) {
    ScopedK k(1.0);
    auto s = W::make<KitSwitch>(root, Options{{"text", ""}, {"fg_color", "transparent"}});
    // Insets of 3 above and below need 6 pixels and only 4 are there, which would leave a knob
    // height of -2.
    QImage img = render(*s, 20, 4);  // lower than both knob insets
    // The track fills the widget's height and no knob is drawn over it.
    EXPECT_EQ(px(img, 10, 2), opaque("#888888"));
    EXPECT_EQ(px(img, 2, 2), opaque("#888888"));
}
