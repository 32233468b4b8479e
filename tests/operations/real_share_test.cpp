// Sorts onto a real network share (a folder of this machine mounted through
// sshfs) that goes away mid-sort: unmounted while the sort has files open,
// which leaves the bare mount point, or its connection cut. The sort must
// stop on the lost destination, put nothing in the mount point, lose no
// file, and once the share is back the undo must give the source back and
// leave no temporary on it. Skipped where FUSE or sshfs is missing.

#include "operations/sort_worker.h"

#include "operations/undo_worker.h"
#include "sorting/settings.h"
#include "sorting/transfer.h"
#include "support/sftp_share.h"
#include "worker_fixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace fs = std::filesystem;
namespace ops = quenza::operations;
using namespace quenza::test;

namespace {

enum class Loss { Unmounted, Cut };

// The plain tree, with the share's backing folder and its mount point.
struct ShareTree : PlainTree {
    fs::path backing = dir / "server";
    fs::path mnt = dir / "mnt";

    explicit ShareTree(int files) : PlainTree(files) {
        fs::create_directories(backing);
        fs::create_directories(mnt);
    }

    quenza::sorting::OperationConfig config(const fs::path& destination, bool is_move) const {
        quenza::sorting::OperationConfig c = PlainTree::config(is_move);
        c.destination = destination.string();
        return c;
    }
};

bool is_temporary(const std::string& rel) { return rel.find(".QUENZA-copy-") != std::string::npos; }

std::size_t filed_on_server(const fs::path& dir) {
    std::size_t n = 0;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(dir, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        std::error_code sec;
        n += it->is_regular_file(sec) && !is_temporary(it->path().filename().string()) ? 1 : 0;
    }
    return n;
}

}  // namespace

