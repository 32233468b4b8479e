// A move sort killed at each of its steps in turn where an older file takes
// the normal place of its newer copy inside a group of moves, the copy moved
// aside as one more entry of the group: a copy pending in the same group,
// one an earlier group of the run placed, or one there before the sort.
// Whatever the step (the group's lines, its sync, each rename, the lines
// after its commit), no file is lost or doubled, and once the next start has
// recovered, the undo gives back exactly the tree there was before.

#include "operations/journalled_transfer.h"
#include "operations/recovery.h"
#include "operations/sort_worker.h"
#include "operations/transfer_window.h"
#include "operations/undo_store.h"
#include "platform/os.h"
#include "sorting/transfer.h"
#include "worker_fixture.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
namespace ops = quenza::operations;
using namespace quenza::test;

namespace {

enum class Where { SameGroup, EarlierGroup, SealedGroup, BeforeTheSort };

// Three files of one content: the newer copy "photo.png" (placed first, its
// creation time the latest), the older "original.png" that takes its place,
// and a later "photo.png" that is a duplicate of it and wants the name the
// copy moved aside takes. Files below source/x are on another volume: their
// moves cannot join a group, so each settles the group before it. With the
// copy in a sealed group, files before it fill that group, so the older file
// joins the next one while the copy's sync is under way, and is settled
// after it.
struct DupTree {
    TempDir dir;
    TempDir data;
    ScopedEnv env{"LOCALAPPDATA", data.path().string()};
    fs::path src = dir / "source";
    fs::path dst = dir / "destination";
    std::map<std::string, std::int64_t> creation;

    explicit DupTree(Where where) {
        quenza::sorting::init_date_reader();
        put("source/lot/debut.txt", "debut", on_day(2019, 1, 1));
        if (where == Where::BeforeTheSort) {
            put("destination/2019/07_Juillet/Photos/photo.png", "PNGSAME", on_day(2019, 7, 1));
        } else {
            put("source/a/photo.png", "PNGSAME", on_day(2019, 7, 1));
        }
        if (where == Where::EarlierGroup) {
            put("source/x/ailleurs.txt", "ailleurs", on_day(2019, 7, 5));
        }
        if (where == Where::SealedGroup) {
            const int avant = static_cast<int>(ops::FenetreTransferts::GROUPE_DEPLACEMENTS) - 2;
            for (int i = 0; i < avant; ++i) {
                put("source/lot/avant" + std::to_string(i) + ".txt", "avant " + std::to_string(i),
                    on_day(2019, 2 + i % 5, 1 + i % 28));
            }
        }
        put("source/b/original.png", "PNGSAME", on_day(2019, 7, 10));
        put("source/c/photo.png", "PNGSAME", on_day(2019, 7, 20));
        put("source/lot/milieu.txt", "milieu", on_day(2019, 8, 1));
        put("source/x/fin.txt", "fin", on_day(2020, 1, 1));
        creation["photo.png"] = SortTree::ns(on_day(2023, 1, 1));
        creation["original.png"] = SortTree::ns(on_day(2018, 1, 1));
        fs::create_directories(dst);
    }

    void put(const std::string& rel, const std::string& content, const quenza::SortDate& mtime) {
        set_mtime(dir.write(rel, content), mtime);
    }

    quenza::sorting::OperationConfig config() const { return tree_config(src, dst, is_move); }

    // A run of its sort, the files' creation times its own.
    std::shared_ptr<TestRun> run(const std::shared_ptr<ops::UiInbox>& inbox) const {
        auto r = make_test_run(config(), inbox);
        r->creation = creation;
        return r;
    }

