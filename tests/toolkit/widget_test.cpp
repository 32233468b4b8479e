/*
 * Tests the widget base class and its containers: pack, grid and place, the queue of pending
 * layouts, size requests, options, destruction and scale changes. Small widget classes defined
 * here count their layouts, restyles and notifications and can be told to fail, so a test sees
 * what the toolkit calls and when. A change normally marks a container as pending in one global
 * queue, and its children get their rectangles when a flush or the next turn of the event loop
 * empties that queue. The scale, the queue and the list of top-level windows are global, so
 * fixtures and scope guards restore them after a test.
 */
#include "toolkit/widget.h"

#include "platform/error_log.h"
#include "support/temp_dir.h"
#include "toolkit/diag.h"
#include "toolkit/variables.h"

#include <QApplication>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

using namespace quenza::toolkit;
using quenza::test::read_file;
using quenza::test::ScopedEnv;
using quenza::test::TempDir;
namespace fs = std::filesystem;

namespace {

// Builds a class descriptor. The callers below keep the result in a function-local static, so it
// is built on first use and then shared by all widgets of that class.
WidgetClass klass(const char* name, std::int64_t w = 0, std::int64_t h = 0, bool window = false,
                  std::vector<std::string> style_keys = {}) {
    WidgetClass c;
    c.name = name;
    c.def_w = w;
    c.def_h = h;
    if (window) {
        c.wflags = Qt::Window;
    }
    c.style_keys = std::move(style_keys);
    return c;
}

// A plain widget with a content size, as a label would have.
class Box : public W {
public:
    static const WidgetClass& cls_box() {
        // Listing "font" as a style key is what makes a change to it restyle the box, which
        // ConfigureAndCget counts.
        static const WidgetClass c = klass("Box", 0, 0, false, {"font"});
        return c;
    }
    // Width and height are passed on empty, so a box asks for its natural size until an option
    // gives it another.
    Box(const std::shared_ptr<W>& m, double nw, double nh, Options o = {})
        : W(m, cls_box(), Value(), Value(), o), nw_(nw), nh_(nh) {}
    std::pair<double, double> _natural() override { return {nw_, nh_}; }
    void _on_opt(const std::string& k, const Value&) override { opts_seen.push_back(k); }
    // Counts before it throws, so a failed attempt shows in restyles as well; the test of the
    // failing rescale relies on that.
    void _refresh_style() override {
        ++restyles;
        if (fail_style) {
            throw std::runtime_error("style");
        }
    }
    // Changes the content size without telling the master. A later configure makes the box work
    // out its request again and report the difference.
    void set_natural(double w, double h) {
        nw_ = w;
        nh_ = h;
    }
    std::vector<std::string> opts_seen;
    int restyles = 0;
    bool fail_style = false;

private:
    double nw_;
    double nh_;
};

// A container that records what the layout code does to it. The log is shared between frames, so
// their names in it show the order in which they were laid out.
class Frame : public Container {
public:
    static const WidgetClass& cls_frame() {
        static const WidgetClass c = klass("Frame", 200, 200);
        return c;
    }
    explicit Frame(const std::shared_ptr<W>& m, Value w = Value(), Value h = Value())
        : Container(m, cls_frame(), w, h) {}
    // Counting and logging come first, so a layout that throws is still seen. With reschedule set,
    // the frame queues itself from inside its own layout, which keeps the queue from ever
    // emptying.
    void _do_layout() override {
        ++layouts;
        if (log) {
            log->push_back(name);
        }
        if (fail) {
            throw std::runtime_error("mise en page cassée");
        }
        if (reschedule) {
            _schedule_layout(this);
        }
        Container::_do_layout();
    }
    // The base version still has to run, otherwise counting the notification would cut it off
    // here.
    void _child_changed() override {
        ++changes;
        Container::_child_changed();
    }
    int layouts = 0;
    int changes = 0;
    bool fail = false;
    bool reschedule = false;
    std::string name;
    std::vector<std::string>* log = nullptr;
};

// A window as the window classes build it: laid out and flushed before its
// first show, scheduled again right after.
class Window : public Container {
public:
    static const WidgetClass& cls_window() {
        static const WidgetClass c = klass("Window", 200, 200, true);
        return c;
    }
    Window() : Container(nullptr, cls_window()) {}
    void first_show(int w, int h) {
        qw()->resize(w, h);
        _do_layout();
        _flush_layouts();
        qw()->show();
        _schedule_layout(this);
    }
    // The pair is stored before the throw, so both a failed attempt and its retry appear in
    // scales.
    void _on_scale(double old_k, double new_k) override {
        scales.push_back({old_k, new_k});
        if (fail_scale) {
            throw std::runtime_error("fenêtre");
        }
    }
    std::vector<std::pair<double, double>> scales;
    bool fail_scale = false;
};

QRect geom(const std::shared_ptr<W>& w) { return w->qw()->geometry(); }

void turn_event_loop() { QCoreApplication::processEvents(); }

// Carries out pending Qt deletions on request, which lets a test look at a destroyed widget before
// and after its Qt object goes.
void delete_later_now() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

// Restores K on every way out of a test. Tests that call _set_scale need it too, because that call
// overwrites K itself.
struct ScopedK {
    double saved = K;
    explicit ScopedK(double k) { K = k; }
    ~ScopedK() { K = saved; }
};

// Every test leaves no queued layout and no window behind.
class Toolkit : public ::testing::Test {
protected:
    // The order matters: destroying windows can queue layouts and post deletions, so the flush,
    // the loop turn and the deferred deletions follow it. The global lists are cleared last, once
    // nothing here can add to them.
    void TearDown() override {
        for (auto& w : windows) {
            w->destroy();
        }
        _flush_layouts();
        turn_event_loop();
        delete_later_now();
        LAYOUT_QUEUE().clear();
        TOPLEVELS().clear();
    }
    // Returns a visible window with its queue flushed, so layouts found later come from the test's
    // own calls. TearDown destroys it, but it is not in TOPLEVELS: tests of the scale add it there
    // themselves.
    std::shared_ptr<Window> window(int w = 300, int h = 200) {
        auto win = W::make<Window>();
        win->qw()->resize(w, h);
        win->qw()->show();
        _flush_layouts();
        windows.push_back(win);
        return win;
    }
    std::vector<std::shared_ptr<W>> windows;
};

// Sends both logs into a temporary folder. Members are built in the order written, so dir must
// stay ahead of env and errors, which use it, and LOCALAPPDATA is redirected before the
// constructor asks for diag_log_path. Create it before the code that is expected to log.
struct Logs {
    TempDir dir;
    ScopedEnv env{"LOCALAPPDATA", dir.path().string()};
    fs::path errors = dir / "erreurs.log";
    Logs() {
        fs::create_directories(diag_log_path().parent_path());
        quenza::init_error_log(errors);
    }
    ~Logs() { quenza::close_error_log(); }
    // Closes the log so that its whole text can be read, then opens it again for the rest of the
    // test. Without a file the answer is an empty text.
    std::string error_log() {
        quenza::close_error_log();
        std::string t = fs::exists(errors) ? read_file(errors) : "";
        quenza::init_error_log(errors);
        return t;
    }
    std::string diag() const { return fs::exists(diag_log_path()) ? read_file(diag_log_path()) : ""; }
};

}  // namespace

