// In a folder the sort made, a name nothing of the run took there is given
// without a look (each look a round trip on a share). A name the run gave
// there is never given again, in a later group too, and a file another
// program put there meanwhile is never replaced.

#include "operations/sort_worker.h"
#include "operations/transfer_window.h"
#include "operations/undo_worker.h"
#include "sorting/transfer.h"
#include "worker_fixture.h"

#include <gtest/gtest.h>

#include <fstream>
#include <mutex>
#include <optional>
#include <set>

namespace fs = std::filesystem;
namespace ops = quenza::operations;
using namespace quenza::test;

namespace {

Ends sort(const PlainTree& t, bool is_move) {
    auto inbox = std::make_shared<ops::UiInbox>();
    return run_headless(ops::_worker_tri, make_test_run(t.config(is_move), inbox), inbox);
}

}  // namespace

TEST(NamesInMadeFolders, ANameGivenInAFolderTheSortMadeIsNeverGivenAgain) {
    // More files than a group of moves holds: later groups name files in
    // the folder after the first group's are on the disk.
    const int n = 2 * static_cast<int>(ops::FenetreTransferts::GROUPE_DEPLACEMENTS) + 9;
    for (const bool is_move : {false, true}) {
        SCOPED_TRACE(is_move ? "move" : "copy");
        PlainTree t(n, PlainTree::Names::Alike);
        const Ends ends = sort(t, is_move);
        ASSERT_TRUE(ends.resultat);
        EXPECT_EQ(ends.resultat->fichiers_valides, n);
        const auto placed = tree(t.dst);
        std::set<std::string> folders;
        for (const auto& [rel, content] : placed) folders.insert(fs::path(rel).parent_path().string());
        EXPECT_EQ(folders.size(), 1u) << "the case needs one folder";
        EXPECT_EQ(contents(placed), contents(t.originals)) << "every file under a name of its own";
        EXPECT_EQ(tree(t.src).size(), is_move ? 0u : t.originals.size());

        const ops::UndoRunResult undo = undo_last_sort();
        EXPECT_EQ(undo.erreurs, 0) << undo.fin.body;
        EXPECT_EQ(tree(t.src), t.originals);
        EXPECT_TRUE(tree(t.dst).empty());
    }
}

TEST(NamesInMadeFolders, AFilePutThereByAnotherProgramIsNeverReplaced) {
    const int n = 2 * static_cast<int>(ops::FenetreTransferts::GROUPE_DEPLACEMENTS) + 9;
    for (const bool is_move : {false, true}) {
        SCOPED_TRACE(is_move ? "move" : "copy");
        PlainTree t(n, PlainTree::Names::Alike);
        std::mutex m;
        std::optional<fs::path> planted;
        quenza::sorting::TransferFaults faults;
        // Once the folder is made and a first file named in it: the name a
        // later file would take, put there by someone else.
        faults.before_rename = [&](const fs::path&, const fs::path& to) {
            std::lock_guard<std::mutex> lock(m);
            if (planted) return;
            planted = to.parent_path() / ("same_" + std::to_string(n - 2) + ".txt");
            std::ofstream(*planted) << "not the sort's";
        };
        Ends ends;
        {
            quenza::sorting::ScopedTransferFaults seam(faults);
            ends = sort(t, is_move);
        }
        ASSERT_TRUE(planted);
        EXPECT_EQ(read_file(*planted), "not the sort's") << "the other program's file was replaced";
        // Every original once: filed under a name of its own, or (a move
        // refused its name) still at its source.
        std::multiset<std::string> found;
        for (const auto& [rel, content] : tree(t.dst)) {
            if (content != "not the sort's") found.insert(content);
        }
        if (is_move) {
            for (const auto& [rel, content] : tree(t.src)) found.insert(content);
            EXPECT_EQ(found, contents(t.originals)) << "a file was lost or is in two places";
        } else {
            EXPECT_EQ(tree(t.src), t.originals);
            std::set<std::string> distinct(found.begin(), found.end());
            EXPECT_EQ(distinct.size(), found.size()) << "a copy is there twice";
        }
    }
}
