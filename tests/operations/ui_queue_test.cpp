#include "operations/progress.h"
#include "operations/ui_queue.h"

#include "fake_operation_ui.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using namespace std::chrono_literals;
using quenza::operations::UiQueue;
namespace ops = quenza::operations;

namespace {

// A queue whose clock only moves when an item says so, and whose progress
// and ordinary items write their names to one log.
struct QueueFixture {
    UiQueue queue;
    std::chrono::steady_clock::time_point now{};
    std::vector<std::string> log;

    QueueFixture() {
        queue.set_clock([this] { return now; });
        queue.set_progress_handler([this](double, const std::string& texte) { log.push_back(texte); });
    }
    void ordinary(const std::string& name, std::chrono::milliseconds cost = 0ms) {
        queue._poster_ui(0, [this, name, cost] {
            now += cost;
            log.push_back(name);
        });
    }
    void progress(const std::string& name) { queue._poster_progression(0.5, name); }
    // Posts a sequence written as "P1 A P2 B": names starting with P are
    // progress items.
    void post(const std::vector<std::string>& items) {
        for (const auto& i : items) {
            if (i[0] == 'P') {
                progress(i);
            } else {
                ordinary(i);
            }
        }
    }
};

}  // namespace

TEST(UiQueue, KeepsOnlyTheNewestProgressItemInItsPlace) {
    struct Row {
        std::vector<std::string> posted;
        std::vector<std::string> run;
    };
    const std::vector<Row> rows = {
        {{"P1", "A", "P2", "B"}, {"A", "P2", "B"}},
        {{"P1", "P2"}, {"P2"}},
        {{"P1", "P2", "A"}, {"P2", "A"}},
        {{"A", "P1"}, {"A", "P1"}},
        {{"P1"}, {"P1"}},
        {{"A", "B", "C"}, {"A", "B", "C"}},
    };
    for (const auto& r : rows) {
        QueueFixture f;
        f.post(r.posted);
        f.queue._traiter_file_ui();
        EXPECT_EQ(f.log, r.run) << ::testing::PrintToString(r.posted);
        EXPECT_EQ(f.queue.armed_delay_ms(), UiQueue::IDLE_REARM_MS);
    }
}

TEST(UiQueue, DelayIsIgnoredAndItemsPostedLaterWaitForTheNextPass) {
    QueueFixture f;
    f.queue._poster_ui(500, [&] {
        f.log.push_back("late");
        // Posted while the pass runs: not drained by this pass.
        f.ordinary("next");
    });
    f.queue._traiter_file_ui();
    EXPECT_EQ(f.log, (std::vector<std::string>{"late"}));
    f.queue._traiter_file_ui();
    EXPECT_EQ(f.log, (std::vector<std::string>{"late", "next"}));
}

TEST(UiQueue, PassStopsAtTheBudgetButAlwaysRunsOneItem) {
    struct Row {
        const char* name;
        std::vector<std::chrono::milliseconds> costs;
        std::size_t run_in_first_pass;
    };
    const std::vector<Row> rows = {
        {"one long item overruns alone", {40ms, 0ms, 0ms}, 1},
        {"cheap items all run", {0ms, 0ms, 0ms, 0ms}, 4},
        {"stops once 15 ms are reached", {6ms, 6ms, 6ms, 6ms}, 3},
        {"exactly at the deadline stops", {15ms, 0ms}, 1},
    };
    for (const auto& r : rows) {
        QueueFixture f;
        for (std::size_t i = 0; i < r.costs.size(); ++i) {
            f.ordinary("i" + std::to_string(i), r.costs[i]);
        }
        f.queue._traiter_file_ui();
        EXPECT_EQ(f.log.size(), r.run_in_first_pass) << r.name;
        const bool remains = r.run_in_first_pass < r.costs.size();
        EXPECT_TRUE(f.queue.pump_armed()) << r.name;
        EXPECT_EQ(f.queue.armed_delay_ms(), remains ? UiQueue::BUSY_REARM_MS : UiQueue::IDLE_REARM_MS) << r.name;
        f.queue._traiter_file_ui();
        EXPECT_EQ(f.log.size(), r.costs.size()) << r.name;
    }
}

