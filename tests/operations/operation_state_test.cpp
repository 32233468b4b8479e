/*
 * Drives OperationState through launch, pause, stop, undo, end and exit, with real worker threads
 * and a fake window that records what it is told to show. The test's own thread plays the UI
 * thread: workers post their last step to the queue, and it runs when wait_until turns the event
 * loop. An operation stays open until a FinOperation is built on the state, in a posted handler or
 * directly in the test, even if its worker thread has already returned. Promises and joins fix the
 * order between threads, so plain variables written by a worker are read after it has answered or
 * ended.
 */
#include "operations/operation_state.h"
#include "operations/progress.h"
#include "operations/ui_queue.h"

#include "fake_operation_ui.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <stdexcept>
#include <system_error>
#include <thread>

using namespace std::chrono_literals;
namespace ops = quenza::operations;
using ops::FinOperation;
using ops::OperationRun;
using ops::OperationState;
using quenza::test::FakeOperationUi;

namespace {

// Runs the event loop until `pred` holds; a generous bound only keeps a
// broken build from hanging.
template <class P>
bool wait_until(P pred, std::chrono::milliseconds bound = 10s) {
    // On timeout the answer is false rather than a failure, so callers wrap the call in
    // ASSERT_TRUE and the test stops at the line that waited.
    QElapsedTimer t;
    t.start();
    while (!pred()) {
        if (t.elapsed() > bound.count()) {
            return false;
        }
        // Handlers posted by workers need this thread to process events; with a plain sleep the
        // posted end would not run and operation_en_cours() would stay true until the bound. The
        // call returns early when nothing is pending, hence the short sleep after it.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

// The configuration a launch hands the engine, captured and checked by the
// launcher before.
std::shared_ptr<const quenza::sorting::OperationConfig> une_config() {
    quenza::sorting::OperationConfig c;
    c.source = "/src";
    c.lang = "EN";
    return std::make_shared<const quenza::sorting::OperationConfig>(c);
}

// Member order matters: state keeps hold of ui and takes a poster from queue, so both are built
// before it and destroyed after it. The progress handler captures this, so an Engine has to stay
// where it was built.
struct Engine {
    FakeOperationUi ui;
    ops::UiQueue queue;
    OperationState state{ui, queue.poster()};
    Engine() {
        queue.set_progress_handler([this](double r, const std::string& t) {
            // en_pause() is read when the handler runs, not when the worker posted, so progress
            // sent before a pause but handled during it is shown as paused.
            ops::_mettre_a_jour_progression(ui, state.en_pause(), r, t);
        });
        queue.start(0);
    }
};

// A worker that waits for the test's go, calls the checkpoint once and
// reports its answer, then posts a normal end.
struct GatedWorker {
    // Each future is initialised from the promise declared just above it, so the order of these
    // fields has to stay. A promise takes one value: a GatedWorker serves a single launch, and a
    // second set_value would throw.
    std::promise<void> go;
    std::shared_future<void> go_f = go.get_future().share();
    std::promise<bool> answer;
    std::future<bool> answer_f = answer.get_future();
    // Written by the worker before it sets answer, so the test may read it once answer_f is ready.
    std::shared_ptr<OperationRun> run;

    // The body keeps a pointer to this object and a reference to the state, so both have to
    // outlive the worker.
    OperationState::WorkerBody body(OperationState& state) {
        return [this, &state](std::shared_ptr<OperationRun> r) {
            run = r;
            go_f.wait();
            answer.set_value(r->controle_point());
            // Posted rather than built here, so that the operation ends on the thread that runs
            // the event loop, after the answer has been set.
            r->poster()._poster_ui(0, [&state] { FinOperation fin(state); });
        };
    }
};

}  // namespace

TEST(OperationLifecycle, OneOperationAtATime) {
    Engine e;
    GatedWorker w;
    e.state._lancer_simulation_thread(une_config(), w.body(e.state));
    // No race with the end: the worker is held at its gate, so the operation is surely open while
    // the second launches are tried.
    ASSERT_TRUE(e.state.operation_en_cours());
    EXPECT_EQ(e.ui.couleur, "cyan");
    EXPECT_EQ(e.ui.statuts.back(), e.ui.tx("sim_running"));
    EXPECT_EQ(e.ui.verrouillages, 1);
    ASSERT_NE(e.state.operation_snapshot(), nullptr);
    EXPECT_EQ(e.state.operation_snapshot()->source, "/src");

    // Second launches start nothing and show nothing.
    const auto statuts = e.ui.statuts.size();
    int second_runs = 0;
    EXPECT_FALSE(e.state._lancer_tri_thread(une_config(), [&](auto) { ++second_runs; }));
    EXPECT_FALSE(e.state._lancer_simulation_thread(une_config(), [&](auto) { ++second_runs; }));
    EXPECT_EQ(e.ui.couleur, "cyan");
    EXPECT_EQ(e.ui.statuts.size(), statuts);
    EXPECT_EQ(e.ui.verrouillages, 1);

    w.go.set_value();
    ASSERT_TRUE(wait_until([&] { return !e.state.operation_en_cours(); }));
    EXPECT_TRUE(w.answer_f.get());
    EXPECT_EQ(second_runs, 0);
    EXPECT_FALSE(e.ui.verrouille);
    EXPECT_TRUE(e.state.arreter_et_joindre());
    EXPECT_EQ(e.state.workers_vivants(), 0u);
}

TEST(OperationLifecycle, ALaunchWithoutAConfigurationStartsNothing) {
    for (const bool sort : {false, true}) {
        Engine e;
        bool ran = false;
        auto body = [&](auto) { ran = true; };
        const bool started = sort ? e.state._lancer_tri_thread(nullptr, body)
                                  : e.state._lancer_simulation_thread(nullptr, body);
        EXPECT_FALSE(started) << sort;
        EXPECT_FALSE(e.state.operation_en_cours()) << sort;
        EXPECT_EQ(e.ui.verrouillages, 0) << sort;
        EXPECT_TRUE(e.ui.statuts.empty()) << sort;
        EXPECT_TRUE(e.ui.couleur.empty()) << sort;
        // Joining first means that a worker started by mistake would have finished writing ran
        // before it is read below.
        e.state.arreter_et_joindre();
        EXPECT_FALSE(ran) << sort;
    }
}

TEST(OperationLifecycle, CheckpointWithNothingRunningReturnsTrue) {
    Engine e;
    // True means "carry on": code that calls a checkpoint outside an operation must not take
    // itself for cancelled.
    EXPECT_TRUE(e.state._operation_controle_point());
    EXPECT_TRUE(e.state.checkpoint()());
}

TEST(OperationLifecycle, PauseBlocksTheCheckpointUntilResume) {
    Engine e;
    GatedWorker w;
    e.state._lancer_tri_thread(une_config(), w.body(e.state));
    ASSERT_TRUE(e.state.operation_en_cours());
    EXPECT_EQ(e.ui.couleur, "accent");

    // Paused before the gate opens, so the worker's single checkpoint call meets a pause already
    // in place.
    e.state._basculer_pause_operation();
    EXPECT_EQ(e.ui.pause_label, e.ui.tx("btn_resume"));
    EXPECT_FALSE(e.ui.pause_blanc);
    EXPECT_EQ(e.ui.statuts.back(), e.ui.tx("status_paused"));
    EXPECT_TRUE(e.state.en_pause());

    w.go.set_value();
    // Still waiting after several 100 ms ticks.
    EXPECT_EQ(w.answer_f.wait_for(400ms), std::future_status::timeout);

    e.state._basculer_pause_operation();
    EXPECT_EQ(e.ui.pause_label, e.ui.tx("btn_pause"));
    EXPECT_TRUE(e.ui.pause_blanc);
    EXPECT_EQ(e.ui.statuts.back(), e.ui.tx("status_resuming"));
    // This wait does not turn the event loop; the resume has to reach the blocked worker directly,
    // not through the UI queue.
    ASSERT_EQ(w.answer_f.wait_for(10s), std::future_status::ready);
    EXPECT_TRUE(w.answer_f.get());
    ASSERT_TRUE(wait_until([&] { return !e.state.operation_en_cours(); }));
}

TEST(OperationLifecycle, StopWhilePausedEndsTheWaitAndStaysFalseOnEveryThread) {
    Engine e;
    GatedWorker w;
    e.state._lancer_simulation_thread(une_config(), w.body(e.state));
    e.state._basculer_pause_operation();
    w.go.set_value();
    // The timeout shows that the worker is really blocked in the checkpoint, so the stop below has
    // a wait to break.
    ASSERT_EQ(w.answer_f.wait_for(300ms), std::future_status::timeout);

    e.state._arreter_operation();
    EXPECT_FALSE(e.ui.pause_stop_actifs);
    EXPECT_EQ(e.ui.statuts.back(), e.ui.tx("status_stopping"));
    ASSERT_EQ(w.answer_f.wait_for(10s), std::future_status::ready);
    EXPECT_FALSE(w.answer_f.get());

    // The run's checkpoint answers false on any thread until the end.
    auto cp = w.run->checkpoint();
    // Starts as true so that the false expected below can come from the checkpoint alone.
    bool other_thread = true;
    std::thread([&] { other_thread = cp(); }).join();
    EXPECT_FALSE(other_thread);
    ASSERT_TRUE(wait_until([&] { return !e.state.operation_en_cours(); }));
    // The stopped run's token stays stopped; the idle state does not.
    EXPECT_FALSE(cp());
    EXPECT_TRUE(e.state._operation_controle_point());
}

TEST(OperationLifecycle, NextOperationAfterAPausedEndStartsFreshAndOldTokenIsUntouched) {
    Engine e;
    std::shared_ptr<OperationRun> first;
    // This worker posts no end: its thread finishes but the operation stays open, which lets the
    // test pause, stop and end it by hand.
    e.state._lancer_simulation_thread(une_config(), [&](std::shared_ptr<OperationRun> r) { first = r; });
    ASSERT_TRUE(wait_until([&] { return e.state.workers_vivants() == 0; }));
    // Leaves an entry in the first run's cache, so that the size of 0 checked on the second run
    // shows it has a cache of its own.
    first->operation_date_cache()->insert_if_absent("/src/a.jpg", quenza::SortDate::min());
    e.state._basculer_pause_operation();
    e.state._arreter_operation();
    { FinOperation fin(e.state); }
    EXPECT_FALSE(e.state.operation_en_cours());

    std::shared_ptr<OperationRun> second;
    e.state._lancer_simulation_thread(une_config(), [&](std::shared_ptr<OperationRun> r) { second = r; });
    ASSERT_TRUE(wait_until([&] { return e.state.workers_vivants() == 0; }));
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, first);
    // A set event means "not paused". The first run was paused and then stopped before its end,
    // and none of that may carry over.
    EXPECT_TRUE(second->pause_event().is_set());
    EXPECT_FALSE(second->stop_demande());
    EXPECT_EQ(second->operation_date_cache()->size(), 0u);
    EXPECT_TRUE(second->controle_point());
    // A pause of the new run never reaches the old token.
    e.state._basculer_pause_operation();
    // The second run is paused at this point. The first one still answers false at once and its
    // event stays set, because each run holds its own stop flag and pause event.
    EXPECT_FALSE(first->controle_point());
    EXPECT_TRUE(first->pause_event().is_set());
    e.state._arreter_operation();
    FinOperation fin(e.state);
}

TEST(OperationLifecycle, UndoIgnoresStopButPauses) {
    Engine e;
    // Opens an operation with neither a worker nor a configuration, which is why the snapshot
    // below is null.
    auto run = e.state._marquer_annulation_en_cours();
    ASSERT_TRUE(e.state.operation_en_cours());
    EXPECT_EQ(e.state.operation_snapshot(), nullptr);
    e.state._arreter_operation();
    EXPECT_FALSE(run->stop_demande());
    EXPECT_TRUE(e.ui.pause_stop_actifs);
    EXPECT_TRUE(e.ui.statuts.empty());
    e.state._basculer_pause_operation();
    EXPECT_FALSE(run->pause_event().is_set());
    EXPECT_EQ(e.ui.pause_label, e.ui.tx("btn_resume"));
    FinOperation fin(e.state);
    // Checked while fin is still alive: building it is enough to make the state idle, without
    // waiting for its destruction.
    EXPECT_FALSE(e.state.operation_en_cours());
}

TEST(OperationLifecycle, PauseAndStopWhileIdleDoNothing) {
    Engine e;
    e.state._basculer_pause_operation();
    e.state._arreter_operation();
    EXPECT_TRUE(e.ui.statuts.empty());
    EXPECT_TRUE(e.ui.pause_label.empty());
    EXPECT_TRUE(e.ui.pause_stop_actifs);
}

// The end handler's widget steps fail in every way a window can; the
// program must come back idle and able to start again.
TEST(OperationLifecycle, FailingEndStepsStillRestoreTheIdleState) {
    struct Row {
        const char* name;
        bool widget_step_throws;
        bool unlock_throws;
    };
    // In the first row activer_boutons() is not reached, so the one unlock counted has to come
    // from fin's destruction. In the last row that unlock throws while another exception is
    // unwinding; if it left the destructor, the program would terminate.
    const std::vector<Row> rows = {
        {"widget step throws before the unlock", true, false},
        {"the unlock itself throws", false, true},
        {"both throw", true, true},
    };
    for (const auto& r : rows) {
        Engine e;
        // The handler below lets its exception out into the queue, so the policy is replaced by an
        // empty one before anything is launched.
        e.queue.set_error_policy([] {});
        e.ui.activer_echoue = r.unlock_throws;
        e.state._lancer_simulation_thread(une_config(), [&e, r](std::shared_ptr<OperationRun> run) {
            // Passing true registers the calling thread as the one whose notes count; without it
            // the note on the next line would be ignored.
            run->_noter_fichier_en_cours(std::nullopt, true);
            run->_noter_fichier_en_cours(std::string("/src/x.jpg"));
            run->poster()._poster_ui(0, [&e, r] {
                FinOperation fin(e.state);
                // The run forgets its file when the operation ends, so fin has to take the name
                // first for the end handler to use it.
                EXPECT_EQ(fin.fichier_en_cours(), std::optional<std::string>("/src/x.jpg"));
                if (r.widget_step_throws) {
                    throw std::runtime_error("bad window path name");
                }
                fin.activer_boutons();
            });
        });
        ASSERT_TRUE(wait_until([&] { return e.ui.deverrouillages > 0; })) << r.name;
        EXPECT_FALSE(e.state.operation_en_cours()) << r.name;
        EXPECT_TRUE(e.state._operation_controle_point()) << r.name;
        EXPECT_FALSE(e.state.en_pause()) << r.name;
        EXPECT_EQ(e.ui.deverrouillages, 1) << r.name;

        e.ui.activer_echoue = false;
        bool again = false;
        e.state._lancer_simulation_thread(une_config(), [&](auto) { again = true; });
        EXPECT_TRUE(e.state.operation_en_cours()) << r.name;
        // The second worker posts no end, so the join, not wait_until, is what makes again ready
        // to read.
        e.state.arreter_et_joindre();
        EXPECT_TRUE(again) << r.name;
    }
}

TEST(OperationLifecycle, AWorkerThatCannotStartEndsTheOperation) {
    Engine e;
    // Throws what std::thread itself throws when the system cannot create another thread.
    e.state.set_thread_starter([](std::function<void()>) -> std::thread {
        throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
    });
    bool ran = false;
    e.state._lancer_tri_thread(une_config(), [&](auto) { ran = true; });
    // No event loop has turned since the launch, so the unlock and the error message have to come
    // from the launch call itself.
    EXPECT_FALSE(ran);
    EXPECT_FALSE(e.state.operation_en_cours());
    EXPECT_EQ(e.ui.deverrouillages, 1);
    EXPECT_FALSE(e.ui.verrouille);
    ASSERT_EQ(e.ui.erreurs.size(), 1u);

    e.state.set_thread_starter([](std::function<void()> f) { return std::thread(std::move(f)); });
    e.state._lancer_tri_thread(une_config(), [&](auto) { ran = true; });
    e.state.arreter_et_joindre();
    EXPECT_TRUE(ran);
}

TEST(OperationLifecycle, OnlyTheRegisteredThreadNotesTheFile) {
    Engine e;
    auto run = e.state._marquer_annulation_en_cours();
    // No thread is registered yet, so this note is dropped.
    run->_noter_fichier_en_cours(std::string("/before"));
    EXPECT_EQ(run->fichier_en_cours(), std::nullopt);

    std::thread worker([&] {
        run->_noter_fichier_en_cours(std::nullopt, true);
        run->_noter_fichier_en_cours(std::string("/src/a.jpg"));
        // A helper thread started by the registered worker is still another thread: its note must
        // not replace "/src/a.jpg".
        std::thread pool([&] { run->_noter_fichier_en_cours(std::string("/src/pool.jpg")); });
        pool.join();
    });
    worker.join();
    run->_noter_fichier_en_cours(std::string("/ui-thread"));
    EXPECT_EQ(run->fichier_en_cours(), std::optional<std::string>("/src/a.jpg"));
    EXPECT_EQ(e.ui.nouvelles_operations.load(), 1);
    EXPECT_EQ(e.ui.fichiers_notes, (std::vector<std::string>{"/src/a.jpg"}));
    FinOperation fin(e.state);
    EXPECT_EQ(run->fichier_en_cours(), std::nullopt);
}

TEST(OperationLifecycle, ExitStopsAPausedWorkerAndJoinsIt) {
    auto ui = std::make_unique<FakeOperationUi>();
    ops::UiQueue queue;
    std::atomic<bool> answered{false};
    std::atomic<bool> answer{true};
    {
        // The inner block destroys the state before ui and queue, which it uses, and before the
        // final checks.
        OperationState state(*ui, queue.poster());
        state._lancer_simulation_thread(une_config(), [&](std::shared_ptr<OperationRun> run) {
            while (run->controle_point()) {
                std::this_thread::sleep_for(1ms);
            }
            answer = false;
            answered = true;
        });
        state._basculer_pause_operation();
        // The worker may be blocked in a pause, so the stop has to release it too; otherwise the
        // join would use up its 10 s. Nothing needs the event loop here, as this worker posts
        // nothing.
        EXPECT_TRUE(state.arreter_et_joindre(10s));
        EXPECT_EQ(state.workers_vivants(), 0u);
    }
    // Set after the loop, so it shows that the worker left through a false checkpoint and ran to
    // its end.
    EXPECT_TRUE(answered);
    EXPECT_FALSE(answer);
}

TEST(OperationLifecycle, ProgressShowsThePauseTextInTheLiveLanguage) {
    Engine e;
    // The launch configuration says "EN" while the window is in Italian: the pause text expected
    // below has to follow the window.
    e.ui.lang = quenza::texts::IT;
    std::promise<void> paused;
    auto paused_f = paused.get_future().share();
    e.state._lancer_simulation_thread(une_config(), [paused_f](std::shared_ptr<OperationRun> run) {
        paused_f.wait();
        // Handled during the pause, so the bar moves to 0.25 and the percentage to "25 %", but the
        // simulation text gives way to the pause text.
        run->poster()._poster_progression(0.25, "🔍 Simulation: 100/400...");
    });
    e.state._basculer_pause_operation();
    paused.set_value();
    // An exact comparison works because 0.25 has an exact binary form.
    ASSERT_TRUE(wait_until([&] { return e.ui.barre == 0.25; }));
    EXPECT_EQ(e.ui.statuts.back(), "⏸ Operazione in pausa…");
    EXPECT_EQ(e.ui.pourcentage, "25 %");
    e.state._arreter_operation();
    e.state.arreter_et_joindre();
}
