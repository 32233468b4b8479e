/*
 * Drives the history page with real toolkit widgets over JSON files in a temporary data folder. A
 * refresh starts a loader away from the UI, the loader posts its result to a UiQueue, and draining
 * that queue draws the first batch of rows, with later batches coming from a timer in the event
 * loop. Bench builds the page and lets a test control each of these steps. The later tests run a
 * real sort and its undo from the top row, then the undo button's state and its asynchronous
 * check.
 */
#include "pages/history_page.h"

#include "operations/damaged_files.h"
#include "operations/fake_operation_ui.h"
#include "operations/progress.h"
#include "operations/undo_fixture.h"
#include "operations/undo_launch.h"
#include "sorting/settings.h"
#include "support/temp_dir.h"
#include "texts/texts.h"
#include "toolkit/core.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPixmap>
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace quenza;
using namespace quenza::pages;
using namespace quenza::toolkit;
using namespace std::chrono_literals;

// Spins the event loop until `pred` holds; the bound only keeps a broken
// build from hanging.
template <class P>
bool wait_until(P pred, std::chrono::milliseconds bound = 20s) {
    // The condition is tested before the clock, so one that already holds returns at once. Events
    // run on the calling thread, which lets timers and posted results progress, while the short
    // sleep leaves time for worker threads. A false return means that the bound ran out, so
    // callers must assert on it.
    QElapsedTimer t;
    t.start();
    while (!pred()) {
        if (t.elapsed() > bound.count()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

// Supplies what the page asks of its application: a palette, a language and an icon hook that does
// nothing here. The palette is the fixed fallback one, so colours can be compared, and lang_ is
// public so that a test can change the language before a refresh.
class FakeApp : public KitToplevel, public notices::ApplicationFenetres {
public:
    using KitToplevel::KitToplevel;
    look::Palette _palette() const override { return look::palette_de_repli(); }
    texts::Language lang_ = texts::FR;
    texts::Language lang() const override { return lang_; }
    void _appliquer_icone_fenetre(W&) override {}
};

std::string text_of(const std::shared_ptr<W>& w) { return w->cget("text").to_text(); }

// Texts of a row's labels, title first.
std::vector<std::string> row_texts(const std::shared_ptr<KitFrame>& row) {
    // Looks at direct children only and keeps the labels, so the captions of a row's buttons are
    // not part of the result.
    std::vector<std::string> out;
    for (auto& c : row->winfo_children()) {
        if (std::dynamic_pointer_cast<KitLabel>(c)) out.push_back(text_of(c));
    }
    return out;
}

// Counts the widget itself as well as its descendants, since buttons may sit in a frame nested
// inside the row.
std::size_t buttons_in(const std::shared_ptr<W>& w) {
    std::size_t n = std::dynamic_pointer_cast<KitButton>(w) ? 1 : 0;
    for (auto& c : w->winfo_children()) n += buttons_in(c);
    return n;
}

// Because missing parents are created, writing to a path below undo_history.json turns that name
// into a folder, which one test uses to make the history impossible to read.
void write(const fs::path& p, const std::string& content) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << content;
}

// `n` committed summaries o1..on, oldest first, plus `extra` objects.
std::string history_of(int n, const std::string& extra = {}) {
    // The counts grow with the index, so a row can be recognised by its numbers: o13 has 13000
    // files and shows "13 000 fichier(s)".
    std::string s = "[";
    for (int i = 1; i <= n; ++i) {
        if (i > 1) s += ",";
        s += R"({"_quenza_summary":true,"operation_id":"o)" + std::to_string(i) +
             R"(","timestamp":"2025-03-14T09:05:00","source":"/src","destination":"/dst","count":)" +
             std::to_string(i * 1000) + R"(,"duplicates":0,"status":"committed"})";
    }
    // The comma is added only after at least one summary, which keeps the array valid when n is 0.
    if (!extra.empty()) s += (n ? "," : "") + extra;
    return s + "]";
}

