// A share that goes away mid-sort leaves its mount point behind as an empty
// folder of the local disk. Stood for here by the root renamed away and an
// empty folder made in its place: the sort must stop with the reason told,
// put nothing in the empty folder, and leave what it filed to the undo.

#include "operations/sort_worker.h"

#include "operations/recovery.h"
#include "operations/transfer_window.h"
#include "operations/undo_worker.h"
#include "platform/os.h"
#include "sorting/settings.h"
#include "sorting/transfer.h"
#include "worker_fixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>

namespace fs = std::filesystem;
namespace ops = quenza::operations;
using namespace quenza::test;


TEST(RootLost, ARootReplacedMidSortStopsItWithNothingPutInItsPlaceAndTheUndoGivesTheTreeBack) {
    struct Row {
        const char* why;
        bool is_move;
        bool lose_source;
        int after_renames;  // renames done before the root goes away
        int files = 12;
    };
    // More files than two groups of moves hold: the next group has joined
    // when the root goes, and none of its files moves after.
    const int deux_groupes = 2 * static_cast<int>(ops::FenetreTransferts::GROUPE_DEPLACEMENTS) + 10;
    // More than three: a group is renamed on its own thread while the next
    // ones are decided.
    const int trois_groupes = 3 * static_cast<int>(ops::FenetreTransferts::GROUPE_DEPLACEMENTS) + 10;
    for (const Row& row : {Row{"move, destination after 3", true, false, 3}, Row{"move, destination at once", true, false, 0},
                           Row{"copy, destination after 4", false, false, 4},
                           Row{"move, source after 3", true, true, 3}, Row{"copy, source after 2", false, true, 2},
                           Row{"move, destination after 3, the next group joined", true, false, 3, deux_groupes},
                           Row{"move, destination after 70, a group renamed beside the next", true, false, 70,
                               trois_groupes},
                           Row{"move, source after 10, a group renamed beside the next", true, true, 10,
                               trois_groupes}}) {
        SCOPED_TRACE(row.why);
        PlainTree t(row.files);
        const fs::path lost = row.lose_source ? t.src : t.dst;
        const fs::path gone = t.dir / "gone";
        auto inbox = std::make_shared<ops::UiInbox>();
        auto run = make_test_run(t.config(row.is_move), inbox);

        std::atomic<int> renames{0};
        std::atomic<bool> swapped{false};
        quenza::sorting::TransferFaults faults;
        faults.before_rename = [&](const fs::path&, const fs::path&) {
            if (renames++ == row.after_renames && !swapped.exchange(true)) {
                fs::rename(lost, gone);
                fs::create_directory(lost);
            }
        };
        std::optional<Ends> ends;
        {
            quenza::sorting::ScopedTransferFaults seam(faults);
            ends = run_headless(ops::_worker_tri, run, inbox);
        }

        ASSERT_TRUE(swapped.load());
        ASSERT_EQ(ends->count, 1);
        ASSERT_TRUE(ends->injoignable) << "the sort ends on the lost root, not as a success";
        EXPECT_EQ(*ends->injoignable,
                  row.lose_source ? ops::RacineInjoignable::Source : ops::RacineInjoignable::Destination);
        EXPECT_EQ(entries_below(lost), 0u) << "nothing is made in the folder left at the root's place";
        if (row.is_move) {
            EXPECT_LE(renames.load() - row.after_renames - 1,
                      static_cast<int>(ops::FenetreTransferts::GROUPE_DEPLACEMENTS))
                << "only the rest of the group under way moves once the root is gone";
        }

        // The share comes back: every file is in one place or the other, and
        // the undo puts the filed ones back.
        fs::remove(lost);
        fs::rename(gone, lost);
        const auto in_dst = tree(t.dst);
        const auto in_src = tree(t.src);
        if (row.is_move) {
            EXPECT_EQ(in_dst.size() + in_src.size(), t.originals.size());
        } else {
            EXPECT_EQ(in_src, t.originals) << "a copy sort leaves the source whole";
        }
        if (ends->arret_id) {
            const ops::UndoRunResult u = undo_last_sort();
            EXPECT_EQ(u.erreurs, 0) << u.fin.body;
        }
        EXPECT_EQ(tree(t.src), t.originals) << "the undo gives the tree back";
        // The copies cut off when the root went could not be removed then:
        // the undo removes them, so nothing of the run is left on the share.
        EXPECT_TRUE(tree(t.dst).empty());
    }
}

