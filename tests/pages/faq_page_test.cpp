/*
 * Drives the FAQ page on real toolkit widgets: an accordion of categories and questions, a search
 * entry that filters it, and answers that re-wrap when the window is resized. The fixture builds
 * the window, entry and content frame, and hands them to the page through host callbacks. Clicks,
 * focus and key events then reach the page through its bindings. Results are read from what is
 * packed, so the tests see what a user would see. Layout and the re-wrap timer need the event
 * loop, so tests about widths flush layouts and wait before they measure.
 */
#include "pages/faq_page.h"

#include "toolkit/button.h"
#include "toolkit/core.h"
#include "toolkit/entry.h"
#include "toolkit/frame.h"
#include "toolkit/label.h"
#include "toolkit/toplevel.h"
#include "toolkit/variables.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFocusEvent>
#include <QKeyEvent>
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace quenza;
using namespace quenza::pages;
using namespace quenza::toolkit;
using namespace std::chrono_literals;

// Must equal the "search" text of the French content below. The page tells its own prompt from a
// typed query by comparing the entry's text with it.
const std::string PLACEHOLDER = "Rechercher dans les questions…";

// A category is a pair of title and questions, and a question is a pair of question and answer.
// Keys such as "0:1" are positions in these lists: first category, second question. The last
// category is empty on purpose, to cover a card with only a header.
Json faq_fr() {
    return Json::parse(R"({
      "search": "Rechercher dans les questions…",
      "no_result": "Aucune question ne correspond à votre recherche.",
      "categories": [
        ["Tri et rangement", [
          ["Où vont mes photos ?", "Dans Images, rangées par année puis par mois."],
          ["Que fait la simulation ?", "Elle montre le tri sans rien déplacer."]
        ]],
        ["Doublons", [
          ["Mes fichiers en double sont-ils effacés ?", "Jamais : ils sont isolés à part."]
        ]],
        ["Entreprise", []]
      ]
    })");
}

// Has the same shape as the French content, so a key names the same question in both languages.
Json faq_en() {
    return Json::parse(R"({
      "search": "Search the FAQ…",
      "no_result": "No question matches your search.",
      "categories": [
        ["Sorting", [
          ["Where do my photos go?", "Into Pictures, by year then month."],
          ["What does the simulation do?", "It shows the sort without moving anything."]
        ]],
        ["Duplicates", [
          ["Are my duplicate files deleted?", "Never: they are set apart."]
        ]],
        ["Business", []]
      ]
    })");
}