TEST(RealShare, AShareLostMidSortStopsItOnTheDestinationAndTheUndoGivesTheSourceBack) {
    struct Row {
        const char* why;
        bool is_move;
        Loss loss;
        bool top_folder;    // the share's top folder itself is the destination
        int after_renames;  // renames done before the share goes away
    };
    for (const Row& row : {Row{"move, unmounted after 3", true, Loss::Unmounted, false, 3},
                           Row{"copy, unmounted after 4", false, Loss::Unmounted, false, 4},
                           Row{"move into the top folder, unmounted after 2", true, Loss::Unmounted, true, 2},
                           Row{"move, connection cut after 3", true, Loss::Cut, false, 3},
                           Row{"copy, connection cut after 2", false, Loss::Cut, false, 2}}) {
        SCOPED_TRACE(row.why);
        ShareTree t(12);
        SftpShare share(t.backing, t.mnt);
        if (!share.available()) GTEST_SKIP() << "no network share here: " << share.why_not();

        const std::string sub = row.top_folder ? std::string() : std::string("Classement");
        const fs::path dst = sub.empty() ? t.mnt : t.mnt / sub;
        const fs::path filed = sub.empty() ? t.backing : t.backing / sub;
        fs::create_directories(dst);
        auto inbox = std::make_shared<ops::UiInbox>();
        auto run = make_test_run(t.config(dst, row.is_move), inbox);

        std::atomic<int> renames{0};
        std::atomic<bool> lost{false};
        std::atomic<bool> loss_done{false};
        quenza::sorting::TransferFaults faults;
        faults.before_rename = [&](const fs::path&, const fs::path&) {
            if (renames++ == row.after_renames && !lost.exchange(true)) {
                // The renames counted so far may still be on their way to
                // the server from the other transfers under way.
                for (int i = 0; i < 500 && filed_on_server(filed) < static_cast<std::size_t>(row.after_renames); ++i) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
                }
                loss_done = row.loss == Loss::Unmounted ? share.unmount_lazily() : share.cut();
            }
        };
        std::optional<Ends> ends;
        {
            quenza::sorting::ScopedTransferFaults seam(faults);
            ends = run_headless(ops::_worker_tri, run, inbox);
        }

        ASSERT_TRUE(lost.load());
        ASSERT_TRUE(loss_done.load()) << "the share did not go away";
        ASSERT_EQ(ends->count, 1);
        ASSERT_TRUE(ends->injoignable) << "the sort ends on the lost share, not as a success";
        EXPECT_EQ(*ends->injoignable, ops::RacineInjoignable::Destination);
        if (row.loss == Loss::Cut) {
            ASSERT_TRUE(share.unmount_lazily());
        }
        EXPECT_EQ(entries_below(t.mnt), 0u) << "nothing is made in the bare mount point";

        // Every file is at its source or on the server.
        std::map<std::string, std::string> in_src = tree(t.src);
        std::multiset<std::string> on_server;
        for (const auto& [rel, content] : tree(filed)) {
            if (!is_temporary(rel)) on_server.insert(content);
        }
        for (const auto& [rel, content] : t.originals) {
            const auto it = in_src.find(rel);
            EXPECT_TRUE((it != in_src.end() && it->second == content) || on_server.count(content) > 0)
                << "lost: " << rel;
        }
        if (row.is_move) {
            // A move's source goes only once its copy's name is known to be on
            // the share's disk: the copies whose folder could not be forced
            // before the share went keep their sources too, for the undo.
            EXPECT_GE(in_src.size() + on_server.size(), t.originals.size());
            EXPECT_LE(on_server.size(), t.originals.size());
        } else {
            EXPECT_EQ(in_src, t.originals) << "a copy sort leaves the source whole";
        }
        EXPECT_GT(on_server.size(), 0u) << "files were filed before the share went";

        // The share comes back; the undo puts the filed files back and
        // removes what the run left on the share.
        ASSERT_TRUE(share.remount());
        ASSERT_TRUE(ends->arret_id);
        const ops::UndoRunResult u = undo_last_sort();
        EXPECT_EQ(u.erreurs, 0) << u.fin.body;
        EXPECT_EQ(tree(t.src), t.originals) << "the undo gives the tree back";
        for (const auto& [rel, content] : tree(t.backing)) {
            EXPECT_FALSE(is_temporary(rel)) << "temporary left on the share: " << rel;
        }
        EXPECT_TRUE(tree(filed).empty()) << "nothing of the run is left on the share";
    }
}

// Sorting from one folder of the share to another moves each file by a
// rename on the share itself: every file must arrive and come back.
TEST(RealShare, AMoveWithinTheShareFilesEveryFileAndTheUndoPutsThemBack) {
    ShareTree t(6);
    SftpShare share(t.backing, t.mnt);
    if (!share.available()) GTEST_SKIP() << "no network share here: " << share.why_not();
    fs::rename(t.src, t.backing / "source");
    const fs::path src = t.mnt / "source";
    const fs::path dst = t.mnt / "Classement";
    fs::create_directories(dst);
    auto config = t.config(dst, true);
    config.source = src.string();
    auto inbox = std::make_shared<ops::UiInbox>();
    auto run = make_test_run(config, inbox);
    const Ends ends = run_headless(ops::_worker_tri, run, inbox);

    ASSERT_EQ(ends.count, 1);
    ASSERT_TRUE(ends.resultat) << "the sort ends as a success";
    EXPECT_EQ(ends.resultat->erreurs, 0);
    EXPECT_EQ(ends.resultat->fichiers_valides, static_cast<std::int64_t>(t.originals.size()));
    EXPECT_TRUE(tree(t.backing / "source").empty());
    EXPECT_EQ(contents(tree(t.backing / "Classement")), contents(t.originals));

    const ops::UndoRunResult u = undo_last_sort();
    EXPECT_EQ(u.erreurs, 0) << u.fin.body;
    EXPECT_EQ(tree(t.backing / "source"), t.originals);
    EXPECT_TRUE(tree(t.backing / "Classement").empty());
}
