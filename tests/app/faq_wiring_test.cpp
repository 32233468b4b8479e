/*
 * Builds the main window with the FAQ hooks plugged in and checks that its FAQ page shows the
 * French content and filters from the search entry. The fixture fills the hooks first, moves them
 * into the window, then hands the window back to the FAQ wiring before the window is built. Events
 * go to the Qt line edit inside the entry, and the results are read back from the page and from
 * the shared search variable.
 */
#include "texts/faq.h"
#include "app/faq_wiring.h"
#include "app/main_window.h"
#include "support/temp_dir.h"
#include "toolkit/button.h"
#include "toolkit/core.h"
#include "toolkit/entry.h"
#include "toolkit/frame.h"
#include "toolkit/label.h"
#include "toolkit/toplevel.h"
#include "toolkit/variables.h"

#include <QCoreApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <gtest/gtest.h>

namespace quenza::app {
namespace {

using test::TempDir;

class FaqWiringTest : public ::testing::Test {
protected:
    FaqWiringTest() : env_("LOCALAPPDATA", dir_.path().string()) {
        root_ = toolkit::W::make<toolkit::KitRoot>();
        BuilderHooks hooks;
        faq_ = brancher_faq(hooks);
        window_ = std::make_shared<MainWindow>(std::move(hooks), root_);
        faq_->fenetre = window_;
        MainWindow::State st;
        // The state holds plain pointers to the fixture's fields, which are declared before the
        // window and so outlive it.
        st.lang = &lang_;
        st.theme_mode = &theme_;
        st.current_page = &page_;
        window_->construire(root_, std::move(st));
    }
    ~FaqWiringTest() override {
        if (root_ && root_->_alive) root_->destroy();
    }

    void send_to_entry(QEvent& e) {
        auto entry = window_->faq_search_entry.lock();
        ASSERT_TRUE(entry);
        QCoreApplication::sendEvent(entry->_le, &e);
    }

    TempDir dir_;
    test::ScopedEnv env_;
    texts::Language lang_;
    std::string theme_ = "dark", page_ = "home";
    std::shared_ptr<toolkit::KitRoot> root_;
    std::shared_ptr<FaqBranchement> faq_;
    std::shared_ptr<MainWindow> window_;
};

TEST_F(FaqWiringTest, TheWindowsFaqPageShowsTheFrenchFaqAndFiltersFromItsEntry) {
    ASSERT_TRUE(faq_->page);
    const pages::FaqPage& page = *faq_->page;
    const Json fr = texts::faq_content(texts::_faq_data(), texts::FR);
    const Json& categories = fr.at("categories");
    ASSERT_EQ(page._faq_cats.size(), categories.size());
    for (std::size_t i = 0; i < categories.size(); ++i) {
        const auto& cat = page._faq_cats[i];
        EXPECT_EQ(cat.button->cget("text").to_text(), "▾  " + categories[i].at(0).get<std::string>());
        ASSERT_EQ(cat.questions.size(), categories[i].at(1).size());
        EXPECT_EQ(cat.frame->master_ptr(), std::shared_ptr<toolkit::W>(window_->faq_content.lock()));
    }

    // The builder bound the handlers: focus, typing and Return filter.
    QFocusEvent in(QEvent::FocusIn);
    send_to_entry(in);
    // Focus has emptied the variable of its hint, so the text set next is the whole query.
    EXPECT_EQ(window_->faq_search_var->get(), "");
    window_->faq_search_var->set("zzzz introuvable");
    QKeyEvent ret(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    send_to_entry(ret);
    ASSERT_TRUE(page._faq_empty_label);
    EXPECT_TRUE(page._faq_empty_label->_managed);
    EXPECT_EQ(page._faq_empty_label->cget("text").to_text(), fr.at("no_result").get<std::string>());

    // Leaving the entry empty brings the hint back into the variable. The hint must not act as a
    // query: the "no result" label goes and the categories are shown again.
    window_->faq_search_var->set("");
    QFocusEvent out(QEvent::FocusOut);
    send_to_entry(out);
    EXPECT_EQ(window_->faq_search_var->get(), fr.at("search").get<std::string>());
    EXPECT_FALSE(page._faq_empty_label->_managed);
    for (const auto& cat : page._faq_cats) EXPECT_TRUE(cat.frame->_managed);
}

}  // namespace
}  // namespace quenza::app