// ---------------------------------------------------------------- layout in a window

TEST_F(Toolkit, PackedGriddedAndPlacedChildrenGetTheirRectanglesOnTheNextTurn) {
    auto win = window(300, 200);
    auto header = W::make<Frame>(win, Value(), 40);
    header->pack({{"side", "top"}, {"fill", "x"}});
    auto body = W::make<Frame>(win);
    body->pack({{"side", "top"}, {"fill", "both"}, {"expand", true}});
    auto a = W::make<Box>(body, 60, 20);
    auto b = W::make<Box>(body, 100, 20);
    body->grid_columnconfigure(0, {{"weight", 1}, {"uniform", "u"}});
    body->grid_columnconfigure(1, {{"weight", 1}, {"uniform", "u"}});
    a->grid({{"row", 0}, {"column", 0}});
    b->grid({{"row", 0}, {"column", 1}, {"sticky", "NSEW"}});
    auto badge = W::make<Box>(win, 20, 10);
    badge->place({{"relx", 1.0}, {"x", -5}, {"y", 5}, {"anchor", "ne"}});

    // Still at its old place: the calls above have only queued a layout.
    EXPECT_NE(geom(badge), QRect(275, 5, 20, 10));
    EXPECT_FALSE(LAYOUT_QUEUE().empty());
    turn_event_loop();
    EXPECT_TRUE(LAYOUT_QUEUE().empty());
    EXPECT_EQ(geom(header), QRect(0, 0, 300, 40));
    // The header takes its 40 pixels off the top, and the expanding body gets the remaining 200 -
    // 40 = 160.
    EXPECT_EQ(geom(body), QRect(0, 40, 300, 160));
    // The two uniform columns share 300 pixels, 150 each. Box a keeps its width and is centred at
    // (150 - 60) / 2 = 45, while the sticky b fills its cell from 150 on.
    EXPECT_EQ(geom(a), QRect(45, 0, 60, 20));
    EXPECT_EQ(geom(b), QRect(150, 0, 150, 20));
    // relx puts the anchor at 300 and x moves it to 295. Because the anchor is the top right
    // corner, the left edge lies 20 further left, at 275.
    EXPECT_EQ(geom(badge), QRect(275, 5, 20, 10));
    EXPECT_TRUE(a->qw()->isVisible());

    // A resize of the visible window lays it out at once.
    win->qw()->resize(400, 200);
    EXPECT_EQ(geom(header), QRect(0, 0, 400, 40));
    EXPECT_EQ(geom(badge), QRect(375, 5, 20, 10));
}

