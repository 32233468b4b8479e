// On a network share the copies of a group take their names side by side,
// on several threads, each rename and look a round trip there. Every copy
// must still be filed where its record says, with its source's bytes, and
// the undo must find and remove each of them.

#include "operations/sort_worker.h"
#include "operations/undo_worker.h"
#include "platform/os.h"
#include "sorting/transfer.h"
#include "worker_fixture.h"

#include <gtest/gtest.h>

#include <mutex>
#include <set>
#include <thread>

namespace fs = std::filesystem;
namespace ops = quenza::operations;
using namespace quenza::test;

namespace {

// The destination seen as a share, on another volume than the source.
quenza::platform::OsFake share_at(const fs::path& src, const fs::path& dst) {
    quenza::platform::OsFake os;
    const std::string root = dst.string();
    const std::string source_root = src.string();
    os.drive_type = [root](const fs::path& p) -> std::optional<quenza::platform::DriveType> {
        return p.string().rfind(root, 0) == 0 ? quenza::platform::DriveType::Network
                                              : quenza::platform::DriveType::Fixed;
    };
    os.volume = [source_root](const fs::path& p) -> std::optional<std::uint64_t> {
        return p.string().rfind(source_root, 0) == 0 ? 1 : 2;
    };
    return os;
}

}  // namespace

TEST(NamesOnAShare, AGroupNamedSideBySideIsFiledWhereItsRecordSaysAndUndoneWhole) {
    for (const bool is_move : {false, true}) {
        SCOPED_TRACE(is_move ? "move" : "copy");
        PlainTree t(60);
        std::mutex m;
        std::set<std::thread::id> naming;
        quenza::sorting::TransferFaults faults;
        faults.before_rename = [&](const fs::path&, const fs::path&) {
            std::lock_guard<std::mutex> lock(m);
            naming.insert(std::this_thread::get_id());
        };
        auto inbox = std::make_shared<ops::UiInbox>();
        std::optional<Ends> ends;
        {
            quenza::platform::ScopedOsFake os(share_at(t.src, t.dst));
            quenza::sorting::ScopedTransferFaults seam(faults);
            ends = run_headless(ops::_worker_tri, make_test_run(t.config(is_move), inbox), inbox);
        }
        EXPECT_GT(naming.size(), 1u) << "the names were taken on one thread";
        ASSERT_TRUE(ends->resultat);
        ASSERT_TRUE(ends->resultat->details);
        std::multiset<std::string> filed;
        for (const auto& d : ends->resultat->details->liste) {
            ASSERT_TRUE(d.final_path) << d.src;
            filed.insert(read_file(fs::path(*d.final_path)));
        }
        EXPECT_EQ(filed, contents(t.originals)) << "each copy where its record says, with its source's bytes";
        for (const auto& [rel, content] : tree(t.dst)) {
            EXPECT_EQ(rel.find(".QUENZA-copy-"), std::string::npos) << "temporary left: " << rel;
        }
        EXPECT_EQ(tree(t.dst).size(), t.originals.size());
        EXPECT_EQ(tree(t.src).size(), is_move ? 0u : t.originals.size());

        const ops::UndoRunResult undo = undo_last_sort();
        EXPECT_EQ(undo.erreurs, 0) << undo.fin.body;
        EXPECT_TRUE(tree(t.dst).empty()) << "the undo takes every file back";
        EXPECT_EQ(tree(t.src), t.originals);
    }
}
