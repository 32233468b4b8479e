#include "operations/simulation_worker.h"

#include "operations/hash_ahead.h"
#include "operations/progress.h"
#include "operations/sort_worker.h"
#include "sorting/settings.h"
#include "worker_fixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <tuple>
#include <vector>

namespace fs = std::filesystem;
namespace ops = quenza::operations;
using namespace quenza::test;

namespace {

Ends run_worker(const Worker& w, SortTree& t, bool is_move) {
    auto inbox = std::make_shared<ops::UiInbox>();
    return run_headless(w, t.run(t.config(is_move), inbox), inbox);
}

// (group, source) of every record: what a forecast must agree on.
std::set<std::pair<std::string, std::string>> placements(const ops::ResultatOperation& r, const SortTree& t) {
    std::set<std::pair<std::string, std::string>> out;
    for (const auto& d : r.details->liste) out.emplace(d.groupe, fs::path(d.src).lexically_relative(t.dir.path()).generic_string());
    return out;
}

}  // namespace

// The forecast of a move and of a copy: the same counts, folders and
// duplicate decisions as the sort then makes, and nothing touched.
TEST(SimulationWorker, PredictsTheSortAndTouchesNothing) {
    for (bool is_move : {true, false}) {
        SCOPED_TRACE(is_move ? "move" : "copy");
        SortTree simulated;
        const auto before = tree(simulated.dir.path());
        const Ends sim = run_worker(ops::_worker_simulation, simulated, is_move);
        ASSERT_EQ(sim.count, 1);
        ASSERT_TRUE(sim.resultat);
        EXPECT_TRUE(sim.resultat->is_simulation);
        EXPECT_EQ(tree(simulated.dir.path()), before) << "source and destination byte-identical";
        EXPECT_FALSE(fs::exists(quenza::UNDO_JOURNAL_FILE()));
        EXPECT_FALSE(fs::exists(quenza::UNDO_DETAILS_FILE()));
        EXPECT_FALSE(fs::exists(quenza::HISTORIQUE_FILE()));
        for (const auto& d : sim.resultat->details->liste) EXPECT_FALSE(d.final_path);

        SortTree sorted;
        const Ends real = run_worker(ops::_worker_tri, sorted, is_move);
        ASSERT_TRUE(real.resultat);
        EXPECT_EQ(sim.resultat->fichiers_valides, real.resultat->fichiers_valides);
        EXPECT_EQ(sim.resultat->doublons, real.resultat->doublons);
        EXPECT_EQ(sim.resultat->erreurs, real.resultat->erreurs);
        EXPECT_EQ(sim.resultat->repartition, real.resultat->repartition);
        EXPECT_EQ(placements(*sim.resultat, simulated), placements(*real.resultat, sorted));
        EXPECT_EQ(sim.resultat->repartition.total(), static_cast<std::int64_t>(sim.resultat->details->liste.size()));

        ASSERT_FALSE(sim.progress.empty());
        EXPECT_EQ(sim.progress.back().second, "🔍 Simulation : 8/8...");
        EXPECT_LE(sim.progress.back().first, 1.0);
    }
}

// A content met in the destination, then in an older source file that takes
// its place, then in a third, newer file: the forecast compares the third
// with the file that took the place, as the sort does.
TEST(SimulationWorker, ThirdCopyMeetsTheFileThatTookThePlace) {
    SortTree simulated;
    simulated.put("source/retard/facture_copie.pdf", "PDF-X", on_day(2020, 6, 1));
    const Ends sim = run_worker(ops::_worker_simulation, simulated, true);
    ASSERT_TRUE(sim.resultat);
    SortTree sorted;
    sorted.put("source/retard/facture_copie.pdf", "PDF-X", on_day(2020, 6, 1));
    const Ends real = run_worker(ops::_worker_tri, sorted, true);
    ASSERT_TRUE(real.resultat);
    EXPECT_EQ(sim.resultat->doublons, real.resultat->doublons);
    EXPECT_EQ(sim.resultat->repartition, real.resultat->repartition);
    EXPECT_EQ(placements(*sim.resultat, simulated), placements(*real.resultat, sorted));
}

// A run that removes one source file when the worker takes its checkpoint
// a second time: the first is the date pass's, the second the destination
// index's, so the file is gone after the scan and before the files are read.
class RunRemovingAFile : public TestRun {
public:
    using TestRun::TestRun;
    fs::path gone;
    mutable int taken = 0;
    mutable bool removed = false;
    quenza::sorting::Checkpoint checkpoint() const override {
        if (++taken == 2) removed = fs::remove(gone);
        return TestRun::checkpoint();
    }
};