    bool is_move = true;
    // The whole source on another volume than the destination: its moves
    // are made as copies, in groups.
    bool source_elsewhere = false;
};

// The contents below `root`, copy temporaries left out.
std::multiset<std::string> contents_without_temporaries(const fs::path& root) {
    std::multiset<std::string> out;
    for (const auto& [rel, content] : tree(root)) {
        if (!quenza::sorting::est_copie_temporaire(fs::path(rel).filename().string())) out.insert(content);
    }
    return out;
}

// The files below `other` on a volume of their own, the rest on another.
quenza::platform::OsFake volumes_apart(const fs::path& other) {
    quenza::platform::OsFake os;
    os.volume = [o = other.string()](const fs::path& p) -> std::optional<std::uint64_t> {
        return p.string().rfind(o, 0) == 0 ? 1 : 2;
    };
    return os;
}

// `run` sorted in this process, the files below `other` on another volume,
// through `faults`.
std::optional<Ends> sort_with(const fs::path& other, const quenza::sorting::TransferFaults& faults,
                              const std::shared_ptr<TestRun>& run,
                              const std::shared_ptr<ops::UiInbox>& inbox) {
    quenza::platform::ScopedOsFake fake(volumes_apart(other));
    quenza::sorting::ScopedTransferFaults seam(faults);
    return run_headless(ops::_worker_tri, run, inbox);
}

std::vector<std::string> lines_of(const fs::path& p) {
    std::vector<std::string> out;
    std::ifstream in(p);
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
}

// The sort in a child process, every step it reaches logged to `log` (one
// line each, written before the step is taken), killed at the `k`-th.
// True when the child ran to its end.
bool sort_killed_at(const DupTree& t, int k, const fs::path& log) {
    return ran_to_end_in_child([&] {
        const int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0600);
        // Copy threads reach the seams too: the count is shared.
        std::atomic<int> n{0};
        auto step = [&](const std::string& what) {
            const std::string line = what + "\n";
            (void)!::write(fd, line.data(), line.size());
            if (++n == k) ::raise(SIGKILL);
        };
        // A destination by its folder and name: "Doublons/photo.png".
        const auto name = [](const fs::path& p) { return (p.parent_path().filename() / p.filename()).string(); };
        ops::ScopedJournalFault lines([&](const ops::UndoEntry& e, ops::UndoEntryStatus s, bool) {
            step(std::string("line ") + std::string(ops::undo_entry_status_text(s)) + " " + e.source + " " +
                 name(e.destination));
            return false;
        });
        ops::ScopedJournalSyncFault syncs([&] {
            step("sync");
            return false;
        });
        quenza::sorting::TransferFaults faults;
        faults.before_rename = [&](const fs::path& from, const fs::path& to) {
            step("rename " + from.string() + " " + name(to));
        };
        faults.temp_complete = [&](const fs::path&, const fs::path& to) { step("temporary " + name(to)); };
        quenza::sorting::ScopedTransferFaults scoped(faults);
        quenza::platform::ScopedOsFake fake(volumes_apart(t.source_elsewhere ? t.src : t.src / "x"));
        auto inbox = std::make_shared<ops::UiInbox>();
        auto run = t.run(inbox);
        ops::FinsOperation fins;
        ops::_worker_tri(run, quenza::texts::Language(), fins);
    });
}

// The steps of a sort of `t` left to run to its end.
std::vector<std::string> steps_of_a_whole_sort(const DupTree& t) {
    TempDir logs;
    const fs::path log = logs / "steps.log";
    EXPECT_TRUE(sort_killed_at(t, 1 << 30, log));
    return lines_of(log);
}

// The first of `steps` that starts with `start` and holds `has`.
std::size_t first_step(const std::vector<std::string>& steps, const std::string& start, const std::string& has) {
    for (std::size_t i = 0; i < steps.size(); ++i) {
        if (steps[i].rfind(start, 0) == 0 && steps[i].find(has) != std::string::npos) return i;
    }
    ADD_FAILURE() << "no step " << start << " ... " << has;
    return steps.size();
}

// Where each file of the records went, both relative to the tree.
std::map<std::string, std::string> records_by_source(const DupTree& t) {
    std::map<std::string, std::string> went;
    for (const auto& e : ops::_charger_historique_brut()) {
        went[fs::path(e["source"].get<std::string>()).lexically_relative(t.dir.path()).generic_string()] =
            fs::path(e["destination"].get<std::string>()).lexically_relative(t.dir.path()).generic_string();
    }
    return went;
}

// Where the step killed at stands around the move aside of the copy.
enum class Phase { BeforeTheSync, BetweenTheRenames, AfterTheCommit, Elsewhere };