TEST(RootLost, ADestinationRemovedMidSortIsNeverMadeAgain) {
    PlainTree t(12);
    auto inbox = std::make_shared<ops::UiInbox>();
    auto run = make_test_run(t.config(true), inbox);
    std::atomic<int> renames{0};
    quenza::sorting::TransferFaults faults;
    faults.before_rename = [&](const fs::path&, const fs::path&) {
        if (renames++ == 3) fs::rename(t.dst, t.dir / "gone");
    };
    std::optional<Ends> ends;
    {
        quenza::sorting::ScopedTransferFaults seam(faults);
        ends = run_headless(ops::_worker_tri, run, inbox);
    }
    ASSERT_EQ(ends->count, 1);
    ASSERT_TRUE(ends->injoignable);
    EXPECT_EQ(*ends->injoignable, ops::RacineInjoignable::Destination);
    EXPECT_FALSE(fs::exists(t.dst)) << "the root is never made again";
    EXPECT_EQ(tree(t.src).size() + tree(t.dir / "gone").size(), t.originals.size());
}

// The start after such a stop finds the run's copies cut off on the share
// and removes them, though the user never undoes. A share gone refuses the
// rename and the removal of the temporaries under way, which stay there.
TEST(RootLost, TheStartAfterALostDestinationLeavesNoTemporary) {
    PlainTree t(12);
    const fs::path gone = t.dir / "gone";
    auto inbox = std::make_shared<ops::UiInbox>();
    auto run = make_test_run(t.config(false), inbox);
    std::atomic<int> renames{0};
    std::atomic<bool> lost{false};
    quenza::sorting::TransferFaults faults;
    faults.before_rename = [&](const fs::path&, const fs::path&) {
        if (renames++ == 4) {
            fs::rename(t.dst, gone);
            fs::create_directory(t.dst);
            lost = true;
        }
    };
    faults.share_gone = [&](const fs::path&) { return lost.load(); };
    std::optional<Ends> ends;
    {
        quenza::sorting::ScopedTransferFaults seam(faults);
        ends = run_headless(ops::_worker_tri, run, inbox);
    }
    ASSERT_TRUE(ends->injoignable);
    fs::remove(t.dst);
    fs::rename(gone, t.dst);
    bool had_temporary = false;
    for (const auto& [rel, content] : tree(t.dst)) had_temporary |= rel.find(".QUENZA-copy-") != std::string::npos;
    ASSERT_TRUE(had_temporary) << "the case must leave a copy cut off on the share";

    (void)ops::_recuperer_historique_incomplet();

    for (const auto& [rel, content] : tree(t.dst)) {
        EXPECT_EQ(rel.find(".QUENZA-copy-"), std::string::npos) << "temporary left: " << rel;
    }
    EXPECT_EQ(tree(t.src), t.originals);
}

// The copies cut off on a share that went away stay there while it is
// gone. The undo removes them once the share is back, and so does the next
// sort to it, whatever was done while it was gone; the start after a lost
// copy sort says that the originals never moved.
TEST(RootLost, TheTemporariesLeftOnALostShareGoOnceItIsBack) {
    enum class Then { UndoOnceBack, UndoWhileGoneThenTheNextSort, TheNextSort };
    struct Row {
        const char* why;
        Then then;
    };
    for (const Row& row : {Row{"the undo once the share is back", Then::UndoOnceBack},
                           Row{"an undo while it is gone, then the next sort", Then::UndoWhileGoneThenTheNextSort},
                           Row{"the next sort once it is back", Then::TheNextSort}}) {
        SCOPED_TRACE(row.why);
        PlainTree t(12);
        const fs::path gone = t.dir / "gone";
        std::atomic<int> renames{0};
        std::atomic<bool> lost{false};
        quenza::sorting::TransferFaults faults;
        faults.before_rename = [&](const fs::path&, const fs::path&) {
            if (renames++ == 4) {
                fs::rename(t.dst, gone);
                fs::create_directory(t.dst);
                lost = true;
            }
        };
        faults.share_gone = [&](const fs::path&) { return lost.load(); };
        const auto sort_once = [&] {
            auto inbox = std::make_shared<ops::UiInbox>();
            auto run = make_test_run(t.config(false), inbox);
            return run_headless(ops::_worker_tri, run, inbox);
        };
        {
            quenza::sorting::ScopedTransferFaults seam(faults);
            ASSERT_TRUE(sort_once().injoignable);
        }
        const auto temporaries = [&] {
            int n = 0;
            for (const auto& [rel, content] : tree(fs::exists(gone) ? gone : t.dst)) {
                n += rel.find(".QUENZA-copy-") != std::string::npos ? 1 : 0;
            }
            return n;
        };
        ASSERT_GT(temporaries(), 0) << "the case must leave copies cut off on the share";
        const auto back = [&] {
            fs::remove(t.dst);
            fs::rename(gone, t.dst);
        };
        switch (row.then) {
            case Then::UndoOnceBack:
                back();
                (void)undo_last_sort();
                break;
            case Then::UndoWhileGoneThenTheNextSort:
                (void)undo_last_sort();
                back();
                (void)sort_once();
                break;
            case Then::TheNextSort:
                back();
                (void)sort_once();
                break;
        }
        EXPECT_EQ(temporaries(), 0);
        EXPECT_EQ(tree(t.src), t.originals) << "no original is touched";
    }
}