// The main window's history page, as the window builds it.
struct Bench {
    std::shared_ptr<FakeApp> app = W::make<FakeApp>();
    std::shared_ptr<KitFrame> page = W::make<KitFrame>(app);
    std::shared_ptr<KitLabel> title = W::make<KitLabel>(page, Options{{"text", "↶  Historique"}});
    std::shared_ptr<KitLabel> summary = W::make<KitLabel>(page, Options{{"text", "…"}});
    std::shared_ptr<KitScrollableFrame> body = W::make<KitScrollableFrame>(page);
    // Results posted here wait until the queue is processed, so a test can look at the page
    // between the end of a loader and the drawing.
    operations::UiQueue queue;
    std::vector<std::function<void()>> held;  // loaders held back, when asked
    std::shared_ptr<HistoryPage> history;

    explicit Bench(bool hold_loaders = false, std::function<void()> undo = {}) {
        page->pack({{"fill", "both"}, {"expand", true}});
        title->pack();
        summary->pack();
        body->pack({{"fill", "both"}, {"expand", true}});
        HistoryPage::Params p;
        p.app = app.get();
        p.fenetre = app;
        p.widgets = {page, title, summary, body};
        p.poster = queue.poster();
        p.annuler_dernier_tri = std::move(undo);
        // Held jobs do not start; the test calls them itself, in the order it wants. The lambda
        // keeps `this`, so a Bench must stay at the same address while its page lives.
        if (hold_loaders) p.lanceur = [this](std::function<void()> job) { held.push_back(std::move(job)); };
        history = HistoryPage::creer(std::move(p));
    }
    ~Bench() {
        // Loaders are joined before anything else goes, because a running one could still post to
        // the queue that this object owns.
        history->joindre_chargeurs();
        history.reset();
        // The loop runs over a copy of the list, so a change to the registry made by destroy()
        // cannot disturb it. The list holds weak pointers, hence the lock and the check that the
        // window still exists.
        for (auto& w : std::vector<std::weak_ptr<W>>(TOPLEVELS())) {
            if (auto s = w.lock(); s && s->winfo_exists()) s->destroy();
        }
        QCoreApplication::processEvents();
    }
    // The loader's result drawn: its first batch only.
    void first_batch() {
        // Joining first ensures that the result has been posted before the queue is drained; in
        // the other order the drain could find nothing.
        history->joindre_chargeurs();
        queue._traiter_file_ui();
    }
    // Rows are frames, so the labels found directly in the body are the loading text, the warnings
    // or the empty-history message.
    std::vector<std::string> body_label_texts() {
        std::vector<std::string> out;
        for (auto& c : body->winfo_children()) {
            if (std::dynamic_pointer_cast<KitLabel>(c)) out.push_back(text_of(c));
        }
        return out;
    }
};

class HistoryPageTest : public ::testing::Test {
protected:
    // `env` is built from `dir`, so `dir` must be declared first; in reverse order of destruction,
    // the variable is released before the folder.
    test::TempDir dir;
    test::ScopedEnv env{"LOCALAPPDATA", (dir.path() / "data").string()};
};

