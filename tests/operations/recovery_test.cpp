#include "operations/recovery.h"

#include "operations/damaged_files.h"
#include "operations/undo_fixture.h"
#include "operations/noteur_fichiers_faits.h"
#include "operations/journalled_transfer.h"
#include "operations/sort_worker.h"
#include "operations/transfer_window.h"
#include "operations/undo_worker.h"
#include "operations/worker_fixture.h"
#include "platform/os.h"
#include "sorting/destination_index.h"
#include "sorting/durable_write.h"
#include "sorting/sized_file.h"
#include "texts/texts.h"

#include "platform/error_log.h"

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <fstream>
#include <optional>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <functional>
#include <set>

namespace fs = std::filesystem;
using namespace quenza::operations;
using namespace quenza::test;
using quenza::Json;

namespace {

// The file at `p` written down as one the sort made, as the transfers do
// when they make it: a placed copy with the file it was copied from.
void made_by_the_sort(const fs::path& p, FichierFait::Sorte sorte, const std::vector<fs::path>& roots,
                      const fs::path& from = {}) {
    NoteurFichiersFaits noteur(FICHIERS_FAITS_TRI(), roots);
    struct stat st {};
    ASSERT_EQ(::lstat(p.c_str(), &st), 0) << p;
    struct stat origin = st;
    if (!from.empty()) {
        ASSERT_EQ(::lstat(from.c_str(), &origin), 0) << from;
    }
    struct stat folder {};
    ASSERT_EQ(::stat(p.parent_path().c_str(), &folder), 0) << p;
    const quenza::sorting::IdentiteDossier id{static_cast<std::uint64_t>(folder.st_dev),
                                              static_cast<std::uint64_t>(folder.st_ino)};
    if (sorte == FichierFait::Sorte::Copie) {
        quenza::sorting::_temoin_creations()->copie_posee(p, st, id, origin);
    } else {
        quenza::sorting::_temoin_creations()->temporaire_prevu(p, id);
    }
}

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
    // A cross-volume move whose verified copy reached its target while the
    // source is still there (the move had not deleted it yet).
    fs::path twice;
    {
        UndoEntry e = sort.entry_for(files[3], sort.target_for(files[3], 3), true);
        ASSERT_TRUE(_append_undo_journal(e, UndoEntryStatus::Pending));
        ASSERT_TRUE(quenza::sorting::_copier_fichier_interruptible(files[3], e.destination, {}).ok());
        twice = e.destination;
        made_by_the_sort(twice, FichierFait::Sorte::Copie, {w.src(), w.dst()}, files[3]);
    }
    // A copy cut short: only its hidden temporary exists.
    fs::path temp;
    std::vector<fs::path> leftovers;
    {
        UndoEntry e = sort.entry_for(files[4], sort.target_for(files[4], 4), true);
        ASSERT_TRUE(_append_undo_journal(e, UndoEntryStatus::Pending));
        temp = quenza::sorting::temp_path_for(e.destination);
        write_with_mtime(temp, "partial", 1);
        made_by_the_sort(temp, FichierFait::Sorte::Temporaire, {w.src(), w.dst()});
        write_with_mtime(fs::path(e.destination).parent_path() / ".other.jpg.QUENZA-copy-notours.tmp", "keep", 1);
        // Files named like temporaries that this program never wrote down
        // as made (a whole-name temporary and the nested one of a
        // cross-volume move of earlier versions, or a user's), in the
        // destination and the source folders the journal names: they stay.
        const std::string hex(32, 'a');
        for (const fs::path& folder : {fs::path(e.destination).parent_path(), files[4].parent_path()}) {
            const fs::path t1 = folder / (".IMG_9999.jpg.QUENZA-copy-" + hex + ".tmp");
            const fs::path t2 = folder / ("..IMG_9999.jpg.QUENZA-copy-" + hex + ".tmp.QUENZA-copy-" + hex + ".tmp");
            write_with_mtime(t1, "partial", 1);
            write_with_mtime(t2, "partial", 1);
            leftovers.push_back(t1);
            leftovers.push_back(t2);
        }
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
    EXPECT_EQ(st.size(), 4u) << "the move that never happened and the one rolled back are dropped";
    EXPECT_EQ(st[name(0)], "committed");
    EXPECT_EQ(st[name(2)], "committed") << "source gone, target with the recorded hash";
    EXPECT_EQ(st.count(name(3)), 0u) << "the same bytes at both places: the move is rolled back";
    EXPECT_FALSE(fs::exists(twice)) << "the program's own copy goes, the user's file stays";
    EXPECT_TRUE(fs::exists(files[3]));
    EXPECT_EQ(st.count(name(4)), 0u);
    EXPECT_EQ(st[name(5)], "pending") << "other content at the target";
    EXPECT_FALSE(fs::exists(temp)) << "the temporary of a copy whose original is whole is ours";
    for (const fs::path& p : leftovers) EXPECT_TRUE(fs::exists(p)) << "never written down as made: " << p;
    Tree dst_after = read_tree(w.dst());
    EXPECT_EQ(dst_after.erase(fs::relative(temp, w.dst()).string()), 0u);
    Tree dst_expected = dst_before;
    dst_expected.erase(fs::relative(temp, w.dst()).string());
    Tree src_expected = src_before;
    dst_expected.erase(fs::relative(twice, w.dst()).string());
    EXPECT_EQ(dst_after, dst_expected) << "no user file is touched";
    EXPECT_EQ(read_tree(w.src()), src_expected);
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
    EXPECT_EQ(u.conflits, 1) << u.fin.body;  // the changed one stays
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

// Lines the program cannot read may be the only trace of where files went:
// such a journal is never deleted, but kept aside and named.
TEST(Recovery, AJournalOfNothingUsableIsKeptAsideAndTheRestLeftAlone) {
    UndoWorld w;
    fs::create_directories(quenza::UNDO_JOURNAL_FILE().parent_path());
    const std::string text = "\n   \nnot json\n[1,2]\n{\"id\":\"x\"}\n";
    std::ofstream(quenza::UNDO_JOURNAL_FILE()) << text;
    RecuperationDemarrage r = _recuperer_historique_incomplet();
    EXPECT_TRUE(r.journal_existait) << "the warning is still due";
    EXPECT_FALSE(fs::exists(quenza::UNDO_JOURNAL_FILE()));
    ASSERT_FALSE(r.journal_mis_de_cote.empty());
    EXPECT_EQ(read_file(r.journal_mis_de_cote), text);
    EXPECT_EQ(r.lignes_illisibles, 3u);
    EXPECT_FALSE(fs::exists(quenza::UNDO_DETAILS_FILE()));
    EXPECT_FALSE(fs::exists(quenza::HISTORIQUE_FILE()));
}

// What a crash leaves in a sound journal (blank lines, NUL bytes, a last
// line cut short) is no damage: the journal is settled and deleted.
TEST(Recovery, ATornLastLineAndNulTailAreNoDamage) {
    const std::string tails[] = {std::string("{\"id\":\"ab\",\"status\":\"comm"), std::string(4, '\0'),
                                 std::string("\n\0\0\0\n", 5), std::string("{\"id\":\"ab\0\0\0", 12)};
    for (const std::string& tail : tails) {
        SCOPED_TRACE(tail.size());
        UndoWorld w;
        write_with_mtime(w.src() / "a.jpg", "a", 1);
        SortRun sort(w.src(), w.dst(), false);
        sort.input_count = 1;
        sort.transfer(w.src() / "a.jpg", w.dst() / "a.jpg");
        {
            std::ofstream j(quenza::UNDO_JOURNAL_FILE(), std::ios::binary | std::ios::app);
            j << "\n  \n" << tail;
        }
        RecuperationDemarrage r = _recuperer_historique_incomplet();
        EXPECT_TRUE(r.journal_existait);
        EXPECT_TRUE(r.journal_mis_de_cote.empty());
        EXPECT_EQ(r.lignes_illisibles, 0u);
        EXPECT_FALSE(fs::exists(quenza::UNDO_JOURNAL_FILE()));
        EXPECT_EQ(details_on_disk().size(), 1u);
    }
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

// A pending move whose two paths reach one file (a folder link on the way)
// is no cross-volume leftover: neither the start nor the undo removes it.
TEST(Recovery, OneFileReachedByTwoPathsIsNeverTakenForACopy) {
    UndoWorld w;
    write_with_mtime(w.src() / "a.jpg", "the only copy", 1);
    fs::create_directory_symlink(w.src(), w.dst());
    SortRun sort(w.src(), w.dst(), false);
    sort.input_count = 1;
    const UndoEntry e = sort.entry_for(w.src() / "a.jpg", w.dst() / "a.jpg", true);
    ASSERT_TRUE(_append_undo_journal(e, UndoEntryStatus::Pending));

    _recuperer_historique_incomplet();
    EXPECT_EQ(read_file(w.src() / "a.jpg"), "the only copy");
    UndoWorkerEnv env;
    env.proteges = quenza::sorting::CheminsProteges{};
    _worker_annuler_dernier_tri(env);
    EXPECT_EQ(read_file(w.src() / "a.jpg"), "the only copy");
}

// A pending record is the program's word only for the files of its sort:
// one naming a file outside the sort's folders (a damaged or foreign
// record) never has that file removed, even when its twin is elsewhere.
TEST(Recovery, ARecordNamingAFileOutsideTheSortFoldersNeverHasItRemoved) {
    struct Case {
        const char* name;
        // The record's two paths, the twin files being made there.
        std::function<fs::path(const UndoWorld&)> source;
        std::function<fs::path(const UndoWorld&)> destination;
    };
    const Case cases[] = {
        {"DestinationOutsideTheDestinationFolder", [](const UndoWorld& w) { return w.src() / "a.jpg"; },
         [](const UndoWorld& w) { return w.dir().path() / "backup" / "a.jpg"; }},
        {"DestinationClimbingOutOfItByDotDot", [](const UndoWorld& w) { return w.src() / "a.jpg"; },
         [](const UndoWorld& w) { return w.dst() / ".." / "backup" / "a.jpg"; }},
        {"SourceOutsideTheSourceFolder", [](const UndoWorld& w) { return w.dir().path() / "backup" / "a.jpg"; },
         [](const UndoWorld& w) { return w.dst() / "Images" / "a.jpg"; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UndoWorld w;
        fs::create_directories(w.src());
        fs::create_directories(w.dst());
        const fs::path source = c.source(w);
        const fs::path destination = c.destination(w);
        fs::create_directories(source.parent_path());
        fs::create_directories(destination.parent_path());
        write_with_mtime(source, "the same bytes", 1);
        write_with_mtime(destination, "the same bytes", 1);
        SortRun sort(w.src(), w.dst(), false);
        sort.input_count = 1;
        const UndoEntry e = sort.entry_for(source, destination, true);
        ASSERT_TRUE(_append_undo_journal(e, UndoEntryStatus::Pending));

        _recuperer_historique_incomplet();
        EXPECT_EQ(read_file(source), "the same bytes");
        EXPECT_TRUE(fs::exists(destination)) << "removed on the word of a record outside the sort's folders";
    }
}

// A "pending" line naming two files of the same bytes is never the
// program's word that one of them is its copy: the line may not say where
// its sort worked, name the root of the file system, or name the twins' own
// folders. Only the copy a move wrote down when it placed it, untouched
// since, goes.
TEST(Recovery, APendingLineNeverHasATwinRemovedOnItsOwnWord) {
    enum class Record { None, Untouched, ReplacedSinceBySameBytes };
    struct Case {
        const char* name;
        // The line's roots; absent when nullopt. Empty text: the sort's own.
        std::optional<std::string> source_root;
        std::optional<std::string> destination_root;
        // The twins under the sort's folders rather than in a user's two.
        bool in_sort_folders;
        Record record;
        bool copy_goes;
    };
    const Case cases[] = {
        {"NoRoots", std::nullopt, std::nullopt, false, Record::None, false},
        {"SlashRoots", std::string("/"), std::string("/"), false, Record::None, false},
        {"TheTwinsFoldersAsRoots", std::string("Documents"), std::string("Backup"), false, Record::None, false},
        {"TheSortFoldersButNothingWrittenDown", std::string(), std::string(), true, Record::None, false},
        {"ACopyWrittenDownThenReplacedByTheSameBytes", std::string(), std::string(), true,
         Record::ReplacedSinceBySameBytes, false},
        {"ACopyWrittenDownAndUntouched", std::string(), std::string(), true, Record::Untouched, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UndoWorld w;
        fs::create_directories(w.src());
        fs::create_directories(w.dst());
        const fs::path home = w.dir().path();
        const fs::path source = c.in_sort_folders ? w.src() / "contrat.pdf" : home / "Documents" / "contrat.pdf";
        const fs::path destination =
            c.in_sort_folders ? w.dst() / "Documents" / "contrat.pdf" : home / "Backup" / "contrat.pdf";
        fs::create_directories(source.parent_path());
        fs::create_directories(destination.parent_path());
        write_with_mtime(source, "the signed contract", 1);
        write_with_mtime(destination, "the signed contract", 1);
        if (c.record != Record::None) {
            made_by_the_sort(destination, FichierFait::Sorte::Copie, {w.src(), w.dst()}, source);
        }
        if (c.record == Record::ReplacedSinceBySameBytes) {
            // Another file since: the inode written down is no longer there.
            const fs::path aside = destination.parent_path() / "kept-open";
            fs::rename(destination, aside);
            write_with_mtime(destination, "the signed contract", 1);
        }

        const auto root = [&](const std::optional<std::string>& r, const fs::path& own) -> std::optional<std::string> {
            if (!r) return std::nullopt;
            if (r->empty()) return own.string();
            if (*r == "/") return *r;
            return (home / *r).string();
        };
        Json entry = Json::object();
        entry["id"] = "0123456789abcdef0123456789abcdef";
        entry["operation_id"] = "fedcba9876543210fedcba9876543210";
        entry["operation_input_count"] = 1;
        if (auto r = root(c.source_root, w.src())) entry["operation_source_root"] = *r;
        if (auto r = root(c.destination_root, w.dst())) entry["operation_destination_root"] = *r;
        entry["source"] = source.string();
        entry["destination"] = destination.string();
        entry["hash"] = nullptr;
        entry["size"] = 19;
        entry["mtime_ns"] = 1;
        entry["timestamp"] = "2026-01-02T03:04:05+00:00";
        entry["status"] = "pending";
        Json line = Json::object();
        line["id"] = entry["id"];
        line["status"] = "pending";
        line["entry"] = entry;
        fs::create_directories(quenza::UNDO_JOURNAL_FILE().parent_path());
        { std::ofstream(quenza::UNDO_JOURNAL_FILE(), std::ios::binary) << line.dump() << "\n"; }

        _recuperer_historique_incomplet();

        EXPECT_EQ(read_file(source), "the signed contract") << "the original never goes";
        EXPECT_EQ(fs::exists(destination), !c.copy_goes);
        if (fs::exists(destination)) {
            EXPECT_EQ(read_file(destination), "the signed contract");
        }
    }
}

// A file named like one of the program's temporaries beside a target the
// journal names stays unless the sort wrote it down as made.
TEST(Recovery, AFileNamedLikeATemporaryStaysUnlessTheSortMadeIt) {
    UndoWorld w;
    fs::create_directories(w.src());
    SortRun sort(w.src(), w.dst(), false);
    sort.input_count = 1;
    write_with_mtime(w.src() / "a.jpg", "a photo", 1);
    const fs::path target = w.dst() / "Images" / "a.jpg";
    fs::create_directories(target.parent_path());
    // Never made: its line says so, and the file stays at its source.
    ASSERT_TRUE(_append_undo_journal(sort.entry_for(w.src() / "a.jpg", target, true), UndoEntryStatus::Pending));
    const fs::path theirs = quenza::sorting::temp_path_for(target);
    const fs::path ours = quenza::sorting::temp_path_for(target);
    write_with_mtime(theirs, "a user's file", 1);
    write_with_mtime(ours, "partial", 1);
    made_by_the_sort(ours, FichierFait::Sorte::Temporaire, {w.src(), w.dst()});

    _recuperer_historique_incomplet();

    EXPECT_EQ(read_file(theirs), "a user's file") << "named like a temporary, never made by the program";
    EXPECT_FALSE(fs::exists(ours)) << "the sort's own temporary goes";
    EXPECT_EQ(read_file(w.src() / "a.jpg"), "a photo");
}

// A move across volumes cut off after its copy took its name leaves the
// same bytes at both places, and the start removes the copy; so does an
// undo cut off after it put the file back, whose next run removes the
// sorted copy. The copy's folder swapped meanwhile for a link to the
// original's folder never has the original removed in its place.
TEST(Recovery, TheCopyBesideItsOriginalIsRemovedButNeverTheOriginalThroughALink) {
    for (const bool undo : {false, true}) {
        SCOPED_TRACE(undo ? "the next undo after a cut-off undo" : "the start after a cut-off move");
        UndoWorld w;
        const fs::path original = w.src() / "lot" / "a.jpg";
        const fs::path copy = w.dst() / "Photos" / "a.jpg";
        fs::create_directories(original.parent_path());
        fs::create_directories(copy.parent_path());
        write_with_mtime(original, "the only original", 1);
        write_with_mtime(copy, "the only original", 1);
        SortRun sort(w.src(), w.dst(), false);
        sort.input_count = 1;
        const UndoEntry e = sort.entry_for(original, copy, true);
        ASSERT_TRUE(_append_undo_journal(e, UndoEntryStatus::Pending));
        if (undo) {
            ASSERT_TRUE(_append_undo_journal(e, UndoEntryStatus::Committed, false));
            _recuperer_historique_incomplet();
        } else {
            made_by_the_sort(copy, FichierFait::Sorte::Copie, {w.src(), w.dst()}, original);
        }
        bool swapped = false;
        quenza::sorting::ScopedAfterRegularOpen swap([&](const char* p) {
            if (!swapped && fs::path(p) == copy) {
                swapped = true;
                fs::rename(copy.parent_path(), w.dst() / "aside");
                fs::create_directory_symlink(original.parent_path(), copy.parent_path());
            }
        });
        if (undo) {
            // The two trees on two volumes: only a move back across volumes
            // can be cut off with the file at both places.
            quenza::platform::OsFake os;
            os.volume = [root = w.src().string()](const fs::path& p) -> std::optional<std::uint64_t> {
                return p.string().rfind(root, 0) == 0 ? 1 : 2;
            };
            quenza::platform::ScopedOsFake across(os);
            UndoWorkerEnv env;
            env.proteges = quenza::sorting::CheminsProteges{};
            _worker_annuler_dernier_tri(env);
        } else {
            _recuperer_historique_incomplet();
        }
        ASSERT_TRUE(swapped);
        EXPECT_EQ(read_file(original), "the only original");
    }
}

namespace {

std::vector<std::string> lines_of(const fs::path& p) {
    std::vector<std::string> out;
    std::ifstream in(p, std::ios::binary);
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
}

// Each content of `before` is found exactly once in the two trees together.
void expect_each_file_once(const Tree& before, const fs::path& src, const fs::path& dst) {
    std::multiset<std::string> found;
    for (const auto& root : {src, dst}) {
        for (const auto& [rel, st] : read_tree(root)) found.insert(st.content);
    }
    std::multiset<std::string> expected;
    for (const auto& [rel, st] : before) expected.insert(st.content);
    EXPECT_EQ(found, expected) << "a file lost or present twice";
}

struct JournalDamage {
    const char* name;
    // The journal's lines (two per moved file) in, the damaged text out.
    std::function<std::string(const std::vector<std::string>&)> damage;
    std::size_t unreadable;
    // Files whose lines are all unreadable stay sorted; the others go back.
    int readable_files;
};

std::string joined(const std::vector<std::string>& lines) {
    std::string out;
    for (const auto& l : lines) out += l + "\n";
    return out;
}

}  // namespace

// A move sort killed after its files moved, then its journal damaged: every
// line that still reads is used, the journal is kept aside (never deleted)
// and named, and every file it still describes can be undone.
TEST(Recovery, ADamagedJournalIsKeptAsideAndEveryReadableLineIsUsed) {
    const auto wrong_types = [](std::string line) {
        Json e = Json::parse(line);
        e["entry"]["source"] = 12;
        e["entry"]["destination"] = Json::array({"x"});
        return e.dump();
    };
    const JournalDamage cases[] = {
        {"garbage", [](const auto&) { return std::string("\x01\x02 garbage \xff\xfe\n%%%%\n"); }, 2, 0},
        {"null", [](const auto&) { return std::string("null\n"); }, 1, 0},
        {"number", [](const auto&) { return std::string("42\n"); }, 1, 0},
        {"object_of_another_kind", [](const auto&) { return std::string("{\"x\":1}\n"); }, 1, 0},
        {"every_line_with_members_of_the_wrong_types",
         [&](const auto& lines) {
             std::vector<std::string> out;
             for (const auto& l : lines) out.push_back(wrong_types(l));
             return joined(out);
         },
         6, 0},
        {"both_lines_of_one_file_with_wrong_types",
         [&](const auto& lines) {
             std::vector<std::string> out = lines;
             out[0] = wrong_types(out[0]);
             out[1] = wrong_types(out[1]);
             return joined(out);
         },
         2, 2},
        {"one_bad_byte_in_a_line",
         [](const auto& lines) {
             std::vector<std::string> out = lines;
             out[2][out[2].size() / 2] = '\xff';
             return joined(out);
         },
         1, 3},
        {"a_foreign_line_in_the_middle",
         [](const auto& lines) {
             std::vector<std::string> out = lines;
             out.insert(out.begin() + 3, "[\"not\", \"an\", \"event\"]");
             return joined(out);
         },
         1, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        UndoWorld w;
        const Tree before = make_source_tree(w.src(), 3);
        SortRun sort(w.src(), w.dst(), false);
        sort.input_count = 3;
        int i = 0;
        for (const auto& [rel, st] : before) {
            sort.transfer(w.src() / rel, sort.target_for(w.src() / rel, i++));
        }
        const std::string damaged = c.damage(lines_of(quenza::UNDO_JOURNAL_FILE()));
        { std::ofstream(quenza::UNDO_JOURNAL_FILE(), std::ios::binary | std::ios::trunc) << damaged; }

        const fs::path log = w.dir().path() / "erreurs.log";
        quenza::init_error_log(log);
        RecuperationDemarrage r = _recuperer_historique_incomplet();
        quenza::close_error_log();
        EXPECT_TRUE(r.journal_existait);
        EXPECT_FALSE(fs::exists(quenza::UNDO_JOURNAL_FILE()));
        ASSERT_FALSE(r.journal_mis_de_cote.empty()) << "a damaged journal is never deleted";
        EXPECT_EQ(r.journal_mis_de_cote.parent_path(), quenza::UNDO_JOURNAL_FILE().parent_path());
        EXPECT_EQ(read_file(r.journal_mis_de_cote), damaged);
        EXPECT_EQ(r.lignes_illisibles, c.unreadable);
        EXPECT_EQ(r.dossier_destination, c.readable_files > 0 ? w.dst().string() : std::string());
        EXPECT_NE(read_file(log).find(r.journal_mis_de_cote.string()), std::string::npos)
            << "the error log names the kept journal";
        expect_each_file_once(before, w.src(), w.dst());

        UndoWorkerEnv env;
        env.proteges = quenza::sorting::CheminsProteges{};
        const UndoRunResult u = _worker_annuler_dernier_tri(env);
        EXPECT_EQ(u.conflits + u.erreurs, 0) << u.fin.body;
        EXPECT_EQ(static_cast<int>(read_tree(w.src()).size()), c.readable_files) << u.fin.body;
        expect_each_file_once(before, w.src(), w.dst());
    }
}

// ---------------------------------------------------------------------------
// Processes killed across volumes: a cross-volume move sort killed at each
// of its steps, then the start and an undo; and an undo of such a sort
// killed at each of its steps, then the start and the undo again.

namespace {

struct Killer {
    int k = 0;
    // Copy threads reach the seams too.
    std::atomic<int> n{0};
    void step() {
        if (++n == k) ::raise(SIGKILL);
    }
};

// Called at every finished temporary, and at every sync of a folder copies
// went into, before its step is counted, in the child a test runs killed
// (empty: nothing more).
std::function<void(const fs::path& temp, const fs::path& target)> also_at_temp_complete;
std::function<void(const fs::path& folder)> also_at_folder_sync;

// Every seam of a transfer, a journal line and a data-file save counts as
// one step: a file renamed aside to be removed, before its unlink, too.
struct KillSeams {
    Killer& killer;
    quenza::sorting::TransferFaults faults;
    std::optional<ScopedJournalFault> journal;
    std::optional<ScopedJournalSyncFault> group_sync;
    std::optional<quenza::sorting::ScopedTransferFaults> transfers;
    std::optional<quenza::sorting::ScopedDurableWriteFault> saves;
    explicit KillSeams(Killer& k) : killer(k) {
        faults.write_block = [this](std::size_t) {
            killer.step();
            return std::error_code{};
        };
        faults.temp_complete = [this](const fs::path& temp, const fs::path& target) {
            if (also_at_temp_complete) also_at_temp_complete(temp, target);
            killer.step();
        };
        faults.set_aside = [this](const fs::path&) { killer.step(); };
        faults.before_rename = [this](const fs::path&, const fs::path&) { killer.step(); };
        faults.folder_sync = [this](const fs::path& folder) {
            if (also_at_folder_sync) also_at_folder_sync(folder);
            killer.step();
        };
        faults.delete_source = [this](const fs::path&) {
            killer.step();
            return std::error_code{};
        };
        journal.emplace([this](const UndoEntry&, UndoEntryStatus) {
            killer.step();
            return false;
        });
        group_sync.emplace([this] {
            killer.step();
            return false;
        });
        transfers.emplace(faults);
        saves.emplace([this](quenza::sorting::DurableWriteStep, const fs::path&) {
            killer.step();
            return std::error_code{};
        });
    }
};

// The source root on one volume, everything else on another.
quenza::platform::OsFake two_volumes(const fs::path& source_root) {
    quenza::platform::OsFake os;
    const std::string root = source_root.string();
    os.volume = [root](const fs::path& p) -> std::optional<std::uint64_t> {
        return p.string().rfind(root, 0) == 0 ? 1 : 2;
    };
    return os;
}

// Runs `body` in a child killed at its `k`-th step; true when the child ran
// to its end instead.
bool run_killed_at(int k, const std::function<void()>& body) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        Killer killer{k};
        KillSeams seams(killer);
        body();
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    const bool finished = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    EXPECT_TRUE(finished || (WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)) << status;
    return finished;
}

void sort_headless(quenza::test::SortTree& t, bool is_move = true) {
    auto inbox = std::make_shared<UiInbox>();
    auto run = t.run(t.config(is_move), inbox);
    FinsOperation fins;
    _worker_tri(run, quenza::texts::Language(), fins);
}

UndoRunResult undo_fr() {
    UndoWorkerEnv env;
    env.proteges = quenza::sorting::CheminsProteges{};
    env.lang = quenza::texts::FR;
    return _worker_annuler_dernier_tri(env);
}

// What must hold after the start and an undo, whatever was killed: the
// tree as it was before the sort, no temporary of the program in a user
// folder or in the data folder, and nothing left to undo.
void expect_whole_again(const quenza::test::SortTree& t, const std::map<std::string, std::string>& originals,
                        const UndoRunResult& u) {
    EXPECT_EQ(quenza::test::tree(t.dir.path()), originals) << u.fin.body;
    for (auto it = fs::recursive_directory_iterator(t.dir.path()); it != fs::recursive_directory_iterator(); ++it) {
        EXPECT_FALSE(quenza::sorting::est_copie_temporaire(it->path().filename().string())) << it->path();
    }
    for (auto it = fs::recursive_directory_iterator(t.data.path()); it != fs::recursive_directory_iterator(); ++it) {
        EXPECT_FALSE(quenza::sorting::parse_writer_temp(it->path())) << it->path();
    }
    for (const Json& e : _charger_historique_brut()) {
        const std::string s = e.value("status", "committed");
        EXPECT_TRUE(s != "pending" && s != "committed") << e.dump();
    }
}

// The undo after the start: it succeeds, or finds nothing left to undo,
// and leaves the tree whole again.
void undo_and_expect_whole_again(const quenza::test::SortTree& t, const std::map<std::string, std::string>& originals) {
    const UndoRunResult u = undo_fr();
    if (u.fin.kind != "info") {
        EXPECT_EQ(u.fin.kind, "success") << u.fin.body;
        EXPECT_EQ(u.fin.title, "Annulation réussie");
    }
    expect_whole_again(t, originals, u);
}

}  // namespace

// Both trees in memory where the machine has it (the volumes are told apart
// by the OS fake): every kill point costs a fork, not a disk sync.
std::optional<quenza::test::ScopedEnv> temp_in_memory() {
    std::error_code ec;
    if (fs::is_directory("/dev/shm", ec)) {
        return std::optional<quenza::test::ScopedEnv>(std::in_place, "TMPDIR", "/dev/shm");
    }
    return std::nullopt;
}

TEST(CrashAcrossVolumes, AMoveSortKilledAtAnyStepIsPutRightAndUndone) {
    const auto in_memory = temp_in_memory();
    int points = 0;
    for (int k = 1; k < 300; ++k) {
        SCOPED_TRACE(k);
        quenza::test::SortTree t;
        const auto originals = quenza::test::tree(t.dir.path());
        quenza::platform::ScopedOsFake fake(two_volumes(t.src));
        const bool finished = run_killed_at(k, [&] { sort_headless(t); });

        const RecuperationDemarrage r = _recuperer_historique_incomplet();
        EXPECT_TRUE(r.journal_mis_de_cote.empty()) << "a crash damages nothing";
        undo_and_expect_whole_again(t, originals);
        if (finished) break;
        ++points;
    }
    EXPECT_GE(points, 30);
}

// A group of moves to another volume killed at its first removal, halfway
// through them and at its last: every copy of the group has its name before
// any source goes, and only the sources before the kill have gone. The start
// and the undo give the tree back.
TEST(CrashAcrossVolumes, AMoveGroupKilledBeforeAndAfterItsRemovalsIsPutRightAndUndone) {
    const auto in_memory = temp_in_memory();
    constexpr int lot = 12;
    for (const int kill_at : {1, lot / 2, lot}) {
        SCOPED_TRACE(kill_at);
        quenza::test::SortTree t;
        // Files with nothing in common, none already in the destination:
        // one group.
        fs::remove_all(t.src);
        fs::remove_all(t.dst);
        fs::create_directories(t.dst);
        for (int i = 0; i < lot; ++i) {
            t.put("source/lot/piece" + std::to_string(i) + ".txt", "contenu " + std::to_string(i),
                  quenza::test::on_day(2017, 1 + i % 12, 1 + i));
        }
        const auto originals = quenza::test::tree(t.dir.path());
        quenza::platform::ScopedOsFake fake(two_volumes(t.src));
        const pid_t pid = ::fork();
        if (pid == 0) {
            int removals = 0;
            quenza::sorting::TransferFaults faults;
            faults.delete_source = [&](const fs::path&) {
                if (++removals == kill_at) ::raise(SIGKILL);
                return std::error_code{};
            };
            quenza::sorting::ScopedTransferFaults seam(faults);
            sort_headless(t);
            ::_exit(0);
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;

        std::size_t sources = 0;
        std::size_t named = 0;
        for (const auto& [rel, content] : quenza::test::tree(t.dir.path())) {
            if (rel.rfind("source/", 0) == 0) ++sources;
            if (rel.rfind("destination/", 0) == 0 && !quenza::sorting::est_copie_temporaire(fs::path(rel).filename().string())) {
                ++named;
            }
        }
        EXPECT_EQ(named, static_cast<std::size_t>(lot)) << "every copy of the group has its name before a source goes";
        EXPECT_EQ(sources, static_cast<std::size_t>(lot - (kill_at - 1))) << "only the sources before the kill are gone";

        const RecuperationDemarrage r = _recuperer_historique_incomplet();
        EXPECT_TRUE(r.journal_mis_de_cote.empty()) << "a crash damages nothing";
        undo_and_expect_whole_again(t, originals);
    }
}

TEST(CrashAcrossVolumes, AnUndoKilledAtAnyStepIsFinishedByTheNextOne) {
    const auto in_memory = temp_in_memory();
    int points = 0;
    for (int k = 1; k < 300; ++k) {
        SCOPED_TRACE(k);
        quenza::test::SortTree t;
        const auto originals = quenza::test::tree(t.dir.path());
        quenza::platform::ScopedOsFake fake(two_volumes(t.src));
        sort_headless(t);
        ASSERT_NE(quenza::test::tree(t.dir.path()), originals);
        const bool finished = run_killed_at(k, [&] { undo_fr(); });

        _recuperer_historique_incomplet();
        // Killed after its last record: nothing is left for the next one.
        bool left = false;
        for (const Json& e : _charger_historique_brut()) {
            const std::string s = e.value("status", "committed");
            left = left || s == "pending" || s == "committed";
        }
        const UndoRunResult u = undo_fr();
        EXPECT_EQ(u.fin.kind, left ? "success" : "info") << u.fin.body;
        if (left) {
            EXPECT_EQ(u.fin.title, "Annulation réussie");
        }
        expect_whole_again(t, originals, u);
        if (finished) break;
        ++points;
    }
    EXPECT_GE(points, 30);
}

// An undo across volumes killed at each of its steps, then a start and
// nothing else: the start alone leaves no temporary of the program in any
// folder, and every file is still there (at its place, its sorted place, or
// both for a file whose copy back was complete). The undo after it gives
// the tree back.
TEST(CrashAcrossVolumes, AStartAfterAnUndoKilledAtAnyStepLeavesNoTemporary) {
    const auto in_memory = temp_in_memory();
    int points = 0;
    for (int k = 1; k < 300; ++k) {
        SCOPED_TRACE(k);
        quenza::test::SortTree t;
        const auto originals = quenza::test::tree(t.dir.path());
        quenza::platform::ScopedOsFake fake(two_volumes(t.src));
        sort_headless(t);
        const bool finished = run_killed_at(k, [&] { undo_fr(); });

        _recuperer_historique_incomplet();
        std::multiset<std::string> left;
        for (auto it = fs::recursive_directory_iterator(t.dir.path()); it != fs::recursive_directory_iterator(); ++it) {
            const bool temporary = quenza::sorting::est_copie_temporaire(it->path().filename().string());
            EXPECT_FALSE(temporary) << it->path();
            if (!temporary && it->is_regular_file()) left.insert(quenza::test::read_file(it->path()));
        }
        for (auto it = fs::recursive_directory_iterator(t.data.path()); it != fs::recursive_directory_iterator(); ++it) {
            EXPECT_FALSE(quenza::sorting::parse_writer_temp(it->path())) << it->path();
        }
        for (const std::string& content : quenza::test::contents(originals)) {
            EXPECT_GE(left.count(content), quenza::test::contents(originals).count(content)) << content;
        }
        undo_and_expect_whole_again(t, originals);
        if (finished) break;
        ++points;
    }
    EXPECT_GE(points, 30);
}

// The same kills, then the start alone: no file is left at two places. An
// undo cut off between putting a file back across volumes and removing the
// sorted one is finished by the start, as the undo would have, since the
// file put back is the very copy the undo wrote down when it made it.
TEST(CrashAcrossVolumes, AStartAfterAnUndoKilledAtAnyStepLeavesNoFileInTwoPlaces) {
    const auto in_memory = temp_in_memory();
    int points = 0;
    int cut_between = 0;
    for (int k = 1; k < 300; ++k) {
        SCOPED_TRACE(k);
        quenza::test::SortTree t;
        const auto originals = quenza::test::tree(t.dir.path());
        quenza::platform::ScopedOsFake fake(two_volumes(t.src));
        sort_headless(t);
        const bool finished = run_killed_at(k, [&] { undo_fr(); });
        const auto count_contents = [&] {
            std::multiset<std::string> left;
            for (auto it = fs::recursive_directory_iterator(t.dir.path()); it != fs::recursive_directory_iterator();
                 ++it) {
                if (it->is_regular_file() && !quenza::sorting::est_copie_temporaire(it->path().filename().string())) {
                    left.insert(quenza::test::read_file(it->path()));
                }
            }
            return left;
        };
        const std::multiset<std::string> expected = quenza::test::contents(originals);
        cut_between += count_contents().size() > expected.size() ? 1 : 0;

        _recuperer_historique_incomplet();
        const std::multiset<std::string> left = count_contents();
        for (const std::string& content : expected) {
            EXPECT_EQ(left.count(content), expected.count(content)) << "lost or at two places: " << content;
        }
        EXPECT_EQ(left.size(), expected.size());
        undo_and_expect_whole_again(t, originals);
        if (finished) break;
        ++points;
    }
    EXPECT_GE(points, 30);
    EXPECT_GE(cut_between, 1) << "some kills must fall between the copy back and the removal";
}

// A move sort on one volume killed at each of its steps, groups included:
// killed while a group's "pending" lines are written, before their sync,
// and between the renames that follow it. The next start settles what the
// journal names (a file still at its source was never moved, one at its
// destination was) and the undo gives the tree back.
TEST(CrashOnOneVolume, AMoveSortKilledInsideAGroupIsPutRightAndUndone) {
    const auto in_memory = temp_in_memory();
    int points = 0;
    int inside_a_group = 0;
    for (int k = 1; k < 400; ++k) {
        SCOPED_TRACE(k);
        quenza::test::SortTree t;
        for (int i = 0; i < 12; ++i) {
            t.put("source/lot/piece" + std::to_string(i) + ".txt", std::string(static_cast<std::size_t>(20 + i), 'b'),
                  quenza::test::on_day(2016, 1 + i, 2));
        }
        const auto originals = quenza::test::tree(t.dir.path());
        const bool finished = run_killed_at(k, [&] { sort_headless(t); });

        // Lines written and not followed by a move: more than one is a kill
        // inside a group (a move alone has at most one).
        std::size_t not_moved = 0;
        for (const Json& e : _charger_historique_brut()) {
            if (e.value("status", "") == "pending" && fs::exists(e["source"].get<std::string>()) &&
                !fs::exists(e["destination"].get<std::string>())) {
                ++not_moved;
            }
        }
        inside_a_group += not_moved > 1 ? 1 : 0;

        const RecuperationDemarrage r = _recuperer_historique_incomplet();
        EXPECT_TRUE(r.journal_mis_de_cote.empty()) << "a crash damages nothing";
        // Settled: every record left names a file that arrived (and may
        // have been moved on since, as a copy moved aside).
        const auto records = _charger_historique_brut();
        std::set<std::string> moved_on;
        for (const Json& e : records) moved_on.insert(e["source"].get<std::string>());
        for (const Json& e : records) {
            const std::string d = e["destination"].get<std::string>();
            EXPECT_TRUE(fs::exists(d) || moved_on.count(d)) << e.dump();
        }
        undo_and_expect_whole_again(t, originals);
        if (finished) break;
        ++points;
    }
    EXPECT_GE(points, 60);
    EXPECT_GE(inside_a_group, 10);
}

// A copy sort killed at each of its steps, copies under way on their
// threads included (their blocks, their temporaries, their renames): no
// source is ever touched, the next start settles what the journal names,
// and the undo leaves the tree as it was, with no copy or temporary left.
TEST(CrashOnOneVolume, ACopySortKilledWhileCopiesRunTogetherLosesNothing) {
    const auto in_memory = temp_in_memory();
    int points = 0;
    for (int k = 1; k < 400; ++k) {
        SCOPED_TRACE(k);
        quenza::test::SortTree t;
        for (int i = 0; i < 8; ++i) {
            t.put("source/lot/copie" + std::to_string(i) + ".txt", std::string(static_cast<std::size_t>(30 + i), 'c'),
                  quenza::test::on_day(2015, 1 + i, 3));
        }
        const auto originals = quenza::test::tree(t.dir.path());
        const auto sources = quenza::test::tree(t.src);
        const bool finished = run_killed_at(k, [&] { sort_headless(t, false); });
        EXPECT_EQ(quenza::test::tree(t.src), sources) << "a copy sort never touches a source";

        const RecuperationDemarrage r = _recuperer_historique_incomplet();
        EXPECT_TRUE(r.journal_mis_de_cote.empty()) << "a crash damages nothing";
        undo_and_expect_whole_again(t, originals);
        if (finished) break;
        ++points;
    }
    EXPECT_GE(points, 60);
}

// ---------------------------------------------------------------------------
// Processes killed inside a group, on one volume: a group of moves or of
// copies holds files of one content (each a duplicate of the first, decided
// against the group itself) and files wanting one name (each given the next
// free one beside the group's), and the sort is killed at each of its steps
// in turn. After the start nothing is lost and nothing is there twice, and
// the undo gives every file back, byte for byte, where it was.

namespace {

// The fixture's tree with a group's worth of files of three contents, all
// named alike, newer one after the other (so none displaces another).
void add_group_of_duplicates(quenza::test::SortTree& t) {
    for (int i = 0; i < 9; ++i) {
        t.put("source/lot" + std::to_string(i) + "/releve.txt", "releve " + std::to_string(i % 3),
              quenza::test::on_day(2021, 2, 1 + i));
    }
}

// Every content as often as before across the two roots (a move sort), or
// the source whole and no content copied more often than it is there (a
// copy sort), and no temporary left.
void expect_nothing_lost_nor_twice(const quenza::test::SortTree& t, const Tree& before, bool is_move) {
    if (is_move) {
        expect_each_file_once(before, t.src, t.dst);
    } else {
        const Tree src_before = [&] {
            Tree only;
            for (const auto& [rel, st] : before) {
                if (rel.rfind("source/", 0) == 0) only.emplace(rel.substr(7), st);
            }
            return only;
        }();
        std::map<std::string, int> in_src;
        for (const auto& [rel, st] : read_tree(t.src)) in_src[st.content] += 1;
        std::map<std::string, int> in_src_before;
        for (const auto& [rel, st] : src_before) in_src_before[st.content] += 1;
        EXPECT_EQ(in_src, in_src_before) << "a copy sort leaves the source whole";
        std::map<std::string, int> in_dst;
        for (const auto& [rel, st] : read_tree(t.dst)) in_dst[st.content] += 1;
        std::map<std::string, int> dst_before;
        for (const auto& [rel, st] : before) {
            if (rel.rfind("destination/", 0) == 0) dst_before[st.content] += 1;
        }
        for (const auto& [content, n] : in_dst) {
            EXPECT_LE(n, in_src_before[content] + dst_before[content]) << "copied twice: " << content;
        }
    }
    for (auto it = fs::recursive_directory_iterator(t.dir.path()); it != fs::recursive_directory_iterator(); ++it) {
        EXPECT_FALSE(quenza::sorting::est_copie_temporaire(it->path().filename().string())) << it->path();
    }
}

// Files filed between the fixture's two displacements: when the invoice
// comes to take the place of the newer report, the window holds their
// moves, and the report's and the invoice's lines go with its sync.
void add_group_before_a_displacement(quenza::test::SortTree& t) {
    for (int i = 0; i < 5; ++i) {
        t.put("source/avant/fiche" + std::to_string(i) + ".txt", "fiche " + std::to_string(i),
              quenza::test::on_day(2019 + (i + 8) / 12, 1 + (i + 8) % 12, 10));
    }
}

// More files than three groups of moves hold, with like names and contents
// across them: a group is renamed on its own thread while the next ones are
// decided.
void add_groups_renamed_beside_the_next(quenza::test::SortTree& t) {
    for (int i = 0; i < 200; ++i) {
        t.put("source/serie" + std::to_string(i / 100) + "/page" + std::to_string(i % 100) + ".txt",
              i % 7 == 0 ? "page " + std::to_string(i % 100) : "page " + std::to_string(i),
              quenza::test::on_day(2016, 1 + i % 3, 4));
    }
}

void kill_inside_groups(bool is_move, void (*add)(quenza::test::SortTree&) = add_group_of_duplicates,
                        int step = 1) {
    const auto in_memory = temp_in_memory();
    int points = 0;
    for (int k = 1; k < 400 * step; k += step) {
        SCOPED_TRACE(k);
        quenza::test::SortTree t;
        add(t);
        const auto originals = quenza::test::tree(t.dir.path());
        const Tree before = read_tree(t.dir.path());
        const bool finished = run_killed_at(k, [&] { sort_headless(t, is_move); });

        const RecuperationDemarrage r = _recuperer_historique_incomplet();
        EXPECT_TRUE(r.journal_mis_de_cote.empty()) << "a crash damages nothing";
        expect_nothing_lost_nor_twice(t, before, is_move);
        undo_and_expect_whole_again(t, originals);
        if (::testing::Test::HasFailure()) break;
        if (finished) break;
        ++points;
    }
    EXPECT_GE(points, 30);
}

}  // namespace

TEST(CrashInAGroup, AMoveSortKilledInsideAGroupWithDuplicatesIsPutRightAndUndone) { kill_inside_groups(true); }

TEST(CrashInAGroup, ACopySortKilledInsideAGroupIsPutRightAndUndone) { kill_inside_groups(false); }

TEST(CrashInAGroup, AMoveSortKilledWhileACopyIsMovedAsideAfterAGroupIsPutRightAndUndone) {
    kill_inside_groups(true, add_group_before_a_displacement);
}

TEST(CrashInAGroup, AMoveSortKilledWhileAGroupIsRenamedBesideTheNextIsPutRightAndUndone) {
    kill_inside_groups(true, add_groups_renamed_beside_the_next, 7);
}

// The files of one content and one name in a sort share their group: the
// duplicates and the free names are decided against the group itself, and
// the disk ends as it would with each file filed alone.
TEST(CrashInAGroup, DuplicatesAndLikeNamesShareOneGroup) {
    for (bool is_move : {true, false}) {
        SCOPED_TRACE(is_move ? "move" : "copy");
        quenza::test::SortTree t;
        add_group_of_duplicates(t);
        int syncs = 0;
        ScopedJournalSyncFault count([&] {
            ++syncs;
            return false;
        });
        sort_headless(t, is_move);
        std::map<std::string, std::string> got;
        for (const auto& [rel, st] : read_tree(t.dst)) {
            if (st.content.rfind("releve ", 0) == 0) got[rel] = st.content;
        }
        const std::map<std::string, std::string> expected = {
            {"Documents/2021/02_Février/releve.txt", "releve 0"},
            {"Documents/2021/02_Février/releve_1.txt", "releve 1"},
            {"Documents/2021/02_Février/releve_2.txt", "releve 2"},
            {"Doublons/releve.txt", "releve 0"},
            {"Doublons/releve_1.txt", "releve 1"},
            {"Doublons/releve_2.txt", "releve 2"},
            {"Doublons/releve_3.txt", "releve 0"},
            {"Doublons/releve_4.txt", "releve 1"},
            {"Doublons/releve_5.txt", "releve 2"},
        };
        EXPECT_EQ(got, expected);
        if (is_move) {
            // One group for all: the fixture's files that displace an older
            // copy join it (the copy on disk moved aside as one more entry,
            // the copy of the group sent aside straight from its source,
            // with no line of its own forced between two renames), and the
            // nine files of the lot, the two notes and the last photo end
            // none.
            EXPECT_EQ(syncs, 1);
        }
    }
}

// ---------------------------------------------------------------------------
// The record of made files damaged, a folder renamed or swapped for a link
// while a sort or an undo ran, and the start that follows.

namespace {

// Runs `body` in a child process; true when it ended by itself. A child
// still running after a minute, or holding more than a gigabyte (a read
// that never ends), is killed instead: false.
bool ends_by_itself(const std::function<void()>& body) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        body();
        ::_exit(0);
    }
    for (int tick = 0; tick < 6000; ++tick) {
        int status = 0;
        if (::waitpid(pid, &status, WNOHANG) == pid) {
            return WIFEXITED(status) && WEXITSTATUS(status) == 0;
        }
        long pages = 0;
        std::ifstream("/proc/" + std::to_string(pid) + "/statm") >> pages >> pages;
        if (pages * ::sysconf(_SC_PAGESIZE) > (1L << 30)) break;
        ::usleep(10'000);
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    return false;
}

std::set<fs::path> folders_told() {
    std::set<fs::path> out;
    for (const DamagedDataFile& f : damaged_data_files_of_this_run()) {
        if (f.kind == DataFileKind::LeftTemporaries) out.insert(f.file);
    }
    return out;
}

std::vector<fs::path> temporaries_below(const fs::path& root) {
    std::vector<fs::path> out;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
        if (quenza::sorting::est_copie_temporaire(it->path().filename().string())) out.push_back(it->path());
    }
    return out;
}

}  // namespace

// The record of made files beside an interrupted sort's journal, damaged
// or planted: a name cut by a NUL (as text or in hex) that would reach a
// user's file, a temporary outside the sort's folders, a pipe or a link to a
// device at its name. The start ends, settles the sort, and removes
// nothing.
TEST(Recovery, ADamagedRecordOfMadeFilesRemovesNothingAndTheStartEnds) {
    struct Case {
        const char* name;
        // Puts the damage at the record's name, given the world, the user's
        // file a cut name would reach and a temporary outside the roots.
        std::function<void(const UndoWorld&, const fs::path&, const fs::path&)> damage;
    };
    const std::string hex(32, 'c');
    const auto line = [](const UndoWorld& w, const std::string& key, const std::string& value) {
        Json j = Json::object();
        j["fait"] = "temporaire";
        j[key] = value;
        j["racines"] = Json::array({w.src().string(), w.dst().string()});
        return j.dump() + "\n";
    };
    const auto write = [](const std::string& text) {
        std::ofstream(FICHIERS_FAITS_TRI(), std::ios::binary) << text;
    };
    // `extra` after the NUL, where the system never looks.
    const auto cut_name = [&](const fs::path& user_file, const std::string& extra = "") {
        return user_file.string() + std::string(1, '\0') + extra + "x.QUENZA-copy-" + hex + ".tmp";
    };
    const Case cases[] = {
        {"ANulInAName",
         [&](const UndoWorld& w, const fs::path& user, const fs::path&) { write(line(w, "chemin", cut_name(user))); }},
        {"ANulInAHexName",
         [&](const UndoWorld& w, const fs::path& user, const fs::path&) {
             std::string h;
             // Not UTF-8, as a name written in hex is.
             for (unsigned char c : cut_name(user, "\xff")) {
                 static const char* digits = "0123456789abcdef";
                 h.push_back(digits[c >> 4]);
                 h.push_back(digits[c & 15]);
             }
             write(line(w, "chemin_hex", h));
         }},
        {"ATemporaryOutsideTheSortFolders",
         [&](const UndoWorld& w, const fs::path&, const fs::path& outside) {
             write(line(w, "chemin", outside.string()));
         }},
        {"APipe", [](const UndoWorld&, const fs::path&, const fs::path&) {
             ASSERT_EQ(::mkfifo(FICHIERS_FAITS_TRI().c_str(), 0600), 0);
         }},
        {"ALinkToDevZero", [](const UndoWorld&, const fs::path&, const fs::path&) {
             fs::create_symlink("/dev/zero", FICHIERS_FAITS_TRI());
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UndoWorld w;
        write_with_mtime(w.src() / "a.jpg", "a photo", 1);
        SortRun sort(w.src(), w.dst(), false);
        sort.input_count = 1;
        ASSERT_TRUE(_append_undo_journal(sort.entry_for(w.src() / "a.jpg", w.dst() / "Images" / "a.jpg", true),
                                         UndoEntryStatus::Pending));
        const fs::path user = w.dir().write("dst/Images/.bashrc", "export PATH");
        const fs::path outside = w.dir().write("home/.a.jpg.QUENZA-copy-" + hex + ".tmp", "someone's");
        c.damage(w, user, outside);

        EXPECT_TRUE(ends_by_itself([] { (void)_recuperer_historique_incomplet(); })) << "the start ends";
        EXPECT_FALSE(fs::exists(quenza::UNDO_JOURNAL_FILE())) << "the interrupted sort is settled";
        EXPECT_EQ(read_file(user), "export PATH");
        EXPECT_EQ(read_file(outside), "someone's");
        EXPECT_EQ(read_file(w.src() / "a.jpg"), "a photo");
    }
}

// An undo across volumes cut off just after it put a file back, before the
// sorted one went; before the next start a member swaps the sorted file's
// folder for a link to the user's own backup, which holds the same bytes.
// The start, finishing the undo's step, never removes the backup.
TEST(CrashAcrossVolumes, AnUndoCutAcrossVolumesNeverHasTheUsersTwinRemovedThroughALink) {
    const auto in_memory = temp_in_memory();
    quenza::test::SortTree t;
    quenza::platform::ScopedOsFake fake(two_volumes(t.src));
    sort_headless(t);
    const pid_t pid = ::fork();
    if (pid == 0) {
        quenza::sorting::TransferFaults f;
        f.delete_source = [](const fs::path&) {
            ::raise(SIGKILL);
            return std::error_code{};
        };
        quenza::sorting::ScopedTransferFaults seam(f);
        undo_fr();
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status)) << "killed between the copy back and the removal";

    std::optional<fs::path> sorted;
    for (const Json& e : _charger_historique_brut()) {
        const fs::path s = e["source"].get<std::string>();
        const fs::path d = e["destination"].get<std::string>();
        if (fs::exists(s) && fs::exists(d) && read_file(s) == read_file(d)) sorted = d;
    }
    ASSERT_TRUE(sorted) << "a file at both places";
    const std::string bytes = read_file(*sorted);
    const fs::path backup = t.dir.write("sauvegarde/" + sorted->filename().string(), bytes);
    fs::rename(sorted->parent_path(), t.dir / "ailleurs");
    fs::create_directory_symlink(backup.parent_path(), sorted->parent_path());

    (void)_recuperer_historique_incomplet();
    EXPECT_EQ(read_file(backup), bytes) << "the user's own copy stays";
    EXPECT_EQ(read_file(t.dir / "ailleurs" / sorted->filename()), bytes);
}

// A destination folder renamed while a move across volumes or a copy sort
// writes into it (once a temporary is written there, or once a copy has
// its name there and before its source goes), then a kill at every other
// step. Renamed within the destination: after the start no temporary is
// left anywhere (those in the renamed folder are found by its identity),
// and a copy beside its original is either removed or offered to the undo,
// which gives the tree back. Moved out of the destination: nothing outside
// it is removed, no temporary is left inside the sort's folders, the user
// is told of the folder that may still hold some, and no file is lost.
// Each case its own test, so that a loaded machine runs them side by side.
struct FolderRenamedCase {
    bool out_of_the_root;
    bool once_placed;
    bool is_move;
};

class FolderRenamedThenKilled : public ::testing::TestWithParam<FolderRenamedCase> {};

TEST_P(FolderRenamedThenKilled, LeavesNoTemporaryUntold) {
    const auto in_memory = temp_in_memory();
    const auto [out_of_the_root, once_placed, is_move] = GetParam();
    int points = 0;
    int renamed_before_the_kill = 0;
    int told_outside = 0;
    for (int k = 1; k < 300; k += 2) {
        SCOPED_TRACE(k);
        forget_damaged_data_files();
        quenza::test::SortTree t;
        for (int i = 0; i < 6; ++i) {
            t.put("source/juin/facture" + std::to_string(i) + ".pdf", "facture " + std::to_string(i),
                  quenza::test::on_day(2015, 6, 1 + i));
        }
        const auto originals = quenza::test::tree(t.dir.path());
        const fs::path folder = t.dst / "Documents" / "2015" / "06_Juin";
        const fs::path renamed = out_of_the_root ? t.dir / "dehors" : t.dst / "Documents" / "2015" / "Juin";
        quenza::platform::ScopedOsFake fake(two_volumes(t.src));
        const auto rename_once = [&] {
            std::error_code ec;
            if (!fs::exists(renamed, ec)) fs::rename(folder, renamed, ec);
        };
        if (once_placed) {
            also_at_folder_sync = [&](const fs::path& f) {
                if (f == folder) rename_once();
            };
        } else {
            also_at_temp_complete = [&](const fs::path&, const fs::path& target) {
                if (target.parent_path() == folder) rename_once();
            };
        }
        const bool finished = run_killed_at(k, [&] { sort_headless(t, is_move); });
        also_at_temp_complete = nullptr;
        also_at_folder_sync = nullptr;
        renamed_before_the_kill += fs::exists(renamed) ? 1 : 0;
        std::error_code ec;
        const bool recorded_whole = !fs::exists(quenza::UNDO_JOURNAL_FILE(), ec);

        (void)_recuperer_historique_incomplet();
        if (!out_of_the_root) {
            EXPECT_EQ(temporaries_below(t.dir.path()), std::vector<fs::path>{})
                << "no temporary anywhere";
            // A sort that recorded its end with its copies moved
            // away after they took their names is a folder renamed
            // after the sort: nothing is left for the start.
            if (!(recorded_whole && once_placed)) {
                undo_and_expect_whole_again(t, originals);
            }
        } else {
            EXPECT_EQ(temporaries_below(t.src), std::vector<fs::path>{});
            EXPECT_EQ(temporaries_below(t.dst), std::vector<fs::path>{});
            if (fs::exists(renamed) && !temporaries_below(renamed).empty()) {
                EXPECT_TRUE(folders_told().count(folder)) << "temporaries left outside and untold";
                ++told_outside;
            }
            std::multiset<std::string> left;
            for (const auto& [rel, content] : quenza::test::tree(t.dir.path())) left.insert(content);
            for (const std::string& content : quenza::test::contents(originals)) {
                EXPECT_GE(left.count(content), 1u) << "lost: " << content;
            }
        }
        if (::testing::Test::HasFailure() || finished) break;
        ++points;
    }
    EXPECT_GE(points, 10);
    EXPECT_GE(renamed_before_the_kill, 5);
    if (out_of_the_root && !once_placed) {
        EXPECT_GE(told_outside, 1) << "some kills leave temporaries in the folder moved out";
    }
}

INSTANTIATE_TEST_SUITE_P(
    CrashAcrossVolumes, FolderRenamedThenKilled,
    ::testing::Values(FolderRenamedCase{false, false, true}, FolderRenamedCase{false, false, false},
                      FolderRenamedCase{false, true, true}, FolderRenamedCase{false, true, false},
                      FolderRenamedCase{true, false, true}, FolderRenamedCase{true, false, false},
                      FolderRenamedCase{true, true, true}, FolderRenamedCase{true, true, false}),
    [](const ::testing::TestParamInfo<FolderRenamedCase>& info) {
        const FolderRenamedCase& c = info.param;
        return std::string(c.is_move ? "AMoveAcrossVolumes" : "ACopy") +
               (c.out_of_the_root ? "FolderMovedOutOfTheDestination" : "FolderRenamedWithinIt") +
               (c.once_placed ? "OnceACopyIsPlaced" : "OnceATemporaryIsWritten");
    });

// The record of made files cut, emptied, turned to garbage or removed after
// a kill: a temporary of the program's form whose bytes are those of a file
// a pending line names, in a folder that line names, is the program's own
// and goes; any other stays, and the user is told where, once. Nothing is
// lost, and the undo gives the tree back but for what was told.
struct LostRecordCase {
    const char* name;
    bool is_move;
    void (*damage)(const fs::path&);
};

class RecordOfMadeFilesLost : public ::testing::TestWithParam<LostRecordCase> {};

TEST_P(RecordOfMadeFilesLost, AfterAKillLeavesNoTemporaryUntold) {
    const auto in_memory = temp_in_memory();
    const bool is_move = GetParam().is_move;
    const LostRecordCase& form = GetParam();
    int left_by_the_kill = 0;
    for (int k = 1; k < 300; k += 3) {
        SCOPED_TRACE(k);
        forget_damaged_data_files();
        quenza::test::SortTree t;
        const auto originals = quenza::test::tree(t.dir.path());
        quenza::platform::ScopedOsFake fake(two_volumes(t.src));
        const bool finished = run_killed_at(k, [&] { sort_headless(t, is_move); });
        if (finished) break;
        const std::vector<fs::path> left = temporaries_below(t.dir.path());
        left_by_the_kill += left.empty() ? 0 : 1;
        std::error_code ec;
        if (fs::exists(FICHIERS_FAITS_TRI(), ec)) form.damage(FICHIERS_FAITS_TRI());

        (void)_recuperer_historique_incomplet();
        const std::set<fs::path> told = folders_told();
        for (const fs::path& p : temporaries_below(t.dir.path())) {
            EXPECT_TRUE(told.count(p.parent_path())) << "left and untold: " << p;
        }
        const UndoRunResult u = undo_fr();
        auto after = quenza::test::tree(t.dir.path());
        std::erase_if(after, [&](const auto& kv) {
            const fs::path p = t.dir / kv.first;
            return quenza::sorting::est_copie_temporaire(p.filename().string()) && told.count(p.parent_path());
        });
        EXPECT_EQ(after, originals) << u.fin.body;
        if (::testing::Test::HasFailure()) break;
    }
    EXPECT_GE(left_by_the_kill, 5) << "some kills leave a temporary";
}

namespace {

void record_removed(const fs::path& p) { fs::remove(p); }
void record_emptied(const fs::path& p) { fs::resize_file(p, 0); }
void record_cut(const fs::path& p) { fs::resize_file(p, fs::file_size(p) / 2); }
void record_garbage(const fs::path& p) {
    const auto size = fs::file_size(p);
    std::ofstream(p, std::ios::binary | std::ios::trunc) << std::string(size, '\x7f');
}

}  // namespace

INSTANTIATE_TEST_SUITE_P(CrashAcrossVolumes, RecordOfMadeFilesLost,
                         ::testing::Values(LostRecordCase{"MoveRecordRemoved", true, record_removed},
                                           LostRecordCase{"MoveRecordEmptied", true, record_emptied},
                                           LostRecordCase{"MoveRecordCut", true, record_cut},
                                           LostRecordCase{"MoveRecordGarbage", true, record_garbage},
                                           LostRecordCase{"CopyRecordRemoved", false, record_removed},
                                           LostRecordCase{"CopyRecordEmptied", false, record_emptied},
                                           LostRecordCase{"CopyRecordCut", false, record_cut},
                                           LostRecordCase{"CopyRecordGarbage", false, record_garbage}),
                         [](const ::testing::TestParamInfo<LostRecordCase>& info) { return std::string(info.param.name); });

// An undo cut off whose temporary is in a folder out of reach at the next
// start (a share gone, its folder missing): the record of what it made
// stays, the start after is still to be run, and once the folder is back
// the temporary goes with its record.
TEST(Recovery, AnUndosTemporaryOutOfReachStaysWrittenDownUntilItGoes) {
    UndoWorld w;
    const fs::path temp = quenza::sorting::temp_path_for(w.src() / "share" / "a.jpg");
    fs::create_directories(w.src());
    ASSERT_TRUE(marquer_undo_en_cours("op"));
    {
        NoteurFichiersFaits noteur(FICHIERS_FAITS_UNDO(), {w.src(), w.dst()});
        quenza::sorting::_temoin_creations()->temporaire_prevu(temp, std::nullopt);
    }

    (void)_recuperer_historique_incomplet();
    EXPECT_FALSE(fs::exists(UNDO_EN_COURS_FILE()));
    EXPECT_TRUE(fs::exists(FICHIERS_FAITS_UNDO())) << "still looked for";
    EXPECT_TRUE(recuperation_a_faire());

    w.dir().write(fs::relative(temp, w.dir().path()), "partial");
    (void)_recuperer_historique_incomplet();
    EXPECT_FALSE(fs::exists(temp));
    EXPECT_FALSE(fs::exists(FICHIERS_FAITS_UNDO()));
    EXPECT_FALSE(recuperation_a_faire());
}

// What the start judges a record by is reached below that record's roots
// with no link on the way: a member who puts a link at a folder's name,
// leading to a folder of the same bytes (the user's backup, below the
// source folder), never has the program's own copy, or a hidden file,
// removed on its word, nor a record marked done through it.
TEST(Recovery, ARecordIsJudgedOnlyByFilesReachedBelowItsRoots) {
    struct Case {
        const char* name;
        // The move of src/lot/a.jpg to dst/Photos/a.jpg was cut off; `cut`
        // leaves the disk as the kill did, given the backup folder.
        std::function<void(const UndoWorld&, const fs::path& backup)> cut;
        // The file that must still hold the photo, and the status the
        // record must keep (none: a move never made, whose record goes).
        fs::path kept;
        const char* status;
    };
    const fs::path original = "src/lot/a.jpg";
    const fs::path copy = "dst/Photos/a.jpg";
    const fs::path hidden = quenza::sorting::temp_path_for(fs::path("/dst/Photos/a.jpg")).filename();
    const auto link_instead = [](const fs::path& folder, const fs::path& backup) {
        fs::remove_all(folder);
        fs::create_directory_symlink(backup, folder);
    };
    const Case cases[] = {
        {"TheSourceGoneAfterTheCopyWasPlaced",
         [&](const UndoWorld& w, const fs::path& backup) {
             // The copy was written down as placed, made from the original.
             struct stat from {};
             struct stat placed {};
             ASSERT_EQ(::lstat((w.dir() / original).c_str(), &from), 0);
             write_with_mtime(w.dir() / copy, "a photo", 1);
             ASSERT_EQ(::lstat((w.dir() / copy).c_str(), &placed), 0);
             struct stat folder {};
             ASSERT_EQ(::stat((w.dir() / copy).parent_path().c_str(), &folder), 0);
             {
                 NoteurFichiersFaits noteur(FICHIERS_FAITS_TRI(), {w.src(), w.dst()});
                 quenza::sorting::_temoin_creations()->copie_posee(
                     w.dir() / copy, placed,
                     quenza::sorting::IdentiteDossier{static_cast<std::uint64_t>(folder.st_dev),
                                                      static_cast<std::uint64_t>(folder.st_ino)},
                     from);
             }
             link_instead(w.src() / "lot", backup);
         },
         copy, "pending"},
        {"TheMoveDoneButNotConfirmed",
         [&](const UndoWorld& w, const fs::path& backup) {
             fs::remove(w.dir() / original);
             link_instead(w.dst() / "Photos", backup);
         },
         "src/sauvegarde/a.jpg", "pending"},
        {"AHiddenFileOfTheSameBytes",
         [&](const UndoWorld& w, const fs::path& backup) {
             w.dir().write(fs::path("dst/Photos") / hidden, "a photo");
             link_instead(w.src() / "lot", backup);
         },
         fs::path("dst/Photos") / hidden, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UndoWorld w;
        fs::create_directories((w.dir() / original).parent_path());
        fs::create_directories((w.dir() / copy).parent_path());
        write_with_mtime(w.dir() / original, "a photo", 1);
        SortRun sort(w.src(), w.dst(), false);
        sort.input_count = 1;
        ASSERT_TRUE(_append_undo_journal(sort.entry_for(w.dir() / original, w.dir() / copy, true),
                                         UndoEntryStatus::Pending));
        // Kept by the user inside the source folder: a link to it stays
        // below the roots whichever way it is resolved.
        const fs::path backup = w.dir().write("src/sauvegarde/a.jpg", "a photo").parent_path();
        c.cut(w, backup);

        (void)_recuperer_historique_incomplet();
        EXPECT_EQ(read_file(w.dir() / c.kept), "a photo");
        EXPECT_EQ(read_file(backup / "a.jpg"), "a photo");
        if (c.status) {
            const std::vector<Json> details = details_on_disk();
            EXPECT_EQ(details.size(), 1u) << "the record is kept";
            if (!details.empty()) EXPECT_EQ(details[0]["status"], c.status);
        }
    }
}