TEST(SimulationWorker, UnreadableFileIsCountedWithoutRecord) {
    SortTree t;
    auto inbox = std::make_shared<ops::UiInbox>();
    auto run = std::make_shared<RunRemovingAFile>(std::make_shared<const quenza::sorting::OperationConfig>(t.config(true)),
                                                  ops::UiPoster(inbox), ops::OperationRun::Recorder{});
    run->creation = t.creation;
    const fs::path gone = t.src / "docs/notes.txt";
    run->gone = gone;
    ops::FinsOperation fins;
    Ends ends;
    fins.fin_traitement = [&](const ops::ResultatOperation& r) { ends.resultat = r; };
    ops::_worker_simulation(run, quenza::texts::Language(), fins);
    std::deque<ops::UiQueueItem> items;
    inbox->drain_into(items);
    for (auto& i : items) if (i.operation) i.operation();
    ASSERT_TRUE(run->removed);
    ASSERT_TRUE(ends.resultat);
    EXPECT_EQ(ends.resultat->erreurs, 1);
    EXPECT_EQ(ends.resultat->fichiers_valides + ends.resultat->doublons + ends.resultat->erreurs, 8);
    for (const auto& d : ends.resultat->details->liste) EXPECT_NE(fs::path(d.src), gone);
}

TEST(SimulationWorker, StopEndsWithTheStoppedSimulation) {
    SortTree t;
    auto inbox = std::make_shared<ops::UiInbox>();
    auto run = t.run(t.config(true), inbox);
    run->stop_event().set();
    const auto before = tree(t.dir.path());
    const Ends ends = run_headless(ops::_worker_simulation, run, inbox);
    ASSERT_EQ(ends.count, 1);
    EXPECT_TRUE(ends.arret);
    EXPECT_TRUE(ends.arret_simulation);
    EXPECT_EQ(ends.arret_id, std::nullopt);
    EXPECT_EQ(tree(t.dir.path()), before);
    EXPECT_FALSE(fs::exists(quenza::CACHE_HASHES_FILE()));
}

// One operation, one bar: from the first post of a simulation, then of a
// sort, to the last, the bar never goes back, whichever phase posts. The
// phases run on their own shares of it in turn.
TEST(ProgressOfTheFiles, ASimulationThenASortNeverShowTheBarGoingBack) {
    SortTree t;
    for (const auto& [name, worker] : {std::pair<const char*, Worker>{"simulation", ops::_worker_simulation},
                                       std::pair<const char*, Worker>{"sort", ops::_worker_tri}}) {
        SCOPED_TRACE(name);
        const Ends ends = run_worker(worker, t, true);
        ASSERT_TRUE(ends.resultat);
        ASSERT_GE(ends.progress.size(), 3u);
        for (std::size_t i = 1; i < ends.progress.size(); ++i) {
            EXPECT_GE(ends.progress[i].first, ends.progress[i - 1].first)
                << "\"" << ends.progress[i - 1].second << "\" then \"" << ends.progress[i].second << "\"";
        }
        // The files take the last and largest share; the end handler fills it.
        EXPECT_GT(ends.progress.back().first, ops::PART_FICHIERS.debut);
        EXPECT_LE(ends.progress.back().first, 1.0);
        // The counting phase ends well before the bar is full.
        for (const auto& [ratio, texte] : ends.progress) {
            if (texte.find("🔎") != std::string::npos) EXPECT_LE(ratio, ops::PART_SOURCE.fin) << texte;
        }
    }
}

// Two large copies, each read in full for its hash: while one is read the
// bar moves forward, and within the per-file phase it never goes back. The
// clock moves 100 ms at each reading of it, so a read of a few blocks is a
// long one.
TEST(ProgressOfTheFiles, ALargeReadMovesTheBarWhichNeverGoesBack) {
    struct Cas {
        const char* name;
        Worker worker;
        bool is_move;
        const char* prefixe;
    };
    for (const Cas& c : {Cas{"simulation", ops::_worker_simulation, true, "🔍 Simulation"},
                         Cas{"copy_sort", ops::_worker_tri, false, "🔄 Tri en cours"}}) {
        SCOPED_TRACE(c.name);
        SortTree t;
        const std::string gros(6 * 1024 * 1024 + 17, 'v');
        t.put("source/videos/film.mp4", gros, on_day(2017, 2, 1));
        t.put("source/videos/film_copie.mp4", gros, on_day(2017, 3, 1));
        const ops::ScopedHachageAnticipe sans_pool(0);
        std::chrono::steady_clock::time_point horloge{};
        const ops::ScopedHorlogeProgression seam([&horloge] { return horloge += std::chrono::milliseconds(100); });
        const Ends ends = run_worker(c.worker, t, c.is_move);
        ASSERT_TRUE(ends.resultat);
        std::vector<double> fichiers;
        for (const auto& [ratio, texte] : ends.progress) {
            if (texte.rfind(c.prefixe, 0) == 0) fichiers.push_back(ratio);
        }
        // Ten files post once at the last; the rest come from the reads.
        ASSERT_GE(fichiers.size(), 3u);
        for (std::size_t i = 1; i < fichiers.size(); ++i) {
            EXPECT_GE(fichiers[i], fichiers[i - 1]) << "the bar went back at post " << i;
        }
        EXPECT_GT(fichiers.front(), 0.0);
        EXPECT_LE(fichiers.back(), 1.0);
    }
}