// Spins the event loop until `pred` holds; the bound only keeps a broken
// build from hanging.
template <class P>
bool wait_until(P pred, std::chrono::milliseconds bound = 20s) {
    QElapsedTimer t;
    t.start();
    while (!pred()) {
        // On timeout it returns false instead of failing, so callers have to assert on the result.
        if (t.elapsed() > bound.count()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

std::string text_of(const std::shared_ptr<W>& w) { return w->cget("text").to_text(); }

// The widgets `c` packs, in packing order.
std::vector<std::shared_ptr<W>> packed(const std::shared_ptr<W>& c) {
    std::vector<std::shared_ptr<W>> out;
    // A widget that is not a container gives an empty list, and children that no longer exist are
    // skipped because the container holds them weakly.
    if (auto* box = dynamic_cast<Container*>(c.get())) {
        for (const auto& weak : box->_pk) {
            if (auto w = weak.lock()) out.push_back(w);
        }
    }
    return out;
}

// Asks the parent's packing list, so a widget counts as packed even when its parent is itself
// hidden. That is why shown_questions starts from the shown categories.
bool is_packed(const std::shared_ptr<W>& w) {
    for (const auto& x : packed(w->master_ptr())) {
        if (x == w) return true;
    }
    return false;
}

class FaqPageTest : public ::testing::Test {
protected:
    void SetUp() override {
        window_ = W::make<KitToplevel>();
        window_->geometry("900x700");
        var_ = std::make_shared<StringVar>();
        var_->set(PLACEHOLDER);
        entry_ = W::make<KitEntry>(window_, Options{{"textvariable", var_}, {"text_color", "#777777"}});
        entry_->pack({{"fill", "x"}, {"padx", 18}});
        content_ = W::make<KitFrame>(window_, Options{{"fg_color", "transparent"}});
        content_->pack({{"fill", "x"}, {"padx", 14}});
        palette_ = {{"text", Value("#111111")}, {"muted", Value("#777777")}};

        FaqPageHost host;
        host.content = [this] { return content_; };
        host.entry = [this] { return entry_; };
        host.search_var = [this] { return var_; };
        // The callbacks read the fixture's members when they are called. Replacing content_json_
        // and rendering again is therefore enough to change the language.
        host.contenu = [this] { return content_json_; };
        host.palette = [this] { return palette_; };
        host.fenetre = [this] { return std::shared_ptr<W>(window_); };
        page_ = std::make_unique<FaqPage>(host);
        page_->_faq_search_placeholder = PLACEHOLDER;
        // Bound as the window's builder binds them.
        entry_->bind("<FocusIn>", [this](const Event& e) { page_->_faq_search_focus_in(&e); });
        entry_->bind("<Return>", [this](const Event& e) { page_->_faq_search_submit(&e); });
        entry_->bind("<FocusOut>", [this](const Event& e) { page_->_faq_search_focus_out(&e); });
        content_->bind("<Configure>", [this](const Event& e) { page_->_faq_on_configure(&e); }, "+");
        // Comes last because it builds the cards through the host, which needs the content frame,
        // the texts and the palette to be ready.
        page_->_initialiser_faq();
    }

    void TearDown() override {
        // The page goes first, while the widgets it points to still exist. The events left over
        // from the teardown are then processed before the next test starts.
        page_.reset();
        window_->destroy();
        QCoreApplication::processEvents();
    }

    // Real events on the entry's line edit, as the user's keyboard gives them.
    void focus_in() {
        QFocusEvent e(QEvent::FocusIn);
        // sendEvent delivers the event before it returns, so a test can check the effect on the
        // next line without spinning the loop.
        QCoreApplication::sendEvent(entry_->_le, &e);
    }
    void focus_out() {
        QFocusEvent e(QEvent::FocusOut);
        QCoreApplication::sendEvent(entry_->_le, &e);
    }
    void press_return() {
        QKeyEvent e(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QCoreApplication::sendEvent(entry_->_le, &e);
    }
    void search(const std::string& text, bool by_focus_out = false) {
        // Focus has to come before the text: focusing empties the placeholder and marks the entry
        // as being typed in. The query is then applied by Return or by leaving the entry, since
        // setting the variable alone does not submit it.
        focus_in();
        var_->set(text);
        if (by_focus_out) {
            focus_out();
        } else {
            press_return();
        }
    }

    // Looked up by key at each use rather than kept in a variable, so a test still gets the
    // current card after a render.
    const FaqQuestionEntry& q(const std::string& key) { return *page_->_faq_index_questions.at(key); }
    const FaqCategoryEntry& cat(std::size_t i) { return page_->_faq_cats.at(i); }
    bool answer_open(const std::string& key) { return is_packed(q(key).answer); }

    // Category indexes whose cards show, in order.
    std::vector<std::int64_t> shown_categories() {
        std::vector<std::int64_t> out;
        // Walks the packing list and not _faq_cats, so the result gives the order on screen. The
        // empty-result label matches no category and drops out.
        for (const auto& w : packed(content_)) {
            for (const auto& c : page_->_faq_cats) {
                if (c.frame == w) out.push_back(c.index);
            }
        }
        return out;
    }
    // Keys of the question cards shown in shown categories, in order.
    std::vector<std::string> shown_questions() {
        std::vector<std::string> out;
        for (auto i : shown_categories()) {
            // A closed category is still packed but its question cards are not, so it adds no
            // keys. The header button is packed too and matches no question.
            for (const auto& w : packed(cat(static_cast<std::size_t>(i)).frame)) {
                for (const auto& qe : cat(static_cast<std::size_t>(i)).questions) {
                    if (qe->frame == w) out.push_back(qe->key);
                }
            }
        }
        return out;
    }

    void settle_layout() {
        _flush_layouts();
        QCoreApplication::processEvents();
        // Handling events can request new layouts, hence the second flush. The wait then lets a
        // pending re-wrap run, so that widths and labels agree.
        _flush_layouts();
        // A failed ASSERT in a helper leaves the helper only, and the calling test goes on.
        ASSERT_TRUE(wait_until([this] { return !page_->_faq_wraplength_id; }));
    }

    std::shared_ptr<KitToplevel> window_;
    std::shared_ptr<StringVar> var_;
    std::shared_ptr<KitEntry> entry_;
    std::shared_ptr<KitFrame> content_;
    look::Palette palette_;
    Json content_json_ = faq_fr();
    std::unique_ptr<FaqPage> page_;
};

TEST_F(FaqPageTest, StartShowsEveryCategoryOpenAndEveryAnswerClosedInContentOrder) {
    EXPECT_EQ(shown_categories(), (std::vector<std::int64_t>{0, 1, 2}));
    EXPECT_FALSE(is_packed(page_->_faq_empty_label));
    ASSERT_EQ(page_->_faq_cats.size(), 3u);
    EXPECT_EQ(text_of(cat(0).button), "▾  Tri et rangement");
    EXPECT_EQ(text_of(cat(1).button), "▾  Doublons");
    EXPECT_EQ(text_of(cat(2).button), "▾  Entreprise");
    EXPECT_EQ(shown_questions(), (std::vector<std::string>{"0:0", "0:1", "1:0"}));
    EXPECT_EQ(text_of(q("0:0").button), "▸  Où vont mes photos ?");
    EXPECT_EQ(text_of(q("0:1").button), "▸  Que fait la simulation ?");
    EXPECT_EQ(text_of(q("1:0").button), "▸  Mes fichiers en double sont-ils effacés ?");
    for (const auto& key : {"0:0", "0:1", "1:0"}) EXPECT_FALSE(answer_open(key)) << key;
    // A closed answer already has its text: opening it packs an existing label.
    EXPECT_EQ(text_of(q("1:0").answer), "Jamais : ils sont isolés à part.");
    // Each card's header comes first inside it.
    EXPECT_EQ(packed(cat(0).frame).front(), cat(0).button);
    EXPECT_EQ(packed(q("0:1").frame).front(), q("0:1").button);
}

// SetUp has already built the accordion, so these are further renders over existing cards. Cards
// left behind would raise the child count above four even if they were not visible.
TEST_F(FaqPageTest, RenderingAgainLeavesOneAccordionAndTheEmptyLabel) {
    page_->_faq_render();
    page_->_faq_render();
    // Three category cards and the empty-result label, nothing older.
    EXPECT_EQ(content_->winfo_children().size(), 4u);
    EXPECT_EQ(shown_categories(), (std::vector<std::int64_t>{0, 1, 2}));
}

TEST_F(FaqPageTest, HeaderClicksOpenAndCloseWithoutTouchingTheOthers) {
    q("0:1").button->invoke();
    EXPECT_TRUE(answer_open("0:1"));
    EXPECT_EQ(text_of(q("0:1").button), "▾  Que fait la simulation ?");
    EXPECT_FALSE(answer_open("0:0"));

    cat(0).button->invoke();
    EXPECT_EQ(text_of(cat(0).button), "▸  Tri et rangement");
    // Closing the first category hides its two questions and leaves the question of the second one
    // in view.
    EXPECT_EQ(shown_questions(), (std::vector<std::string>{"1:0"}));

    // Re-opened: the cards come back in order, the answer as it was left.
    cat(0).button->invoke();
    EXPECT_EQ(text_of(cat(0).button), "▾  Tri et rangement");
    EXPECT_EQ(shown_questions(), (std::vector<std::string>{"0:0", "0:1", "1:0"}));
    EXPECT_TRUE(answer_open("0:1"));
    EXPECT_FALSE(answer_open("0:0"));

    q("0:1").button->invoke();
    EXPECT_FALSE(answer_open("0:1"));
    EXPECT_EQ(text_of(q("0:1").button), "▸  Que fait la simulation ?");

    // A category without questions only changes its glyph.
    cat(2).button->invoke();
    EXPECT_EQ(text_of(cat(2).button), "▸  Entreprise");
    EXPECT_EQ(shown_categories(), (std::vector<std::int64_t>{0, 1, 2}));

    // Positions the accordion does not have change nothing.
    auto snapshot = [this] {
        // Records each header's text, a + or - for each answer and the visible keys, so a change
        // of glyph, of open state or of order makes the snapshots differ.
        std::vector<std::string> s;
        for (const auto& c : page_->_faq_cats) {
            s.push_back(text_of(c.button));
            for (const auto& qe : c.questions) s.push_back(text_of(qe->button) + (is_packed(qe->answer) ? "+" : "-"));
        }
        for (const auto& k : shown_questions()) s.push_back(k);
        return s;
    };
    const auto before = snapshot();
    // Covers an index past the end, a negative index, an unknown key, and a real key with a
    // trailing space, which must not be taken for "0:1".
    page_->_faq_toggle_category(7);
    page_->_faq_toggle_category(-1);
    page_->_faq_toggle_question("9:9");
    page_->_faq_toggle_question("0:1 ");
    EXPECT_EQ(snapshot(), before);
}

struct SearchRow {
    const char* name;
    std::string typed;
    bool by_focus_out;
    std::vector<std::int64_t> categories;
    std::vector<std::string> questions;
    bool no_result;
};

class FaqSearchTest : public FaqPageTest, public ::testing::WithParamInterface<SearchRow> {};

TEST_P(FaqSearchTest, FiltersTheBuiltCardsInPlace) {
    const SearchRow& row = GetParam();
    // Counted before the search, to show afterwards that filtering packs and unpacks the existing
    // cards instead of rebuilding them.
    const std::size_t widgets = content_->winfo_children().size();
    search(row.typed, row.by_focus_out);

    EXPECT_EQ(shown_categories(), row.categories);
    EXPECT_EQ(shown_questions(), row.questions);
    EXPECT_EQ(is_packed(page_->_faq_empty_label), row.no_result);
    if (row.no_result) {
        // The one widget left is the empty-result label, so no category header remains above it.
        EXPECT_EQ(packed(content_).size(), 1u);
    }
    EXPECT_EQ(content_->winfo_children().size(), widgets);  // nothing built or destroyed
    // Taken from the query the page applied, not from the typed text. Spaces alone and the
    // placeholder both leave it empty, so those rows expect closed answers.
    const bool search_view = !page_->_faq_query_appliquee.empty();
    for (const auto& key : row.questions) {
        // The search view opens every answer it shows; the normal view none.
        EXPECT_EQ(answer_open(key), search_view) << key;
    }
}

// Matching ignores case and outer spaces but not accents. A hit in a category title shows all its
// questions: "doublons" occurs in neither text of 1:0, yet 1:0 is shown. Question and answer are
// searched apart: "simulation ? elle" would match only if the two texts were joined by a space.
INSTANTIATE_TEST_SUITE_P(
    Rows, FaqSearchTest,
    ::testing::Values(
        SearchRow{"CaseAndOuterSpacesDoNotCount", "  PHOTOS ", false, {0}, {"0:0"}, false},
        SearchRow{"LeavingTheEntryAppliesWhatWasTyped", "photos", true, {0}, {"0:0"}, false},
        SearchRow{"AnswerText", "déplacer", false, {0}, {"0:1"}, false},
        SearchRow{"AccentsCount", "deplacer", false, {}, {}, true},
        SearchRow{"TitleOnlyShowsTheWholeCategory", "doublons", false, {1}, {"1:0"}, false},
        SearchRow{"NoMatchAcrossQuestionAndAnswer", "simulation ? elle", false, {}, {}, true},
        SearchRow{"NothingMatches", "imprimante", true, {}, {}, true},
        SearchRow{"SpacesOnlyIsTheNormalView", "   ", false, {0, 1, 2}, {"0:0", "0:1", "1:0"}, false},
        SearchRow{"ThePlaceholderTypedIsTheNormalView", PLACEHOLDER, false, {0, 1, 2}, {"0:0", "0:1", "1:0"},
                  false}),
    [](const ::testing::TestParamInfo<SearchRow>& info) { return std::string(info.param.name); });

// The page keeps two sets of open and closed states, one for the normal view and one for the
// search. Clicks made during a search must not leak into the layout that returns once it is
// cleared.
TEST_F(FaqPageTest, SearchViewKeepsItsOwnStatesAndClearingRestoresTheNormalOnes) {
    // The user's normal layout: one answer open, one category closed.
    q("0:1").button->invoke();
    cat(1).button->invoke();

    // Focus in on the placeholder empties the entry for typing.
    focus_in();
    EXPECT_EQ(var_->get(), "");
    EXPECT_TRUE(page_->_faq_search_has_focus);
    EXPECT_EQ(entry_->cget("text_color"), Value("#111111"));

    var_->set("e");  // matches every question
    press_return();
    // The third title, "Entreprise", contains an "e" as well, but a category without questions is
    // not shown in the search view.
    EXPECT_EQ(shown_categories(), (std::vector<std::int64_t>{0, 1}));
    for (const auto& key : {"0:0", "0:1", "1:0"}) EXPECT_TRUE(answer_open(key)) << key;
    EXPECT_EQ(text_of(cat(1).button), "▾  Doublons");

    // Closed during the search, kept by the same query pressed again.
    q("0:0").button->invoke();
    press_return();
    EXPECT_FALSE(answer_open("0:0"));
    // The click made during the search left no entry for 0:0 in the normal states.
    EXPECT_EQ(page_->_faq_etats_normaux.q.count("0:0"), 0u);

    // A changed query opens everything again.
    var_->set("es");
    press_return();
    EXPECT_TRUE(answer_open("0:0"));

    // Cleared and left: the placeholder in the muted colour and the layout
    // the user had before searching.
    var_->set("  ");
    focus_out();
    EXPECT_EQ(var_->get(), PLACEHOLDER);
    EXPECT_FALSE(page_->_faq_search_has_focus);
    EXPECT_EQ(entry_->cget("text_color"), Value("#777777"));
    EXPECT_EQ(page_->_faq_query_appliquee, "");
    EXPECT_EQ(shown_categories(), (std::vector<std::int64_t>{0, 1, 2}));
    // The question 1:0 is absent because its category is closed again, as it was before the
    // search.
    EXPECT_EQ(shown_questions(), (std::vector<std::string>{"0:0", "0:1"}));
    EXPECT_TRUE(answer_open("0:1"));
    EXPECT_FALSE(answer_open("0:0"));
    EXPECT_EQ(text_of(cat(1).button), "▸  Doublons");

    // Return while the placeholder shows changes nothing.
    q("0:0").button->invoke();
    // The entry holds the placeholder here, so Return must neither search for that text nor reset
    // the answer opened just before.
    press_return();
    EXPECT_TRUE(answer_open("0:0"));
    EXPECT_EQ(var_->get(), PLACEHOLDER);
}

// Open states are kept by position and not by title, so they carry over to the translated cards.
TEST_F(FaqPageTest, ALanguageChangeKeepsPositionsOpenAndTheTypedQuery) {
    q("0:1").button->invoke();
    cat(1).button->invoke();
    content_json_ = faq_en();
    page_->_faq_render();
    // The entry was showing the old placeholder, so it takes the new one. Further down, a typed
    // query is left as it is.
    EXPECT_EQ(var_->get(), "Search the FAQ…");
    EXPECT_EQ(text_of(q("0:1").button), "▾  What does the simulation do?");
    EXPECT_TRUE(answer_open("0:1"));
    EXPECT_EQ(text_of(cat(1).button), "▸  Duplicates");

    search("photos");
    EXPECT_EQ(shown_questions(), (std::vector<std::string>{"0:0"}));
    content_json_ = faq_fr();
    page_->_faq_render();
    // The typed query stays and is applied to the new texts.
    EXPECT_EQ(var_->get(), "photos");
    // "photos" occurs in the first question in both languages, so the same key has to match after
    // the switch.
    EXPECT_EQ(shown_questions(), (std::vector<std::string>{"0:0"}));
    EXPECT_EQ(text_of(q("0:0").button), "▾  Où vont mes photos ?");
}

TEST_F(FaqPageTest, ResizesReWrapAfterTheDebounceOnlyPastTheThreshold) {
    auto wraps = [this] {
        std::vector<std::int64_t> out;
        for (const auto& c : page_->_faq_cats) {
            for (const auto& qe : c.questions) out.push_back(qe->answer->cget("wraplength").to_int());
        }
        return out;
    };
    // Three is the number of questions in the French content, and so the number of answers to
    // re-wrap.
    auto all = [](std::int64_t v) { return std::vector<std::int64_t>(3, v); };

    settle_layout();
    page_->_faq_sync_wraplength();
    const std::int64_t w0 = content_->winfo_width();
    ASSERT_GT(w0, 500);
    // Answers wrap at the content width less 90: a content 872 wide gives 782. The check above
    // keeps the result clear of the minimum of 320.
    const std::int64_t in_force = w0 - 90;
    ASSERT_EQ(page_->_faq_wraplength_courant, in_force);
    EXPECT_EQ(wraps(), all(in_force));

    // A burst of resize events schedules one re-wrap; nothing changes
    // before the event loop runs it.
    window_->geometry("911x700");
    // Flushed by hand here, because settle_layout would wait for the timer and the pending state
    // could not be observed.
    _flush_layouts();
    QCoreApplication::processEvents();
    ASSERT_EQ(content_->winfo_width(), w0 + 11);
    const auto pending = page_->_faq_wraplength_id;
    ASSERT_TRUE(pending.has_value());
    // Nine more resize events must keep the pending timer. The unchanged id shows that they
    // neither add one nor restart it.
    for (int i = 0; i < 9; ++i) page_->_faq_on_configure();
    EXPECT_EQ(page_->_faq_wraplength_id, pending);
    EXPECT_EQ(wraps(), all(in_force));

    // 11 px moved: the labels stay as they are.
    ASSERT_TRUE(wait_until([this] { return !page_->_faq_wraplength_id; }));
    EXPECT_EQ(page_->_faq_wraplength_courant, in_force);
    EXPECT_EQ(wraps(), all(in_force));

    // 12 px from the width in force: every answer re-wraps.
    window_->geometry("912x700");
    settle_layout();
    EXPECT_EQ(page_->_faq_wraplength_courant, in_force + 12);
    EXPECT_EQ(wraps(), all(in_force + 12));

    // Narrow: never under 320.
    window_->geometry("300x700");
    settle_layout();
    EXPECT_EQ(wraps(), all(320));

    // While closing, resizes schedule nothing.
    FaqPageHost closing;
    closing.content = [this] { return content_; };
    closing.fermeture_en_cours = [] { return true; };
    FaqPage p(closing);
    p._faq_on_configure();
    EXPECT_FALSE(p._faq_wraplength_id.has_value());

    // A timer owner already destroyed would never run its timer: nothing is
    // left pending, so a later resize can still schedule one.
    auto gone = W::make<KitFrame>(window_, Options{});
    gone->destroy();
    FaqPageHost dead_owner;
    dead_owner.content = [this] { return content_; };
    // The callback's copy of the pointer keeps the object in memory, so the page receives a widget
    // that exists but is already destroyed, not a null one.
    dead_owner.fenetre = [gone] { return std::shared_ptr<W>(gone); };
    FaqPage d(dead_owner);
    d._faq_on_configure();
    EXPECT_FALSE(d._faq_wraplength_id.has_value());
}

TEST_F(FaqPageTest, WidgetsAlreadyGoneAreSkippedByTheReWrapAndTheClearing) {
    settle_layout();
    q("0:1").answer->destroy();
    // Moves the width in force away from the real one. Without this the difference would be under
    // the threshold, and the sync would leave the labels alone.
    page_->_faq_wraplength_courant = 400;
    page_->_faq_sync_wraplength();
    const std::int64_t target = content_->winfo_width() - 90;
    EXPECT_EQ(page_->_faq_wraplength_courant, target);
    // The answers before and after the destroyed one both get the new width, so the pass does not
    // stop at the gap.
    EXPECT_EQ(q("0:0").answer->cget("wraplength").to_int(), target);
    EXPECT_EQ(q("1:0").answer->cget("wraplength").to_int(), target);

    // A whole card goes behind the page's back. The next render has to clear the old cards in
    // spite of it and build the full set again.
    cat(1).frame->destroy();
    page_->_faq_render();
    EXPECT_EQ(content_->winfo_children().size(), 4u);
    EXPECT_EQ(shown_categories(), (std::vector<std::int64_t>{0, 1, 2}));
}

}  // namespace