TEST_F(Toolkit, FirstShowLaysTheWindowOutBeforeItAppears) {
    auto win = W::make<Window>();
    windows.push_back(win);
    auto child = W::make<Box>(win, 50, 20);
    child->pack({{"side", "left"}, {"padx", 10}});
    win->first_show(200, 100);
    // The padding puts the left edge at 10, and the height is centred at (100 - 20) / 2 = 40. The
    // request counts the padding on both sides: 50 + 2 * 10 = 70.
    EXPECT_EQ(geom(child), QRect(10, 40, 50, 20));
    EXPECT_EQ(win->_req(), (Size{70, 20}));
}

TEST_F(Toolkit, UpdateIdletasksRunsQueuedLayoutsNow) {
    auto win = window(200, 100);
    auto child = W::make<Box>(win, 50, 20);
    child->pack();
    // Called on the child, yet it is the master that gets laid out, because all widgets share one
    // queue.
    child->update_idletasks();
    EXPECT_EQ(geom(child), QRect(75, 0, 50, 20));
}

// ---------------------------------------------------------------- queue

TEST_F(Toolkit, SchedulesCoalesceAndRunOldestFirst) {
    std::vector<std::string> order;
    std::vector<std::shared_ptr<Frame>> frames;
    for (int i = 0; i < 10; ++i) {
        auto f = W::make<Frame>(nullptr);
        f->name = std::to_string(i);
        f->log = &order;
        frames.push_back(f);
    }
    for (auto& f : frames) {
        _schedule_layout(f);
        // A container that is already pending is not queued twice, so 20 calls leave 10 entries.
        _schedule_layout(f);
    }
    EXPECT_EQ(LAYOUT_QUEUE().size(), 10u);
    turn_event_loop();
    EXPECT_EQ(order, (std::vector<std::string>{"0", "1", "2", "3", "4", "5", "6", "7", "8", "9"}));
    for (auto& f : frames) {
        EXPECT_FALSE(f->_layout_pending);
        f->destroy();
    }
}

TEST_F(Toolkit, DestroyedParticipantsAreNeitherQueuedNorLaidOut) {
    auto gone = W::make<Frame>(nullptr);
    gone->destroy();
    _schedule_layout(gone);
    EXPECT_TRUE(LAYOUT_QUEUE().empty());
    auto queued = W::make<Frame>(nullptr);
    _schedule_layout(queued);
    // Destroyed after it was queued, so a check at queueing time alone would not be enough. The
    // flush must pass it over, and its pending flag ends up cleared all the same.
    queued->destroy();
    _flush_layouts();
    EXPECT_EQ(queued->layouts, 0);
    EXPECT_FALSE(queued->_layout_pending);
}

TEST_F(Toolkit, AFailingLayoutIsLoggedAndTheOthersStillRun) {
    Logs logs;
    auto bad = W::make<Frame>(nullptr);
    bad->fail = true;
    auto good = W::make<Frame>(nullptr);
    // The failing frame goes first, so the good one is laid out only if the flush carries on after
    // the exception.
    _schedule_layout(bad);
    _schedule_layout(good);
    turn_event_loop();
    EXPECT_EQ(good->layouts, 1);
    EXPECT_TRUE(LAYOUT_QUEUE().empty());
    EXPECT_NE(logs.error_log().find("std::runtime_error: mise en page cassée"), std::string::npos);
    // Later changes are still carried out.
    _schedule_layout(good);
    turn_event_loop();
    EXPECT_EQ(good->layouts, 2);
    bad->destroy();
    good->destroy();
}

TEST_F(Toolkit, AFlushStopsAtTheLimitAndTheRestRunsOnTheNextTurn) {
    Logs logs;
    auto loop = W::make<Frame>(nullptr);
    loop->reschedule = true;
    auto later = W::make<Frame>(nullptr);
    _schedule_layout(loop);
    _schedule_layout(later);
    _flush_layouts();
    // loop queues itself again in each layout, so only the limit ends the flush. It counts the
    // layouts of all containers together: later, second in the queue, takes one and loop takes the
    // rest.
    EXPECT_EQ(loop->layouts + later->layouts, LAYOUT_FLUSH_LIMIT);
    EXPECT_FALSE(LAYOUT_QUEUE().empty());
    EXPECT_NE(logs.diag().find("File des mises en page : limite de 50000 atteinte"), std::string::npos);
    loop->reschedule = false;
    turn_event_loop();
    EXPECT_TRUE(LAYOUT_QUEUE().empty());
    EXPECT_EQ(later->layouts, 1);
    loop->destroy();
    later->destroy();
}

// ---------------------------------------------------------------- requests

// Each manager has its own switch: turning off grid propagation keeps a
// gridded container at its own size, and leaves pack propagation alone.
TEST_F(Toolkit, GridPropagationHasItsOwnSwitch) {
    ScopedK k(1.0);
    auto win = window(400, 300);
    auto frame = W::make<Frame>(win, 300, 200);
    frame->pack();
    auto child = W::make<Box>(frame, 120, 40);
    child->grid();
    EXPECT_EQ(frame->_req(), (Size{120, 40}));
    frame->pack_propagate(false);
    EXPECT_EQ(frame->_req(), (Size{120, 40}));
    frame->grid_propagate(false);
    EXPECT_EQ(frame->_req(), (Size{300, 200}));
    // Without an argument the call turns propagation back on.
    frame->grid_propagate();
    EXPECT_EQ(frame->_req(), (Size{120, 40}));
    win->destroy();
}