TEST(RootLost, TheStartAfterALostCopySortSaysNothingWasMoved) {
    for (const bool is_move : {false, true}) {
        SCOPED_TRACE(is_move ? "move" : "copy");
        PlainTree t(12);
        const fs::path gone = t.dir / "gone";
        std::atomic<int> renames{0};
        quenza::sorting::TransferFaults faults;
        faults.before_rename = [&](const fs::path&, const fs::path&) {
            if (renames++ == 4) {
                fs::rename(t.dst, gone);
                fs::create_directory(t.dst);
            }
        };
        {
            quenza::sorting::ScopedTransferFaults seam(faults);
            auto inbox = std::make_shared<ops::UiInbox>();
            auto run = make_test_run(t.config(is_move), inbox);
            ASSERT_TRUE(run_headless(ops::_worker_tri, run, inbox).injoignable);
        }
        fs::remove(t.dst);
        fs::rename(gone, t.dst);
        const ops::RecuperationDemarrage r = ops::_recuperer_historique_incomplet();
        EXPECT_TRUE(r.journal_existait);
        EXPECT_EQ(r.tri_de_copies, !is_move) << "what the sort did is what the start says";
    }
}

// The copies of a group, a copy sort's or a move's to another volume, are
// written with no look at the root each: the root is looked at once for the
// group before any copy takes its name. One lost once the group's copies
// are written has none of them take a name in the folder the root was
// renamed to, nor leaves a temporary there, and no source goes.
TEST(RootLost, ARootLostOnceAGroupsCopiesAreWrittenHasNoneOfThemNamedWhereItWent) {
    for (const bool is_move : {false, true}) {
        SCOPED_TRACE(is_move ? "move to another volume" : "copy");
        PlainTree t(12);
        const fs::path gone = t.dir / "gone";
        quenza::platform::OsFake os;
        const std::string source_root = t.src.string();
        os.volume = [source_root](const fs::path& p) -> std::optional<std::uint64_t> {
            return p.string().rfind(source_root, 0) == 0 ? 1 : 2;
        };
        quenza::platform::ScopedOsFake fake(os);
        auto inbox = std::make_shared<ops::UiInbox>();
        auto run = make_test_run(t.config(is_move), inbox);
        std::mutex m;
        std::atomic<int> written{0};
        bool swapped = false;
        quenza::sorting::TransferFaults faults;
        // Once the group's copies are all written, before any takes its name.
        faults.temp_complete = [&](const fs::path&, const fs::path&) {
            std::lock_guard<std::mutex> lock(m);
            if (++written == 12 && !swapped) {
                fs::rename(t.dst, gone);
                fs::create_directory(t.dst);
                swapped = true;
            }
        };
        std::optional<Ends> ends;
        {
            quenza::sorting::ScopedTransferFaults seam(faults);
            ends = run_headless(ops::_worker_tri, run, inbox);
        }
        ASSERT_TRUE(swapped);
        ASSERT_EQ(ends->count, 1);
        ASSERT_TRUE(ends->injoignable) << "the sort ends on the lost root, not as a success";
        EXPECT_EQ(*ends->injoignable, ops::RacineInjoignable::Destination);
        EXPECT_EQ(entries_below(t.dst), 0u) << "nothing is made in the folder left at the root's place";
        EXPECT_TRUE(tree(gone).empty()) << "no copy named, no temporary left where the root went";
        EXPECT_EQ(tree(t.src), t.originals) << "every source stays";
    }
}