TEST(UiQueue, FailingItemLeavesTheRestPendingForTheNextPass) {
    QueueFixture f;
    int reported = 0;
    std::string what;
    f.queue.set_error_policy([&] {
        ++reported;
        try {
            throw;
        } catch (const std::exception& e) {
            what = e.what();
        }
    });
    f.ordinary("A");
    f.queue._poster_ui(0, [] { throw std::runtime_error("boom"); });
    f.ordinary("B");
    f.queue._traiter_file_ui();
    EXPECT_EQ(f.log, (std::vector<std::string>{"A"}));
    EXPECT_EQ(reported, 1);
    EXPECT_EQ(what, "boom");
    EXPECT_EQ(f.queue.pending_count(), 1u);
    EXPECT_EQ(f.queue.armed_delay_ms(), UiQueue::BUSY_REARM_MS);
    f.queue._traiter_file_ui();
    EXPECT_EQ(f.log, (std::vector<std::string>{"A", "B"}));
}

TEST(UiQueue, AfterCloseAPassRunsNothingAndArmsNothing) {
    QueueFixture f;
    f.queue.start();
    f.ordinary("A");
    f.queue.fermer();
    EXPECT_FALSE(f.queue.pump_armed());
    f.queue._traiter_file_ui();
    EXPECT_TRUE(f.log.empty());
    EXPECT_FALSE(f.queue.pump_armed());
}

