/*
 * Checks top-level windows and the main window against real Qt widgets: the queued first show,
 * geometry in design pixels, closing, key bindings, title bar colours and scale changes. A new
 * window only records its commands; turn() then runs the event loop, where the first show applies
 * them together, so most tests set up, turn and then look. Design pixels times the global factor K
 * give real pixels. K, the appearance mode, the screen probe and the title bar backend are shared
 * by the whole process, so tests that replace the probe or the backend remove it again. The
 * fixture destroys the windows registered in made after each test.
 */
#include "toolkit/toplevel.h"

#include "platform/error_log.h"
#include "support/temp_dir.h"
#include "toolkit/appearance.h"
#include "toolkit/diag.h"
#include "toolkit/qapp.h"

#include <QApplication>
#include <QKeyEvent>
#include <QScreen>
#include <QTimer>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

using namespace quenza::toolkit;
using quenza::test::read_file;
using quenza::test::ScopedEnv;
using quenza::test::TempDir;
namespace fs = std::filesystem;

namespace {

// Assigns K directly, so existing windows are not told; a test that wants them to follow calls
// _set_scale(). The old factor is saved before the constructor's body overwrites it.
struct ScaleGuard {
    double old = K;
    explicit ScaleGuard(double k) { K = k; }
    ~ScaleGuard() { K = old; }
};

// Member order matters: env and errors are built from dir, and LOCALAPPDATA is already replaced
// when the constructor asks for diag_log_path(). The destructor closes the log before the members
// go, so the file is not open when dir is destroyed.
struct Logs {
    TempDir dir;
    ScopedEnv env{"LOCALAPPDATA", dir.path().string()};
    fs::path errors = dir / "erreurs.log";
    Logs() {
        fs::create_directories(diag_log_path().parent_path());
        quenza::init_error_log(errors);
    }
    ~Logs() { quenza::close_error_log(); }
    // The log is closed so that what was written can be read from the file, then opened again for
    // later messages and for the destructor.
    std::string error_log() {
        quenza::close_error_log();
        std::string t = fs::exists(errors) ? read_file(errors) : "";
        quenza::init_error_log(errors);
        return t;
    }
};

// The second pass picks up work that was queued while the first one ran.
void turn() {
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
}

// sendEvent() delivers at once and straight to the window, so no focus and no turn() are needed,
// and it does not take ownership of the event on the stack.
void press(W& w, int key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QKeyEvent ev(QEvent::KeyPress, key, mods);
    QApplication::sendEvent(w.qw(), &ev);
}

// The list holds weak pointers. An expired entry locks to null and so cannot match a live window.
bool listed(const W* w) {
    for (const auto& p : TOPLEVELS()) {
        if (p.lock().get() == w) {
            return true;
        }
    }
    return false;
}

class Windows : public ::testing::Test {
protected:
    // The first window of a process reads the screen's scale once; do it
    // before a test sets its own factor, so each test runs alone as in CTest.
    void SetUp() override { _ensure_qapp(); }
    // A test may already have destroyed some of these windows, which is fine because a second
    // destroy() does nothing. Deferred deletions are sent explicitly, since processEvents()
    // outside a running event loop does not deliver them; otherwise dead widgets would reach into
    // the next test.
    void TearDown() override {
        for (auto& w : made) {
            w->destroy();
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        turn();
    }
    // Windows made without this helper, such as a KitRoot, must be added to made by hand to be
    // cleaned up.
    std::shared_ptr<KitToplevel> top(const std::shared_ptr<W>& master = nullptr, const Options& o = {}) {
        auto w = W::make<KitToplevel>(master, o);
        made.push_back(w);
        return w;
    }
    std::vector<std::shared_ptr<W>> made;
};

// ---------------------------------------------------------------- first show

TEST_F(Windows, CommandsOfOneHandlerAreAppliedTogetherAtTheNextTurn) {
    auto w = top();
    w->title("Résumé");
    w->geometry("420x310");
    w->grab_set();
    w->attributes({"-topmost", true});
    // Nothing shows until control returns to the event loop, so the user never sees the window
    // without its size, title or modality.
    EXPECT_FALSE(w->qw()->isVisible());
    EXPECT_EQ(w->state(), "withdrawn");

    turn();
    QWidget* q = w->qw();
    EXPECT_TRUE(q->isVisible());
    EXPECT_TRUE(w->_shown_once);
    EXPECT_EQ(q->size(), QSize(420, 310));
    EXPECT_EQ(q->windowTitle(), QString::fromUtf8("Résumé"));
    EXPECT_EQ(q->windowModality(), Qt::ApplicationModal);
    EXPECT_TRUE(q->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_EQ(w->state(), "normal");
}

TEST_F(Windows, FirstShowSizeHasAFloorOf50RealPixels) {
    ScaleGuard k(1.0);
    auto tiny = top();
    tiny->geometry("10x10");
    auto plain = top();
    turn();
    // 10 x 10 is raised to the floor, while a window without a geometry gets 200 x 200.
    EXPECT_EQ(tiny->qw()->size(), QSize(50, 50));
    EXPECT_EQ(plain->qw()->size(), QSize(200, 200));
}

TEST_F(Windows, WithdrawnBeforeTheQueuedShowStaysHiddenUntilDeiconify) {
    auto w = top();
    w->withdraw();
    turn();
    EXPECT_FALSE(w->qw()->isVisible());
    EXPECT_FALSE(w->_shown_once);
    // deiconify() shows the window itself, without waiting for a turn.
    w->deiconify();
    EXPECT_TRUE(w->qw()->isVisible());
    EXPECT_TRUE(w->_shown_once);
    // Shown once only: moving it and deiconifying again does not re-place it.
    w->qw()->move(33, 44);
    w->deiconify();
    EXPECT_EQ(w->qw()->pos(), QPoint(33, 44));
}

TEST_F(Windows, ZoomedBeforeTheFirstShowShowsMaximised) {
    auto a = top();
    a->state("zoomed");
    auto b = top();
    b->attributes({"-zoomed", 1});
    turn();
    EXPECT_TRUE(a->qw()->isMaximized());
    EXPECT_TRUE(b->qw()->isMaximized());
    EXPECT_EQ(a->state(), "zoomed");
}

TEST_F(Windows, AFailingFirstShowIsLoggedAndNotRetried) {
    class Broken : public TopBase {
    public:
        using TopBase::TopBase;
        void _do_layout() override {
            // Only the first call throws, so the later deiconify() cannot fail for the same
            // reason.
            if (calls++ == 0) {
                throw std::runtime_error("premier affichage cassé");
            }
        }
        int calls = 0;
    };
    Logs logs;
    auto w = W::make<Broken>(nullptr, Options{});
    made.push_back(w);
    turn();
    // The flag is set although the show failed. That is what prevents another attempt and leaves
    // deiconify() with nothing to do but make the window visible.
    EXPECT_TRUE(w->_shown_once);
    EXPECT_FALSE(w->qw()->isVisible());
    EXPECT_NE(logs.error_log().find("premier affichage cassé"), std::string::npos);
    w->deiconify();  // only shows it now
    EXPECT_TRUE(w->qw()->isVisible());
}

// ---------------------------------------------------------------- centring

struct CentreCase {
    const char* name;
    QRect master;
    QSize size;
    QRect available;
    QPoint expected;
};

class Centring : public ::testing::TestWithParam<CentreCase> {};

TEST_P(Centring, FollowsTheMasterAndStaysOnItsScreen) {
    const auto& c = GetParam();
    EXPECT_EQ(centred_on_master(c.master, c.size, c.available), c.expected);
}

// The position is master + (master size - window size) / 2, then kept inside the available area.
// "centred" gives 100 + (800 - 400) / 2 = 300 and 80 + (600 - 300) / 2 = 230.
// "kept_off_the_far_edges" would start at x 1600 and y 825, but the last places that fit are 1920
// - 400 = 1520 and 1080 - 300 = 780. When the window is larger than the screen, the left and top
// edges win, so its title bar stays reachable.
INSTANTIATE_TEST_SUITE_P(
    Cases, Centring,
    ::testing::Values(
        CentreCase{"centred", QRect(100, 80, 800, 600), QSize(400, 300), QRect(0, 0, 1920, 1080), QPoint(300, 230)},
        // Halves round toward minus infinity: -101 / 2 is -51.
        CentreCase{"floor_halving", QRect(10, 10, 300, 200), QSize(401, 301), QRect(-2000, -2000, 6000, 6000),
                   QPoint(-41, -41)},
        CentreCase{"kept_on_screen", QRect(10, 10, 300, 200), QSize(401, 301), QRect(0, 0, 1920, 1080),
                   QPoint(0, 0)},
        CentreCase{"kept_off_the_far_edges", QRect(1700, 900, 200, 150), QSize(400, 300), QRect(0, 0, 1920, 1080),
                   QPoint(1520, 780)},
        CentreCase{"larger_than_the_screen", QRect(0, 0, 800, 600), QSize(3000, 2000), QRect(0, 40, 1920, 1040),
                   QPoint(0, 40)},
        CentreCase{"second_screen", QRect(2000, 100, 400, 300), QSize(600, 500), QRect(1920, 0, 1280, 1024),
                   QPoint(1920, 0)}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Windows, DialogIsCentredOnAWindowMasterOnly) {
    auto master = top();
    master->geometry("400x300+100+80");
    // The master has to be shown first, so that the dialog is centred on its real geometry.
    turn();
    auto dialog = top(master);
    dialog->geometry("200x100");
    auto positioned = top(master);
    positioned->geometry("200x100+0+0");
    turn();
    const QRect m = master->qw()->geometry();
    // (400 - 200) / 2 and (300 - 100) / 2 are both 100. The second dialog gave a position of its
    // own and is not centred.
    EXPECT_EQ(dialog->qw()->pos(), QPoint(m.x() + 100, m.y() + 100));
    EXPECT_EQ(positioned->qw()->pos(), QPoint(0, 0));
}

// ---------------------------------------------------------------- commands

struct GeometryCase {
    const char* name;
    const char* spec;
    std::optional<std::pair<std::int64_t, std::int64_t>> size;
    std::optional<std::pair<std::int64_t, std::int64_t>> pos;
};

class GeometrySpecs : public Windows, public ::testing::WithParamInterface<GeometryCase> {};

TEST_P(GeometrySpecs, RecordWhatTheyCarry) {
    const auto& c = GetParam();
    auto w = top();
    // Seeded with recognisable values, so that a part the spec does not carry, or a spec that is
    // rejected, shows up as 1, 2 or 3, 4 left in place.
    w->_size = std::make_pair(1, 2);
    w->_pos = std::make_pair(3, 4);
    w->geometry(c.spec);
    EXPECT_EQ(w->_size, c.size);
    EXPECT_EQ(w->_pos, c.pos);
    EXPECT_FALSE(w->qw()->isVisible());
}

using P = std::pair<std::int64_t, std::int64_t>;
// A spec is taken whole or not at all: with a single coordinate even the valid 640x480 is dropped.
// Blanks around it are accepted, the separator must be a small x, and digits too large for 64 bits
// are ignored without an exception.
INSTANTIATE_TEST_SUITE_P(
    Cases, GeometrySpecs,
    ::testing::Values(GeometryCase{"size_only", "900x620", P{900, 620}, P{3, 4}},
                      GeometryCase{"size_and_signed_position", "  640x480-10+20 ", P{640, 480}, P{-10, 20}},
                      GeometryCase{"position_only", "+100+50", P{1, 2}, P{100, 50}},
                      GeometryCase{"one_coordinate", "640x480+10", P{1, 2}, P{3, 4}},
                      GeometryCase{"capital_x", "640X480", P{1, 2}, P{3, 4}},
                      GeometryCase{"empty", "", P{1, 2}, P{3, 4}},
                      GeometryCase{"overflowing_digits", "99999999999999999999x10", P{1, 2}, P{3, 4}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Windows, GeometryAfterTheFirstShowAppliesAtOnceAndReportsDesignPixels) {
    ScaleGuard k(0.8);
    auto w = top();
    turn();
    w->geometry("900x620");
    // 900 * 0.8 = 720 and 620 * 0.8 = 496. Reading goes the other way and divides the position
    // too: 800 / 0.8 = 1000 and 16 / 0.8 = 20.
    EXPECT_EQ(w->qw()->size(), QSize(720, 496));
    w->qw()->setGeometry(16, 40, 800, 600);
    EXPECT_EQ(w->geometry(), "1000x750+20+50");
    // A position-only spec also puts back the stored size.
    w->geometry("900x620");
    w->qw()->resize(300, 300);
    w->geometry("+10+10");
    EXPECT_EQ(w->qw()->size(), QSize(720, 496));
}

TEST_F(Windows, MinsizeIsStoredInDesignPixelsAndAppliedScaled) {
    ScaleGuard k(0.8);
    auto w = top();
    w->minsize(400, 300);
    EXPECT_EQ(w->_minsize, (P{400, 300}));
    EXPECT_EQ(w->qw()->minimumSize(), QSize(320, 240));
    // One value without the other is refused before anything is stored.
    EXPECT_THROW(w->minsize(500), std::invalid_argument);
    EXPECT_EQ(w->_minsize, (P{400, 300}));
    w->minsize();  // no query form: nothing happens
    EXPECT_EQ(w->qw()->minimumSize(), QSize(320, 240));
}

TEST_F(Windows, OnlyBothFlagsFalseFixTheSize) {
    auto loose = top();
    loose->resizable(false, true);
    loose->geometry("300x200");
    auto fixed = top();
    // Called without arguments, resizable() fixes the size just as two false flags do.
    fixed->resizable();
    fixed->geometry("300x200");
    turn();
    EXPECT_NE(loose->qw()->minimumSize(), loose->qw()->maximumSize());
    EXPECT_EQ(fixed->qw()->minimumSize(), QSize(300, 200));
    EXPECT_EQ(fixed->qw()->maximumSize(), QSize(300, 200));

    loose->qw()->resize(333, 222);
    // After the show the call freezes the current size, 333 x 222, not the 300 x 200 asked for
    // earlier.
    loose->resizable(0, "");
    EXPECT_EQ(loose->qw()->maximumSize(), QSize(333, 222));
}

TEST_F(Windows, StateCommands) {
    auto w = top();
    turn();
    w->state("iconic");
    EXPECT_EQ(w->state(), "iconic");
    w->state("zoomed");
    EXPECT_EQ(w->state(), "zoomed");
    EXPECT_TRUE(w->_want_max);
    w->state("normal");
    EXPECT_EQ(w->state(), "normal");
    w->state("withdrawn");
    EXPECT_EQ(w->state(), "withdrawn");
    // An unknown state name is ignored without an exception.
    w->state("bogus");
    EXPECT_EQ(w->state(), "withdrawn");
    // A restored window that was asked maximised is maximised again.
    w->_want_max = true;
    w->deiconify();
    EXPECT_EQ(w->state(), "zoomed");
}

TEST_F(Windows, ProtocolWithoutCallbackKeepsTheEarlierOne) {
    auto w = top();
    int calls = 0;
    w->protocol("WM_DELETE_WINDOW", [&] { ++calls; });
    w->protocol("WM_DELETE_WINDOW");
    turn();
    // A handler replaces the default of destroying the window, so it stays alive and visible
    // unless the handler itself closes it.
    w->qw()->close();
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(w->_alive);
    EXPECT_TRUE(w->qw()->isVisible());
}

TEST_F(Windows, CloseWithoutHandlerDestroysTheWindow) {
    auto w = top();
    turn();
    // Checked beforehand, so that the later absence proves a removal. The test still holds the
    // window, so its entry cannot have vanished merely by expiring.
    ASSERT_TRUE(listed(w.get()));
    w->qw()->close();
    EXPECT_FALSE(w->_alive);
    EXPECT_FALSE(listed(w.get()));
    w->destroy();  // a second destroy does nothing
    EXPECT_FALSE(w->_alive);
}

TEST_F(Windows, ThrowingCloseHandlerIsReportedAndTheWindowStays) {
    Logs logs;
    auto w = top();
    w->protocol("WM_DELETE_WINDOW", [] { throw std::runtime_error("fermeture refusée"); });
    turn();
    w->qw()->close();
    // A handler that throws still counts as having handled the close: there is no fall-back to
    // destroying the window.
    EXPECT_TRUE(w->_alive);
    EXPECT_NE(logs.error_log().find("fermeture refusée"), std::string::npos);
}

TEST_F(Windows, WindowDestroyedWithItsMasterLeavesTheListAndAScaleChangeSkipsIt) {
    auto master = top();
    auto dialog = top(master);
    turn();
    master->destroy();
    // Qt now really deletes the master and the dialog's widget with it, while the test's handle
    // keeps the C++ object. The scale and mode changes below go through the list of windows and
    // would use a deleted widget if the dialog were still in it.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(dialog->_alive);
    EXPECT_FALSE(listed(dialog.get()));
    ScaleGuard k(1.0);
    _set_scale(0.8);
    _set_scale(1.0);
    set_appearance_mode("light");
    set_appearance_mode("dark");
}

// ---------------------------------------------------------------- events

TEST_F(Windows, ReturnEnterAndEscapeReachWindowBindings) {
    auto w = top();
    std::vector<std::string> fired;
    w->bind("<Return>", [&](const Event& e) {
        EXPECT_EQ(e.widget.get(), w.get());
        fired.push_back("return");
    });
    // The keypad's Enter is another key code in Qt but fires the same binding, and a held Shift
    // does not prevent it.
    press(*w, Qt::Key_Return);
    press(*w, Qt::Key_Enter);
    press(*w, Qt::Key_Return, Qt::ShiftModifier);
    EXPECT_EQ(fired, (std::vector<std::string>{"return", "return", "return"}));

    auto only_escape = top();
    int escapes = 0;
    only_escape->bind("<Escape>", [&](const Event&) { ++escapes; });
    press(*only_escape, Qt::Key_Return);
    press(*only_escape, Qt::Key_Escape);
    EXPECT_EQ(escapes, 1);
}

TEST_F(Windows, ConfigureReportsRealPixelsOnMoveAndDesignPixelsOnResize) {
    ScaleGuard k(0.8);
    auto w = top();
    w->geometry("500x250");
    turn();
    std::vector<std::vector<std::int64_t>> seen;
    w->bind("<Configure>", [&](const Event& e) { seen.push_back({e.width, e.height, e.x, e.y}); });
    w->qw()->move(40, 60);
    turn();
    ASSERT_FALSE(seen.empty());
    // 500 x 250 at 0.8 is 400 x 200, reported unscaled for a move. The resize to 480 x 240 is
    // divided by 0.8 and reported as 600 x 300. Only the last event is compared, because the
    // number of events may vary.
    EXPECT_EQ(seen.back(), (std::vector<std::int64_t>{400, 200, 0, 0}));
    w->qw()->resize(480, 240);
    turn();
    EXPECT_EQ(seen.back(), (std::vector<std::int64_t>{600, 300, 0, 0}));
}

// ---------------------------------------------------------------- title bar

struct TitleCase {
    const char* name;
    Value colour;
    std::optional<std::int64_t> caption;
    std::optional<std::int64_t> text;
};

class TitleBar : public ::testing::TestWithParam<TitleCase> {};

TEST_P(TitleBar, CaptionColoursFollowTheBackground) {
    const auto& c = GetParam();
    TitleColours got = title_colours(c.colour);
    EXPECT_EQ(got.caption, c.caption);
    EXPECT_EQ(got.text, c.text);
}

// Colours are in COLORREF order, with red in the lowest byte, so "#102030" becomes 0x302010. For a
// grey the luminance equals its channel value, so 0x8B (139) and 0x8C (140) test both sides of the
// limit: light text below 140, dark text from 140 on. A transparent background yields no colours.
INSTANTIATE_TEST_SUITE_P(Cases, TitleBar,
                         ::testing::Values(TitleCase{"light_default", "#DBDBDB", 0xDBDBDB, 0x462A17},
                                           TitleCase{"dark_default", "#2B2B2B", 0x2B2B2B, 0xFCFAF8},
                                           TitleCase{"luminance_139", "#8B8B8B", 0x8B8B8B, 0xFCFAF8},
                                           TitleCase{"luminance_140", "#8C8C8C", 0x8C8C8C, 0x462A17},
                                           TitleCase{"colourref_order", "#102030", 0x302010, 0xFCFAF8},
                                           TitleCase{"transparent", "transparent", std::nullopt, std::nullopt}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Windows, TitleBarIsTintedOnShowModeSwitchAndColourChange) {
    struct Call {
        std::uint32_t attribute;
        std::int32_t value;
    };
    std::vector<Call> calls;
    TitleBarBackend backend;
    // Records the calls instead of passing them to the system. It refers to the local calls, so
    // the backend must be removed before the test returns, as windows live on until TearDown.
    backend.set_attribute = [&](std::uintptr_t, std::uint32_t a, std::int32_t v) {
        calls.push_back({a, v});
        return 0L;
    };
    set_title_bar_backend(backend);
    set_appearance_mode("dark");
    auto w = top();
    turn();
    // Searches from the end, so it returns the latest caption colour, or -1 if none was set.
    auto caption_of = [&] {
        for (auto it = calls.rbegin(); it != calls.rend(); ++it) {
            if (it->attribute == 35) {
                return it->value;
            }
        }
        return -1;
    };
    EXPECT_EQ(caption_of(), 0x2B2B2B);
    set_appearance_mode("light");
    EXPECT_EQ(caption_of(), 0xDBDBDB);
    w->configure({{"fg_color", "#102030"}});
    EXPECT_EQ(caption_of(), 0x302010);
    calls.clear();
    w->configure({{"fg_color", "transparent"}});
    ASSERT_EQ(calls.size(), 1u);  // only the dark-mode switch
    EXPECT_EQ(calls[0].attribute, 20u);
    EXPECT_EQ(calls[0].value, 0);
    set_title_bar_backend(std::nullopt);
    set_appearance_mode("dark");
}

TEST_F(Windows, WidthAndHeightAreNotWindowOptions) {
    EXPECT_THROW(W::make<KitToplevel>(nullptr, Options{{"width", 300}}), std::invalid_argument);
}

TEST_F(Windows, IconPhotoTakesTheFirstPhotoWithAnImage) {
    auto w = top();
    QImage img(16, 16, QImage::Format_RGBA8888);
    img.fill(Qt::red);
    auto empty = std::make_shared<PhotoImage>();
    auto full = std::make_shared<PhotoImage>(std::make_shared<const QImage>(img));
    // The first photo holds no image and is passed over instead of producing an empty icon.
    w->iconphoto(true, {empty, full});
    EXPECT_FALSE(w->qw()->windowIcon().isNull());
}

// ---------------------------------------------------------------- scale

struct RescaleCase {
    const char* name;
    double dpr;
    QSize before;
    QSize after;
};

class Rescale : public Windows, public ::testing::WithParamInterface<RescaleCase> {};

TEST_P(Rescale, VisibleNormalWindowsFollowTheFactor) {
    const auto& c = GetParam();
    ScaleGuard k(1.0);
    auto root = W::make<KitRoot>(Options{});
    made.push_back(root);
    std::vector<std::string> used;
    // The probes stand in for the screen and note which one was asked. They refer to locals and
    // are removed right after the check, before an assertion can end the test.
    set_dpr_probe(DprProbe{[&](QWidget*) {
                               used.push_back("window");
                               return 1.0;
                           },
                           [&] {
                               used.push_back("primary");
                               return c.dpr;
                           }});
    auto w = top();
    w->geometry(std::to_string(c.before.width()) + "x" + std::to_string(c.before.height()) + "+30+40");
    w->minsize(60, 40);
    turn();
    const QPoint corner = w->qw()->pos();
    root->_check_scale();  // the main window is hidden: the primary screen counts
    set_dpr_probe(std::nullopt);
    EXPECT_EQ(used, std::vector<std::string>{"primary"});
    EXPECT_EQ(w->qw()->size(), c.after);
    EXPECT_EQ(w->qw()->pos(), corner);
    // S() uses the factor that is now in force, so at 0.5 the minimum of 60 x 40 becomes 30 x 20.
    EXPECT_EQ(w->qw()->minimumSize(), QSize(S(60), S(40)));
}

// With the default cap of 125 %, a ratio of 1.5625 gives 0.8 and 2.5 gives 0.5.
INSTANTIATE_TEST_SUITE_P(Cases, Rescale,
                         ::testing::Values(RescaleCase{"to_0_8", 1.5625, QSize(1000, 700), QSize(800, 560)},
                                           RescaleCase{"half_to_even", 2.5, QSize(1001, 700), QSize(500, 350)},
                                           RescaleCase{"floor_50", 2.5, QSize(80, 60), QSize(50, 50)},
                                           RescaleCase{"within_cap", 1.25, QSize(1000, 700), QSize(1000, 700)}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Windows, HiddenMaximisedAndFixedWindowsOnAScaleChange) {
    ScaleGuard k(1.0);
    auto hidden = top();
    hidden->geometry("400x300");
    hidden->minsize(100, 100);
    // Withdrawing before the turn cancels the queued show, so this window is never laid out.
    hidden->withdraw();
    auto zoomed = top();
    zoomed->state("zoomed");
    auto fixed = top();
    fixed->resizable(false, false);
    fixed->geometry("400x300");
    turn();
    const QSize zoomed_size = zoomed->qw()->size();
    const QSize hidden_size = hidden->qw()->size();
    _set_scale(0.5);
    EXPECT_EQ(hidden->qw()->size(), hidden_size);  // never shown: untouched
    // The minimum follows the factor even on a window that was never shown: 100 * 0.5 = 50.
    EXPECT_EQ(hidden->qw()->minimumSize(), QSize(50, 50));
    EXPECT_EQ(zoomed->qw()->size(), zoomed_size);
    EXPECT_EQ(fixed->qw()->minimumSize(), QSize(200, 150));
    EXPECT_EQ(fixed->qw()->maximumSize(), QSize(200, 150));
    _set_scale(1.0);
}

TEST_F(Windows, VisibleMainWindowFollowsItsOwnScreen) {
    ScaleGuard k(1.0);
    auto root = W::make<KitRoot>(Options{});
    made.push_back(root);
    root->deiconify();
    // The two probes disagree on purpose. The window's 2.5 gives 1.25 / 2.5 = 0.5, while the
    // primary screen's 1.0 would leave the factor at 1.0.
    set_dpr_probe(DprProbe{[](QWidget*) { return 2.5; }, [] { return 1.0; }});
    root->_check_scale();
    set_dpr_probe(std::nullopt);
    EXPECT_DOUBLE_EQ(K, 0.5);
    _set_scale(1.0);
    EXPECT_EQ(root->_scale_timer()->interval(), 700);
    EXPECT_TRUE(root->_scale_timer()->isActive());
}

// ---------------------------------------------------------------- main window

TEST_F(Windows, MainWindowIsHiddenUntilMainloopWhichEndsWithDestroy) {
    auto root = W::make<KitRoot>(Options{});
    made.push_back(root);
    // Unlike a KitToplevel, the main window does not queue a show of its own.
    turn();
    EXPECT_FALSE(root->qw()->isVisible());
    bool visible_in_loop = false;
    // Queued before mainloop() and run inside it. The destroy() here is what ends the loop;
    // without it mainloop() would not return.
    QTimer::singleShot(0, [&] {
        visible_in_loop = root->qw() && root->qw()->isVisible();
        root->destroy();
    });
    root->mainloop(5);
    EXPECT_TRUE(visible_in_loop);
    EXPECT_FALSE(root->_alive);
    root->_check_scale();  // a tick after destroy does nothing
}

TEST_F(Windows, WithdrawnMainWindowIsNotShownByMainloop) {
    auto root = W::make<KitRoot>(Options{});
    made.push_back(root);
    root->withdraw();
    // Starts as true, so that a false afterwards proves the timer ran and found the window hidden.
    bool visible_in_loop = true;
    QTimer::singleShot(0, [&] {
        visible_in_loop = root->qw()->isVisible();
        root->destroy();
    });
    root->mainloop();
    EXPECT_FALSE(visible_in_loop);
    EXPECT_FALSE(root->_shown_once);
}

}  // namespace