TEST_F(HistoryPageTest, RowsNewestFirstInBatchesWithButtonsOnTheTopRowOnly) {
    // Thirteen sorts are one more than a batch of 12, so the last row has to come from a second,
    // timer-driven batch.
    write(HISTORIQUE_FILE(), history_of(13));
    // The details name o13, the newest sort, which is what allows the undo button of the top row
    // to be enabled.
    write(UNDO_DETAILS_FILE(), R"([{"id":"e1","operation_id":"o13","source":"/src/a.jpg","destination":"/dst/a.jpg",
                                   "size":1,"status":"committed"}])");
    Bench b;
    b.history->_afficher_historique();
    EXPECT_EQ(text_of(b.summary), "Chargement de l’historique…");
    EXPECT_EQ(b.body_label_texts(), std::vector<std::string>{"Chargement de l’historique…"});

    b.first_batch();
    EXPECT_EQ(b.history->lignes().size(), 12u) << "the first batch holds 12 rows";
    EXPECT_TRUE(b.body_label_texts().empty()) << "the loading label is gone";
    EXPECT_EQ(text_of(b.summary), "13 tri(s) • 13 terminé(s) • 0 partiel(s) • 0 arrêté(s) • 0 en attente");
    // No manual drain helps here: the remaining row is built by a timer, which needs the event
    // loop to run.
    ASSERT_TRUE(wait_until([&] { return b.history->lignes().size() == 13; }));

    const auto rows = b.history->lignes();
    // The file lists o1 first and the page shows it last, each row keeping the number of its place
    // in the file.
    EXPECT_EQ(row_texts(rows.front()),
              (std::vector<std::string>{"#13  2025-03-14 09:05  •  Terminée", "13 000 fichier(s)", "Source : /src",
                                        "Destination : /dst"}));
    EXPECT_EQ(row_texts(rows.back()).front(), "#1  2025-03-14 09:05  •  Terminée");
    EXPECT_EQ(rows.front()->cget("fg_color"), look::palette_de_repli().at("surface2"));
    std::size_t buttons = 0;
    for (auto& r : rows) buttons += buttons_in(r);
    // Two buttons over all rows and two in the first one together prove that the other rows have
    // none.
    EXPECT_EQ(buttons, 2u);
    EXPECT_EQ(buttons_in(rows.front()), 2u);
    EXPECT_EQ(text_of(b.history->bouton_voir_fichiers()), "Voir les fichiers");
    EXPECT_EQ(text_of(b.history->bouton_annuler()), "↩️ Annuler");
    EXPECT_EQ(b.history->bouton_annuler()->cget("state").to_text(), "normal");

    // The newest sort's movements, in a modal window.
    b.history->bouton_voir_fichiers()->invoke();
    std::shared_ptr<KitToplevel> details;
    // The page does not hand out the details window, so it is found among the top-level windows as
    // the living one that is not the application. An expired entry locks to null and is passed
    // over.
    for (auto& w : TOPLEVELS()) {
        auto t = std::dynamic_pointer_cast<KitToplevel>(w.lock());
        if (t && t != b.app && t->winfo_exists()) details = t;
    }
    ASSERT_TRUE(details);
    EXPECT_EQ(details->title(), "Détails du tri");
    EXPECT_TRUE(details->_modal);
    std::shared_ptr<KitTextbox> box;
    for (auto& c : details->winfo_children()) {
        if (auto t = std::dynamic_pointer_cast<KitTextbox>(c)) box = t;
    }
    ASSERT_TRUE(box);
    EXPECT_EQ(box->get(), "1. [Terminé]\n   Source: /src/a.jpg\n   → Destination: /dst/a.jpg\n\n");
    EXPECT_EQ(box->cget("state").to_text(), "disabled");
}

TEST_F(HistoryPageTest, ADamagedRecordIsSkippedAndTheDamageIsSaid) {
    // The bad record comes last, where the newest sort would be. It must vanish without taking the
    // two others with it, and the label must state that one operation was left out.
    write(HISTORIQUE_FILE(), history_of(2, R"({"operation_id":"bad","count":"abc"})"));
    Bench b;
    b.history->_afficher_historique();
    b.first_batch();
    EXPECT_EQ(b.history->lignes().size(), 2u);
    EXPECT_EQ(text_of(b.summary), "2 tri(s) • 2 terminé(s) • 0 partiel(s) • 0 arrêté(s) • 0 en attente");
    const auto labels = b.body_label_texts();
    ASSERT_EQ(labels.size(), 1u);
    EXPECT_NE(labels[0].find("1 opération(s)"), std::string::npos) << labels[0];
    EXPECT_EQ(b.history->bouton_annuler()->cget("state").to_text(), "disabled")
        << "no undo records: the row's undo would act on nothing of its own";
}

