#include "operations/recovery.h"

#include "operations/undo_fixture.h"
#include "operations/undo_worker.h"

#include <gtest/gtest.h>

namespace fs = std::filesystem;
using namespace quenza::operations;
using namespace quenza::test;
using quenza::Json;

namespace {

std::map<std::string, std::string> statuses_by_source() {
    std::map<std::string, std::string> out;
    for (const Json& e : details_on_disk()) out[fs::path(e["source"].get<std::string>()).filename().string()] = e["status"];
    return out;
}

}  // namespace

TEST(Recovery, NoJournalChangesNothing) {
    UndoWorld w;
    RecuperationDemarrage r = _recuperer_historique_incomplet();
    EXPECT_FALSE(r.journal_existait);
    EXPECT_FALSE(fs::exists(quenza::UNDO_DETAILS_FILE()));
    EXPECT_FALSE(fs::exists(quenza::HISTORIQUE_FILE()));
}

// A sort killed in the middle: every unconfirmed transfer is settled from
// the disk, no user file is touched, and the sort can then be undone whole.
TEST(Recovery, ACrashedSortIsSettledAndUndoneWithNoFileLost) {
    UndoWorld w;
    const Tree before = make_source_tree(w.src(), 6);
    SortRun sort(w.src(), w.dst(), false);
    sort.input_count = 8;
    std::vector<fs::path> files;
    for (const auto& [rel, st] : before) files.push_back(w.src() / rel);
    // Confirmed moves, and a move whose "committed" event the crash lost.
    sort.transfer(files[0], sort.target_for(files[0], 0));
    sort.transfer(files[1], sort.target_for(files[1], 1));
    sort.transfer(files[2], sort.target_for(files[2], 2), true, false);
    // A cross-volume copy that reached its target while the source is still
    // there (the move had not deleted it yet).
    {
        UndoEntry e = sort.entry_for(files[3], sort.target_for(files[3], 3), true);
        ASSERT_TRUE(_append_undo_journal(e, UndoEntryStatus::Pending));
        ASSERT_TRUE(quenza::sorting::_copier_fichier_interruptible(files[3], e.destination, {}).ok());
    }
    // A copy cut short: only its hidden temporary exists.
    fs::path temp;
    {
        UndoEntry e = sort.entry_for(files[4], sort.target_for(files[4], 4), true);
        ASSERT_TRUE(_append_undo_journal(e, UndoEntryStatus::Pending));
        temp = quenza::sorting::temp_path_for(e.destination);
        write_with_mtime(temp, "partial", 1);
        write_with_mtime(fs::path(e.destination).parent_path() / ".other.jpg.QUENZA-copy-notours.tmp", "keep", 1);
    }
    // A moved file replaced by other bytes before the "committed" event.
    {
        UndoEntry e = sort.entry_for(files[5], sort.target_for(files[5], 5), true);
        ASSERT_TRUE(_append_undo_journal(e, UndoEntryStatus::Pending));
        ASSERT_TRUE(quenza::sorting::_deplacer_fichier_securise(files[5], e.destination, "", {}).ok());
        write_with_mtime(e.destination, "changed", 1);
    }
    const Tree dst_before = read_tree(w.dst());
    const Tree src_before = read_tree(w.src());

    RecuperationDemarrage r = _recuperer_historique_incomplet();

    EXPECT_TRUE(r.journal_existait);
    EXPECT_FALSE(r.journal_conserve);
    EXPECT_FALSE(fs::exists(quenza::UNDO_JOURNAL_FILE()));
    auto st = statuses_by_source();
    const auto name = [&](int i) { return files[static_cast<std::size_t>(i)].filename().string(); };
    EXPECT_EQ(st.size(), 5u) << "the move that never happened is dropped";
    EXPECT_EQ(st[name(0)], "committed");
    EXPECT_EQ(st[name(2)], "committed") << "source gone, target with the recorded hash";
    EXPECT_EQ(st[name(3)], "pending") << "both paths exist";
    EXPECT_EQ(st.count(name(4)), 0u);
    EXPECT_EQ(st[name(5)], "pending") << "other content at the target";
    EXPECT_FALSE(fs::exists(temp)) << "the temporary of a copy whose original is whole is ours";
    Tree dst_after = read_tree(w.dst());
    EXPECT_EQ(dst_after.erase(fs::relative(temp, w.dst()).string()), 0u);
    Tree dst_expected = dst_before;
    dst_expected.erase(fs::relative(temp, w.dst()).string());
    EXPECT_EQ(dst_after, dst_expected) << "no user file is touched";
    EXPECT_EQ(read_tree(w.src()), src_before);
    auto summaries = _charger_historique_resume();
    ASSERT_EQ(summaries.size(), 1u);
    EXPECT_EQ(summaries[0]["status"], "pending");
    EXPECT_EQ(summaries[0]["operation_id"], sort.operation_id());

    // A second start finds nothing to do.
    EXPECT_FALSE(_recuperer_historique_incomplet().journal_existait);

    // The undo puts back everything that can be, and keeps the rest.
    UndoWorkerEnv env;
    env.proteges = quenza::sorting::CheminsProteges{};
    UndoRunResult u = _worker_annuler_dernier_tri(env);
    for (int i : {0, 1, 2, 4}) EXPECT_EQ(read_file(files[static_cast<std::size_t>(i)]), before.at(fs::relative(files[static_cast<std::size_t>(i)], w.src()).string()).content);
    EXPECT_TRUE(fs::exists(files[3])) << "an original never goes";
    EXPECT_EQ(u.conflits, 2) << u.fin.body;  // the two-copies case and the changed one: both stay
    EXPECT_TRUE(fs::exists(sort.target_for(files[5], 5)));
}