Phase phase_of(const std::vector<std::string>& steps) {
    const auto is = [](const std::string& s, const std::string& start, const std::string& has) {
        return s.rfind(start, 0) == 0 && s.find(has) != std::string::npos;
    };
    // The copy moved aside, to the name it had in the duplicates folder:
    // from the destination, or straight from its source when its line was
    // still kept back as the older file joined.
    const auto aside = [&](const std::string& s, const std::string& start) {
        return is(s, start, "/photo.png Doublons/photo.png") &&
               (s.find("/destination/") != std::string::npos || s.find("/source/a/") != std::string::npos);
    };
    std::optional<std::size_t> line, rename, committed;
    for (std::size_t i = 0; i < steps.size(); ++i) {
        if (!line && aside(steps[i], "line pending")) line = i;
        if (!rename && aside(steps[i], "rename")) rename = i;
        if (!committed && is(steps[i], "line committed", "/original.png ")) committed = i;
    }
    const std::size_t last = steps.size() - 1;
    if (committed && last > *committed) return Phase::AfterTheCommit;
    // The older file's rename: of its source for a move, of its temporary
    // for a copy.
    const std::string onto = "/original.png";
    const bool original_renamed = steps[last].rfind("rename", 0) == 0 && steps[last].size() > onto.size() &&
                                  steps[last].compare(steps[last].size() - onto.size(), onto.size(), onto) == 0;
    if (rename && last > *rename && original_renamed) return Phase::BetweenTheRenames;
    if (!line || last < *line) return Phase::Elsewhere;
    for (std::size_t i = *line; i < last; ++i) {
        if (steps[i] == "sync") return Phase::Elsewhere;
    }
    return Phase::BeforeTheSync;
}

// Once the run has ended or the next start has recovered: nothing lost or
// doubled for a move; for a copy, each file the destination held is at its
// place or where a record sends it, with its bytes.
void judge_recovered(const DupTree& t, const std::map<std::string, std::string>& before) {
    if (t.is_move) {
        EXPECT_EQ(contents_without_temporaries(t.dir.path()), contents(before)) << "nothing lost, nothing doubled";
        return;
    }
    const auto settled = tree(t.dir.path());
    const std::map<std::string, std::string> went = records_by_source(t);
    for (const auto& [rel, content] : before) {
        if (rel.rfind("destination/", 0) != 0) continue;
        const std::string at = settled.count(rel) ? rel : (went.count(rel) ? went.at(rel) : rel);
        EXPECT_TRUE(settled.count(at) && settled.at(at) == content) << rel << " was lost";
    }
}

// The rows of a kill test: where the newer copy comes from, and whether the
// whole source is on another volume.
struct Row {
    const char* name;
    Where where;
    bool source_elsewhere = false;
};

// The sort of each row's tree killed at each step in turn until one runs to
// its end. `judge` looks at the tree right after the kill (`before`: the
// tree there was); then the older file must hold the normal place in the
// finished run, or the next start recovers, and the undo must be exact.
// Each phase of `phases_met` must have been killed at.
void kill_at_each_step(bool is_move, const std::vector<Row>& rows, const std::vector<Phase>& phases_met,
                       const std::function<void(const DupTree&, const std::map<std::string, std::string>&)>& judge) {
    for (const Row& row : rows) {
        std::set<Phase> phases;
        bool finished = false;
        for (int k = 1; k < 400 && !finished; ++k) {
            SCOPED_TRACE(std::string(row.name) + ", killed at step " + std::to_string(k));
            DupTree t(row.where);
            t.is_move = is_move;
            t.source_elsewhere = row.source_elsewhere;
            TempDir logs;
            const fs::path log = logs / "steps.log";
            const auto before = tree(t.dir.path());

            finished = sort_killed_at(t, k, log);
            const std::vector<std::string> steps = lines_of(log);
            ASSERT_FALSE(steps.empty());
            if (!finished) phases.insert(phase_of(steps));
            judge(t, before);
            if (finished) {
                // The older file holds the normal place, both newer copies
                // are in the duplicates folder under names of their own.
                const std::string month = "destination/2019/07_Juillet/Photos/";
                const auto end = tree(t.dir.path());
                EXPECT_EQ(end.count(month + "original.png"), 1u);
                EXPECT_EQ(end.count(month + "photo.png"), 0u);
                EXPECT_EQ(end.count("destination/Doublons/photo.png"), 1u);
                EXPECT_EQ(end.count("destination/Doublons/photo_1.png"), 1u);
            } else {
                (void)ops::_recuperer_historique_incomplet();
            }
            judge_recovered(t, before);
            const ops::UndoRunResult r = undo_last_sort();
            EXPECT_EQ(r.conflits + r.erreurs, 0) << r.fin.body;
            EXPECT_EQ(tree(t.dir.path()), before) << "the undo gave the tree back exactly";
        }
        SCOPED_TRACE(row.name);
        EXPECT_TRUE(finished) << "the last rounds let the sort run to its end";
        for (Phase p : phases_met) {
            EXPECT_TRUE(phases.count(p)) << "no kill at phase " << static_cast<int>(p);
        }
    }
}

