#include "operations/undo_worker.h"

#include "operations/journalled_transfer.h"
#include "operations/recovery.h"
#include "operations/sort_worker.h"
#include "operations/undo_fixture.h"
#include "operations/noteur_fichiers_faits.h"
#include "operations/worker_fixture.h"
#include "platform/os.h"
#include "sorting/durable_write.h"
#include "platform/text_format.h"
#include "texts/texts.h"

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <random>
#include <set>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace fs = std::filesystem;
using namespace quenza::operations;
using namespace quenza::test;
using quenza::Json;

namespace {

UndoRunResult undo(const quenza::sorting::Checkpoint& checkpoint = {}, quenza::texts::Language lang = {}) {
    UndoWorkerEnv env;
    env.checkpoint = checkpoint;
    env.lang = lang;
    env.proteges = quenza::sorting::CheminsProteges{};
    return _worker_annuler_dernier_tri(env);
}

std::vector<std::string> statuses_on_disk() {
    std::vector<std::string> out;
    for (const Json& e : details_on_disk()) out.push_back(e.value("status", ""));
    return out;
}

Json last_summary() {
    auto v = _charger_historique_resume();
    return v.empty() ? Json() : v.back();
}

}  // namespace

// ---------------------------------------------------------------------------
// A whole sort undone gives the source tree back, byte for byte.

class UndoRoundTrip : public ::testing::TestWithParam<bool> {};

TEST_P(UndoRoundTrip, GivesBackTheSourceTreeAndEmptiesTheDestination) {
    const bool copie = GetParam();
    UndoWorld w;
    const Tree before = make_source_tree(w.src(), 12);
    fs::create_directories(w.dst());
    SortRun sort(w.src(), w.dst(), copie);
    sort.sort_all(before);
    sort.finish();
    ASSERT_EQ(read_tree(w.dst()).size(), 12u);

    UndoRunResult r = undo();

    EXPECT_EQ(r.fin.kind, "success") << r.fin.body;
    EXPECT_EQ(r.restaures, 12u);
    EXPECT_EQ(read_tree(w.src()), before);
    EXPECT_TRUE(read_tree(w.dst()).empty());
    EXPECT_TRUE(folders_below(w.dst()).empty()) << "emptied category, year and month folders are removed";
    EXPECT_TRUE(fs::is_directory(w.dst())) << "the root stays";
    EXPECT_EQ(statuses_on_disk(), std::vector<std::string>(12, "undone"));
    EXPECT_FALSE(fs::exists(quenza::UNDO_JOURNAL_FILE()));
    EXPECT_EQ(last_summary()["status"], "undone");
    if (copie) {
        EXPECT_EQ(r.fin.body, "L'opération a été annulée : 12 copie(s) faites par QUENZA ont été retirées. Vos "
                              "fichiers d'origine n'ont pas bougé.");
    } else {
        EXPECT_EQ(r.fin.body, "L'opération a été annulée. 12 fichier(s) ont été remis à leur emplacement d'origine.");
    }

    // Nothing is left to undo.
    EXPECT_EQ(undo().fin.kind, "info");
}

INSTANTIATE_TEST_SUITE_P(MoveAndCopy, UndoRoundTrip, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? std::string("Copy") : std::string("Move"); });

// ---------------------------------------------------------------------------
// One file, one change on disk after the sort, one outcome.

struct RuleCase {
    const char* name;
    bool copie;
    bool with_hash;
    // Changes the disk after the sort: (original path, sorted path).
    std::function<void(const fs::path& src, const fs::path& dst)> change;
    const char* category;  // "" when the file is restored without a problem
    std::string reason;
    // Expected afterwards: content at the original path ("" = absent) and
    // whether the sorted path still holds a file.
    std::string at_source;
    bool sorted_remains;
};

class UndoRules : public ::testing::TestWithParam<RuleCase> {};

TEST_P(UndoRules, EachCaseKeepsOrRestoresAsItMust) {
    const RuleCase& c = GetParam();
    UndoWorld w;
    const fs::path src = w.src() / "a" / "photo.jpg";
    write_with_mtime(src, "original bytes", 1'650'000'000'000'000'001LL);
    fs::create_directories(w.dst());
    SortRun sort(w.src(), w.dst(), c.copie);
    sort.input_count = 1;
    const fs::path dst = sort.target_for(src, 1);
    sort.transfer(src, dst, c.with_hash);
    sort.finish();
    if (c.change) c.change(src, dst);

    UndoRunResult r = undo();

    if (std::string(c.category).empty()) {
        EXPECT_EQ(r.conflits + r.erreurs, 0) << (r.problemes.empty() ? "" : r.problemes[0].reason);
        EXPECT_EQ(r.fin.kind, "success");
    } else {
        ASSERT_EQ(r.problemes.size(), 1u);
        EXPECT_EQ(r.problemes[0].category, c.category);
        EXPECT_EQ(r.problemes[0].reason, quenza::texts::texte(quenza::texts::FR, c.reason));
        EXPECT_EQ(r.problemes[0].source, src.string());
        EXPECT_EQ(r.problemes[0].destination, dst.string());
        EXPECT_EQ(r.fin.kind, "warning");
        EXPECT_EQ(statuses_on_disk(), std::vector<std::string>{"committed"}) << "the entry is kept for a retry";
    }
    std::error_code ec;
    EXPECT_EQ(fs::is_regular_file(src, ec) ? read_file(src) : std::string(), c.at_source);
    EXPECT_EQ(fs::exists(fs::symlink_status(dst, ec)), c.sorted_remains);
}

void append(const fs::path& p, const std::string& more) { std::ofstream(p, std::ios::app | std::ios::binary) << more; }
void same_size_other_bytes(const fs::path& p) {
    const std::int64_t m = mtime_of(p);
    write_with_mtime(p, "ORIGINAL BYTES", m);
}