// The last sort's record damaged after the sort: the page says so with
// where it was kept, the newest row carries the note, and what still reads
// stays offered for undo.
TEST_F(HistoryPageTest, ADamagedRecordOfTheLastSortIsSaidAndWhatReadsStaysOffered) {
    const struct {
        const char* name;
        bool partly;
    } cases[] = {{"nothing_readable", false}, {"cut_short", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir tree;
        // This overrides the fixture's variable for one pass of the loop, so each case sorts and
        // reads in its own data folder.
        test::ScopedEnv data("LOCALAPPDATA", (tree / "data").string());
        for (const char* n : {"a.jpg", "b.jpg", "c.jpg"}) test::write_with_mtime(tree / "src" / n, n, 1);
        test::SortRun sort(tree / "src", tree / "dst", false);
        // The files are transferred one at a time, so the number of inputs is set by hand to match
        // them.
        sort.input_count = 3;
        int i = 0;
        for (const char* n : {"a.jpg", "b.jpg", "c.jpg"}) sort.transfer(tree / "src" / n, sort.target_for(tree / "src" / n, i++));
        sort.finish();
        const std::string text = test::read_file(UNDO_DETAILS_FILE());
        // Keeping three quarters of the text cuts the JSON off near its end, so some entries can
        // still be recovered. The other case replaces it with text that holds no record at all.
        write(UNDO_DETAILS_FILE(), c.partly ? text.substr(0, text.size() * 3 / 4) : std::string("%% not a record"));

        Bench b;
        b.history->_afficher_historique();
        b.first_batch();
        ASSERT_EQ(b.history->lignes().size(), 1u);
        const auto labels = b.body_label_texts();
        ASSERT_FALSE(labels.empty());
        const std::string key = c.partly ? "history_record_partly_read" : "history_record_unreadable";
        // Only the start of the message is compared, because the complete one also carries the
        // path, which is looked for separately. The rfind call with position 0 is a test for a
        // prefix.
        const std::string start = texts::texte(texts::FR, key).substr(0, 20);
        EXPECT_EQ(labels[0].rfind(start, 0), 0u) << labels[0];
        EXPECT_NE(labels[0].find(UNDO_DETAILS_FILE().string() + ".endommage-"), std::string::npos) << labels[0];
        bool note = false;
        // The lambda calls itself to search the whole row, so it needs a named std::function; a
        // lambda declared with auto could not refer to itself.
        std::function<void(const std::shared_ptr<W>&)> look = [&](const std::shared_ptr<W>& w) {
            if (std::dynamic_pointer_cast<KitLabel>(w) && text_of(w) == texts::texte(texts::FR, "history_row_record_damaged")) {
                note = true;
            }
            for (auto& ch : w->winfo_children()) look(ch);
        };
        look(b.history->lignes()[0]);
        EXPECT_TRUE(note) << "the newest row carries the note";
        if (c.partly) {
            // A picture of the page next to the test executable.
            b.app->geometry("1100x520");
            // The new size has to be laid out and its events handled before the grab, or the
            // picture would show the old layout.
            b.app->update_idletasks();
            QCoreApplication::processEvents();
            const QPixmap shot = b.app->qw()->grab();
            EXPECT_TRUE(shot.save(QCoreApplication::applicationDirPath() + "/history_damaged_record.png"));
        }
        // Entries that could be recovered keep the undo enabled; with none there is nothing to act
        // on.
        EXPECT_EQ(b.history->bouton_annuler()->cget("state").to_text(), c.partly ? "normal" : "disabled");
    }
}

TEST_F(HistoryPageTest, AnUnreadableHistoryIsNotShownAsAnEmptyOne) {
    // A torn file is set aside (and said, with where it went); a folder in
    // its place cannot be, and is said unreadable.
    enum Damage { None, SetAside, InPlace };
    // For the InPlace case the text "folder" is only a label for failure messages; the history
    // path itself becomes a folder. A null text stands for no file.
    const std::pair<const char*, Damage> cases[] = {
        {nullptr, None}, {"[]", None}, {"{\"torn", SetAside}, {"folder", InPlace}};
    for (auto [content, damage] : cases) {
        // The damage remembered from the previous case is cleared here, so that its warning cannot
        // show up in this one.
        operations::forget_damaged_data_files();
        // remove_all is used because the previous case may have left a folder rather than a file
        // at this path.
        fs::remove_all(HISTORIQUE_FILE());
        if (damage == InPlace) {
            write(HISTORIQUE_FILE() / "keep.txt", "kept");
        } else if (content) {
            write(HISTORIQUE_FILE(), content);
        }
        Bench b;
        b.history->_afficher_historique();
        b.first_batch();
        EXPECT_TRUE(b.history->lignes().empty());
        EXPECT_EQ(text_of(b.summary), "0 tri(s) • 0 terminé(s) • 0 partiel(s) • 0 arrêté(s) • 0 en attente");
        std::vector<std::string> expected;
        if (damage == InPlace) expected.push_back("⚠️ L’historique n’a pas pu être lu.");
        if (damage == SetAside) {
            std::vector<fs::path> aside;
            for (const auto& e : fs::directory_iterator(HISTORIQUE_FILE().parent_path())) {
                // The end of the set-aside name is not known in advance, so the file is found by
                // its prefix, and the count below checks that there is just one.
                if (e.path().filename().string().rfind("undo_history.json.endommage-", 0) == 0) aside.push_back(e.path());
            }
            ASSERT_EQ(aside.size(), 1u);
            EXPECT_EQ(test::read_file(aside[0]), content);
            expected.push_back("⚠️ L’historique précédent était illisible : il a été mis de côté tel quel sous le nom « " +
                               aside[0].string() + " ».");
            // The copy is removed so that a later search in the same folder does not count it
            // again.
            fs::remove(aside[0]);
        }
        // The message for an empty list follows the warning too, so the exact comparison also
        // checks the order of the two.
        expected.push_back("Aucune action récente à annuler.");
        EXPECT_EQ(b.body_label_texts(), expected) << (content ? content : "no file");
    }
    // The fixture removes its folder, but the remembered damage lives outside it and has to be
    // cleared for the tests that follow.
    fs::remove_all(HISTORIQUE_FILE());
    operations::forget_damaged_data_files();
}

TEST_F(HistoryPageTest, OnlyTheNewestRefreshDrawsWhateverOrderItsLoadersFinishIn) {
    // With the loaders held, both refreshes are pending at once and neither has read the file yet;
    // each reads it when its job is called below.
    Bench b(/*hold_loaders=*/true);
    write(HISTORIQUE_FILE(), history_of(1));
    b.history->_afficher_historique();
    b.history->_afficher_historique();
    ASSERT_EQ(b.held.size(), 2u);
    EXPECT_EQ(b.body_label_texts().size(), 1u) << "the second refresh removed the first one's loading label";

    // The newer loader finishes first, over a history of three sorts...
    write(HISTORIQUE_FILE(), history_of(3));
    b.held[1]();
    b.queue._traiter_file_ui();
    // ...then the older one, over a history of one sort.
    write(HISTORIQUE_FILE(), history_of(1));
    // The late result comes from the older refresh and must be dropped whole: the rows, the
    // summary and dernier_resultat() all keep the three sorts.
    b.held[0]();
    b.queue._traiter_file_ui();
    QCoreApplication::processEvents();

    EXPECT_EQ(b.history->lignes().size(), 3u);
    EXPECT_EQ(text_of(b.summary), "3 tri(s) • 3 terminé(s) • 0 partiel(s) • 0 arrêté(s) • 0 en attente");
    ASSERT_TRUE(b.history->dernier_resultat());
    EXPECT_EQ(b.history->dernier_resultat()->operation_order.size(), 3u);
}

// The header over the history as the page reads it: a sort counts in
// every class one of its statuses belongs to (the newest one through its
// per-file record), one only undone in the total alone.
TEST_F(HistoryPageTest, TheSummaryCountsEachSortInEveryClassOfItsStatuses) {
    const auto summary = [](const char* id, const char* status) {
        return std::string(R"({"_quenza_summary":true,"operation_id":")") + id +
               R"(","timestamp":"2025-03-14T09:05:00","source":"/src","destination":"/dst","count":2,"duplicates":0,"status":")" +
               status + "\"}";
    };
    const auto entry = [](const char* name, const char* status) {
        return std::string(R"({"operation_id":"n","source":"/src/)") + name + R"(","destination":"/dst/)" + name +
               R"(","size":1,"status":")" + status + "\"}";
    };
    struct Case {
        const char* name;
        texts::Language lang;
        std::string history;
        std::string details;  // the newest sort's per-file record; none when empty
        std::string expected;
    };
    // In the per-file case the summary of "n" says committed, but its entries are committed and
    // pending, so that sort counts in both classes: a total of 2, with 2 finished and 1 waiting.
    const Case cases[] = {
        {"empty", texts::FR, "[]", "", "0 tri(s) • 0 terminé(s) • 0 partiel(s) • 0 arrêté(s) • 0 en attente"},
        {"committed_undone_stopped", texts::FR,
         "[" + summary("a", "committed") + "," + summary("b", "undone") + "," + summary("c", "stopped") + "]", "",
         "3 tri(s) • 1 terminé(s) • 0 partiel(s) • 1 arrêté(s) • 0 en attente"},
        {"newest_per_file_committed_and_pending", texts::FR,
         "[" + summary("a", "committed") + "," + summary("n", "committed") + "]",
         "[" + entry("x.jpg", "committed") + "," + entry("y.jpg", "pending") + "]",
         "2 tri(s) • 2 terminé(s) • 0 partiel(s) • 0 arrêté(s) • 1 en attente"},
        {"undone_in_the_total_alone", texts::EN,
         "[" + summary("a", "undone") + "," + summary("b", "partial") + "," + summary("c", "undone") + "]", "",
         "3 sort(s) • 0 completed • 1 partial • 0 stopped • 0 pending"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        write(HISTORIQUE_FILE(), c.history);
        if (c.details.empty()) {
            // Details left by the previous case would otherwise be read with this history;
            // removing a file that does not exist is no error.
            fs::remove(UNDO_DETAILS_FILE());
        } else {
            write(UNDO_DETAILS_FILE(), c.details);
        }
        Bench b;
        // The language is set before the refresh, since the texts are produced while the result is
        // drawn.
        b.app->lang_ = c.lang;
        b.history->_afficher_historique();
        b.first_batch();
        EXPECT_EQ(text_of(b.summary), c.expected);
    }
}

TEST_F(HistoryPageTest, ABatchOfAnOlderRefreshBuildsNothing) {
    write(HISTORIQUE_FILE(), history_of(30));
    Bench b;
    b.history->_afficher_historique();
    b.first_batch();
    ASSERT_EQ(b.history->lignes().size(), 12u);
    write(HISTORIQUE_FILE(), history_of(2));
    b.history->_afficher_historique();  // before the 1 ms timer of the next batch
    b.first_batch();
    // Twenty rounds with a 2 ms sleep give the older refresh's timer ample time to fire. If its
    // batch were not refused, up to 18 old rows could appear among the two new ones.
    for (int i = 0; i < 20; ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        std::this_thread::sleep_for(2ms);
    }
    EXPECT_EQ(b.history->lignes().size(), 2u);
    std::size_t rows_in_body = 0;
    // Counts the frames really present in the body, as lignes() alone would not reveal stray rows
    // outside the page's own list.
    for (auto& c : b.body->winfo_children()) rows_in_body += std::dynamic_pointer_cast<KitFrame>(c) != nullptr;
    EXPECT_EQ(rows_in_body, 2u) << "rows of two refreshes never mix";
}

// ---------------------------------------------------------------------------
// Undo from the top row, through the real launcher and worker.

class Window : public operations::AnnulationUi {
public:
    // Keeps just the kind of each alert, which tells the test how the undo ended; the callback is
    // not run.
    void alerte(const std::string&, const std::string&, const std::string& kind, const std::string&,
                std::function<void()>) override {
        kinds.push_back(kind);
    }
    void desactiver_stop() override {}
    void effacer_eta() override {}
    void verifier_etat_undo() override {
        if (button) {
            _verifier_etat_undo(*button, look::palette_de_repli(), state && state->operation_en_cours(), {});
        }
    }
    // Reloads the page at the end of the undo, as a window would, and counts the calls so that a
    // double refresh is noticed.
    void rafraichir_apres_annulation() override {
        ++reloads;
        if (history) history->_afficher_historique();
    }

    std::shared_ptr<HistoryPage> history;
    std::shared_ptr<KitButton> button;
    // A borrowed pointer, null until the test sets it; it must not be used once the state has been
    // destroyed.
    operations::OperationState* state = nullptr;
    std::vector<std::string> kinds;
    int reloads = 0;
};

TEST_F(HistoryPageTest, UndoFromTheTopRowRestoresTheSourceAndTheRowReadsUndone) {
    const fs::path src = dir.path() / "src";
    const fs::path dst = dir.path() / "dst";
    // This snapshot of names and contents is the reference against which the restored source is
    // compared at the end.
    const test::Tree before = test::make_source_tree(src, 5);
    test::SortRun sort(src, dst, /*copie=*/false);
    sort.sort_all(before);
    sort.finish();
    ASSERT_TRUE(test::read_tree(src).empty()) << "the sort moved every file";

    test::FakeOperationUi ui;
    Window window;
    std::unique_ptr<operations::OperationState> state;
    std::unique_ptr<operations::AnnulationDernierTri> undo;
    // The lambda captures `undo` by reference while it is still null. That works because it is
    // assigned below, before the button can be pressed.
    Bench b(false, [&] { undo->_annuler_dernier_tri(); });
    b.queue.set_progress_handler([&](double r, const std::string& t) {
        operations::_mettre_a_jour_progression(ui, state->en_pause(), r, t);
    });
    state = std::make_unique<operations::OperationState>(ui, b.queue.poster());
    undo = std::make_unique<operations::AnnulationDernierTri>(*state, ui, window);
    undo->set_proteges(sorting::CheminsProteges{});
    window.history = b.history;
    window.state = state.get();
    window.button = W::make<KitButton>(b.app, Options{{"text", "↩️ Annuler"}});
    // From here the waits depend on the event loop to serve the queue, since the first of them
    // neither joins a loader nor drains by hand.
    b.queue.start(0);

    window.verifier_etat_undo();
    EXPECT_EQ(window.button->cget("state").to_text(), "normal");
    EXPECT_EQ(window.button->cget("fg_color"), Value(UNDO_ENABLED_COLOUR));

    b.history->_afficher_historique();
    ASSERT_TRUE(wait_until([&] { return b.history->bouton_annuler() != nullptr; }));
    auto rows = b.history->lignes();
    ASSERT_EQ(rows.size(), 1u);
    // The status is the last part of the title, so the text from the last bullet on is enough,
    // whatever the date of the sort.
    EXPECT_EQ(row_texts(rows[0])[0].substr(row_texts(rows[0])[0].rfind("•")), "•  Terminée");
    ASSERT_EQ(b.history->bouton_annuler()->cget("state").to_text(), "normal");

    b.history->bouton_annuler()->invoke();
    // The operation is marked as running as soon as the click returns, before its end can be
    // delivered through the event loop.
    EXPECT_TRUE(state->operation_en_cours());

    ASSERT_TRUE(wait_until([&] { return !window.kinds.empty(); }));
    EXPECT_EQ(window.kinds, std::vector<std::string>{"success"});
    EXPECT_EQ(window.reloads, 1);
    // The reload of the undo's end draws the final records.
    ASSERT_TRUE(wait_until([&] {
        // The join sits inside the condition so that each check sees finished loaders. Both the
        // reloaded statuses and a rebuilt undo button are required, because records can be ready
        // before the row is drawn.
        b.history->joindre_chargeurs();
        const auto& r = b.history->dernier_resultat();
        return r && !r->operation_order.empty() &&
               statut_ligne(r->operations.at(r->operation_order.back()).statuses).cle == "history_cancelled" &&
               b.history->bouton_annuler() != nullptr;
    }));
    // Lets anything still queued or on a timer arrive, so the checks below see the settled page.
    for (int i = 0; i < 10; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    b.history->joindre_chargeurs();
    b.queue._traiter_file_ui();

    rows = b.history->lignes();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(row_texts(rows[0])[0].substr(row_texts(rows[0])[0].rfind("•")), "•  Annulée");
    EXPECT_EQ(b.history->bouton_annuler()->cget("state").to_text(), "disabled");
    EXPECT_EQ(window.button->cget("state").to_text(), "disabled");
    EXPECT_EQ(test::read_tree(src), before) << "every file is back where it was, unchanged";
    EXPECT_TRUE(test::read_tree(dst).empty());
    // The state posts to the queue owned by `b`, which is destroyed before it, so its worker must
    // be stopped while that queue still exists.
    state->arreter_et_joindre();
}

TEST(UndoButton, HeldDisabledDuringAnOperationAndInTheDisabledColour) {
    test::TempDir dir;
    test::ScopedEnv env("LOCALAPPDATA", (dir.path() / "data").string());
    // The entry has no status, which reads as committed, so there is something to undo and only
    // the running flag can disable the button.
    write(UNDO_DETAILS_FILE(), R"([{"id":"e","operation_id":"A","source":"/s","destination":"/d","size":1}])");
    auto app = W::make<FakeApp>();
    auto button = W::make<KitButton>(app, Options{{"text", "↩️ Annuler"}});
    int relocks = 0;
    // While an operation runs the button is disabled and the callback is invoked once, even though
    // the records would allow an undo.
    _verifier_etat_undo(*button, look::palette_de_repli(), true, [&] { ++relocks; });
    EXPECT_EQ(button->cget("state").to_text(), "disabled");
    EXPECT_EQ(button->cget("fg_color"), Value(List{"#E5E7EB", "#4A4760"}));
    EXPECT_EQ(relocks, 1);
    _verifier_etat_undo(*button, look::palette_de_repli(), false, [&] { ++relocks; });
    EXPECT_EQ(button->cget("state").to_text(), "normal");
    EXPECT_EQ(button->cget("fg_color"), Value(UNDO_ENABLED_COLOUR));
    fs::remove(UNDO_DETAILS_FILE());
    // With the details gone the button goes off by itself, and an empty callback is accepted.
    _verifier_etat_undo(*button, look::palette_de_repli(), false, {});
    EXPECT_EQ(button->cget("state").to_text(), "disabled");
    app->destroy();
}

}  // namespace

// The Undo button's records are read off the UI thread; each answer comes
// back through the queue, and only the newest request's is given. One
// still queued when the check goes is dropped.
TEST_F(HistoryPageTest, TheUndoCheckAnswersTheNewestRequestThroughTheQueue) {
    const std::string sorted = R"([{"id":"e1","operation_id":"o1","source":"/src/a.jpg","destination":"/dst/a.jpg",
                                    "size":1,"status":"committed"}])";
    const std::string undone = R"([{"id":"e1","operation_id":"o1","source":"/src/a.jpg","destination":"/dst/a.jpg",
                                    "size":1,"status":"undone"}])";
    operations::UiQueue queue;
    std::vector<std::pair<int, bool>> answers;
    {
        VerificationUndo check(queue.poster());
        write(UNDO_DETAILS_FILE(), undone);
        // Nothing drains the queue between the two requests, so the first answer may already be
        // posted when the second request makes it out of date. It must be dropped at delivery.
        check.demander([&](bool a) { answers.emplace_back(1, a); });
        write(UNDO_DETAILS_FILE(), sorted);
        check.demander([&](bool a) { answers.emplace_back(2, a); });
        ASSERT_TRUE(wait_until([&] {
            queue._traiter_file_ui();
            return !answers.empty();
        }));
        // The first answer given has to be the second request's, with the value of the file as
        // rewritten just before it.
        EXPECT_EQ(answers.front(), (std::pair<int, bool>{2, true}));

        write(UNDO_DETAILS_FILE(), undone);
        check.demander([&](bool a) { answers.emplace_back(3, a); });
        ASSERT_TRUE(wait_until([&] {
            queue._traiter_file_ui();
            return answers.size() == 2;
        }));
        EXPECT_EQ(answers.back(), (std::pair<int, bool>{3, false}));

        // This answer is deliberately left undelivered: the check is destroyed at the end of the
        // block, while the queue declared outside it lives on.
        check.demander([&](bool a) { answers.emplace_back(4, a); });
    }
    // Gone with its threads joined, every answer posted: the first request's
    // and the last one's are never given.
    queue._traiter_file_ui();
    EXPECT_EQ(answers, (std::vector<std::pair<int, bool>>{{2, true}, {3, false}}));
}