// A move killed: no content is lost at any step (a move across volumes cut
// off may hold it twice until the next start).
void nothing_lost_at_the_kill(const DupTree& t, const std::map<std::string, std::string>& before) {
    const auto after_kill = contents_without_temporaries(t.dir.path());
    for (const std::string& c : contents(before)) {
        EXPECT_GE(after_kill.count(c), contents(before).count(c)) << c << " was lost";
    }
}

}  // namespace

TEST(MoveDuplicateKill, KilledAroundAMoveAsideInsideAGroupLosesNothingAndTheUndoIsExact) {
    kill_at_each_step(true,
                      {Row{"copy pending in the same group", Where::SameGroup},
                       Row{"copy placed by an earlier group", Where::EarlierGroup},
                       Row{"copy in a sealed group, settled before the older file's", Where::SealedGroup},
                       Row{"copy there before the sort", Where::BeforeTheSort}},
                      {Phase::BeforeTheSync, Phase::BetweenTheRenames, Phase::AfterTheCommit}, nothing_lost_at_the_kill);
}

// The same where the whole source is on another volume: the moves are made
// as copies, and the older file joins its group, its newer copy moved aside
// as its copy takes its name.
TEST(MoveDuplicateKill, KilledAroundAMoveAsideInAGroupOfCopiesToAnotherVolumeLosesNothingAndTheUndoIsExact) {
    kill_at_each_step(true,
                      {Row{"copy pending in the same group", Where::SameGroup, true},
                       Row{"copy placed by an earlier group", Where::EarlierGroup, true},
                       Row{"copy there before the sort", Where::BeforeTheSort, true}},
                      {Phase::BeforeTheSync, Phase::BetweenTheRenames, Phase::AfterTheCommit}, nothing_lost_at_the_kill);
}

// Moving to another volume, the older file's copy is written with its
// group's, before its newer copy goes aside; the newer copy goes just
// before that copy takes its name.
TEST(MoveDuplicateKill, AnOlderFileMovedToAnotherVolumeIsCopiedWithItsGroupBeforeItsNewerCopyGoesAside) {
    for (const Where where : {Where::EarlierGroup, Where::BeforeTheSort}) {
        SCOPED_TRACE(where == Where::EarlierGroup ? "placed by an earlier group" : "there before the sort");
        DupTree t(where);
        t.source_elsewhere = true;
        const std::vector<std::string> steps = steps_of_a_whole_sort(t);
        const auto first = [&](const std::string& start, const std::string& has) {
            return first_step(steps, start, has);
        };
        const std::size_t written = first("temporary", "Photos/original.png");
        const std::size_t later = first("temporary", "Doublons/photo_1.png");
        const std::size_t aside =
            first("rename " + (t.dst / "2019/07_Juillet/Photos/photo.png").string(), " Doublons/photo.png");
        const std::size_t named = first("rename", " Photos/original.png");
        EXPECT_LT(written, aside) << "the older file's copy waited for its newer copy to go";
        EXPECT_LT(later, aside) << "the file after it waited for the newer copy to go";
        EXPECT_LT(aside, named);

        const auto end = tree(t.dir.path());
        const std::string month = "destination/2019/07_Juillet/Photos/";
        EXPECT_EQ(end.count(month + "original.png"), 1u);
        EXPECT_EQ(end.count(month + "photo.png"), 0u);
        EXPECT_EQ(end.count("destination/Doublons/photo.png"), 1u);
        EXPECT_EQ(end.count("destination/Doublons/photo_1.png"), 1u);
        EXPECT_TRUE(tree(t.src).empty());
    }
}

