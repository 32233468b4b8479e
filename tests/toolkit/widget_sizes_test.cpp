// Sizes given as options reach every widget class: at creation and through
// configure, the laid-out widget is as wide and as high as asked (or as its
// content needs, when that is more), and the size is never kept as an option.

#include "toolkit/button.h"
#include "toolkit/entry.h"
#include "toolkit/frame.h"
#include "toolkit/label.h"
#include "toolkit/optionmenu.h"
#include "toolkit/progressbar.h"
#include "toolkit/scrollable.h"
#include "toolkit/slider.h"
#include "toolkit/textbox.h"
#include "toolkit/toggle.h"
#include "toolkit/toplevel.h"

#include <QApplication>
#include <QPlainTextEdit>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

using namespace quenza::toolkit;

namespace {

// Sets the global scale K for one scope. The member old reads K before the constructor body
// overwrites it, and the destructor restores it even when a fatal assertion leaves the test early.
struct ScaleGuard {
    double old = K;
    explicit ScaleGuard(double k) { K = k; }
    ~ScaleGuard() { K = old; }
};

// A layout can cause new events and an event can queue a new layout, so the two are alternated
// three times to let the sizes come to rest.
void settle() {
    for (int i = 0; i < 3; ++i) {
        _flush_layouts();
        QCoreApplication::processEvents();
    }
}

using Maker = std::function<std::shared_ptr<W>(const std::shared_ptr<W>& master, const Options& options)>;

// Gives W::make<T> one common signature, so that a single table can list every class while the
// test supplies master and options later.
template <class T>
Maker maker() {
    return [](const std::shared_ptr<W>& master, const Options& options) -> std::shared_ptr<W> {
        return W::make<T>(master, options);
    };
}

struct SizeCase {
    const char* name;
    Maker make;
};

// Puts a frame that fills a 700 by 500 window around the widget under test. Propagation is off, so
// the holder does not shrink to the sizes that its children ask for.
class OptionSizes : public ::testing::TestWithParam<SizeCase> {
protected:
    void SetUp() override {
        window = W::make<KitToplevel>(nullptr, Options{});
        window->geometry("700x500");
        // A frame that does not stretch its children: each one keeps its own size.
        holder = W::make<KitFrame>(window, Options{{"fg_color", "transparent"}});
        holder->pack({{"fill", "both"}, {"expand", true}});
        holder->pack_propagate(false);
        settle();
    }
    void TearDown() override {
        window->destroy();
        // Carries out the deferred Qt deletions now, so that the window does not linger into the
        // next test.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        settle();
    }
    std::shared_ptr<KitToplevel> window;
    std::shared_ptr<KitFrame> holder;
};

TEST_P(OptionSizes, AreAppliedAtCreationAndThroughConfigure) {
    ScaleGuard k(1.25);
    // Large enough for any class's content, so the asked size is what shows.
    auto w = GetParam().make(holder, Options{{"text", "x"}, {"height", 61}, {"width", 263}});
    w->pack({{"anchor", "nw"}});
    settle();
    EXPECT_EQ(w->cget("width"), Value(263));
    EXPECT_EQ(w->cget("height"), Value(61));
    EXPECT_EQ(w->_o.count("width"), 0u);
    EXPECT_EQ(w->_o.count("height"), 0u);
    EXPECT_EQ(w->qw()->size(), QSize(static_cast<int>(S(263)), static_cast<int>(S(61))));

    // Only the height is given, and the width of 263 from creation has to survive.
    w->configure({{"height", 97}});
    settle();
    EXPECT_EQ(w->qw()->size(), QSize(static_cast<int>(S(263)), static_cast<int>(S(97))));
    w->configure({{"width", 301}, {"height", 45}});
    settle();
    EXPECT_EQ(w->qw()->size(), QSize(static_cast<int>(S(301)), static_cast<int>(S(45))));
}

INSTANTIATE_TEST_SUITE_P(
    EveryWidgetClass, OptionSizes,
    ::testing::Values(SizeCase{"frame", maker<KitFrame>()}, SizeCase{"label", maker<KitLabel>()},
                      SizeCase{"button", maker<KitButton>()}, SizeCase{"check_box", maker<KitCheckBox>()},
                      SizeCase{"switch", maker<KitSwitch>()}, SizeCase{"slider", maker<KitSlider>()},
                      SizeCase{"progress_bar", maker<KitProgressBar>()}, SizeCase{"entry", maker<KitEntry>()},
                      SizeCase{"option_menu", maker<KitOptionMenu>()}, SizeCase{"text_box", maker<KitTextbox>()},
                      SizeCase{"scrollable_frame", maker<KitScrollableFrame>()}),
    [](const auto& info) { return std::string(info.param.name); });

// The plain tests from here on share the fixture of the parameterised one, so they must not call
// GetParam, which has no value in them.
TEST_F(OptionSizes, AThinSeparatorIsOnePixelHighAcrossItsMaster) {
    ScaleGuard k(1.0);
    auto line = W::make<KitFrame>(holder, Options{{"fg_color", "#445566"}, {"height", 1}});
    line->pack({{"fill", "x"}, {"padx", 18}, {"pady", List{2, 8}}});
    settle();
    EXPECT_EQ(line->qw()->height(), 1);
    // padx applies on both sides, so the line is 2 * 18 = 36 pixels narrower than its master.
    EXPECT_EQ(line->qw()->width(), holder->qw()->width() - 36);
}

TEST_F(OptionSizes, AnOptionSizeGoesOverThePositionalOne) {
    // The option names the height alone: 36 replaces the positional 20, and the positional width
    // of 50 stays.
    auto b = W::make<KitButton>(holder, Value(50), Value(20), Options{{"height", 36}});
    EXPECT_EQ(b->cget("width"), Value(50));
    EXPECT_EQ(b->cget("height"), Value(36));
}

TEST_F(OptionSizes, ABadOptionSizeFailsTheCreation) {
    EXPECT_THROW(W::make<KitLabel>(holder, Options{{"height", "haut"}}), std::invalid_argument);
    // A creation that throws must leave no entry in its master, or later walks over the children
    // would meet a widget that was never finished.
    EXPECT_TRUE(holder->winfo_children().empty());
}

TEST_F(OptionSizes, TheTextBoxEditorFillsTheAskedHeight) {
    ScaleGuard k(1.0);
    auto box = W::make<KitTextbox>(holder, Options{{"height", 110}, {"border_width", 1}});
    box->pack({{"fill", "x"}, {"padx", 18}});
    settle();
    EXPECT_EQ(box->qw()->height(), 110);
    auto* editor = box->qw()->findChild<QPlainTextEdit*>();
    ASSERT_NE(editor, nullptr);
    // The border takes nothing away from the editor: it gets the full 110, not 110 - 2 = 108.
    EXPECT_EQ(editor->height(), 110);
}

}  // namespace
