/*
 * Drives labels through three ways of being called back: timers armed with after and after_idle,
 * commands handed out by register_, and callbacks bound to event sequences. The timer tests arm a
 * callback, turn the event loop and look into the AFTER table, where a pending timer sits under
 * its identifier until it fires. The binding tests attach callbacks, then either call _fire or
 * deliver Qt events to see which sequences they turn into. Several tests destroy the label midway,
 * because its handle outlives the Qt object and must still accept calls.
 */
#include "painted_support.h"

#include "toolkit/callbacks.h"
#include "toolkit/label.h"

#include <QFocusEvent>
#include <QResizeEvent>
#include <QTimer>

#include <climits>
#include <stdexcept>

using namespace painted;

namespace {

class Events : public Painted {
protected:
    std::shared_ptr<KitLabel> widget() { return W::make<KitLabel>(root, Options{{"text", "x"}}); }
};

// Gives the interval a pending timer was armed with, or -1 when the table has no such entry or its
// timer is null, so that a missing timer cannot pass for an interval of 0. The optional must hold
// an identifier.
int interval_of(const std::optional<std::string>& id) {
    auto it = AFTER().find(*id);
    return it == AFTER().end() || !it->second ? -1 : it->second->interval();
}

}  // namespace

// ---------------------------------------------------------------- timers

TEST_F(Events, AfterRunsFromTheEventLoopNeverInsideTheCall) {
    auto w = widget();
    std::vector<std::string> order;
    auto id = w->after(0, [&] { order.push_back("timer"); });
    order.push_back("returned");
    ASSERT_TRUE(id);
    EXPECT_EQ(AFTER().count(*id), 1u);
    turn_event_loop();
    EXPECT_EQ(order, (std::vector<std::string>{"returned", "timer"}));
    EXPECT_EQ(AFTER().count(*id), 0u);
    // Fired timers do not pile up under the widget.
    delete_later_now();
    EXPECT_TRUE(w->qw()->findChildren<QTimer*>().empty());
}

TEST_F(Events, IdentifiersCountUpAndAMissingCallableUsesNone) {
    auto w = widget();
    auto first = w->after(10, [] {});
    EXPECT_FALSE(w->after(10, Callback()));
    EXPECT_FALSE(w->after_idle(Callback()));
    auto second = w->after_idle([] {});
    ASSERT_TRUE(first && second);
    // AFTER_COUNTER holds the last number given out. The two refused calls in between must not use
    // one up, so first and second are exactly one apart.
    EXPECT_EQ(*first, "after#" + std::to_string(AFTER_COUNTER - 1));
    EXPECT_EQ(*second, "after#" + std::to_string(AFTER_COUNTER));
    // Both timers are still pending, and cancelling them keeps them from firing during a later
    // test.
    w->after_cancel(first);
    w->after_cancel(second);
}

struct DelayCase {
    const char* name;
    double ms;
    int armed;
};

class AfterDelay : public Events, public ::testing::WithParamInterface<DelayCase> {};

// The delay is cut toward zero and kept between 0 and INT_MAX: 2.9 arms 2, -3.7 arms 0 and 1e15
// arms INT_MAX. NaN fails every range comparison, yet it has to arm 0 as well.
TEST_P(AfterDelay, IsCutToWholeMillisecondsAndNeverNegative) {
    auto w = widget();
    auto id = w->after(GetParam().ms, [] {});
    EXPECT_EQ(interval_of(id), GetParam().armed);
    w->after_cancel(id);
}