// Moving to another volume, the older file goes only once its newer copy has
// gone aside, and the newer copy stays only as long as the older file did
// not arrive: when the newer copy was moved away by another program just
// before, the older file stays in the source; when a file of another
// program took the older file's name just before its copy did, the newer
// copy comes back and that file is kept. Nothing is lost, and the undo gives
// back every file the run moved.
TEST(MoveDuplicateKill, AnOlderFileToAnotherVolumeThatCannotTakeItsPlaceLeavesItsNewerCopyThere) {
    enum class Case { NewerCopyTakenAway, NameTakenFirst };
    for (const Case c : {Case::NewerCopyTakenAway, Case::NameTakenFirst}) {
        SCOPED_TRACE(c == Case::NewerCopyTakenAway ? "newer copy taken away" : "name taken first");
        DupTree t(Where::BeforeTheSort);
        const std::string month = "destination/2019/07_Juillet/Photos/";
        const fs::path newer = t.dst / "2019/07_Juillet/Photos/photo.png";
        const fs::path away = t.dir / "away";
        fs::create_directories(away);
        const auto before = tree(t.dir.path());
        auto inbox = std::make_shared<ops::UiInbox>();
        auto run = t.run(inbox);
        quenza::sorting::TransferFaults faults;
        faults.before_rename = [&](const fs::path& from, const fs::path& to) {
            if (c == Case::NewerCopyTakenAway && from == newer) fs::rename(newer, away / "photo.png");
            if (c == Case::NameTakenFirst && to.filename() == "original.png" && !fs::exists(to)) {
                std::ofstream(to) << "another program's";
            }
        };
        const std::optional<Ends> ends = sort_with(t.src, faults, run, inbox);
        ASSERT_EQ(ends->count, 1);
        ASSERT_TRUE(ends->resultat);
        EXPECT_GE(ends->resultat->erreurs, 1);
        const auto after = tree(t.dir.path());
        auto kept = contents(before);
        if (c == Case::NameTakenFirst) kept.insert("another program's");
        EXPECT_EQ(contents_without_temporaries(t.dir.path()), kept) << "nothing lost, nothing doubled";
        for (const auto& [rel, content] : after) {
            EXPECT_FALSE(quenza::sorting::est_copie_temporaire(fs::path(rel).filename().string())) << rel;
        }
        EXPECT_EQ(after.count("source/b/original.png"), 1u) << "the older file stays in the source";
        if (c == Case::NewerCopyTakenAway) {
            EXPECT_EQ(after.count("away/photo.png"), 1u);
            EXPECT_EQ(after.count(month + "original.png"), 0u);
        } else {
            EXPECT_EQ(after.count(month + "photo.png"), 1u) << "the newer copy is back at its normal place";
            EXPECT_EQ(after.at(month + "original.png"), "another program's") << "never replaced";
        }

        (void)undo_last_sort();
        auto expected = before;
        if (c == Case::NewerCopyTakenAway) {
            expected["away/photo.png"] = expected[month + "photo.png"];
            expected.erase(month + "photo.png");
        } else {
            expected[month + "original.png"] = "another program's";
        }
        EXPECT_EQ(tree(t.dir.path()), expected) << "the undo gives back every file the run moved";
    }
}

// The moves after the older file in its group do not wait for the forcing of
// the copy's line: they are made meanwhile. Their lines, records and results
// still come after the older file's, in the group's order. (A copy whose
// line has left already: one of a sealed group.)
TEST(MoveDuplicateKill, MovesAfterAMoveAsideGoOnWhileItsLineIsForcedAndAreJournalledAfterIt) {
    DupTree t(Where::SealedGroup);
    const std::vector<std::string> steps = steps_of_a_whole_sort(t);
    const auto first = [&](const std::string& start, const std::string& has) { return first_step(steps, start, has); };
    const std::size_t aside_line =
        first("line pending /", "/destination/2019/07_Juillet/Photos/photo.png Doublons/photo.png");
    const std::size_t aside =
        first("rename " + (t.dst / "2019/07_Juillet/Photos/photo.png").string(), " Doublons/photo.png");
    const std::size_t original = first("rename " + (t.src / "b/original.png").string(), "/original.png");
    const std::size_t later = first("rename " + (t.src / "c/photo.png").string(), "/photo_1.png");
    const std::size_t milieu = first("rename " + (t.src / "lot/milieu.txt").string(), "/milieu.txt");
    EXPECT_LT(aside_line, later);
    EXPECT_LT(later, aside) << "the later duplicate waited for the forcing";
    EXPECT_LT(milieu, aside) << "the plain move waited for the forcing";
    EXPECT_LT(aside, original);

    std::vector<std::string> committed;
    for (const std::string& s : steps) {
        if (s.rfind("line committed ", 0) != 0) continue;
        const std::string source = s.substr(15, s.find(' ', 15) - 15);
        if (fs::path(source).filename().string().rfind("avant", 0) != 0) committed.push_back(source);
    }
    const std::string month = (t.dst / "2019/07_Juillet/Photos").string();
    const std::vector<std::string> expected = {(t.src / "lot/debut.txt").string(), (t.src / "a/photo.png").string(),
                                               month + "/photo.png",               (t.src / "b/original.png").string(),
                                               (t.src / "c/photo.png").string(),   (t.src / "lot/milieu.txt").string(),
                                               (t.src / "x/fin.txt").string()};
    EXPECT_EQ(committed, expected);
}