INSTANTIATE_TEST_SUITE_P(
    Table, UndoRules,
    ::testing::Values(
        RuleCase{"MoveBack", false, true, nullptr, "", "", "original bytes", false},
        RuleCase{"MoveBackWithoutHash", false, false, nullptr, "", "", "original bytes", false},
        RuleCase{"NewFileAtOriginalPathIsNeverOverwritten", false, true,
                 [](auto& s, auto&) { write_with_mtime(s, "a new photo", 1); }, "Conflit", RAISON_SOURCE_EXISTE,
                 "a new photo", true},
        RuleCase{"SortedFileGrew", false, true, [](auto&, auto& d) { append(d, "+"); }, "Conflit",
                 RAISON_TAILLE_CHANGEE, "", true},
        RuleCase{"SortedFileEditedSameSize", false, true, [](auto&, auto& d) { same_size_other_bytes(d); },
                 "Conflit", RAISON_CONTENU_CHANGE, "", true},
        RuleCase{"NoHashAndNewModificationTime", false, false,
                 [](auto&, auto& d) { write_with_mtime(d, "original bytes", 42); }, "Conflit",
                 RAISON_CONTENU_CHANGE, "", true},
        RuleCase{"WithHashAModificationTimeAloneDoesNotBlock", false, true,
                 [](auto&, auto& d) { write_with_mtime(d, "original bytes", 42); }, "", "", "original bytes", false},
        RuleCase{"SortedFileDeleted", false, true, [](auto&, auto& d) { fs::remove(d); }, "Erreur",
                 RAISON_DESTINATION_ABSENTE, "", false},
        RuleCase{"OriginalFolderDeletedIsCreatedAgain", false, true,
                 [](auto& s, auto&) { fs::remove_all(s.parent_path()); }, "", "", "original bytes", false},
        RuleCase{"SortedPathIsNowAFolder", false, true,
                 [](auto&, auto& d) {
                     fs::remove(d);
                     fs::create_directories(d / "inner");
                 },
                 "Erreur", RAISON_PAS_UN_FICHIER, "", true},
        RuleCase{"SortedPathIsNowALink", false, true,
                 [](auto&, auto& d) {
                     const fs::path elsewhere = d.parent_path() / "elsewhere.jpg";
                     fs::rename(d, elsewhere);
                     fs::create_symlink(elsewhere, d);
                 },
                 "Erreur", RAISON_PAS_UN_FICHIER, "", true},
        RuleCase{"AlreadyMovedBackByAKilledUndo", false, true, [](auto& s, auto& d) { fs::rename(d, s); }, "", "",
                 "original bytes", false},
        RuleCase{"CopyRemoved", true, true, nullptr, "", "", "original bytes", false},
        RuleCase{"CopyRemovedWithoutHash", true, false, nullptr, "", "", "original bytes", false},
        RuleCase{"CopyDeletedByTheUser", true, true, [](auto&, auto& d) { fs::remove(d); }, "", "",
                 "original bytes", false},
        RuleCase{"OriginalOfCopyGone", true, true, [](auto& s, auto&) { fs::remove(s); }, "Conflit",
                 RAISON_ORIGINAL_ABSENT, "", true},
        RuleCase{"CopyEdited", true, true, [](auto&, auto& d) { same_size_other_bytes(d); }, "Conflit",
                 RAISON_COPIE_MODIFIEE, "original bytes", true},
        RuleCase{"NewFileWhereTheOriginalWas", true, true,
                 [](auto& s, auto&) {
                     fs::remove(s);
                     write_with_mtime(s, "another shot", 1'700'000'000'000'000'000LL);
                 },
                 "Conflit", RAISON_ORIGINAL_MODIFIE, "another shot", true},
        RuleCase{"OriginalRewrittenSameSizeAndTimeNoHash", true, false,
                 [](auto& s, auto&) { same_size_other_bytes(s); }, "Conflit", RAISON_ORIGINAL_MODIFIE,
                 "ORIGINAL BYTES", true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(UndoRules, ReasonOfAChangedOriginalInEveryLanguage) {
    const std::map<std::string, std::string> expected = {
        {"FR", "L'original a changé depuis le tri : QUENZA garde la copie."},
        {"EN", "The original has changed since the sort: QUENZA keeps the copy."},
        {"ES", "El original ha cambiado desde la organización: QUENZA conserva la copia."},
        {"IT", "L'originale è cambiato dopo il riordino: QUENZA conserva la copia."},
        {"PT", "O original foi alterado desde a organização: o QUENZA mantém a cópia."},
        {"DE", "L'original a changé depuis le tri : QUENZA garde la copie."},
        {"en", "The original has changed since the sort: QUENZA keeps the copy."}};
    for (const auto& [lang, text] : expected)
        EXPECT_EQ(quenza::texts::texte(quenza::texts::Language(lang), RAISON_ORIGINAL_MODIFIE), text) << lang;
}

// Every reason is a text of every language; the two that carry the
// system's description have its placeholder.
TEST(UndoRules, EveryReasonIsInEveryLanguage) {
    for (const char* cle : {RAISON_ETAT_INVALIDE, RAISON_ATTENTE_INDETERMINEE, RAISON_CHEMINS_MANQUANTS,
                            RAISON_SOURCE_HORS_RACINE, RAISON_DESTINATION_HORS_RACINE, RAISON_ORIGINAL_ABSENT,
                            RAISON_ORIGINAL_MODIFIE, RAISON_COPIE_MODIFIEE, RAISON_SUPPRESSION_IMPOSSIBLE,
                            RAISON_DESTINATION_ABSENTE, RAISON_SOURCE_EXISTE, RAISON_TAILLE_CHANGEE,
                            RAISON_CONTENU_CHANGE, RAISON_DEPLACEMENT_IMPOSSIBLE, RAISON_PAS_UN_FICHIER,
                            RAISON_EMPLACEMENT_PROTEGE, RAISON_INTERROMPUE, "undo_category_conflict",
                            "undo_category_error"}) {
        for (const quenza::texts::Language lang : quenza::texts::Language::all()) {
            EXPECT_TRUE(quenza::texts::texts_map(lang).contains(cle)) << lang << " " << cle;
        }
    }
    for (const char* cle : {RAISON_SUPPRESSION_IMPOSSIBLE, RAISON_DEPLACEMENT_IMPOSSIBLE}) {
        EXPECT_EQ(quenza::placeholder_names(quenza::texts::texte(quenza::texts::FR, cle)),
                  std::vector<std::string>{"e"});
    }
}

// ---------------------------------------------------------------------------

// Copies are removed on a thread of their own while the walk goes on: a
// removal that fails is told and recorded as not undone, every other copy
// counts only once it is gone, and the next undo finishes the job.
TEST(UndoWorker, ACopyWhoseRemovalFailsStaysRecordedAndIsToldWhileTheOthersAreRemoved) {
    UndoWorld w;
    const Tree before = make_source_tree(w.src(), 40);
    fs::create_directories(w.dst());
    SortRun sort(w.src(), w.dst(), true);
    sort.sort_all(before);
    sort.finish();
    const fs::path stuck = sort.entries()[17].destination;
    std::atomic<int> removals{0};
    _set_retrait_copie([&](const fs::path& p, std::error_code& ec) {
        ++removals;
        if (p == stuck) {
            ec = std::make_error_code(std::errc::device_or_resource_busy);
            return false;
        }
        return fs::remove(p, ec);
    });
    UndoRunResult r = undo();
    _set_retrait_copie({});

    EXPECT_EQ(removals.load(), 40);
    EXPECT_EQ(r.erreurs, 1);
    EXPECT_EQ(r.conflits, 0);
    EXPECT_EQ(r.restaures, 39u);
    ASSERT_EQ(r.problemes.size(), 1u);
    EXPECT_EQ(r.problemes[0].destination, stuck.string());
    EXPECT_EQ(r.problemes[0].reason,
              quenza::format_text(quenza::texts::texte(quenza::texts::FR, RAISON_SUPPRESSION_IMPOSSIBLE),
                                  {{"e", std::make_error_code(std::errc::device_or_resource_busy).message()}}));
    EXPECT_EQ(read_tree(w.src()), before) << "the originals never move";
    EXPECT_TRUE(fs::exists(stuck));
    EXPECT_EQ(read_tree(w.dst()).size(), 1u);
    for (const Json& e : details_on_disk()) {
        EXPECT_EQ(e.value("status", ""), e.value("destination", "") == stuck.string() ? "committed" : "undone")
            << e.value("destination", "");
    }
    EXPECT_NE(last_summary()["status"], "undone");

    UndoRunResult again = undo();
    EXPECT_EQ(again.fin.kind, "success") << again.fin.body;
    EXPECT_EQ(again.restaures, 1u);
    EXPECT_FALSE(fs::exists(stuck));
    EXPECT_EQ(read_tree(w.src()), before);
    EXPECT_EQ(statuses_on_disk(), std::vector<std::string>(40, "undone"));
}

// The removals hold only a few folders open each: an undo whose copies
// come from many more folders, one folder after another in turn, removes
// every copy from its own folder, keeps the one written to since and never
// touches an original.
TEST(UndoWorker, ACopyUndoOverManyMoreFoldersThanTheRemovalsHoldOpenRemovesEachCopyFromItsOwnFolder) {
    UndoWorld w;
    const Tree before = make_source_tree(w.src(), 300);
    fs::create_directories(w.dst());
    SortRun sort(w.src(), w.dst(), true);
    sort.input_count = static_cast<std::int64_t>(before.size());
    int i = 0;
    for (const auto& [rel, state] : before) {
        const fs::path src = w.src() / rel;
        const fs::path folder = w.dst() / ("d" + std::to_string(i % 150));
        fs::create_directories(folder);
        sort.transfer(src, folder / src.filename(), i % 2 == 0);
        ++i;
    }
    sort.finish();
    const fs::path written = sort.entries()[123].destination;
    {
        std::ofstream out(written, std::ios::app);
        out << "more";
    }

    UndoRunResult r = undo();

    EXPECT_EQ(r.conflits, 1);
    EXPECT_EQ(r.erreurs, 0);
    EXPECT_EQ(r.restaures, 299u);
    EXPECT_EQ(read_tree(w.src()), before) << "the originals never move";
    const Tree left = read_tree(w.dst());
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(w.dst() / left.begin()->first, written);
    std::size_t undone = 0;
    for (const std::string& s : statuses_on_disk()) {
        undone += s == "undone" ? 1 : 0;
    }
    EXPECT_EQ(undone, 299u);
}

TEST(UndoWorker, AFileThatAppearsAtTheOriginalPathDuringTheMoveIsNotReplaced) {
    UndoWorld w;
    const fs::path src = w.src() / "x.jpg";
    write_with_mtime(src, "sorted", 1'650'000'000'000'000'000LL);
    SortRun sort(w.src(), w.dst(), false);
    sort.input_count = 1;
    const fs::path dst = sort.target_for(src, 0);
    sort.transfer(src, dst);
    sort.finish();

    quenza::sorting::TransferFaults faults;
    faults.before_rename = [&](const fs::path&, const fs::path& to) {
        if (to == src) write_with_mtime(src, "raced in", 7);
    };
    quenza::sorting::ScopedTransferFaults scoped(faults);
    UndoRunResult r = undo();

    ASSERT_EQ(r.problemes.size(), 1u);
    EXPECT_EQ(r.problemes[0].category, "Conflit");
    EXPECT_EQ(read_file(src), "raced in");
    EXPECT_EQ(read_file(dst), "sorted");
}

TEST(UndoWorker, PendingEntriesAreJudgedFromTheDisk) {
    UndoWorld w;
    const fs::path never = w.src() / "never.jpg";
    const fs::path lost = w.src() / "lost.jpg";
    write_with_mtime(never, "never moved", 5);
    write_with_mtime(lost, "lost", 5);
    SortRun sort(w.src(), w.dst(), false);
    sort.input_count = 2;
    // Journalled "pending", then the process died before the transfer.
    UndoEntry a = sort.entry_for(never, sort.target_for(never, 0), true);
    UndoEntry b = sort.entry_for(lost, sort.target_for(lost, 1), true);
    ASSERT_TRUE(_append_undo_journal(a, UndoEntryStatus::Pending));
    ASSERT_TRUE(_append_undo_journal(b, UndoEntryStatus::Pending));
    fs::remove(lost);

    UndoRunResult r = undo();

    ASSERT_EQ(r.problemes.size(), 1u);
    EXPECT_EQ(r.problemes[0].reason, quenza::texts::texte(quenza::texts::FR, RAISON_ATTENTE_INDETERMINEE));
    EXPECT_EQ(r.problemes[0].source, lost.string());
    EXPECT_EQ(r.restaures, 0u) << "a transfer that never happened is not counted";
    EXPECT_EQ(read_file(never), "never moved");
    const auto d = details_on_disk();
    ASSERT_EQ(d.size(), 2u);
    EXPECT_EQ(d[0]["status"], "undone");
    EXPECT_EQ(d[1]["status"], "pending");
}

TEST(UndoWorker, FilesOutsideTheSortFoldersAreLeftAloneButDuplicatesGoBack) {
    UndoWorld w;
    write_with_mtime(w.dst() / "Images" / "old.jpg", "older file of the destination", 9);
    write_with_mtime(w.src() / "in.jpg", "in", 9);
    write_with_mtime(w.dir() / "elsewhere" / "out.jpg", "out", 9);
    SortRun sort(w.src(), w.dst(), false);
    sort.input_count = 2;
    // The sort moved a destination file aside into the duplicates folder.
    sort.transfer(w.dst() / "Images" / "old.jpg", w.dst() / "Doublons" / "old.jpg");
    sort.transfer(w.src() / "in.jpg", w.dst() / "Images" / "in.jpg");
    // An entry naming a file outside both roots (a damaged record).
    UndoEntry out = sort.entry_for(w.dir() / "elsewhere" / "out.jpg", w.dir() / "elsewhere" / "moved.jpg", true);
    fs::rename(w.dir() / "elsewhere" / "out.jpg", w.dir() / "elsewhere" / "moved.jpg");
    out.status = UndoEntryStatus::Committed;
    ASSERT_TRUE(_append_undo_journal(out, UndoEntryStatus::Committed));

    UndoRunResult r = undo();

    EXPECT_EQ(read_file(w.dst() / "Images" / "old.jpg"), "older file of the destination");
    EXPECT_EQ(read_file(w.src() / "in.jpg"), "in");
    ASSERT_EQ(r.problemes.size(), 1u);
    EXPECT_EQ(r.problemes[0].reason, quenza::texts::texte(quenza::texts::FR, RAISON_SOURCE_HORS_RACINE));
    EXPECT_TRUE(fs::exists(w.dir() / "elsewhere" / "moved.jpg"));
    EXPECT_EQ(r.restaures, 1u) << "only files of the source folder are counted";
}

// A newer copy of the destination moved aside for an older file that then
// never arrived goes back to its place at once, and the sort records that
// return too: the undo takes both records back and has nothing to report.
class UndoOfAReturnFromTheDuplicates : public ::testing::TestWithParam<bool> {};

TEST_P(UndoOfAReturnFromTheDuplicates, LeavesTheDestinationAsItWasWithNoProblem) {
    const bool is_move = GetParam();
    SortTree t;
    const auto source_before = tree(t.src);
    const auto destination_before = tree(t.dst);
    {
        // The older invoice cannot be confirmed: it is brought back, and the
        // newer copy that made room for it returns from the duplicates.
        ScopedJournalFault refused([](const UndoEntry& e, UndoEntryStatus s) {
            return s == UndoEntryStatus::Committed && fs::path(e.source).filename() == "facture.pdf";
        });
        auto inbox = std::make_shared<UiInbox>();
        run_headless(_worker_tri, t.run(t.config(is_move), inbox), inbox);
    }
    const fs::path rapport = t.dst / "Documents" / "2022" / "01_Janvier" / "rapport.pdf";
    bool returned = false;
    for (const Json& e : details_on_disk()) {
        returned = returned || (e["destination"] == rapport.string() && e["source"] != rapport.string());
    }
    ASSERT_TRUE(returned) << "the return from the duplicates is recorded";

    const UndoRunResult r = undo();

    EXPECT_EQ(r.conflits + r.erreurs, 0) << r.fin.body;
    EXPECT_EQ(r.fin.kind, "success") << r.fin.body;
    EXPECT_EQ(tree(t.src), source_before);
    EXPECT_EQ(tree(t.dst), destination_before);
    EXPECT_EQ(last_summary()["status"], "undone");
    EXPECT_EQ(undo().fin.kind, "info") << "nothing is left to undo";
}

INSTANTIATE_TEST_SUITE_P(MoveAndCopy, UndoOfAReturnFromTheDuplicates, ::testing::Bool());

// On one volume the same bytes at both places of a record are two files,
// never a move cut off: here a newer copy went aside and came back (its
// older file never arrived), and a later duplicate of the same name took
// the freed name in the duplicates folder, whose own undo is refused. No
// file of that content is removed in place of another.
TEST(UndoWorker, TwoFilesOfOneContentAtTheTwoPlacesOfARecordBothStay) {
    UndoWorld w;
    const fs::path place = w.dst() / "Documents" / "2022" / "01" / "rapport.pdf";
    const fs::path aside = w.dst() / "Doublons" / "rapport.pdf";
    const fs::path later = w.src() / "zz" / "rapport.pdf";
    write_with_mtime(place, "same content", 1'640'000'000'000'000'000LL);
    write_with_mtime(later, "same content", 1'670'000'000'000'000'000LL);
    SortRun sort(w.src(), w.dst(), false);
    sort.input_count = 1;
    sort.transfer(place, aside);
    sort.transfer(aside, place);
    sort.transfer(later, aside);
    sort.finish(1);
    write_with_mtime(later, "a new file", 5);

    const UndoRunResult r = undo();

    EXPECT_EQ(read_file(place), "same content");
    EXPECT_EQ(mtime_of(place), 1'640'000'000'000'000'000LL);
    EXPECT_EQ(read_file(aside), "same content");
    EXPECT_EQ(mtime_of(aside), 1'670'000'000'000'000'000LL);
    EXPECT_EQ(read_file(later), "a new file");
    EXPECT_EQ(r.erreurs, 0) << r.fin.body;
    EXPECT_EQ(r.conflits, 3) << r.fin.body;
    EXPECT_EQ(r.fin.kind, "warning");
}

TEST(UndoWorker, NeverWritesIntoAProtectedFolder) {
    UndoWorld w;
    write_with_mtime(w.src() / "sys" / "f.jpg", "x", 3);
    SortRun sort(w.src(), w.dst(), false);
    sort.input_count = 1;
    sort.transfer(w.src() / "sys" / "f.jpg", w.dst() / "f.jpg");
    sort.finish();

    UndoWorkerEnv env;
    quenza::sorting::CheminsProteges proteges;
    proteges.ajouter({*quenza::sorting::_norm(w.src() / "sys"), true, {}});
    env.proteges = proteges;
    UndoRunResult r = _worker_annuler_dernier_tri(env);

    ASSERT_EQ(r.problemes.size(), 1u);
    EXPECT_EQ(r.problemes[0].reason, quenza::texts::texte(quenza::texts::FR, RAISON_EMPLACEMENT_PROTEGE));
    EXPECT_TRUE(fs::exists(w.dst() / "f.jpg"));
}

TEST(UndoWorker, SixtyProblemsListFiftyInTheLanguageOfTheInterface) {
    UndoWorld w;
    SortRun sort(w.src(), w.dst(), false);
    sort.input_count = 60;
    for (int i = 0; i < 60; ++i) {
        const fs::path s = w.src() / ("f" + std::to_string(i));
        write_with_mtime(s, "x", 3);
        sort.transfer(s, w.dst() / ("f" + std::to_string(i)));
    }
    sort.finish();
    for (int i = 0; i < 60; ++i) fs::remove(w.dst() / ("f" + std::to_string(i)));

    UndoRunResult r = undo({}, quenza::texts::EN);

    EXPECT_EQ(r.erreurs, 60);
    EXPECT_EQ(r.fin.kind, "warning");
    EXPECT_EQ(r.fin.title, "Error");
    std::size_t blocks = 0;
    for (std::size_t p = r.fin.body.find("• Error : "); p != std::string::npos; p = r.fin.body.find("• ", p + 1)) {
        ++blocks;
    }
    EXPECT_EQ(blocks, 50u);
    EXPECT_NE(r.fin.body.find("\n\nUndo issues\n\n• Error : The destination file no longer exists.\n  Source : "),
              std::string::npos);
    EXPECT_TRUE(r.fin.body.ends_with("\n\n… 10 other problem(s) not shown."));
}

TEST(UndoWorker, RestoredPathsLeaveTheHashCache) {
    UndoWorld w;
    write_with_mtime(w.src() / "a.jpg", "a", 3);
    SortRun sort(w.src(), w.dst(), false);
    sort.input_count = 1;
    sort.transfer(w.src() / "a.jpg", w.dst() / "a.jpg");
    sort.finish();
    quenza::sorting::HashCache cache;
    cache[(w.dst() / "a.jpg").string()] = Json::object({{"hash", "x"}});
    cache["/kept/other"] = Json::object({{"hash", "y"}});
    quenza::sorting::_sauvegarder_cache_hashes(cache);

    undo();

    const auto after = quenza::sorting::_charger_cache_hashes();
    EXPECT_EQ(after.count((w.dst() / "a.jpg").string()), 0u);
    EXPECT_EQ(after.count("/kept/other"), 1u);
}

TEST(UndoWorker, OnlyTheNewestOperationIsEverUndone) {
    UndoWorld w;
    write_with_mtime(w.src() / "a.jpg", "a", 3);
    SortRun older(w.src(), w.dst(), false);
    older.input_count = 1;
    older.transfer(w.src() / "a.jpg", w.dst() / "a.jpg");
    std::vector<Json> list = {older.entries()[0].to_json()};
    Json newer = list[0];
    newer["id"] = "n1";
    newer["operation_id"] = "newer";
    newer["status"] = "undone";
    list.push_back(newer);
    quenza::operations::_ecrire_json_atomique_generique(quenza::UNDO_DETAILS_FILE(), list);

    UndoRunResult r = undo();

    EXPECT_EQ(r.fin.kind, "info");
    EXPECT_EQ(r.fin.body, "Aucune action récente à annuler.");
    EXPECT_TRUE(fs::exists(w.dst() / "a.jpg"));
}

TEST(UndoWorker, AnEmptyStoreHasNothingToUndo) {
    UndoWorld w;
    UndoRunResult r = undo();
    EXPECT_EQ(r.fin.kind, "info");
    EXPECT_EQ(r.fin.title, "Annulation");
}

TEST(UndoWorker, FoldersStillHoldingSomethingStay) {
    UndoWorld w;
    const Tree before = make_source_tree(w.src(), 4);
    SortRun sort(w.src(), w.dst(), false);
    sort.sort_all(before);
    sort.finish();
    write_with_mtime(w.dst() / "Images" / "2023" / "05" / ".thumbs", "cache", 1);
    fs::create_directories(w.dst() / "mine" / "empty");

    undo();

    EXPECT_TRUE(fs::exists(w.dst() / "Images" / "2023" / "05" / ".thumbs"));
    EXPECT_FALSE(fs::exists(w.dst() / "Images" / "2023" / "06"));
    EXPECT_TRUE(fs::is_directory(w.dst() / "mine" / "empty")) << "a folder the undo did not empty stays";
}

// Records of other shapes than the sort's own (an older version, a hand
// edit) are undone like the others, and written back member for member
// with only their status changed.
TEST(UndoWorker, RecordsOfEveryShapeAreUndoneAndKeptAsTheyWere) {
    UndoWorld w;
    const Tree before = make_source_tree(w.src(), 9);
    SortRun sort(w.src(), w.dst(), false);
    sort.sort_all(before);
    sort.finish(2);
    std::vector<Json> list = details_on_disk();
    ASSERT_EQ(list.size(), 9u);
    list[1]["extra"] = Json::parse(R"({"note": "é", "n": [1, 2]})");
    list[2]["size"] = std::to_string(list[2]["size"].get<std::int64_t>());
    list[3].erase("status");
    Json reordered = Json::object();
    for (auto it = list[4].items().begin(); it != list[4].items().end(); ++it) {
        if (it.key() != "id") reordered[it.key()] = it.value();
    }
    reordered["id"] = list[4]["id"];
    list[4] = reordered;
    list[5]["operation_input_count"] = 9.0;
    list[6]["status"] = "pending";
    ASSERT_TRUE(quenza::operations::_ecrire_json_atomique_generique(quenza::UNDO_DETAILS_FILE(), list));

    UndoRunResult r = undo();

    EXPECT_EQ(r.fin.kind, "success") << r.fin.body;
    EXPECT_EQ(r.restaures, 9u);
    EXPECT_EQ(read_tree(w.src()), before);
    EXPECT_TRUE(read_tree(w.dst()).empty());
    std::vector<Json> expected = list;
    for (Json& e : expected) e["status"] = "undone";
    EXPECT_EQ(quenza::test::read_file(quenza::UNDO_DETAILS_FILE()),
              quenza::dump_json(Json(expected))) << "same members in the same order, status aside";
}

// Two copies of one original both go, the original stays, and the count
// is of distinct originals.
TEST(UndoWorker, TwoCopiesOfOneOriginalGoAndCountOnce) {
    UndoWorld w;
    write_with_mtime(w.src() / "a.jpg", "original bytes", 1'700'000'000'000'000'000LL);
    write_with_mtime(w.src() / "b.jpg", "other bytes", 1'700'000'000'000'000'000LL);
    const Tree before = read_tree(w.src());
    SortRun sort(w.src(), w.dst(), true);
    sort.input_count = 2;
    sort.transfer(w.src() / "a.jpg", w.dst() / "x" / "a.jpg");
    sort.transfer(w.src() / "a.jpg", w.dst() / "y" / "a.jpg");
    sort.transfer(w.src() / "b.jpg", w.dst() / "x" / "b.jpg");
    sort.finish();

    UndoRunResult r = undo();

    EXPECT_EQ(r.fin.kind, "success") << r.fin.body;
    EXPECT_EQ(r.restaures, 2u);
    EXPECT_EQ(read_tree(w.src()), before);
    EXPECT_TRUE(read_tree(w.dst()).empty());
}

// A stop in the middle (the program closing) ends the walk with what was
// done recorded; the next undo finishes the job without a false error.
TEST(UndoWorker, AStopMidUndoLeavesAResumableState) {
    for (int stop_after : {1, 5, 11}) {
        SCOPED_TRACE(stop_after);
        UndoWorld w;
        const Tree before = make_source_tree(w.src(), 12);
        SortRun sort(w.src(), w.dst(), false);
        sort.sort_all(before);
        sort.stop();  // a stopped sort: the journal is still there

        int calls = 0;
        UndoRunResult first = undo([&] { return ++calls <= stop_after; });
        EXPECT_TRUE(first.interrompu);
        EXPECT_EQ(first.fin.kind, "warning");
        EXPECT_EQ(first.problemes.back().reason, quenza::texts::texte(quenza::texts::FR, RAISON_INTERROMPUE));
        // Every file is at one of its two places, whole.
        Tree now = read_tree(w.src());
        for (const auto& [rel, state] : read_tree(w.dst())) now[fs::path(rel).filename().string()] = state;
        EXPECT_EQ(now.size(), 12u);

        UndoRunResult second = undo();
        EXPECT_EQ(second.fin.kind, "success") << second.fin.body;
        EXPECT_EQ(read_tree(w.src()), before);
        EXPECT_TRUE(read_tree(w.dst()).empty());
        EXPECT_EQ(last_summary()["status"], "undone");
    }
}

// An undo cut off after writing its record, before the history: the next
// one has nothing left to put back, says so, and the history reads undone.
TEST(UndoWorker, AnUndoCutOffBeforeTheHistoryIsRecordedUndoneByTheNext) {
    UndoWorld w;
    const Tree before = make_source_tree(w.src(), 4);
    SortRun sort(w.src(), w.dst(), false);
    sort.sort_all(before);
    sort.finish();
    const Json sorted = last_summary();
    {
        const std::string history = quenza::HISTORIQUE_FILE().filename().string();
        quenza::sorting::ScopedDurableWriteFault fault(
            [&](quenza::sorting::DurableWriteStep step, const fs::path& temp) {
                const bool of_history = temp.filename().string().rfind(history, 0) == 0;
                return step == quenza::sorting::DurableWriteStep::Open && of_history
                           ? std::make_error_code(std::errc::io_error)
                           : std::error_code{};
            });
        undo();
    }
    ASSERT_EQ(read_tree(w.src()), before);
    ASSERT_EQ(statuses_on_disk(), std::vector<std::string>(4, "undone"));
    ASSERT_EQ(last_summary(), sorted);

    UndoRunResult r = undo();

    EXPECT_EQ(r.fin.kind, "info");
    EXPECT_EQ(r.fin.body, quenza::texts::texte(quenza::texts::FR, "msg_undo_none"));
    Json expected = sorted;
    expected["status"] = "undone";
    EXPECT_EQ(last_summary(), expected) << "the same summary, its number kept";
    EXPECT_EQ(_charger_historique_resume().size(), 1u);
}

// ---------------------------------------------------------------------------
// A child process killed at chosen and random points of an undo: a second
// undo, or a start-up recovery and then an undo, ends with every file at its
// place.

namespace {
constexpr const char* KILL_CHILD_ENV = "QUENZA_TEST_UNDO_KILL_CHILD";
}

TEST(UndoKill, ChildRunsAnUndo) {
    const char* at = std::getenv(KILL_CHILD_ENV);
    if (at == nullptr) {
        GTEST_SKIP() << "runs only as the child of KilledUndoLosesNothing";
    }
    // N > 0: dies before the N-th rename of a file; -N: at the N-th step of
    // the data writes (the record and the history); 0: when the parent says.
    const int kill_at = std::atoi(at);
    int renames = 0;
    quenza::sorting::TransferFaults faults;
    faults.before_rename = [&](const fs::path&, const fs::path&) {
        if (kill_at > 0 && ++renames == kill_at) ::raise(SIGKILL);
    };
    quenza::sorting::ScopedTransferFaults scoped(faults);
    int steps = 0;
    quenza::sorting::ScopedDurableWriteFault write_steps([&](quenza::sorting::DurableWriteStep, const fs::path&) {
        if (kill_at < 0 && ++steps == -kill_at) ::raise(SIGKILL);
        return std::error_code{};
    });
    const char byte = 's';
    if (::write(3, &byte, 1) != 1) std::_Exit(3);
    undo();
    std::_Exit(0);
}

TEST(UndoKill, KilledUndoLosesNothing) {
    std::mt19937 rng(20240611);
    int killed_mid_undo = 0;
    // The last rounds die while the undo writes what it did: a kill at a
    // random moment rarely gets that far when the machine is busy.
    constexpr int ROUNDS_AT_RANDOM = 24;
    constexpr int WRITE_STEPS = 8;
    for (int round = 0; round < ROUNDS_AT_RANDOM + WRITE_STEPS; ++round) {
        SCOPED_TRACE(round);
        UndoWorld w;
        const Tree before = make_source_tree(w.src(), 30);
        SortRun sort(w.src(), w.dst(), false);
        sort.sort_all(before);
        if (round % 3 == 0) {
            sort.stop();
        } else {
            sort.finish();
        }
        // Even rounds die at a chosen rename, odd ones at a random moment.
        const int kill_at = round >= ROUNDS_AT_RANDOM ? -(round - ROUNDS_AT_RANDOM + 1)
                            : round % 2 == 0        ? 1 + static_cast<int>(rng() % 30)
                                                    : 0;

        int pipe_fd[2];
        ASSERT_EQ(::pipe(pipe_fd), 0);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, pipe_fd[1], 3);
        posix_spawn_file_actions_addclose(&actions, pipe_fd[0]);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        std::vector<std::string> env_text;
        for (char** e = environ; *e != nullptr; ++e) {
            if (std::string(*e).rfind(KILL_CHILD_ENV, 0) != 0) env_text.emplace_back(*e);
        }
        env_text.push_back(std::string(KILL_CHILD_ENV) + "=" + std::to_string(kill_at));
        std::vector<char*> envp;
        for (auto& s : env_text) envp.push_back(s.data());
        envp.push_back(nullptr);
        std::string self = fs::read_symlink("/proc/self/exe").string();
        std::string filter = "--gtest_filter=UndoKill.ChildRunsAnUndo";
        char* argv[] = {self.data(), filter.data(), nullptr};
        pid_t child = 0;
        ASSERT_EQ(posix_spawn(&child, self.c_str(), &actions, nullptr, argv, envp.data()), 0);
        posix_spawn_file_actions_destroy(&actions);
        ::close(pipe_fd[1]);
        char b = 0;
        ASSERT_EQ(::read(pipe_fd[0], &b, 1), 1);
        ::close(pipe_fd[0]);
        if (kill_at == 0) {
            std::this_thread::sleep_for(std::chrono::microseconds(rng() % 40000));
            ::kill(child, SIGKILL);
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        const bool killed = WIFSIGNALED(status);
        if (kill_at != 0) {
            EXPECT_TRUE(killed) << "the chosen rename or write step was reached";
        }
        killed_mid_undo += killed && !read_tree(w.dst()).empty() ? 1 : 0;

        if (round % 4 == 1) {
            _recuperer_historique_incomplet();
        }
        UndoRunResult r = undo();
        EXPECT_NE(r.fin.kind, "error");
        EXPECT_EQ(r.conflits + r.erreurs, 0) << r.fin.body;
        EXPECT_EQ(read_tree(w.src()), before) << "every file is back, whole";
        EXPECT_TRUE(read_tree(w.dst()).empty());
        EXPECT_EQ(last_summary()["status"], "undone") << "the history says the sort was undone";
    }
    EXPECT_GE(killed_mid_undo, 12) << "most rounds must really cut an undo short";
}

// ---------------------------------------------------------------------------
// A damaged record of the last sort: said as such, kept, and every entry
// that still reads undone.

namespace {

struct RecordDamage {
    const char* name;
    std::function<std::string(const std::string&)> damage;
    int readable;  // entries that still read; -1: as the cut falls
};

// Position of the start of element `k` of a details array as it is written.
std::size_t element_start(const std::string& text, int k) {
    std::size_t at = 0;
    for (int i = 0; i <= k; ++i) at = text.find("\n  {\n", at + 1);
    return at;
}

}  // namespace

TEST(UndoWorker, ADamagedRecordIsSaidKeptAndWhatStillReadsIsUndone) {
    const RecordDamage cases[] = {
        {"garbage", [](const std::string&) { return std::string("\x01 not a record \xff at all"); }, 0},
        {"null", [](const std::string&) { return std::string("null"); }, 0},
        {"number", [](const std::string&) { return std::string("42"); }, 0},
        {"object_instead_of_a_list", [](const std::string&) { return std::string("{\"x\": 1}"); }, 0},
        {"a_member_of_the_wrong_type",
         [](const std::string& text) {
             Json j = Json::parse(text);
             j[1]["source"] = 5;
             return quenza::dump_json(j);
         },
         5},
        {"truncated", [](const std::string& text) { return text.substr(0, text.size() * 3 / 5); }, -1},
        {"one_bad_byte",
         [](const std::string& text) {
             std::string out = text;
             out[element_start(text, 2) + 40] = '\xff';
             return out;
         },
         5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        UndoWorld w;
        const Tree before = make_source_tree(w.src(), 6);
        SortRun sort(w.src(), w.dst(), false);
        sort.sort_all(before);
        sort.finish();
        const std::string damaged = c.damage(quenza::test::read_file(quenza::UNDO_DETAILS_FILE()));
        { std::ofstream(quenza::UNDO_DETAILS_FILE(), std::ios::binary | std::ios::trunc) << damaged; }
        EtatDetailsUndo etat;
        const std::vector<Json> readable = _charger_historique_brut(&etat);
        EXPECT_TRUE(etat.endommage);
        std::size_t expected_back = 0;
        for (const Json& e : readable) expected_back += is_file_entry(e) ? 1 : 0;
        if (c.readable >= 0) {
            EXPECT_EQ(expected_back, static_cast<std::size_t>(c.readable));
        } else {
            EXPECT_GT(expected_back, 0u);
            EXPECT_LT(expected_back, 6u);
        }

        // The first reader keeps a copy before anything could replace it.
        const fs::path kept = etat.conserve;
        ASSERT_FALSE(kept.empty());
        EXPECT_EQ(kept.parent_path(), quenza::UNDO_DETAILS_FILE().parent_path());
        EXPECT_EQ(quenza::test::read_file(kept), damaged);
        _recuperer_historique_incomplet();

        const UndoRunResult r = undo({}, quenza::texts::FR);
        EXPECT_EQ(r.fin.kind, "warning") << "never a plain success, never \"nothing to undo\"";
        EXPECT_NE(r.fin.body.find(kept.string()), std::string::npos) << r.fin.body;
        EXPECT_EQ(r.fin.body.find("Aucune action récente"), std::string::npos) << r.fin.body;
        EXPECT_EQ(r.conflits + r.erreurs, 0) << r.fin.body;
        EXPECT_EQ(read_tree(w.src()).size(), expected_back);
        EXPECT_EQ(quenza::test::read_file(kept), damaged) << "the kept record is never touched";
        int copies = 0;
        for (const auto& f : fs::directory_iterator(kept.parent_path())) {
            copies += f.path().filename().string().rfind("undo_details.json.endommage-", 0) == 0 ? 1 : 0;
        }
        EXPECT_EQ(copies, 1) << "one copy however often it is read";
        std::multiset<std::string> found, expected;
        for (const auto& root : {w.src(), w.dst()}) {
            for (const auto& [rel, st] : read_tree(root)) found.insert(st.content);
        }
        for (const auto& [rel, st] : before) expected.insert(st.content);
        EXPECT_EQ(found, expected) << "a file lost or present twice";
        if (expected_back == 0) {
            EXPECT_EQ(quenza::test::read_file(quenza::UNDO_DETAILS_FILE()), damaged) << "nothing replaced";
        } else {
            EXPECT_NE(last_summary()["status"], "undone") << "files the record no longer describes may be sorted";
        }
    }
}

// ---------------------------------------------------------------------------
// A file put back across volumes gets its recorded modification time to the
// nanosecond, though the sorted file lost the fraction (a share that keeps
// whole seconds); a rename on one volume keeps the file's own time.

TEST(UndoAcrossVolumes, TheRecordedModificationTimeComesBackToTheNanosecond) {
    for (const bool across : {true, false}) {
        SCOPED_TRACE(across ? "across volumes" : "one volume");
        UndoWorld w;
        const fs::path src = w.src() / "a" / "photo.jpg";
        const std::int64_t recorded = 1'650'000'123'987'654'321LL;
        write_with_mtime(src, "original bytes", recorded);
        fs::create_directories(w.dst());
        quenza::platform::OsFake os;
        const std::string root = w.src().string();
        os.volume = [root, across](const fs::path& p) -> std::optional<std::uint64_t> {
            return across && p.string().rfind(root, 0) != 0 ? 2 : 1;
        };
        quenza::platform::ScopedOsFake fake(os);
        SortRun sort(w.src(), w.dst(), false);
        sort.input_count = 1;
        const fs::path dst = sort.target_for(src, 1);
        sort.transfer(src, dst, true);
        sort.finish();
        ASSERT_EQ(sort.entries()[0].mtime_ns, recorded);
        // What the share keeps of the time.
        const std::int64_t whole = recorded / 1'000'000'000 * 1'000'000'000;
        write_with_mtime(dst, "original bytes", whole);

        const UndoRunResult r = undo();
        EXPECT_EQ(r.fin.kind, "success") << r.fin.body;
        ASSERT_EQ(read_file(src), "original bytes");
        EXPECT_FALSE(fs::exists(dst));
        EXPECT_EQ(mtime_of(src), across ? recorded : whole);
    }
}

// Before 1970 the fraction is still counted from the second below.
TEST(UndoAcrossVolumes, ATimeBefore1970ComesBackExactly) {
    UndoWorld w;
    const fs::path src = w.src() / "old.jpg";
    const std::int64_t recorded = -1'234'567'891LL;
    write_with_mtime(src, "scan of 1969", 0);
    {
        const timespec t[2] = {{-2, 765'432'109}, {-2, 765'432'109}};
        ASSERT_EQ(::utimensat(AT_FDCWD, src.c_str(), t, 0), 0);
    }
    ASSERT_EQ(mtime_of(src), recorded);
    fs::create_directories(w.dst());
    quenza::platform::OsFake os;
    const std::string root = w.src().string();
    os.volume = [root](const fs::path& p) -> std::optional<std::uint64_t> { return p.string().rfind(root, 0) != 0 ? 2 : 1; };
    quenza::platform::ScopedOsFake fake(os);
    SortRun sort(w.src(), w.dst(), false);
    sort.input_count = 1;
    const fs::path dst = sort.target_for(src, 0);
    sort.transfer(src, dst, true);
    sort.finish();
    write_with_mtime(dst, "scan of 1969", -2'000'000'000LL);
    const UndoRunResult r = undo();
    EXPECT_EQ(r.fin.kind, "success") << r.fin.body;
    EXPECT_EQ(mtime_of(src), recorded);
}

// An undo whose own temporary is in a folder out of reach at its end (a
// share gone) keeps the record of what it made; once the folder is back,
// the next start removes it.
TEST(UndoWorker, ATemporaryOutOfReachAtTheEndStaysWrittenDownForTheNextStart) {
    UndoWorld w;
    const Tree before = make_source_tree(w.src(), 2);
    SortRun sort(w.src(), w.dst(), false);
    sort.sort_all(before);
    sort.finish();
    const fs::path temp = quenza::sorting::temp_path_for(w.src() / "share" / "a.jpg");
    {
        NoteurFichiersFaits noteur(FICHIERS_FAITS_UNDO(), {w.src(), w.dst()});
        quenza::sorting::_temoin_creations()->temporaire_prevu(temp, std::nullopt);
    }

    undo();
    EXPECT_FALSE(fs::exists(UNDO_EN_COURS_FILE()));
    EXPECT_TRUE(fs::exists(FICHIERS_FAITS_UNDO())) << "still looked for";

    w.dir().write(fs::relative(temp, w.dir().path()), "partial");
    (void)_recuperer_historique_incomplet();
    EXPECT_FALSE(fs::exists(temp));
    EXPECT_FALSE(fs::exists(FICHIERS_FAITS_UNDO()));
}

// A link put at a folder of the source tree just before a file goes back
// never receives it: the file goes back beneath the source folder with no
// link on the way, and stays sorted when it cannot.
TEST(UndoWorker, ALinkPutOnTheWayBackIntoTheSourceTreeNeverReceivesTheFile) {
    UndoWorld w;
    write_with_mtime(w.src() / "lot" / "a.jpg", "a photo", 1);
    const fs::path sorted = w.dst() / "Images" / "a.jpg";
    SortRun sort(w.src(), w.dst(), false);
    sort.input_count = 1;
    sort.transfer(w.src() / "lot" / "a.jpg", sorted);
    sort.finish();
    const fs::path elsewhere = w.dir() / "ailleurs";
    fs::create_directories(elsewhere);

    bool swapped = false;
    quenza::sorting::TransferFaults faults;
    faults.before_rename = [&](const fs::path&, const fs::path& to) {
        if (!swapped && to.filename() == "a.jpg") {
            swapped = true;
            fs::rename(w.src() / "lot", w.src() / "lot-avant");
            fs::create_directory_symlink(elsewhere, w.src() / "lot");
        }
    };
    {
        quenza::sorting::ScopedTransferFaults scoped(faults);
        undo();
    }
    ASSERT_TRUE(swapped);
    EXPECT_TRUE(fs::is_empty(elsewhere)) << "nothing went through the link";
    EXPECT_EQ(read_file(sorted), "a photo");
}

// A folder of the source tree swapped for a link to a folder holding the
// same bytes (the user's backup) after a file went back: the file seen
// through the link is not the one put back. Neither an undo cut off across
// volumes before the sorted file went, nor one that put the file back and
// was cut off before recording it, takes that file for the restored one:
// the sorted file stays and the record is kept.
TEST(UndoAcrossVolumes, AFileSeenThroughALinkAtTheSourcesFolderIsNotTheOnePutBack) {
    for (const bool sorted_left : {true, false}) {
        SCOPED_TRACE(sorted_left ? "cut before the sorted file went" : "cut before the record");
        UndoWorld w;
        const fs::path src = w.src() / "lot" / "a.jpg";
        write_with_mtime(src, "a photo", 1'650'000'000'000'000'000LL);
        fs::create_directories(w.dst());
        quenza::platform::OsFake os;
        const std::string root = w.src().string();
        os.volume = [root](const fs::path& p) -> std::optional<std::uint64_t> {
            return p.string().rfind(root, 0) != 0 ? 2 : 1;
        };
        quenza::platform::ScopedOsFake fake(os);
        SortRun sort(w.src(), w.dst(), false);
        sort.input_count = 1;
        const fs::path sorted = sort.target_for(src, 1);
        sort.transfer(src, sorted, true);
        sort.finish();
        // What the undo cut off left: the file back at its place, the
        // sorted one still there or already gone.
        fs::copy_file(sorted, src);
        if (!sorted_left) {
            fs::remove(sorted);
        }
        // Inside the source folder, so the link leads nowhere outside it.
        const fs::path backup = w.src() / "sauvegarde";
        write_with_mtime(backup / "a.jpg", "a photo", 1'650'000'000'000'000'000LL);
        fs::rename(w.src() / "lot", w.dir() / "lot-ailleurs");
        fs::create_directory_symlink(backup, w.src() / "lot");

        const UndoRunResult r = undo();

        EXPECT_EQ(r.restaures, 0u);
        EXPECT_EQ(r.conflits + r.erreurs, 1) << r.fin.body;
        EXPECT_EQ(statuses_on_disk(), std::vector<std::string>{"committed"}) << "the record is kept";
        if (sorted_left) {
            EXPECT_EQ(read_file(sorted), "a photo") << "the sorted file stays";
        }
        EXPECT_EQ(read_file(backup / "a.jpg"), "a photo");
    }
}

// The original of a copy is judged as reached beneath the source folder:
// its folder swapped for a link to one holding the same bytes (a backup),
// the original itself gone, the copy is not removed on the strength of
// the file seen through the link.
TEST(UndoWorker, ACopysOriginalSeenThroughALinkAtItsFolderIsNotTheFileCopied) {
    UndoWorld w;
    const fs::path src = w.src() / "lot" / "a.jpg";
    write_with_mtime(src, "a photo", 1'650'000'000'000'000'000LL);
    fs::create_directories(w.dst());
    SortRun sort(w.src(), w.dst(), true);
    sort.input_count = 1;
    const fs::path copy = sort.target_for(src, 1);
    sort.transfer(src, copy, true);
    sort.finish();
    const fs::path backup = w.src() / "sauvegarde";
    write_with_mtime(backup / "a.jpg", "a photo", 1'650'000'000'000'000'000LL);
    fs::remove_all(w.src() / "lot");
    fs::create_directory_symlink(backup, w.src() / "lot");

    const UndoRunResult r = undo();

    EXPECT_EQ(r.restaures, 0u);
    EXPECT_EQ(r.conflits + r.erreurs, 1) << r.fin.body;
    EXPECT_EQ(statuses_on_disk(), std::vector<std::string>{"committed"}) << "the record is kept";
    EXPECT_EQ(read_file(copy), "a photo") << "the copy stays";
}