INSTANTIATE_TEST_SUITE_P(Delays, AfterDelay,
                         ::testing::Values(DelayCase{"fraction", 2.9, 2}, DelayCase{"half", 0.5, 0},
                                           DelayCase{"negative", -5, 0}, DelayCase{"negative_fraction", -3.7, 0},
                                           DelayCase{"minute", 60000, 60000}, DelayCase{"huge", 1e15, INT_MAX},
                                           DelayCase{"nan", std::nan(""), 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Events, CancelStopsATimerAndIgnoresEverythingElse) {
    auto w = widget();
    int runs = 0;
    auto id = w->after(0, [&] { ++runs; });
    w->after_cancel(id);
    w->after_cancel(id);
    w->after_cancel(std::string("after#999999999"));
    w->after_cancel(std::nullopt);
    // A callback cancelling its own identifier finds nothing to cancel.
    std::optional<std::string> self;
    // Captured by reference because the identifier is known only once after has returned. That
    // works because the callback runs later, from the event loop.
    self = w->after(0, [&] {
        ++runs;
        EXPECT_EQ(AFTER().count(*self), 0u);
        w->after_cancel(self);
    });
    turn_event_loop();
    // The one run comes from the second timer; the cancelled one would have made it 2.
    EXPECT_EQ(runs, 1);
    w->after_cancel(self);
}

TEST_F(Events, AFailingTimerIsLoggedAndLaterTimersStillRun) {
    Logs logs;
    auto w = widget();
    bool later = false;
    w->after(0, [] { throw std::runtime_error("minuterie cassée"); });
    w->after(1, [&] { later = true; });
    // The second timer needs at least 1 ms, so a single turn may be too early. The count of 200
    // ends the loop if that timer never fires.
    for (int i = 0; i < 200 && !later; ++i) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    }
    EXPECT_TRUE(later);
    EXPECT_EQ(logs.count("minuterie cassée"), 1);
}

TEST_F(Events, TimersOfADestroyedWidgetNeverRun) {
    auto w = widget();
    int runs = 0;
    auto before_deletion = w->after(0, [&] { ++runs; });
    w->destroy();
    // Before Qt has deleted the widget, and once it has.
    turn_event_loop();
    // The second label covers the other timing: its deferred deletion is carried out before the
    // loop is turned, so qw() is already null when the timer would be due.
    auto gone = W::make<KitLabel>(root);
    auto pending = gone->after(0, [&] { ++runs; });
    gone->destroy();
    delete_later_now();
    turn_event_loop();
    EXPECT_EQ(runs, 0);
    EXPECT_EQ(gone->qw(), nullptr);
    EXPECT_NO_THROW(gone->after_cancel(pending));
    EXPECT_NO_THROW(w->after_cancel(before_deletion));
    // A destroyed widget arms nothing.
    auto late = gone->after(0, [&] { ++runs; });
    ASSERT_TRUE(late);
    // The caller still gets an identifier and needs no special case, but no entry stands behind
    // it.
    EXPECT_EQ(AFTER().count(*late), 0u);
    turn_event_loop();
    EXPECT_EQ(runs, 0);
}

TEST_F(Events, RegisterHandsOutANewTokenPerCall) {
    auto w = widget();
    int runs = 0;
    Callback f = [&] { ++runs; };
    // Tokens are numbered from the size of the registry, which earlier registrations may have
    // filled, so the expected names are computed from n.
    const std::size_t n = REG().size();
    std::string a = w->register_(f);
    std::string b = w->register_(f);
    EXPECT_EQ(a, "quenza_cmd_" + std::to_string(n + 1));
    EXPECT_EQ(b, "quenza_cmd_" + std::to_string(n + 2));
    REG()[a]();
    REG()[b]();
    EXPECT_EQ(runs, 2);
}

// ---------------------------------------------------------------- bindings

struct BindCase {
    const char* name;
    Value add;
    std::vector<std::string> ran;
};

class BindAdd : public Events, public ::testing::WithParamInterface<BindCase> {};

TEST_P(BindAdd, ReplacesUnlessAddIsTrue) {
    auto w = widget();
    std::vector<std::string> ran;
    w->bind("<Enter>", [&](const Event&) { ran.push_back("f1"); });
    EXPECT_EQ(w->bind("<Enter>", [&](const Event&) { ran.push_back("f2"); }, GetParam().add), "<Enter>");
    w->_fire("<Enter>");
    EXPECT_EQ(ran, GetParam().ran);
}

// The add value counts by its truth: "+" and true append the second callback, while an empty
// Value, an empty text, false and 0 let it replace the first.
INSTANTIATE_TEST_SUITE_P(Adds, BindAdd,
                         ::testing::Values(BindCase{"none", Value(), {"f2"}}, BindCase{"plus", "+", {"f1", "f2"}},
                                           BindCase{"empty_text", "", {"f2"}}, BindCase{"false", false, {"f2"}},
                                           BindCase{"zero", 0, {"f2"}}, BindCase{"true", true, {"f1", "f2"}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Events, BindWithoutCallbackOrSequenceChangesNothing) {
    auto w = widget();
    int runs = 0;
    w->bind("<Leave>", [&](const Event&) { ++runs; });
    // The final count tells the mistakes apart: runs would be 0 if the empty callback had replaced
    // the first one, and 11 if the callback without a sequence had been added to <Leave>.
    EXPECT_FALSE(w->bind("<Leave>", EventCallback()));
    EXPECT_FALSE(w->bind("", [&](const Event&) { runs += 10; }));
    w->_fire("<Leave>");
    EXPECT_EQ(runs, 1);
}

TEST_F(Events, ACallbackThatThrowsDoesNotStopTheOthers) {
    Logs logs;
    auto w = widget();
    std::vector<std::int64_t> widths;
    w->bind("<Enter>", [&](const Event& e) {
        widths.push_back(e.width);
        // Tries to spoil the event for the callbacks that follow. Each must see its own values:
        // with one shared event, widths would end up as 7, 99.
        const_cast<Event&>(e).width = 99;
    });
    w->bind("<Enter>", [](const Event&) { throw std::runtime_error("liaison cassée"); }, "+");
    w->bind("<Enter>", [&](const Event& e) {
        widths.push_back(e.width);
        EXPECT_EQ(e.widget.get(), w.get());
    }, "+");
    w->_fire("<Enter>", {{"width", 7}});
    EXPECT_EQ(widths, (std::vector<std::int64_t>{7, 7}));
    EXPECT_EQ(logs.count("liaison cassée"), 1);
}

TEST_F(Events, AnyMouseButtonPressFiresButtonPressThenButton1) {
    auto w = widget();
    std::vector<std::string> ran;
    w->bind("<Button-1>", [&](const Event&) { ran.push_back("<Button-1>"); });
    w->bind("<ButtonPress>", [&](const Event&) { ran.push_back("<ButtonPress>"); });
    // The right button is reported as <Button-1> too, and <ButtonPress> runs first although it was
    // bound second.
    press(*w, {2, 2}, Qt::RightButton);
    EXPECT_EQ(ran, (std::vector<std::string>{"<ButtonPress>", "<Button-1>"}));
    release(*w, {2, 2}, Qt::RightButton);
    EXPECT_EQ(ran.size(), 2u);  // a release fires nothing
}

TEST_F(Events, PointerAndFocusEventsFireTheirSequences) {
    auto w = widget();
    std::vector<std::string> ran;
    for (const char* s : {"<Enter>", "<Leave>", "<FocusIn>", "<FocusOut>"}) {
        // The pointer s is copied because the loop variable changes on each turn; the literals it
        // points to last for the whole program.
        w->bind(s, [&ran, s](const Event&) { ran.push_back(s); });
    }
    enter(*w);
    leave(*w);
    // sendEvent delivers at once, so the test needs neither real keyboard focus nor a turn of the
    // event loop.
    QFocusEvent in(QEvent::FocusIn);
    QApplication::sendEvent(w->qw(), &in);
    QFocusEvent out(QEvent::FocusOut);
    QApplication::sendEvent(w->qw(), &out);
    EXPECT_EQ(ran, (std::vector<std::string>{"<Enter>", "<Leave>", "<FocusIn>", "<FocusOut>"}));
    // A destroyed widget fires nothing.
    w->destroy();
    w->_fire("<Enter>");
    EXPECT_EQ(ran.size(), 4u);
}

TEST_F(Events, ConfigureReportsTheNewSizeInDesignPixels) {
    ScopedK k(0.625);
    auto w = widget();
    std::vector<std::pair<std::int64_t, std::int64_t>> sizes;
    QResizeEvent unbound(QSize(125, 50), QSize(10, 10));
    QApplication::sendEvent(w->qw(), &unbound);
    // A resize without a binding must not leave an empty entry behind, and find looks for one
    // without adding it.
    EXPECT_TRUE(w->_binds.find("<Configure>") == w->_binds.end());
    w->bind("<Configure>", [&](const Event& e) { sizes.push_back({e.width, e.height}); });
    QResizeEvent e(QSize(125, 50), QSize(10, 10));
    QApplication::sendEvent(w->qw(), &e);
    // Qt pixels are divided by the scale: 125 / 0.625 = 200 and 50 / 0.625 = 80.
    EXPECT_EQ(sizes, (std::vector<std::pair<std::int64_t, std::int64_t>>{{200, 80}}));
}

TEST_F(Events, FocusCallsLeaveAWidgetWithoutQtObjectAlone) {
    auto w = widget();
    w->destroy();
    // destroy leaves the Qt deletion for later, so it has to be carried out here before qw() turns
    // null.
    delete_later_now();
    ASSERT_EQ(w->qw(), nullptr);
    EXPECT_NO_THROW(w->focus_set());
    EXPECT_NO_THROW(w->focus_force());
}