// A newer copy pending in the older file's own group, its line still kept
// back when the older file joins, goes to the duplicates folder straight
// from its source: its line is made again before the group's one sync,
// nothing is moved out of the destination, no line is forced between two
// renames, and the run keeps one record per file.
TEST(MoveDuplicateKill, ACopyOfTheSameGroupGoesAsideStraightFromItsSource) {
    DupTree t(Where::SameGroup);
    const std::vector<std::string> steps = steps_of_a_whole_sort(t);
    const std::string copy = (t.src / "a/photo.png").string();
    std::vector<std::string> copy_lines;
    std::optional<std::size_t> copy_rename, first_rename, remade;
    // The group's steps: the last file, on another volume, is filed alone
    // after it.
    std::size_t group_end = steps.size();
    for (std::size_t i = 0; i < steps.size() && group_end == steps.size(); ++i) {
        if (steps[i].find((t.src / "x/fin.txt").string()) != std::string::npos) group_end = i;
    }
    for (std::size_t i = 0; i < group_end; ++i) {
        const std::string& s = steps[i];
        if (s.rfind("line pending " + copy + " ", 0) == 0) {
            copy_lines.push_back(s.substr(14 + copy.size()));
            if (copy_lines.size() == 2) remade = i;
        }
        if (s.rfind("rename ", 0) == 0) {
            EXPECT_EQ(s.find("rename " + t.dst.string()), std::string::npos) << "moved out of the destination: " << s;
            if (!first_rename) first_rename = i;
        }
        if (s.rfind("rename " + copy + " ", 0) == 0) copy_rename = i;
    }
    EXPECT_EQ(copy_lines, (std::vector<std::string>{"Photos/photo.png", "Doublons/photo.png"}));
    ASSERT_TRUE(remade && copy_rename && first_rename);
    EXPECT_LT(*remade, *first_rename) << "made again before anything moved";
    EXPECT_EQ(steps[*copy_rename], "rename " + copy + " Doublons/photo.png");
    for (std::size_t i = *first_rename; i < group_end; ++i) {
        EXPECT_NE(steps[i].rfind("line pending", 0), 0u) << "a line between two renames: " << steps[i];
        EXPECT_NE(steps[i], "sync") << "a forcing between two renames";
    }

    std::map<std::string, std::string> went = records_by_source(t);
    EXPECT_EQ(ops::_charger_historique_brut().size(), 6u) << "one record per file";
    EXPECT_EQ(went["source/a/photo.png"], "destination/Doublons/photo.png");
    EXPECT_EQ(went["source/b/original.png"], "destination/2019/07_Juillet/Photos/original.png");
    EXPECT_EQ(went["source/c/photo.png"], "destination/Doublons/photo_1.png");
}

