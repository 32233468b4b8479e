// A copy sort killed at each of its steps in turn, inside its groups of
// copies: the journal lines, each copy written to its temporary (on the copy
// threads), each rename and each folder sync. The source is never touched,
// every file in the destination is one that was there or one a record
// explains, holding its source's bytes, and once the next start has
// recovered, the undo gives back exactly the tree there was before.

#include "operations/journalled_transfer.h"
#include "operations/recovery.h"
#include "operations/sort_worker.h"
#include "operations/undo_store.h"
#include "sorting/links.h"
#include "sorting/transfer.h"
#include "worker_fixture.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>

#include <atomic>
#include <map>
#include <optional>
#include <set>
#include <string>

namespace fs = std::filesystem;
namespace ops = quenza::operations;
using namespace quenza::test;

namespace {

std::map<std::string, std::string> below(const std::map<std::string, std::string>& t, const std::string& prefix) {
    std::map<std::string, std::string> out;
    for (const auto& [rel, content] : t) {
        if (rel.rfind(prefix, 0) == 0) out[rel] = content;
    }
    return out;
}

// After a copy sort killed (or ended: `finished`): the source untouched,
// every file of the destination one that was there or one a record explains
// with its source's bytes, none lost; once the next start has recovered,
// the undo gives back exactly the tree there was before.
void expect_nothing_lost(const SortTree& t, const std::map<std::string, std::string>& before, bool finished) {
    // A copy never touches its source.
    const auto after = tree(t.dir.path());
    EXPECT_EQ(below(after, "source/"), below(before, "source/"));

    // Every file of the destination was there before, or a record put it
    // there with its source's bytes; a file that was there and is gone
    // went where a record says.
    const auto records = ops::_charger_historique_brut();
    std::map<std::string, std::string> record_source;
    for (const auto& e : records) {
        record_source[fs::path(e["destination"].get<std::string>()).lexically_relative(t.dir.path()).generic_string()] =
            fs::path(e["source"].get<std::string>()).lexically_relative(t.dir.path()).generic_string();
    }
    std::multiset<std::string> copies_of;
    for (const auto& [rel, content] : below(after, "destination/")) {
        if (quenza::sorting::est_copie_temporaire(fs::path(rel).filename().string())) continue;
        if (before.count(rel) && before.at(rel) == content) continue;
        const auto it = record_source.find(rel);
        ASSERT_NE(it, record_source.end()) << rel << " exists without a record";
        // A copy moved aside by a later, older file: back to where its
        // bytes first came from.
        std::string from = it->second;
        for (int hop = 0; hop < 8 && !before.count(from) && record_source.count(from); ++hop) {
            from = record_source.at(from);
        }
        ASSERT_TRUE(before.count(from)) << rel << " comes from no file there was";
        EXPECT_EQ(content, before.at(from)) << rel << " does not hold the bytes of " << from;
        if (from.rfind("source/", 0) == 0) copies_of.insert(from);
    }
    for (const std::string& from : copies_of) {
        EXPECT_EQ(copies_of.count(from), 1u) << from << " was copied twice";
    }
    for (const auto& [rel, content] : below(before, "destination/")) {
        if (after.count(rel)) continue;
        bool went = false;
        for (const auto& [to, from] : record_source) {
            went = went || (from == rel && after.count(to) && after.at(to) == content);
        }
        EXPECT_TRUE(went) << rel << " was lost";
    }

    // The next start settles the journal; the undo then leaves the tree
    // exactly as it was, no temporary left behind.
    if (!finished) {
        (void)ops::_recuperer_historique_incomplet();
    }
    const ops::UndoRunResult r = undo_last_sort();
    EXPECT_EQ(r.conflits + r.erreurs, 0) << r.fin.body;
    EXPECT_EQ(tree(t.dir.path()), before) << "the undo gave the tree back exactly";
}

// The points a kill is counted at: the sort's steps (journal lines, copies
// written, renames, folder syncs), those and the start and end of each
// flush of a group of copies, or the flushes' alone.
enum class Points { Steps, StepsAndFlushes, Flushes };

// Runs a copy sort of `t` in a child killed at its `k`-th point; true when
// it ran to its end instead.
bool copy_sort_killed_at(const SortTree& t, int k, Points points, std::optional<rlim_t> descriptors) {
    return ran_to_end_in_child([&] {
        if (descriptors) {
            struct rlimit lim {};
            ::getrlimit(RLIMIT_NOFILE, &lim);
            lim.rlim_cur = *descriptors;
            ::setrlimit(RLIMIT_NOFILE, &lim);
        }
        std::optional<KillAtPoint> kill_at;
        std::optional<quenza::sorting::ScopedTransferFaults> flushes;
        std::atomic<int> n{0};
        if (points == Points::Flushes) {
            quenza::sorting::TransferFaults f;
            f.copies_flush = [&](const std::vector<fs::path>&, bool) {
                if (++n == k) ::raise(SIGKILL);
            };
            flushes.emplace(f);
        } else {
            kill_at.emplace(k, true, points == Points::StepsAndFlushes);
        }
        auto inbox = std::make_shared<ops::UiInbox>();
        auto run = t.run(t.config(false), inbox);
        ops::FinsOperation fins;
        ops::_worker_tri(run, quenza::texts::Language(), fins);
    });
}

}  // namespace

