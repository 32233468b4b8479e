/*
 * Checks three things: how colour values resolve in light and dark mode, how a mode switch reaches
 * the registered windows, and which attribute calls a Windows title bar receives. Colour and mode
 * rules are tables fed through parameterised tests. The code under test reads process-wide state
 * (the mode flag, the window list, the title-bar backend), so the tests restore or clear what they
 * change. The title-bar tests record calls through a replacement backend, so the window handle
 * they pass is just a number.
 */
#include "toolkit/appearance.h"

#include "toolkit/core.h"
#include "toolkit/widget.h"

#include <QApplication>
#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace quenza::toolkit;

namespace {

// Sets the mode for one scope. The saved value is a member initialiser, so it is read before the
// constructor body overwrites the flag. The flag is written directly, not through
// set_appearance_mode, so no widget is restyled.
struct ScopedMode {
    bool saved = STATE().dark;
    explicit ScopedMode(bool dark) { STATE().dark = dark; }
    ~ScopedMode() { STATE().dark = saved; }
};

}  // namespace

struct ColourCase {
    const char* name;
    Value v;
    const char* light;  // nullptr: no colour
    const char* dark;
};

class Colours : public ::testing::TestWithParam<ColourCase> {};

// Resolves the same value under both modes. The guard lives inside the loop, so the flag is put
// back before the next pass.
TEST_P(Colours, ResolveForEachMode) {
    const ColourCase& c = GetParam();
    for (bool dark : {false, true}) {
        ScopedMode mode(dark);
        const char* want = dark ? c.dark : c.light;
        auto q = _qc(c.v);
        if (!want) {
            EXPECT_FALSE(q.has_value()) << (dark ? "dark" : "light");
            // With no colour, _hex falls back to black, or to its second argument when one is
            // given.
            EXPECT_EQ(_hex(c.v), "#000000");
            EXPECT_EQ(_hex(c.v, "#123456"), "#123456");
        } else {
            ASSERT_TRUE(q.has_value()) << (dark ? "dark" : "light");
            EXPECT_EQ(_hex(c.v), want) << (dark ? "dark" : "light");
        }
    }
}