TEST_F(Toolkit, RequestFollowsChildrenOnlyWhilePropagating) {
    ScopedK k(1.0);
    auto win = window(400, 300);
    auto frame = W::make<Frame>(win, 300, 200);
    frame->pack();
    EXPECT_EQ(frame->_req(), (Size{300, 200}));
    auto placed = W::make<Box>(frame, 10, 10);
    placed->place({{"x", 1}});
    // Placed children do not count towards the request, so the frame still asks for its own size.
    EXPECT_EQ(frame->_req(), (Size{300, 200}));
    auto child = W::make<Box>(frame, 120, 40);
    child->pack();
    EXPECT_EQ(frame->_req(), (Size{120, 40}));
    frame->pack_propagate(false);
    EXPECT_EQ(frame->_req(), (Size{300, 200}));
    turn_event_loop();
    EXPECT_EQ(geom(frame).size(), QSize(300, 200));
    // The frame kept its 300 pixels, so the child is centred in them at (300 - 120) / 2 = 90,
    // against the top edge.
    EXPECT_EQ(geom(child), QRect(90, 0, 120, 40));
    frame->pack_propagate();
    EXPECT_EQ(frame->_req(), (Size{120, 40}));
    // Gridded children do not count while packed ones are there.
    auto gridded = W::make<Box>(frame, 500, 500);
    gridded->grid();
    EXPECT_EQ(frame->_req(), (Size{120, 40}));
    turn_event_loop();
    EXPECT_NE(geom(gridded).size(), QSize(500, 500));
    // Once the last packed child is gone, the gridded one decides the request.
    child->pack_forget();
    EXPECT_EQ(frame->_req(), (Size{500, 500}));
}

TEST_F(Toolkit, AChangeClimbsManagedPropagatingMastersOnly) {
    auto win = window();
    auto outer = W::make<Frame>(win);
    outer->pack();
    auto inner = W::make<Frame>(outer);
    inner->pack();
    turn_event_loop();
    int before = outer->changes;
    auto leaf = W::make<Box>(inner, 10, 10);
    leaf->pack();
    // leaf tells inner, and inner, being packed and propagating, tells outer. One pack gives
    // exactly one more notification there.
    EXPECT_EQ(outer->changes, before + 1);
    auto loose = W::make<Frame>(win);  // never managed
    auto leaf2 = W::make<Box>(loose, 10, 10);
    int outer_changes = outer->changes;
    leaf2->pack();
    // A frame that no manager holds still has its own children to arrange, so its layout is
    // queued.
    EXPECT_TRUE(loose->_layout_pending);
    EXPECT_EQ(outer->changes, outer_changes);
}

TEST_F(Toolkit, RequestOfAPlainWidget) {
    ScopedK k(1.0);
    auto box = W::make<Box>(nullptr, 57.9, 20.2);
    box->configure({{"height", 28}});
    // The natural width of 57.9 is cut to 57, not rounded to 58, and the configured height of 28
    // replaces the natural 20.2.
    EXPECT_EQ(box->_req(), (Size{57, 28}));
    box->destroy();
}

TEST_F(Toolkit, AnUnchangedRequestOnlyRepaints) {
    auto win = window();
    auto frame = W::make<Frame>(win);
    frame->pack();
    auto box = W::make<Box>(frame, 30, 10);
    box->pack();
    turn_event_loop();
    (void)box->_req();
    int changes = frame->changes;
    box->configure({{"couleur", "#fff"}});
    EXPECT_EQ(frame->changes, changes);
    box->set_natural(60, 10);
    box->configure({{"text", "plus long"}});
    EXPECT_EQ(frame->changes, changes + 1);
}

// ---------------------------------------------------------------- records

TEST_F(Toolkit, RecordsScaleOptionsAndNormaliseValues) {
    ScopedK k(1.25);
    auto win = window();
    auto box = W::make<Box>(win, 40, 10);
    box->pack({{"ipadx", 2}, {"padx", Value{4, 10}}});
    auto recs = win->_slave_dicts();
    ASSERT_EQ(recs.size(), 1u);
    // At 1.25 the ipadx of 2 becomes 2.5 and counts as 2 on each side, hence the 4. In the same
    // way padx gives 5 for 4, and 12 for 10, which scales to 12.5.
    EXPECT_EQ(recs[0].rw, box->_req().w + 4);
    EXPECT_EQ(recs[0].px1, 5);
    EXPECT_EQ(recs[0].px2, 12);
    // Odd values are put right in the record: spans below 1 become 1, row 2.9 is cut to 2, and the
    // sticky letters become lower case.
    box->grid({{"rowspan", 0}, {"columnspan", -2}, {"sticky", "NSEW"}, {"row", 2.9}});
    auto cells = win->_cell_dicts();
    ASSERT_EQ(cells.size(), 1u);
    EXPECT_EQ(cells[0].rs, 1);
    EXPECT_EQ(cells[0].cs, 1);
    EXPECT_EQ(cells[0].r, 2);
    EXPECT_EQ(cells[0].sticky, "nsew");
}