// Through the real timer: items posted from another thread run on the UI
// thread, in posting order, with no window.
TEST(UiQueue, TimerDrainsPostsOfAWorkerThreadInOrder) {
    UiQueue queue;
    std::vector<int> seen;
    std::vector<bool> on_ui_thread;
    const auto ui_thread = std::this_thread::get_id();
    queue.start();
    auto poster = queue.poster();
    // The callable and its arguments are posted apart, as workers do.
    auto record = [&seen, &on_ui_thread, ui_thread](int i) {
        seen.push_back(i);
        on_ui_thread.push_back(std::this_thread::get_id() == ui_thread);
    };
    std::thread worker([poster, record] {
        for (int i = 0; i < 200; ++i) {
            poster._poster_ui(0, record, i);
        }
    });
    worker.join();
    QElapsedTimer guard;
    guard.start();
    while (seen.size() < 200 && guard.elapsed() < 10000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    ASSERT_EQ(seen.size(), 200u);
    for (int i = 0; i < 200; ++i) {
        EXPECT_EQ(seen[i], i);
        EXPECT_TRUE(on_ui_thread[i]);
    }
}

TEST(ProgressDisplay, ClampsFormatsAndForwardsThePhase) {
    struct Row {
        double ratio;
        double bar;
        const char* percent;
    };
    const std::vector<Row> rows = {
        {-0.2, 0.0, "0 %"}, {1.7, 1.0, "100 %"}, {0.125, 0.125, "12 %"},
        {0.135, 0.135, "14 %"}, {0.995, 0.995, "100 %"}, {0.4, 0.4, "40 %"},
    };
    for (const auto& r : rows) {
        quenza::test::FakeOperationUi ui;
        ops::_mettre_a_jour_progression(ui, false, r.ratio, "status");
        EXPECT_DOUBLE_EQ(ui.barre, r.bar) << r.ratio;
        EXPECT_EQ(ui.pourcentage, r.percent) << r.ratio;
        EXPECT_EQ(ui.statuts.back(), "status");
        EXPECT_DOUBLE_EQ(ui.eta, r.bar);
    }
}

TEST(ProgressDisplay, PausedShowsThePauseTextWhileTheBarMoves) {
    quenza::test::FakeOperationUi ui;
    ops::_mettre_a_jour_progression(ui, true, 0.3, "🔍 Simulation : 100/300...");
    EXPECT_EQ(ui.statuts.back(), ui.tx("status_paused"));
    EXPECT_DOUBLE_EQ(ui.barre, 0.3);
}

TEST(ProgressDisplay, RecorderGets140CodePointsAndStatusTheWholeText) {
    quenza::test::FakeOperationUi ui;
    ui.eta_echoue = true;  // ignored
    std::string longue;
    for (int i = 0; i < 150; ++i) {
        longue += "é";
    }
    ops::_mettre_a_jour_progression(ui, false, 0.5, longue);
    ASSERT_EQ(ui.phases.size(), 1u);
    EXPECT_EQ(ui.phases[0].size(), 280u);  // 140 two-byte letters, none cut
    EXPECT_EQ(ui.statuts.back(), longue);
}

TEST(NombreEspace, GroupsThreeDigitsWithASpace) {
    const std::vector<std::pair<std::int64_t, const char*>> rows = {
        {0, "0"}, {999, "999"}, {1000, "1 000"}, {1234567, "1 234 567"}, {100000, "100 000"}};
    for (const auto& [n, text] : rows) {
        EXPECT_EQ(ops::_nombre_espace(n), text);
    }
}

namespace {

struct Posted {
    double ratio;
    std::string texte;
};

// Runs a phase callback and returns what it posted.
Posted call_phase(ops::ProgressCallback (*factory)(ops::UiPoster, quenza::texts::Language), quenza::texts::Language lang,
                  std::int64_t a, std::int64_t b) {
    UiQueue queue;
    Posted out{-1.0, {}};
    queue.set_progress_handler([&](double r, const std::string& t) { out = {r, t}; });
    factory(queue.poster(), lang)(a, b);
    queue._traiter_file_ui();
    return out;
}

const quenza::texts::Language french{};

}  // namespace

TEST(PhaseCallbacks, RatiosAndMessages) {
    auto dest = call_phase(&ops::_progress_destination, french, 120, 0);
    EXPECT_DOUBLE_EQ(dest.ratio, ops::PART_DESTINATION.debut);
    EXPECT_EQ(dest.texte, "🔍 Comptage du dossier de destination : 120 fichiers...");

    auto index = call_phase(&ops::_progress_index, french, 1234567, 2000000);
    EXPECT_DOUBLE_EQ(index.ratio, ops::PART_DESTINATION.sur_la_barre(1234567.0 / 2000000.0));
    EXPECT_EQ(index.texte, "🔍 Analyse du dossier de destination : 1 234 567 fichiers...");

    auto source = call_phase(&ops::_progress_source, french, 0, 0);
    EXPECT_DOUBLE_EQ(source.ratio, ops::PART_SOURCE.fin);
    EXPECT_EQ(source.texte, "🔎 Comptage des fichiers : 0 / 0...");

    auto count = call_phase(&ops::_progress_count, french, 0, 0);
    EXPECT_DOUBLE_EQ(count.ratio, ops::PART_SOURCE.fin);
    EXPECT_EQ(count.texte, "🔎 0 fichiers analysés...");

    auto dates = call_phase(&ops::_progress_dates, french, 1234567, 2469134);
    EXPECT_DOUBLE_EQ(dates.ratio, ops::PART_DATES.sur_la_barre(0.5));
    EXPECT_EQ(dates.texte, "🔍 Analyse du dossier source : 1 234 567 / 2 469 134...");

    EXPECT_EQ(ops::_message_simulation(french, 1500, 20000), "🔍 Simulation : 1500/20000...");
    EXPECT_EQ(ops::_message_tri(french, 1500, 20000), "🔄 Tri en cours : 1 500 / 20 000...");
}

TEST(PhaseCallbacks, PerFilePostsAndWeightRatio) {
    EXPECT_TRUE(ops::_poster_fichier(100, 250));
    EXPECT_FALSE(ops::_poster_fichier(101, 250));
    EXPECT_TRUE(ops::_poster_fichier(250, 250));
    EXPECT_DOUBLE_EQ(ops::_ratio_poids(5.0, 0.0), 1.0);
    EXPECT_DOUBLE_EQ(ops::_ratio_poids(3.0, 4.0), 0.75);
    EXPECT_DOUBLE_EQ(ops::_ratio_poids(5.0, 4.0), 1.0);
}
