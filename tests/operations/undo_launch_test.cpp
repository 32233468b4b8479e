/*
 * Runs the undo of the last sort against a fake operation interface and a fake window, and checks
 * what each is told and when. A test creates its UndoWorld first, sorts files in it if it needs
 * records, and only then builds the Bench that joins the undo to the fakes. What the undo does at
 * its start is checked straight after the call, while its end is awaited by pumping Qt events
 * until an alert shows up. The window keeps its calls in one ordered list, which lets a test
 * compare the order of two effects.
 */
#include "operations/undo_launch.h"

#include "operations/fake_operation_ui.h"
#include "operations/progress.h"
#include "operations/undo_fixture.h"
#include "platform/text_format.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <thread>

namespace fs = std::filesystem;
using namespace quenza::operations;
using namespace quenza::test;
using namespace std::chrono_literals;

namespace {

// The predicate is tested before the clock, so a condition that already holds returns true at
// once, even with a zero bound. Each round processes Qt events on the calling thread, and a plain
// sleep in its place would leave posted work undelivered. Past the bound, 20 s by default, it
// gives up and returns false.
template <class P>
bool wait_until(P pred, std::chrono::milliseconds bound = 20s) {
    QElapsedTimer t;
    t.start();
    while (!pred()) {
        if (t.elapsed() > bound.count()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

class FakeWindow : public AnnulationUi {
public:
    struct Shown {
        std::string titre, message, kind;
    };
    // An alert goes into both lists: events holds its place among the other calls, alerts its
    // texts. The fourth text and the callback are dropped, so nothing that hangs on the callback
    // runs in these tests.
    void alerte(const std::string& t, const std::string& m, const std::string& k, const std::string&,
                std::function<void()>) override {
        events.push_back("alert");
        alerts.push_back({t, m, k});
    }
    void desactiver_stop() override { events.push_back("stop disabled"); }
    void effacer_eta() override { events.push_back("eta cleared"); }
    void verifier_etat_undo() override { events.push_back("undo button"); }
    void rafraichir_apres_annulation() override { events.push_back("history reloaded"); }

    std::vector<std::string> events;
    std::vector<Shown> alerts;
};

// The member order matters: state is built from ui and the queue's poster, and undo from state, ui
// and window, so each must come after what it refers to.
struct Bench {
    FakeOperationUi ui;
    FakeWindow window;
    UiQueue queue;
    OperationState state{ui, queue.poster()};
    AnnulationDernierTri undo{state, ui, window};
    Bench() {
        // The pause state is read when a progress message is handled, not when it was posted.
        queue.set_progress_handler(
            [this](double r, const std::string& t) { _mettre_a_jour_progression(ui, state.en_pause(), r, t); });
        queue.start(0);
        undo.set_proteges(quenza::sorting::CheminsProteges{});
    }
    // The join runs in the destructor's body, before the members are destroyed, so ui, window and
    // queue are still alive while the operation stops.
    ~Bench() { state.arreter_et_joindre(); }
};

}  // namespace

TEST(UndoLaunch, WithNoUndoDataItSaysSoAndLocksNothing) {
    UndoWorld w;
    Bench b;
    b.undo._annuler_dernier_tri();
    ASSERT_EQ(b.window.alerts.size(), 1u);
    EXPECT_EQ(b.window.alerts[0].titre, b.ui.tx("msg_undo_title"));
    EXPECT_EQ(b.window.alerts[0].message, b.ui.tx("msg_undo_none"));
    EXPECT_EQ(b.window.alerts[0].kind, "info");
    EXPECT_EQ(b.ui.verrouillages, 0);
    EXPECT_FALSE(b.state.operation_en_cours());
}

TEST(UndoLaunch, IgnoredWhileAnOperationRuns) {
    UndoWorld w;
    write_with_mtime(w.src() / "a.jpg", "a", 1);
    SortRun sort(w.src(), w.dst(), false);
    sort.transfer(w.src() / "a.jpg", w.dst() / "a.jpg");
    Bench b;
    // The returned value is held in a variable to the end of the test, past the refused call.
    auto running = b.state._marquer_annulation_en_cours();
    b.undo._annuler_dernier_tri();
    // Not even an alert is allowed here, unlike the case with no undo data.
    EXPECT_TRUE(b.window.events.empty());
    EXPECT_EQ(b.ui.verrouillages, 0);
    EXPECT_TRUE(fs::exists(w.dst() / "a.jpg"));
    // Declared last, so it is destroyed first, while the bench is still whole.
    FinOperation end(b.state);
}

TEST(UndoLaunch, StartLocksAndEndShowsTheResultAfterTheRecordsAreFinal) {
    UndoWorld w;
    const Tree before = make_source_tree(w.src(), 5);
    SortRun sort(w.src(), w.dst(), false);
    sort.sort_all(before);
    sort.stop();  // only the journal: the undo still starts
    fs::remove(quenza::UNDO_DETAILS_FILE());
    ASSERT_TRUE(fs::exists(quenza::UNDO_JOURNAL_FILE()));
    Bench b;

    b.undo._annuler_dernier_tri();

    // No event has been pumped since the call, so these checks see the start alone.
    EXPECT_TRUE(b.state.operation_en_cours());
    EXPECT_TRUE(b.ui.verrouille);
    EXPECT_EQ(b.window.events.at(0), "stop disabled");
    EXPECT_EQ(b.ui.pourcentage, "0 %");
    EXPECT_EQ(b.ui.barre, 0.0);
    EXPECT_EQ(b.ui.statuts.at(0), quenza::format_text(b.ui.tx("status_undoing"), {{"count", 0}, {"total", 0}}));
    EXPECT_EQ(std::count(b.window.events.begin(), b.window.events.end(), "history reloaded"), 0);

    ASSERT_TRUE(wait_until([&] { return !b.window.alerts.empty(); }));
    EXPECT_EQ(b.window.alerts[0].kind, "success");
    EXPECT_EQ(b.window.alerts[0].titre, b.ui.tx("msg_undo_success_title"));
    EXPECT_FALSE(b.state.operation_en_cours());
    EXPECT_FALSE(b.ui.verrouille);
    EXPECT_EQ(b.ui.barre, 1.0);
    EXPECT_EQ(b.ui.pourcentage, "100 %");
    // Until the next operation the line says what the undo did.
    EXPECT_EQ(b.ui.statuts.back(), quenza::format_text(b.ui.tx("status_undo_done"), {{"n", "5"}}));
    const auto reload = std::find(b.window.events.begin(), b.window.events.end(), "history reloaded");
    const auto alert = std::find(b.window.events.begin(), b.window.events.end(), "alert");
    // Stops here if there was no reload, since an end iterator would make the order check below
    // meaningless.
    ASSERT_NE(reload, b.window.events.end());
    EXPECT_LT(reload, alert) << "the history is reloaded at the end, before the alert";
    // The search ends at the alert and returns that position when it finds nothing, so a different
    // result means the button was refreshed before the alert.
    EXPECT_NE(std::find(b.window.events.begin(), alert, "undo button"), alert);
    EXPECT_EQ(read_tree(w.src()), before);
    EXPECT_FALSE(fs::exists(quenza::UNDO_JOURNAL_FILE()));
}

// The undo of a copy sort removes the copies and moves nothing of the
// user's: its line says so, never that files were put back, and its number
// is the one the alert beside it gives.
TEST(UndoLaunch, TheUndoOfACopySortSaysTheCopiesWereRemoved) {
    UndoWorld w;
    const Tree before = make_source_tree(w.src(), 4);
    SortRun sort(w.src(), w.dst(), /*copie=*/true);
    sort.sort_all(before);
    sort.finish();
    Bench b;

    b.undo._annuler_dernier_tri();
    ASSERT_TRUE(wait_until([&] { return !b.window.alerts.empty(); }));
    ASSERT_EQ(b.window.alerts[0].kind, "success") << b.window.alerts[0].message;
    EXPECT_EQ(read_tree(w.src()), before) << "the originals never moved";
    const std::string line = b.ui.statuts.back();
    EXPECT_EQ(line, quenza::format_text(b.ui.tx("status_undo_copies_done"), {{"n", "4"}}));
    // Guards against the two texts being the same, which would let the check above pass with the
    // wrong line.
    EXPECT_NE(line, quenza::format_text(b.ui.tx("status_undo_done"), {{"n", "4"}}));
    EXPECT_EQ(b.window.alerts[0].message, quenza::format_text(b.ui.tx("msg_undo_success_copies"), {{"n", "4"}}));
    // Kept to be said again after a language switch.
    ASSERT_TRUE(b.state.ligne_fin());
    EXPECT_EQ(*b.state.ligne_fin(), ligne_fin_annulation(true, 4));
}

TEST(UndoLaunch, AnEndOtherThanSuccessLeavesTheBarEmpty) {
    UndoWorld w;
    Bench b;
    for (const char* kind : {"info", "warning", "error"}) {
        // The ending clears the running state, so each round has to mark an operation again.
        b.state._marquer_annulation_en_cours();
        b.undo._fin_annulation(kind, "t", "b");
        // A success fills the bar to 1.0 and 100 %, while these three kinds bring it back to zero
        // and the line to its ready text.
        EXPECT_EQ(b.ui.barre, 0.0) << kind;
        EXPECT_EQ(b.ui.pourcentage, "0 %") << kind;
        EXPECT_EQ(b.ui.statuts.back(), b.ui.tx("ready")) << kind;
        EXPECT_FALSE(b.state.operation_en_cours());
        EXPECT_EQ(b.window.alerts.back().kind, kind);
    }
}