struct PlaceCase {
    const char* name;
    double k;
    Options options;
    QRect expected;
};

class Placement : public ::testing::TestWithParam<PlaceCase> {
protected:
    void TearDown() override {
        _flush_layouts();
        LAYOUT_QUEUE().clear();
        delete_later_now();
    }
};

TEST_P(Placement, FollowsThePlaceRules) {
    ScopedK k(GetParam().k);
    auto win = W::make<Window>();
    win->qw()->resize(301, 101);
    auto box = W::make<Box>(win, 51, 20);
    box->place(GetParam().options);
    // Laid out directly, with the window neither shown nor resized again, so the rectangle follows
    // from the place options and the 301 by 101 size.
    win->_do_layout();
    EXPECT_EQ(geom(box), GetParam().expected);
    win->destroy();
}

INSTANTIATE_TEST_SUITE_P(
    Rules, Placement,
    ::testing::Values(PlaceCase{"RelativeWidthTruncates", 1.0, {{"relwidth", 0.5}}, QRect(0, 0, 150, 20)},
                      PlaceCase{"RelativeWidthWinsOverWidth", 1.0, {{"relwidth", 0.5}, {"width", 10}},
                                QRect(0, 0, 150, 20)},
                      PlaceCase{"WidthScaled", 1.0, {{"width", 10}}, QRect(0, 0, 10, 20)},
                      PlaceCase{"XScaledHalfToEven", 1.25, {{"x", 10}}, QRect(12, 0, 51, 20)},
                      PlaceCase{"UnknownAnchorIsNorthWest", 1.0, {{"x", 5}, {"anchor", "middle"}},
                                QRect(5, 0, 51, 20)},
                      PlaceCase{"CentreTruncatesTowardZero", 1.0, {{"anchor", "center"}}, QRect(-25, -10, 51, 20)},
                      PlaceCase{"RelativePosition", 1.0, {{"relx", 0.5}, {"rely", 1.0}, {"anchor", "s"}},
                                QRect(124, 81, 51, 20)}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- front-ends

namespace {

// The raw pointers serve for comparison only and keep no widget alive. An expired entry comes out
// as null and so makes the comparison fail.
std::vector<W*> order_of(const std::vector<std::weak_ptr<W>>& list) {
    std::vector<W*> out;
    for (auto& p : list) {
        out.push_back(p.lock().get());
    }
    return out;
}

}  // namespace

TEST_F(Toolkit, PackStoresDefaultsAndOrdersBeforeAndAfter) {
    auto win = window();
    auto w1 = W::make<Box>(win, 1, 1), w2 = W::make<Box>(win, 1, 1), w3 = W::make<Box>(win, 1, 1);
    w1->pack();
    EXPECT_EQ(w1->_gopt.at("side"), Value("top"));
    EXPECT_EQ(w1->_gopt.at("fill"), Value("none"));
    EXPECT_EQ(w1->_gopt.at("expand"), Value(false));
    EXPECT_EQ(w1->_gopt.at("padx"), (Value{0, 0}));
    EXPECT_EQ(w1->_gopt.at("anchor"), Value("center"));
    EXPECT_EQ(w1->_gopt.at("ipadx"), Value(0));
    w2->pack({{"padx", 5}, {"pady", Value{2, 8}}, {"bogus", 1}});
    EXPECT_EQ(w2->_gopt.at("padx"), (Value{5, 5}));
    EXPECT_EQ(w2->_gopt.at("pady"), (Value{2, 8}));
    EXPECT_EQ(w2->_gopt.count("bogus"), 0u);
    w3->pack();
    auto w4 = W::make<Box>(win, 1, 1), w5 = W::make<Box>(win, 1, 1), w6 = W::make<Box>(win, 1, 1);
    w4->pack({{"before", w2}});
    w5->pack({{"after", w3}});
    auto stranger = W::make<Box>(win, 1, 1);
    // stranger was never packed, so there is no position before it, and w6 goes to the end of the
    // list.
    w6->pack({{"before", stranger}});
    EXPECT_EQ(order_of(win->_pk),
              (std::vector<W*>{w1.get(), w4.get(), w2.get(), w3.get(), w5.get(), w6.get()}));
    // Packing again moves the widget to the end and starts from the defaults, so its padx of 5 is
    // lost.
    w2->pack();
    EXPECT_EQ(order_of(win->_pk).back(), w2.get());
    EXPECT_EQ(w2->_gopt.at("padx"), (Value{0, 0}));
}

struct ExpandCase {
    Value v;
    bool stored;
};

class PackExpand : public ::testing::TestWithParam<ExpandCase> {};

TEST_P(PackExpand, StoresTheTruthAsPackReadsIt) { EXPECT_EQ(pack_expand_value(GetParam().v), GetParam().stored); }

// Text is matched by its exact spelling: "no", "0" and "false" store false, whereas "False" and
// "off" count as true.
INSTANTIATE_TEST_SUITE_P(Rules, PackExpand,
                         ::testing::Values(ExpandCase{"no", false}, ExpandCase{"0", false},
                                           ExpandCase{"false", false}, ExpandCase{0, false},
                                           ExpandCase{false, false}, ExpandCase{Value(), false},
                                           ExpandCase{"yes", true}, ExpandCase{"off", true},
                                           ExpandCase{"False", true}, ExpandCase{1, true}, ExpandCase{2, true}));

TEST_F(Toolkit, GridCarriesItsOptionsOverAndPlaceStartsAfresh) {
    auto win = window();
    auto w = W::make<Box>(win, 1, 1);
    w->grid({{"row", 2}, {"column", 1}, {"ipadx", 3}});
    EXPECT_EQ(w->_gopt.count("ipadx"), 0u);
    // Takes the widget out of the layout but keeps its manager name and options, which is how the
    // bare grid() below finds row 2 and column 1 again.
    w->grid_remove();
    EXPECT_FALSE(w->_managed);
    EXPECT_EQ(w->_gm, "grid");
    w->grid();
    EXPECT_EQ(w->_gopt.at("row"), Value(2));
    EXPECT_EQ(w->_gopt.at("column"), Value(1));
    w->grid({{"padx", 4}});
    w->grid({{"pady", 2}});
    EXPECT_EQ(w->_gopt.at("padx"), (Value{4, 4}));
    w->pack();
    EXPECT_TRUE(win->_gr.empty());
    EXPECT_EQ(win->_pk.size(), 1u);
    w->grid();
    // Going through pack discarded the grid options, so the row is back at its default.
    EXPECT_EQ(w->_gopt.at("row"), Value(0));
    EXPECT_TRUE(win->_pk.empty());
    EXPECT_EQ(win->_gr.size(), 1u);
    w->place({{"x", 10}});
    EXPECT_EQ(w->_gopt.at("x"), Value(10));
    EXPECT_EQ(w->_gopt.at("y"), Value(0));
    EXPECT_EQ(w->_gopt.at("anchor"), Value("nw"));
    EXPECT_TRUE(w->_gopt.at("relwidth").is_none());
    w->place({{"y", 5}});
    // Unlike grid, place starts from the defaults on each call, so the x of 10 does not carry
    // over.
    EXPECT_EQ(w->_gopt.at("x"), Value(0));
}

TEST_F(Toolkit, ABadPadValueChangesNothing) {
    auto win = window();
    auto w = W::make<Box>(win, 10, 10);
    w->pack({{"padx", 3}});
    EXPECT_THROW(w->pack({{"padx", "large"}}), std::invalid_argument);
    // The value has to be checked before the widget changes manager; otherwise this failed call
    // would already have taken it out of the pack list.
    EXPECT_THROW(w->grid({{"pady", Value(List{})}}), std::invalid_argument);
    EXPECT_TRUE(w->_managed);
    EXPECT_EQ(w->_gm, "pack");
    EXPECT_EQ(w->_gopt.at("padx"), (Value{3, 3}));
    EXPECT_EQ(order_of(win->_pk), (std::vector<W*>{w.get()}));
    EXPECT_EQ(win->_req(), (Size{16, 10}));
}

TEST_F(Toolkit, ColumnConfigurationMergesAndKeepsIndices) {
    auto win = window();
    win->grid_columnconfigure(1, {{"weight", 1}});
    win->grid_columnconfigure(1, {{"minsize", 50}, {"pad", 3}});
    EXPECT_EQ(win->_gcols.at(1).weight, Value(1));
    EXPECT_EQ(win->_gcols.at(1).minsize, Value(50));
    // Creates an entry for column 3 even without options.
    win->grid_columnconfigure(3);
    EXPECT_TRUE(win->_gcols.count(3));
    EXPECT_TRUE(win->_layout_pending);
    // A list of indices is refused before it adds anything, so the map still holds just columns 1
    // and 3.
    EXPECT_THROW(win->grid_columnconfigure(Value{1, 2}, {{"weight", 1}}), std::invalid_argument);
    EXPECT_EQ(win->_gcols.size(), 2u);
    auto w = W::make<Box>(win, 10, 10);
    w->grid();
    auto [colw, rowh] = _grid_sizes(win->_cell_dicts(), Container::_scaled_cfg(win->_gcols), {});
    // A single cell is in use, yet four widths come out, because the configured column 3 extends
    // the grid to indices 0 to 3.
    EXPECT_EQ(colw.size(), 4u);
    // A plain widget accepts the same calls and ignores them.
    EXPECT_NO_THROW(w->grid_columnconfigure(0, {{"weight", 5}}));
    EXPECT_NO_THROW(w->pack_propagate(false));
}

// ---------------------------------------------------------------- options and life cycle

TEST_F(Toolkit, ConfigureAndCget) {
    auto box = W::make<Box>(nullptr, 0, 0, Options{{"texte", "a"}});
    windows.push_back(box);
    EXPECT_EQ(box->cget("texte"), Value("a"));
    EXPECT_EQ(box->cget("width"), Value(0));
    box->configure({{"width", 50}, {"font", "x"}, {"inconnu", 3}});
    EXPECT_EQ(box->cget("width"), Value(50));
    EXPECT_EQ(box->_o.count("width"), 0u);
    // width is missing because it is taken as a size, not as an option. The option given at
    // creation is missing too: the list holds what configure passed on.
    EXPECT_EQ(box->opts_seen, (std::vector<std::string>{"font", "inconnu"}));
    EXPECT_EQ(box->restyles, 1);
    EXPECT_TRUE(box->cget("jamais").is_none());
    // A bad size leaves every option as it was.
    EXPECT_THROW(box->configure({{"inconnu", 4}, {"height", "grand"}}), std::invalid_argument);
    // The value would be 4 if options were stored before the sizes had been checked.
    EXPECT_EQ(box->cget("inconnu"), Value(3));
    auto w140 = W::make<Frame>(nullptr, 140.7);
    // The fraction is cut, and the height, which was not given, comes from the class default.
    EXPECT_EQ(w140->cget("width"), Value(140));
    EXPECT_EQ(w140->cget("height"), Value(200));
    w140->destroy();
}

TEST_F(Toolkit, ADestroyedWidgetRefusesOrIgnoresEveryOperation) {
    auto win = window();
    auto frame = W::make<Frame>(win);
    frame->pack();
    auto child = W::make<Box>(frame, 5, 5);
    child->pack();
    frame->destroy();
    frame->destroy();
    EXPECT_EQ(frame->winfo_exists(), 0);
    EXPECT_EQ(child->winfo_exists(), 0);
    EXPECT_TRUE(win->winfo_children().empty());
    EXPECT_TRUE(win->_pk.empty());
    for (auto* w : std::vector<W*>{frame.get(), child.get()}) {
        // Written out as try and catch because the text of the error is checked, not just its
        // type.
        try {
            w->configure({{"x", 1}});
            ADD_FAILURE() << "configure accepted";
        } catch (const KitError& e) {
            EXPECT_STREQ(e.what(), "bad window path name");
        }
        EXPECT_THROW(w->pack(), KitError);
        EXPECT_THROW(w->grid(), KitError);
        EXPECT_THROW(w->place(), KitError);
        // Unlike the calls above, this one returns quietly on a dead widget.
        EXPECT_NO_THROW(w->pack_forget());
    }
    EXPECT_EQ(frame->winfo_width(), 1);
    // Once Qt has deleted the objects the handles still answer.
    delete_later_now();
    EXPECT_EQ(frame->qw(), nullptr);
    EXPECT_EQ(child->qw(), nullptr);
    // Answered from the handle itself, so it needs no Qt object.
    EXPECT_EQ(frame->cget("width"), Value(200));
    EXPECT_NO_THROW(frame->lift());
    EXPECT_NO_THROW(child->lower());
    EXPECT_THROW(child->configure(), KitError);
}

TEST_F(Toolkit, QtDeletingTheParentLeavesUsableHandles) {
    auto win = window();
    auto frame = W::make<Frame>(win);
    frame->pack();
    auto child = W::make<Box>(frame, 5, 5);
    child->pack();
    turn_event_loop();
    delete frame->qw();  // Qt takes the whole subtree, the toolkit is not told
    EXPECT_EQ(child->qw(), nullptr);
    // Nobody called destroy, so the toolkit still counts the child as alive. Its calls are
    // therefore not refused and have to cope with a null qw().
    EXPECT_TRUE(child->_alive);
    EXPECT_NO_THROW(child->configure({{"text", "encore"}}));
    EXPECT_NO_THROW(child->pack());
    _flush_layouts();
    win->qw()->resize(310, 200);
    EXPECT_NO_THROW(turn_event_loop());
    EXPECT_NO_THROW(child->destroy());
}

TEST_F(Toolkit, AChildOfAMasterWithoutQtObjectNeverOpensAsAWindow) {
    auto win = window();
    auto frame = W::make<Frame>(win);
    frame->pack();
    delete frame->qw();
    // The master has no Qt object to act as parent, and in Qt a widget without a parent opens as a
    // window of its own when shown. The layout must therefore leave this one hidden.
    auto orphan = W::make<Box>(frame, 5, 5);
    ASSERT_NE(orphan->qw(), nullptr);
    orphan->pack();
    frame->_do_layout();
    EXPECT_FALSE(orphan->qw()->isVisible());
    orphan->destroy();
}

namespace {

// Throws from inside a Qt event handler. Qt does not support exceptions passing through its event
// delivery, so the toolkit has to catch this one before it gets back there.
class Throwing : public W {
public:
    static const WidgetClass& cls_throwing() {
        static const WidgetClass c = klass("Throwing");
        return c;
    }
    explicit Throwing(const std::shared_ptr<W>& m) : W(m, cls_throwing()) {}
    void resizeEvent(QResizeEvent*) override { throw std::runtime_error("redimensionnement"); }
};

}  // namespace

TEST_F(Toolkit, AnExceptionInAnEventHandlerIsLoggedAndStaysInside) {
    Logs logs;
    auto win = window();
    auto w = W::make<Throwing>(win);
    w->place({{"width", 40}, {"height", 10}});
    EXPECT_NO_THROW(turn_event_loop());
    // The rectangle is applied even though the resize handler threw.
    EXPECT_EQ(geom(w), QRect(0, 0, 40, 10));
    EXPECT_NE(logs.error_log().find("std::runtime_error: redimensionnement"), std::string::npos);
}

TEST_F(Toolkit, DestroyingUnderADeadMasterDoesNotTellIt) {
    auto win = window();
    auto frame = W::make<Frame>(win);
    auto child = W::make<Box>(frame, 5, 5);
    // Marks the frame alone and leaves its child alive, which is how a child can still be
    // destroyed under a dead master.
    frame->_mark_dead();
    int changes = frame->changes;
    child->destroy();
    EXPECT_EQ(frame->changes, changes);
}

TEST_F(Toolkit, AVariableDropsTheHookOfADestroyedWidget) {
    auto win = window();
    auto box = W::make<Box>(win, 5, 5);
    StringVar var;
    int calls = 0;
    bind_variable_hook(var, *box, [&] { ++calls; });
    var.set("a");
    box->destroy();  // the handle keeps the widget object itself
    var.set("b");
    // The handle still exists, so a test of the pointer alone would have let the hook run again
    // for "b".
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(var._bound.empty());
}

// ---------------------------------------------------------------- scale change

TEST_F(Toolkit, ScaleChangeHonoursItsThresholdAndLogs) {
    Logs logs;
    ScopedK k(1.0);
    auto win = window();
    TOPLEVELS().push_back(win);
    auto frame = W::make<Frame>(win);
    frame->pack();
    turn_event_loop();
    // Differences of up to about 0.001 are ignored: K stays as it was, no window is told and
    // nothing is logged.
    for (double same : {1.0009, 1.001}) {
        _set_scale(same);
        EXPECT_EQ(K, 1.0) << same;
    }
    EXPECT_TRUE(win->scales.empty());
    EXPECT_EQ(logs.diag(), "");
    (void)frame->_req();
    _set_scale(1.002);
    EXPECT_EQ(K, 1.002);
    EXPECT_NE(logs.diag().find("| Échelle Windows modifiée : nouveau facteur interface 1.002\r\n"),
              std::string::npos);
    EXPECT_EQ(win->scales, (std::vector<std::pair<double, double>>{{1.0, 1.002}}));
    EXPECT_FALSE(frame->_req_cache.has_value());
    EXPECT_TRUE(frame->_layout_pending);
    // Compared with the current factor of 1.002, from which it differs by 0.003. Measured from the
    // first factor of 1.0, it would have stayed within the threshold.
    _set_scale(0.999);
    EXPECT_EQ(K, 0.999);
}

TEST_F(Toolkit, DeadWidgetsAreLeftAloneByTheScaleChange) {
    ScopedK k(1.0);
    auto box = W::make<Box>(nullptr, 5, 5);
    box->_mark_dead();
    _set_scale(0.8);
    EXPECT_EQ(box->restyles, 0);
    delete box->qw();  // marked dead without destroy: nobody else deletes it
}

TEST_F(Toolkit, AFailingRescaleIsLoggedAndRetriedOnTheNextPoll) {
    Logs logs;
    ScopedK k(1.0);
    auto first = window();
    auto second = window();
    TOPLEVELS().push_back(first);
    TOPLEVELS().push_back(second);
    first->fail_scale = true;
    // The box fails while it restyles and the first window fails in _on_scale. Neither may keep
    // the second window or the frame from being handled.
    auto box = W::make<Box>(second, 5, 5);
    box->fail_style = true;
    auto frame = W::make<Frame>(second);
    _set_scale(0.8);
    EXPECT_EQ(second->scales.size(), 1u);
    EXPECT_EQ(box->restyles, 1);
    EXPECT_TRUE(frame->_layout_pending);
    EXPECT_NE(logs.error_log().find("std::runtime_error: fenêtre"), std::string::npos);
    // Same factor on the next poll: only what failed is done again.
    first->fail_scale = false;
    box->fail_style = false;
    // K is already 0.8, so the threshold alone would end this call. The failures must have been
    // remembered together with the old factor, since the first window is told 1.0 to 0.8 once
    // more.
    _set_scale(0.8);
    EXPECT_EQ(first->scales, (std::vector<std::pair<double, double>>{{1.0, 0.8}, {1.0, 0.8}}));
    EXPECT_EQ(second->scales.size(), 1u);
    EXPECT_EQ(box->restyles, 2);
    // Nothing is left to retry, so the same factor now changes nothing.
    _set_scale(0.8);
    EXPECT_EQ(first->scales.size(), 2u);
    EXPECT_EQ(box->restyles, 2);
}