// The copy sent aside straight and its older file are the two halves of one
// move: when the older file does not arrive (another program took it away
// just before its rename), the copy is put back at its normal place; a stop
// asked while the copy moves lets the older file end the move, and leaves
// the files after it. Nothing is lost, and the undo gives back every file
// the run moved.
TEST(MoveDuplicateKill, ACopySentAsideStraightEndsAsOneMoveWithItsOlderFile) {
    enum class Case { OlderTakenAway, StopAtTheCopy };
    struct Row {
        Case c;
        // Files after them fill their group and the next: it is renamed on
        // its own thread while the next is decided.
        bool on_its_thread;
    };
    for (const Row& row : {Row{Case::OlderTakenAway, false}, Row{Case::StopAtTheCopy, false},
                           Row{Case::OlderTakenAway, true}, Row{Case::StopAtTheCopy, true}}) {
        const Case c = row.c;
        SCOPED_TRACE(std::string(c == Case::OlderTakenAway ? "older file taken away" : "stop at the copy") +
                     (row.on_its_thread ? ", group renamed on its own thread" : ""));
        DupTree t(Where::SameGroup);
        std::set<std::string> after_them;
        if (row.on_its_thread) {
            const int n = 2 * static_cast<int>(ops::FenetreTransferts::GROUPE_DEPLACEMENTS) + 2;
            for (int i = 0; i < n; ++i) {
                const std::string rel = "source/lot/apres" + std::to_string(i) + ".txt";
                t.put(rel, "apres " + std::to_string(i), on_day(2019, 9 + i % 4, 1 + i % 28));
                after_them.insert(rel);
            }
        }
        after_them.insert("source/c/photo.png");
        after_them.insert("source/lot/milieu.txt");
        const fs::path away = t.dir / "away";
        fs::create_directories(away);
        const auto before = tree(t.dir.path());
        auto inbox = std::make_shared<ops::UiInbox>();
        auto run = t.run(inbox);
        std::vector<std::string> renamed;
        std::mutex m;
        quenza::sorting::TransferFaults faults;
        faults.before_rename = [&](const fs::path& from, const fs::path&) {
            std::lock_guard<std::mutex> lock(m);
            renamed.push_back(from.lexically_relative(t.dir.path()).generic_string());
            if (c == Case::OlderTakenAway && from == t.src / "b/original.png") {
                fs::rename(from, away / "original.png");
            }
            if (c == Case::StopAtTheCopy && from == t.src / "a/photo.png") run->stop_event().set();
        };
        const std::optional<Ends> ends = sort_with(t.src / "x", faults, run, inbox);
        ASSERT_EQ(ends->count, 1);
        EXPECT_EQ(contents(tree(t.dir.path())), contents(before)) << "nothing lost, nothing doubled";
        const std::string month = "destination/2019/07_Juillet/Photos/";
        const auto after = tree(t.dir.path());
        if (c == Case::OlderTakenAway) {
            ASSERT_TRUE(ends->resultat);
            EXPECT_EQ(ends->resultat->erreurs, 1);
            EXPECT_EQ(after.count(month + "photo.png"), 1u) << "the copy is back at its normal place";
            EXPECT_EQ(after.count("destination/Doublons/photo.png"), 0u);
            EXPECT_EQ(after.count("away/original.png"), 1u);
        } else {
            EXPECT_TRUE(ends->arret);
            EXPECT_EQ(after.count(month + "original.png"), 1u) << "the older file ends the move";
            EXPECT_EQ(after.count("destination/Doublons/photo.png"), 1u);
            for (const std::string& rel : after_them) {
                EXPECT_EQ(after.count(rel), 1u) << rel << " stays";
                EXPECT_EQ(std::count(renamed.begin(), renamed.end(), rel), 0) << rel;
            }
        }

        (void)undo_last_sort();
        auto expected = before;
        if (c == Case::OlderTakenAway) {
            expected["away/original.png"] = expected["source/b/original.png"];
            expected.erase("source/b/original.png");
        }
        EXPECT_EQ(tree(t.dir.path()), expected) << "the undo gives back every file the run moved";
    }
}

// The same for a copy sort: a newer copy pending in the same group, or one
// there before the sort, which moves aside just before the older file's copy
// takes its name, its line forced with the group's (the group's copies that
// displace nothing have their names and commits first). The sources are never
// touched, and the undo is exact. The copies that displace a newer one are
// the last of their group to take a name: no step of this tree comes after
// their commit.
TEST(CopyDuplicateKill, KilledAroundAMoveAsideInsideACopyGroupLosesNothingAndTheUndoIsExact) {
    kill_at_each_step(
        false, {Row{"copy pending in the same group", Where::SameGroup}, Row{"copy there before the sort", Where::BeforeTheSort}},
        {Phase::BeforeTheSync, Phase::BetweenTheRenames},
        [](const DupTree& t, const std::map<std::string, std::string>& before) {
            const auto after = tree(t.dir.path());
            for (const auto& [rel, content] : before) {
                if (rel.rfind("source/", 0) == 0) {
                    EXPECT_TRUE(after.count(rel) && after.at(rel) == content) << rel << " was touched";
                }
            }
        });
}