// A pair picks its member by mode, while a list of one serves both. Grey names scale 0 to 100 onto
// 0 to 255: 7 gives 17.85, so 18 or #12, and 50 gives 127.5, so 128 or #80. 101 is capped to
// white, but 1000 is no longer read as a grey and yields no colour.
INSTANTIATE_TEST_SUITE_P(
    Worked, Colours,
    ::testing::Values(ColourCase{"Pair", Value{"#DBDBDB", "#2B2B2B"}, "#dbdbdb", "#2b2b2b"},
                      ColourCase{"OneMember", Value(List{"#ff0000"}), "#ff0000", "#ff0000"},
                      ColourCase{"Transparent", "transparent", nullptr, nullptr},
                      ColourCase{"EmptyText", "", nullptr, nullptr}, ColourCase{"None", Value(), nullptr, nullptr},
                      ColourCase{"EmptySequence", Value(List{}), nullptr, nullptr},
                      ColourCase{"PairWithTransparentDark", Value{"#ffffff", "transparent"}, "#ffffff", nullptr},
                      ColourCase{"GreyNameTrimmed", " Gray50 ", "#808080", "#808080"},
                      ColourCase{"Grey7", "grey7", "#121212", "#121212"},
                      ColourCase{"Gray101Capped", "gray101", "#ffffff", "#ffffff"},
                      ColourCase{"Gray1000NotAGrey", "gray1000", nullptr, nullptr},
                      ColourCase{"KeywordName", "white", "#ffffff", "#ffffff"},
                      ColourCase{"ShortHex", "#f00", "#ff0000", "#ff0000"},
                      ColourCase{"Unparsable", "#zzzzzz", nullptr, nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

// 25 gives 63.75 and so 64, 75 gives 191.25 and so 191. 50 is the tie, 127.5, which goes to the
// even 128. The prefix matches in either case and either spelling.
TEST(NamedColor, GreyLevelsRoundHalfToEven) {
    EXPECT_EQ(_named_color("gray0").red(), 0);
    EXPECT_EQ(_named_color("gray25").red(), 64);
    EXPECT_EQ(_named_color("gray50").red(), 128);
    EXPECT_EQ(_named_color("gray75").red(), 191);
    EXPECT_EQ(_named_color("GREY100").red(), 255);
}

struct ModeCase {
    const char* text;
    bool dark;
};

class AppearanceMode : public ::testing::TestWithParam<ModeCase> {};

TEST_P(AppearanceMode, TextBeginningWithDIsDark) {
    // Starts from the opposite mode, so the check passes only if the call really wrote the flag.
    ScopedMode restore(!GetParam().dark);
    set_appearance_mode(Value(GetParam().text));
    EXPECT_EQ(STATE().dark, GetParam().dark);
}

// Only the first letter decides, in either case. Other text, including "System" and the empty
// string, selects light.
INSTANTIATE_TEST_SUITE_P(Worked, AppearanceMode,
                         ::testing::Values(ModeCase{"Dark", true}, ModeCase{"dARK", true}, ModeCase{"d", true},
                                           ModeCase{"Light", false}, ModeCase{"System", false},
                                           ModeCase{"", false}));

namespace {

// A widget that counts its restyles and can be made to fail.
class Styled : public W {
public:
    // Built once on first use, so every Styled instance is given the same class object.
    static const WidgetClass& klass() {
        static const WidgetClass c = [] {
            WidgetClass k;
            k.name = "Styled";
            return k;
        }();
        return c;
    }
    Styled(const std::shared_ptr<W>& m, bool fail) : W(m, klass()), fail_(fail) {}
    void _refresh_style() override {
        // Counted before the throw, so a failed restyle still shows up as attempted.
        ++restyles;
        if (fail_) {
            throw std::runtime_error("style");
        }
    }
    void _appliquer_titre() override { ++tints; }
    int restyles = 0;
    int tints = 0;

private:
    bool fail_;
};

}  // namespace

// The failing widget is registered first, so the counts of the second one prove that the exception
// did not end the loop. The tint count of the failing one proves that tinting does not depend on a
// successful restyle.
TEST(AppearanceSwitch, RestylesEveryWidgetAndTintsEveryWindowDespiteFailures) {
    ScopedMode restore(true);
    auto failing = W::make<Styled>(nullptr, true);
    auto good = W::make<Styled>(nullptr, false);
    TOPLEVELS().push_back(failing);
    TOPLEVELS().push_back(good);
    set_appearance_mode("Light");
    EXPECT_FALSE(STATE().dark);
    EXPECT_EQ(failing->restyles, 1);
    EXPECT_EQ(good->restyles, 1);
    EXPECT_EQ(failing->tints, 1);
    EXPECT_EQ(good->tints, 1);
    // The list is global, so these widgets have to leave it before they are destroyed, or a later
    // mode switch could still find them.
    TOPLEVELS().clear();
    failing->destroy();
    good->destroy();
    // No event loop runs here, so pending deferred deletions are delivered by hand.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

namespace {

struct Call {
    std::uint32_t attribute;
    std::int32_t value;
    // Lets a whole vector of calls be compared at once, which checks order and count as well as
    // values.
    bool operator==(const Call&) const = default;
};

// Installs itself as the title-bar backend and records what arrives. The lambdas hold this
// object's address, so it must stay where it is while installed; the destructor uninstalls it.
struct FakeDwm {
    std::vector<Call> calls;
    int refreshes = 0;
    bool refuse_20 = false;
    FakeDwm() {
        set_title_bar_backend(TitleBarBackend{
            [this](std::uintptr_t, std::uint32_t a, std::int32_t v) -> long {
                calls.push_back({a, v});
                // Only attribute 20 can be refused, signalled by a negative result. Every other
                // attribute reports 0.
                return (a == 20 && refuse_20) ? -2147024809L : 0L;
            },
            [this](std::uintptr_t, std::uint32_t flags) {
                EXPECT_EQ(flags, 55u);
                ++refreshes;
            }});
    }
    ~FakeDwm() { set_title_bar_backend(std::nullopt); }
};

}  // namespace

TEST(TitleBar, DarkModeOnlyWhenNoColours) {
    FakeDwm dwm;
    _barre_titre_windows(42, true);
    EXPECT_EQ(dwm.calls, (std::vector<Call>{{20, 1}}));
    EXPECT_EQ(dwm.refreshes, 1);
}

// A refusal of 20 leads to 19 with the same value, and the colours follow regardless. The first
// colour goes to both 35 and 34, the second to 36. When 20 is accepted, as in the test above, 19
// is not sent.
TEST(TitleBar, OlderAttributeOnlyWhenTheNewOneIsRefused) {
    FakeDwm dwm;
    dwm.refuse_20 = true;
    _barre_titre_windows(42, false, 0x2B2B2B, 0xFCFAF8);
    EXPECT_EQ(dwm.calls, (std::vector<Call>{{20, 0}, {19, 0}, {35, 0x2B2B2B}, {34, 0x2B2B2B}, {36, 0xFCFAF8}}));
}

TEST(TitleBar, WithoutABackendNothingHappens) {
    set_title_bar_backend(std::nullopt);
    EXPECT_NO_THROW(_barre_titre_windows(42, true, 1, 2));
}