TEST(CopySortKill, KilledInsideACopyGroupLosesNothingAndTheUndoIsExact) {
    int points = 0;
    bool finished = false;
    for (int k = 1; k < 400 && !finished; ++k) {
        SCOPED_TRACE(k);
        SortTree t;
        const auto before = tree(t.dir.path());
        finished = copy_sort_killed_at(t, k, Points::Steps, std::nullopt);
        expect_nothing_lost(t, before, finished);
        if (!finished) ++points;
    }
    EXPECT_TRUE(finished) << "the last rounds let the sort run to its end";
    EXPECT_GE(points, 20);
}

// Groups of 64 copies (the descriptor limit lowered to 512): a kill just
// before or after a group's flush, while it takes its names, or anywhere
// else across three groups, with twins across groups (older ones among
// them, whose newer copy of the group before moves aside) loses nothing
// either.
TEST(CopySortKill, KilledAcrossGroupsWithTwinsBetweenThemLosesNothing) {
    constexpr int kFiles = 2 * 64 + 12;
    const auto fill = [](SortTree& t) {
        for (int i = 0; i < kFiles; ++i) {
            // Every tenth file has the content of one of the group before;
            // every twentieth is also older than it.
            const bool twin = i >= 70 && i % 10 == 0;
            const std::string content = "note " + std::to_string(twin ? i - 70 : i);
            t.put("source/lot/note" + std::to_string(i) + ".txt", content,
                  twin && i % 20 == 0 ? on_day(2016, 1, 1) : on_day(2017, 3, 4));
        }
    };
    // Right before and right after each of the first three flushes of
    // copies (a run of 148 files in groups of 64 makes at least three):
    // its copies written and none named yet, then forced and none named yet.
    for (int k = 1; k <= 6; ++k) {
        SCOPED_TRACE("flush point " + std::to_string(k));
        SortTree t;
        fill(t);
        const auto before = tree(t.dir.path());
        const bool ended = copy_sort_killed_at(t, k, Points::Flushes, rlim_t{512});
        EXPECT_FALSE(ended) << "at least three flushes, two points each";
        expect_nothing_lost(t, before, ended);
    }
    int points = 0;
    bool finished = false;
    // Every ninth point, the flushes' among them.
    for (int k = 1; k < 2000 && !finished; k += 9) {
        SCOPED_TRACE(k);
        SortTree t;
        fill(t);
        const auto before = tree(t.dir.path());
        finished = copy_sort_killed_at(t, k, Points::StepsAndFlushes, rlim_t{512});
        expect_nothing_lost(t, before, finished);
        if (!finished) ++points;
    }
    EXPECT_TRUE(finished) << "the last rounds let the sort run to its end";
    EXPECT_GE(points, 50);
}
