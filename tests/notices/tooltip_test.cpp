/*
 * Exercises ToolTip on a real window and button, and moves the real cursor because a tip depends
 * on where the pointer is as well as on events. Events are fired by hand, and _show() and
 * _veiller() are called directly in place of their timers, except in two tests that let the event
 * loop run them. A tooltip is pending after <Enter>, open after _show(), and ended by a leave, a
 * press, a new text, or a pointer or widget that has gone. TearDown drops it before destroying the
 * window.
 */
#include "notices/tooltip.h"

#include "toolkit/button.h"
#include "toolkit/frame.h"
#include "toolkit/toplevel.h"

#include <QApplication>
#include <QCursor>
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>
#include <string>

namespace {

using namespace quenza::notices;
using namespace quenza::toolkit;

// The second pass gives work queued during the first a chance to run.
void turn() {
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
}

class TooltipTest : public ::testing::Test {
protected:
    void SetUp() override {
        win = W::make<KitToplevel>();
        win->geometry("400x300+50+40");
        button = W::make<KitButton>(win, 120, 30, Options{{"text", "Source"}});
        button->place({{"x", 100}, {"y", 60}});
        // The layout has to settle before the pointer is placed, since pointer_on_button() uses
        // the button's actual size and position.
        turn();
        win->update_idletasks();
        pointer_on_button();
    }
    void pointer_on_button() {
        QCursor::setPos(button->qw()->mapToGlobal(QPoint(button->qw()->width() / 2, button->qw()->height() / 2)));
    }
    // The point (390, 290) is inside the 400x300 window but clear of the button, which covers x
    // 100 to 220 and y 60 to 90.
    void pointer_away() { QCursor::setPos(win->qw()->mapToGlobal(QPoint(390, 290))); }
    void TearDown() override {
        tip.reset();
        // A test may have destroyed the window itself, so it is destroyed here only if it still
        // exists.
        if (win->winfo_exists()) win->destroy();
        turn();
    }
    std::shared_ptr<KitToplevel> win;
    std::shared_ptr<KitButton> button;
    std::shared_ptr<ToolTip> tip;
};

TEST_F(TooltipTest, EnterSchedulesLeaveAndPressCancel) {
    tip = ToolTip::creer(button, "Choisir la source");
    EXPECT_EQ(tip->delay(), 550);
    for (const char* ends : {"<Leave>", "<ButtonPress>"}) {
        button->_fire("<Enter>");
        EXPECT_TRUE(tip->pending()) << ends;
        button->_fire(ends);
        EXPECT_FALSE(tip->pending()) << ends;
        EXPECT_EQ(tip->tip(), nullptr) << ends;
    }
}

TEST_F(TooltipTest, ShowOpensOneTipCentredBelowTheWidget) {
    tip = ToolTip::creer(button, "Choisir la source");
    button->_fire("<Enter>");
    tip->_show();  // what the delay's timer runs
    ASSERT_NE(tip->tip(), nullptr);
    EXPECT_FALSE(tip->pending());
    EXPECT_EQ(tip->tip()->text().toStdString(), "Choisir la source");
    const QRect g = tip->tip()->geometry();
    const auto centre = button->winfo_rootx() + button->winfo_width() / 2;
    // One pixel of slack for integer halving: a QRect 100 wide starting at 0 has its centre at 49,
    // while adding half the width gives 50.
    EXPECT_LE(std::abs(g.center().x() - centre), 1);
    EXPECT_EQ(g.top(), button->winfo_rooty() + button->winfo_height() + 8);
    // Entering again closes this tip and restarts the delay: never two.
    QPointer<TipWindow> first = tip->tip();
    button->_fire("<Enter>");
    EXPECT_EQ(tip->tip(), nullptr);
    EXPECT_TRUE(tip->pending());
    tip->_show();
    // A second call with a tip already open must still leave a single tip that the press below can
    // close.
    tip->_show();
    EXPECT_NE(tip->tip(), nullptr);
    // The QPointer reads null if the first window has been deleted by now, so the check holds
    // whether that window is gone or only awaiting deletion.
    EXPECT_NE(tip->tip(), first.data());
    button->_fire("<ButtonPress>");
    EXPECT_EQ(tip->tip(), nullptr);
}

TEST_F(TooltipTest, TheWidgetsTimerOpensTheTip) {
    tip = ToolTip::creer(button, "x", 1);
    button->_fire("<Enter>");
    // Waits for the event loop to run the timer; the test never measures it.
    for (int i = 0; i < 5000 && !tip->tip(); ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_NE(tip->tip(), nullptr);
    EXPECT_FALSE(tip->pending());
}

TEST_F(TooltipTest, SetTextClosesAndTheNextHoverShowsTheNewText) {
    tip = ToolTip::creer(button, "ancien");
    button->_fire("<Enter>");
    tip->_show();
    tip->set_text("nouveau");
    EXPECT_EQ(tip->tip(), nullptr);
    button->_fire("<Enter>");
    tip->_show();
    ASSERT_NE(tip->tip(), nullptr);
    EXPECT_EQ(tip->tip()->text().toStdString(), "nouveau");
}

TEST_F(TooltipTest, DestroyedWidgetShowsNothingAndRaisesNothing) {
    tip = ToolTip::creer(button, "x");
    button->_fire("<Enter>");
    // The widget goes while the delay is still pending. Calling _show() afterwards plays the part
    // of a timer that fires too late.
    button->destroy();
    EXPECT_NO_THROW(tip->_show());
    EXPECT_EQ(tip->tip(), nullptr);
    EXPECT_NO_THROW(tip->_hide());
    turn();
}

TEST_F(TooltipTest, WidgetKeepsItsOwnHandlers) {
    int own = 0;
    // Bound before the tooltip is created, so the count of 2, one per event, shows that the
    // tooltip adds its handlers without replacing these.
    button->bind("<Enter>", [&](const Event&) { ++own; });
    button->bind("<ButtonPress>", [&](const Event&) { ++own; });
    tip = ToolTip::creer(button, "x");
    button->_fire("<Enter>");
    EXPECT_TRUE(tip->pending());
    button->_fire("<ButtonPress>");
    EXPECT_EQ(own, 2);
    // Once the tooltip is dropped its handlers do nothing.
    tip.reset();
    EXPECT_NO_THROW(button->_fire("<Enter>"));
}

// The pointer can leave without a leave event (a modal window took it, the
// page scrolled under it): no tip opens, and an open one closes by itself.
TEST_F(TooltipTest, APointerElsewhereAtTheEndOfTheDelayOpensNothing) {
    tip = ToolTip::creer(button, "Choisir la source");
    button->_fire("<Enter>");
    // Moved without firing <Leave>, so the delay is still pending and _show() has to check the
    // pointer for itself.
    pointer_away();
    tip->_show();
    EXPECT_EQ(tip->tip(), nullptr);
    EXPECT_FALSE(tip->pending());
}

TEST_F(TooltipTest, AnOpenTipClosesOnceThePointerIsElsewhereWithoutALeave) {
    tip = ToolTip::creer(button, "Choisir la source");
    button->_fire("<Enter>");
    tip->_show();
    ASSERT_NE(tip->tip(), nullptr);
    tip->_veiller();  // the pointer still rests on the button
    EXPECT_NE(tip->tip(), nullptr);
    pointer_away();
    tip->_veiller();
    EXPECT_EQ(tip->tip(), nullptr);

    // The look at the pointer runs by itself while a tip is open.
    pointer_on_button();
    button->_fire("<Enter>");
    tip->_show();
    ASSERT_NE(tip->tip(), nullptr);
    pointer_away();
    for (int i = 0; i < 5000 && tip->tip(); ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(tip->tip(), nullptr);
}

TEST_F(TooltipTest, AHiddenWidgetLosesItsTip) {
    tip = ToolTip::creer(button, "Choisir la source");
    button->_fire("<Enter>");
    tip->_show();
    ASSERT_NE(tip->tip(), nullptr);
    // The pointer has not moved from the button's place, so only the hiding of the widget can
    // close the tip.
    button->pack_forget();
    tip->_veiller();
    EXPECT_EQ(tip->tip(), nullptr);
}

}  // namespace