// Newer copies, each moved aside for an older file of one copy group, the
// copies already in the destination or made by the group itself: none moves
// before a line naming it is on the disk, and their lines share one sync
// instead of a forced write each. When that sync fails, every newer copy
// keeps its place and none of the copies that were to displace it takes a
// name; a copy that differs from its source displaces nothing.
TEST(CopyDuplicateKill, NewerCopiesMoveAsideOnlyAfterTheGroupsOneSync) {
    enum class Case { SyncMade, SyncRefused, CopiesDiffer };
    for (const bool on_disk : {true, false})
    for (const Case c : {Case::SyncMade, Case::SyncRefused, Case::CopiesDiffer}) {
        SCOPED_TRACE(std::string(on_disk ? "on disk, case " : "in the group, case ") + std::to_string(static_cast<int>(c)));
        const bool refused = c == Case::SyncRefused;
        TempDir dir;
        TempDir data;
        ScopedEnv env("LOCALAPPDATA", data.path().string());
        quenza::sorting::init_date_reader();
        const fs::path src = dir / "source";
        const fs::path dst = dir / "destination";
        const std::string month = "destination/2019/07_Juillet/Photos/";
        std::map<std::string, std::int64_t> creation;
        const int pairs = 4;
        for (int i = 0; i < pairs; ++i) {
            const std::string n = std::to_string(i);
            set_mtime(dir.write((on_disk ? month : std::string("source/a/")) + "photo" + n + ".png", "PNG " + n),
                      on_day(2019, 7, 1));
            set_mtime(dir.write("source/b/original" + n + ".png", "PNG " + n), on_day(2019, 7, 10));
            creation["photo" + n + ".png"] = SortTree::ns(on_day(2023, 1, 1));
            creation["original" + n + ".png"] = SortTree::ns(on_day(2018, 1, 1));
        }
        set_mtime(dir.write("source/lot/autre.txt", "autre"), on_day(2019, 8, 1));
        const auto before = tree(dir.path());

        struct Event {
            enum Kind { Line, Sync, Rename } kind;
            std::string file;
            bool durable = false;
        };
        std::vector<Event> events;
        ops::ScopedJournalFault lines([&](const ops::UndoEntry& e, ops::UndoEntryStatus s, bool durable) {
            if (s == ops::UndoEntryStatus::Pending) events.push_back({Event::Line, e.source, durable});
            return false;
        });
        ops::ScopedJournalSyncFault syncs([&] {
            events.push_back({Event::Sync, {}});
            return refused;
        });
        quenza::sorting::TransferFaults faults;
        faults.before_rename = [&](const fs::path& from, const fs::path&) {
            events.push_back({Event::Rename, from.string()});
        };
        if (c == Case::CopiesDiffer) {
            faults.temp_complete = [](const fs::path& temp, const fs::path& target) {
                if (target.filename().string().rfind("original", 0) == 0) std::ofstream(temp, std::ios::app) << "!";
            };
        }
        quenza::sorting::ScopedTransferFaults seam(faults);
        auto inbox = std::make_shared<ops::UiInbox>();
        auto run = make_test_run(tree_config(src, dst, false), inbox);
        run->creation = creation;
        const Ends ends = run_headless(ops::_worker_tri, run, inbox);
        ASSERT_TRUE(ends.resultat);

        std::size_t asides = 0;
        std::size_t syncs_made = 0;
        for (std::size_t i = 0; i < events.size(); ++i) {
            syncs_made += events[i].kind == Event::Sync ? 1 : 0;
            if (events[i].kind != Event::Rename || events[i].file.find("/destination/") == std::string::npos ||
                events[i].file.find("/Doublons/") != std::string::npos ||
                quenza::sorting::est_copie_temporaire(fs::path(events[i].file).filename().string())) {
                continue;
            }
            ++asides;
            std::optional<std::size_t> line;
            for (std::size_t j = i; j-- > 0;) {
                if (events[j].kind == Event::Line && events[j].file == events[i].file) {
                    line = j;
                    break;
                }
            }
            ASSERT_TRUE(line) << events[i].file << " moved aside with no line naming it";
            EXPECT_FALSE(events[*line].durable) << "a line forced by itself";
            bool synced = events[*line].durable;
            for (std::size_t j = *line + 1; j < i && !synced; ++j) synced = events[j].kind == Event::Sync;
            EXPECT_TRUE(synced) << events[i].file << " moved aside before its line was forced";
        }
        const auto after = tree(dir.path());
        if (c != Case::SyncMade) {
            EXPECT_EQ(asides, 0u);
            for (int i = 0; i < pairs; ++i) {
                const std::string n = std::to_string(i);
                EXPECT_EQ(after.count(month + "photo" + n + ".png") ? after.at(month + "photo" + n + ".png") : "",
                          "PNG " + n);
                EXPECT_EQ(after.count(month + "original" + n + ".png"), 0u);
            }
            EXPECT_EQ(ends.resultat->erreurs, pairs);
        } else {
            EXPECT_EQ(asides, static_cast<std::size_t>(pairs));
            EXPECT_EQ(syncs_made, 1u) << "the group's moves aside share one sync";
            EXPECT_EQ(ends.resultat->erreurs, 0);
            for (int i = 0; i < pairs; ++i) {
                const std::string n = std::to_string(i);
                EXPECT_EQ(after.count(month + "original" + n + ".png"), 1u);
                EXPECT_EQ(after.count("destination/Doublons/photo" + n + ".png"), 1u);
            }
        }
        for (const auto& [rel, content] : after) {
            EXPECT_FALSE(quenza::sorting::est_copie_temporaire(fs::path(rel).filename().string())) << rel;
        }
        const ops::UndoRunResult r = undo_last_sort();
        EXPECT_EQ(r.conflits + r.erreurs, 0) << r.fin.body;
        EXPECT_EQ(tree(dir.path()), before) << "the undo gave the tree back exactly";
    }
}