TEST(Recovery, OnlyTheNewestOperationIsKeptAndAStoppedSummaryKeepsItsNumber) {
    UndoWorld w;
    write_with_mtime(w.src() / "old.jpg", "old", 1);
    write_with_mtime(w.src() / "new.jpg", "new", 1);
    SortRun older(w.src(), w.dst(), false);
    older.input_count = 1;
    older.transfer(w.src() / "old.jpg", w.dst() / "old.jpg");
    older.finish();
    SortRun newer(w.src(), w.dst(), false);
    newer.input_count = 1;
    newer.transfer(w.src() / "new.jpg", w.dst() / "new.jpg");
    newer.stop();
    const auto number = _charger_historique_resume().back()["tri_number"];

    _recuperer_historique_incomplet();

    auto d = details_on_disk();
    ASSERT_EQ(d.size(), 1u);
    EXPECT_EQ(d[0]["operation_id"], newer.operation_id());
    auto summaries = _charger_historique_resume();
    EXPECT_EQ(summaries.back()["status"], "pending");
    EXPECT_EQ(summaries.back()["tri_number"], number);
}

TEST(Recovery, EveryPendingEntryDroppedRemovesTheDetailsButRecordsTheOperation) {
    UndoWorld w;
    write_with_mtime(w.src() / "a.jpg", "a", 1);
    SortRun sort(w.src(), w.dst(), false);
    UndoEntry e = sort.entry_for(w.src() / "a.jpg", w.dst() / "a.jpg", true);
    ASSERT_TRUE(_append_undo_journal(e, UndoEntryStatus::Pending));
    quenza::operations::_ecrire_json_atomique_generique(quenza::UNDO_DETAILS_FILE(), Json::array());

    _recuperer_historique_incomplet();

    EXPECT_FALSE(fs::exists(quenza::UNDO_DETAILS_FILE()));
    EXPECT_FALSE(fs::exists(quenza::UNDO_JOURNAL_FILE()));
    auto summaries = _charger_historique_resume();
    ASSERT_EQ(summaries.size(), 1u);
    EXPECT_EQ(summaries[0]["status"], "pending");
    EXPECT_TRUE(fs::exists(w.src() / "a.jpg"));
}

TEST(Recovery, AJournalOfNothingUsableIsDeletedAndTheRestLeftAlone) {
    UndoWorld w;
    fs::create_directories(quenza::UNDO_JOURNAL_FILE().parent_path());
    std::ofstream(quenza::UNDO_JOURNAL_FILE()) << "\n   \nnot json\n[1,2]\n{\"id\":\"x\"}\n";
    RecuperationDemarrage r = _recuperer_historique_incomplet();
    EXPECT_TRUE(r.journal_existait) << "the warning is still due";
    EXPECT_FALSE(fs::exists(quenza::UNDO_JOURNAL_FILE()));
    EXPECT_FALSE(fs::exists(quenza::UNDO_DETAILS_FILE()));
    EXPECT_FALSE(fs::exists(quenza::HISTORIQUE_FILE()));
}

// When the details cannot be written the journal is the only record of the
// interrupted sort: it stays, and the next start settles it again.
TEST(Recovery, TheJournalIsKeptWhenTheDetailsCannotBeWritten) {
    UndoWorld w;
    write_with_mtime(w.src() / "a.jpg", "a", 1);
    SortRun sort(w.src(), w.dst(), false);
    sort.input_count = 1;
    sort.transfer(w.src() / "a.jpg", w.dst() / "a.jpg");
    fs::create_directories(quenza::UNDO_DETAILS_FILE() / "blocker");

    RecuperationDemarrage r = _recuperer_historique_incomplet();
    EXPECT_TRUE(r.journal_conserve);
    EXPECT_TRUE(fs::exists(quenza::UNDO_JOURNAL_FILE()));
    EXPECT_EQ(_charger_historique_brut().size(), 1u);

    fs::remove_all(quenza::UNDO_DETAILS_FILE());
    r = _recuperer_historique_incomplet();
    EXPECT_FALSE(r.journal_conserve);
    EXPECT_EQ(details_on_disk().size(), 1u);
    EXPECT_FALSE(fs::exists(quenza::UNDO_JOURNAL_FILE()));
}
