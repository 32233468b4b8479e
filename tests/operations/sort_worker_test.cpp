#include "operations/sort_worker.h"

#include "operations/damaged_files.h"
#include "operations/hash_ahead.h"
#include "operations/journalled_transfer.h"
#include "operations/simulation_worker.h"
#include "operations/transfer_window.h"
#include "operations/undo_store.h"
#include "operations/undo_worker.h"
#include "platform/error_log.h"
#include "platform/numeric.h"
#include "platform/os.h"
#include "platform/worker_thread.h"
#include "sorting/date_order.h"
#include "sorting/destination_index.h"
#include "sorting/settings.h"
#include "sorting/transfer.h"
#include "support/swap_loop.h"
#include "worker_fixture.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <set>
#include <tuple>

namespace fs = std::filesystem;
namespace ops = quenza::operations;
using namespace quenza::test;
using quenza::Json;

namespace {

const std::string DUP(quenza::DUPLICATES_FOLDER_NAME);

Ends sort(SortTree& t, bool is_move) {
    auto inbox = std::make_shared<ops::UiInbox>();
    auto run = t.run(t.config(is_move), inbox);
    return run_headless(ops::_worker_tri, run, inbox);
}

// (source file name, status) of every journal line asked for, in order; no
// line is refused.
struct JournalWatch {
    std::vector<std::pair<std::string, std::string>> lines;
    std::function<bool(const ops::UndoEntry&, ops::UndoEntryStatus)> extra;
    ops::ScopedJournalFault seam{[this](const ops::UndoEntry& e, ops::UndoEntryStatus s) {
        lines.emplace_back(fs::path(e.source).filename().string(), std::string(ops::undo_entry_status_text(s)));
        return extra ? extra(e, s) : false;
    }};
};

std::vector<Json> read_json_array(const fs::path& p) {
    std::ifstream in(p);
    Json j = Json::parse(in);
    return std::vector<Json>(j.begin(), j.end());
}

std::vector<std::string> keys(const Json& o) {
    std::vector<std::string> out;
    for (auto it = o.begin(); it != o.end(); ++it) out.push_back(it.key());
    return out;
}

using Triple = std::tuple<std::string, std::string, std::string>;

std::set<Triple> triples(const ops::ResultatOperation& r, const SortTree& t) {
    std::set<Triple> out;
    for (const auto& d : r.details->liste) {
        out.emplace(d.groupe, fs::path(d.src).lexically_relative(t.dir.path()).generic_string(),
                    d.final_path ? fs::path(*d.final_path).lexically_relative(t.dir.path()).generic_string() : "");
    }
    return out;
}

}  // namespace

TEST(SortWorker, MoveSortFilesDuplicatesAndJournalsEverything) {
    SortTree t;
    const auto before = contents(tree(t.dir.path()));
    JournalWatch watch;
    std::vector<std::string> scan1_pending_to;
    watch.extra = [&](const ops::UndoEntry& e, ops::UndoEntryStatus s) {
        if (s == ops::UndoEntryStatus::Pending && fs::path(e.source).filename() == "scan1.png") {
            scan1_pending_to.push_back(fs::path(e.destination).lexically_relative(t.dir.path()).generic_string());
        }
        return false;
    };
    const Ends ends = sort(t, true);

    ASSERT_EQ(ends.count, 1);
    ASSERT_TRUE(ends.resultat);
    const auto& r = *ends.resultat;
    EXPECT_EQ(tree(t.dst), expected_destination());
    EXPECT_TRUE(tree(t.src).empty());
    EXPECT_TRUE(fs::is_empty(t.src)) << "emptied source folders are removed";
    EXPECT_EQ(contents(tree(t.dir.path())), before) << "every byte string is found exactly once";

    EXPECT_EQ(r.fichiers_valides, 5);
    EXPECT_EQ(r.doublons, 3);
    EXPECT_EQ(r.erreurs, 0);
    ops::Repartition expected_rep;
    for (const auto& [k, n] : std::vector<std::pair<std::string, int>>{{"Musique", 1},
                                                                       {"2019/05_Mai/Photos", 1},
                                                                       {DUP, 3},
                                                                       {"2019/08_Août/Photos", 1},
                                                                       {"Documents/2020/03_Mars", 3}}) {
        expected_rep.ajouter(k, n);
    }
    EXPECT_EQ(r.repartition, expected_rep);
    const std::set<Triple> expected_triples = {
        {"Musique", "source/musique/chanson.mp3", "destination/Musique/chanson.mp3"},
        {"2019/05_Mai/Photos", "source/vacances/IMG_old.jpg", "destination/2019/05_Mai/Photos/IMG_old_1.jpg"},
        {DUP, "source/scans/scan1.png", "destination/Doublons/scan1.png"},
        {"2019/08_Août/Photos", "source/scans/scan2.png", "destination/2019/08_Août/Photos/scan2.png"},
        {DUP, "destination/Documents/2022/01_Janvier/rapport.pdf", "destination/Doublons/rapport.pdf"},
        {"Documents/2020/03_Mars", "source/docs/facture.pdf", "destination/Documents/2020/03_Mars/facture.pdf"},
        {"Documents/2020/03_Mars", "source/docs/notes.txt", "destination/Documents/2020/03_Mars/notes.txt"},
        {"Documents/2020/03_Mars", "source/autre/notes.txt", "destination/Documents/2020/03_Mars/notes_1.txt"},
        {DUP, "source/copie/IMG_new.jpg", "destination/Doublons/IMG_new.jpg"},
    };
    EXPECT_EQ(triples(r, t), expected_triples);
    EXPECT_EQ(r.details->fichiers.size(), 8u);

    // Each file: "pending" then "committed"; a copy moved aside comes first.
    // Moves share one forced write of their "pending" lines: the group's
    // lines, then its "committed" ones. Duplicates never end the group: a
    // file older than a copy on disk (facture, older than rapport) joins it
    // with the move aside of that copy, journalled with the group's; one
    // older than a file of the group itself (scan2 is scan1 and takes its
    // place) joins it too, and scan1, whose line is still kept back, goes
    // to the duplicates folder straight from its source: its line is made
    // again for that, no line comes between two renames. A file that wants
    // a name the group is taking stays in it and takes the next free name
    // (the second notes.txt, as notes_1.txt).
    std::vector<std::pair<std::string, std::string>> expected_lines;
    for (const char* f : {"chanson.mp3", "IMG_old.jpg", "scan1.png", "scan2.png", "scan1.png", "rapport.pdf",
                          "facture.pdf", "notes.txt", "notes.txt", "IMG_new.jpg"}) {
        expected_lines.emplace_back(f, "pending");
    }
    for (const char* f : {"chanson.mp3", "IMG_old.jpg", "scan1.png", "scan2.png", "rapport.pdf", "facture.pdf",
                          "notes.txt", "notes.txt", "IMG_new.jpg"}) {
        expected_lines.emplace_back(f, "committed");
    }
    EXPECT_EQ(watch.lines, expected_lines);
    EXPECT_EQ(scan1_pending_to, (std::vector<std::string>{"destination/2019/07_Juillet/Photos/scan1.png",
                                                          "destination/Doublons/scan1.png"}));

    // The journal is folded into the details, with the run's duplicate count.
    EXPECT_FALSE(fs::exists(quenza::UNDO_JOURNAL_FILE()));
    const auto details = read_json_array(quenza::UNDO_DETAILS_FILE());
    ASSERT_EQ(details.size(), 9u);
    const std::vector<std::string> move_keys = {"id", "operation_id", "operation_input_count", "operation_source_root",
                                                "operation_destination_root", "source", "destination", "hash",
                                                "size", "mtime_ns", "timestamp", "status",
                                                "operation_duplicate_count"};
    std::vector<std::string> displaced_keys = move_keys;
    displaced_keys.erase(displaced_keys.begin() + 9);
    int displaced = 0;
    for (const auto& e : details) {
        const bool aside = e["destination"].get<std::string>().find("/Doublons/") != std::string::npos &&
                           e["source"].get<std::string>().find("/destination/") != std::string::npos;
        displaced += aside ? 1 : 0;
        EXPECT_EQ(keys(e), aside ? displaced_keys : move_keys) << e.dump();
        EXPECT_EQ(e["status"], "committed");
        EXPECT_EQ(e["operation_duplicate_count"], 3);
        EXPECT_EQ(e["operation_input_count"], 8);
        EXPECT_EQ(e["operation_id"], details[0]["operation_id"]);
    }
    EXPECT_EQ(displaced, 1) << "only the copy that was on disk is moved aside from the destination";

    const auto history = read_json_array(quenza::HISTORIQUE_FILE());
    ASSERT_EQ(history.size(), 1u);
    EXPECT_EQ(history[0]["operation_id"], details[0]["operation_id"]);
    EXPECT_EQ(history[0]["duplicates"], 3);
    EXPECT_EQ(history[0]["input_count"], 8);
    EXPECT_EQ(history[0]["status"], "committed");
    // The run's own cache is saved (on a thread of its own, before the end
    // is posted), with the places its hashed files took.
    const quenza::sorting::HashCache saved = quenza::sorting::_charger_cache_hashes();
    const auto in_destination = [&](const auto& entry) {
        return entry.first.rfind(t.dst.string(), 0) == 0 && fs::exists(entry.first);
    };
    EXPECT_GE(std::count_if(saved.begin(), saved.end(), in_destination), 3);

    ASSERT_FALSE(ends.progress.empty());
    EXPECT_EQ(ends.progress.back().first, 1.0);
    EXPECT_EQ(ends.progress.back().second, "🔄 Tri en cours : 8 / 8...");
}

// A group of copies keeps each copy's temporary open until it is settled:
// under a low descriptor limit the groups stay small enough that no copy
// fails for want of a descriptor.
TEST(SortWorker, ACopyGroupFitsTheDescriptorsLeft) {
    SortTree t;
    for (int i = 0; i < 300; ++i) {
        t.put("source/lot/note" + std::to_string(i) + ".txt", "note " + std::to_string(i), on_day(2017, 3, 4));
    }
    std::size_t ouverts = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator("/proc/self/fd")) ++ouverts;
    struct rlimit avant {};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &avant), 0);
    struct rlimit bas = avant;
    bas.rlim_cur = static_cast<rlim_t>(ouverts + 220);
    if (avant.rlim_cur != RLIM_INFINITY && bas.rlim_cur > avant.rlim_cur) GTEST_SKIP() << "limit already low";
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &bas), 0);
    const Ends ends = sort(t, false);
    ::setrlimit(RLIMIT_NOFILE, &avant);

    ASSERT_TRUE(ends.resultat);
    EXPECT_EQ(ends.resultat->erreurs, 0);
    for (const auto& e : ends.resultat->echecs) ADD_FAILURE() << e.chemin << ": " << e.raison;
    EXPECT_EQ(ends.resultat->fichiers_valides, 305);
}

TEST(SortWorker, CopySortLeavesTheSourceAndRecordsCopies) {
    SortTree t;
    const auto source_before = tree(t.src);
    const auto destination_before = contents(tree(t.dst));
    JournalWatch watch;
    const Ends ends = sort(t, false);

    ASSERT_TRUE(ends.resultat);
    EXPECT_EQ(tree(t.src), source_before);
    EXPECT_EQ(tree(t.dst), expected_destination());
    auto expected = destination_before;
    for (const auto& [k, v] : source_before) expected.insert(v);
    EXPECT_EQ(contents(tree(t.dst)), expected);
    EXPECT_EQ(ends.resultat->doublons, 3);
    EXPECT_EQ(ends.resultat->fichiers_valides, 5);

    // Copies carry "type", the two copies moved aside do not (they move).
    int copies = 0;
    for (const auto& e : read_json_array(quenza::UNDO_DETAILS_FILE())) {
        const bool copie = e.contains("type");
        copies += copie ? 1 : 0;
        if (copie) {
            EXPECT_EQ(keys(e)[1], "type");
            EXPECT_EQ(e["type"], "copie");
            EXPECT_TRUE(e["hash"].is_string()) << "a copy is always verified";
        }
    }
    EXPECT_EQ(copies, 8);

    // scan2, older than scan1 still pending in the group, joins the group:
    // scan1's copy is moved aside at scan2's turn, once it has arrived
    // (the second line naming scan1), and scan2 then takes its place.
    const auto at = [&](const std::string& file, const std::string& status, int nth) {
        for (std::size_t i = 0; i < watch.lines.size(); ++i) {
            if (watch.lines[i] == std::pair(file, status) && nth-- == 0) return static_cast<int>(i);
        }
        return -1;
    };
    ASSERT_GE(at("scan2.png", "pending", 0), 0);
    EXPECT_LT(at("scan2.png", "pending", 0), at("scan1.png", "committed", 0)) << "the group was settled before scan2";
    EXPECT_LT(at("scan1.png", "committed", 0), at("scan1.png", "pending", 1));
    EXPECT_LT(at("scan1.png", "pending", 1), at("scan1.png", "committed", 1));
    EXPECT_LT(at("scan1.png", "committed", 1), at("scan2.png", "committed", 0));
}

TEST(SortWorker, PerFileFailuresAreCountedListedAndLogged) {
    SortTree t;
    // A regular file where the music folder must go, and a note deleted by
    // someone else while the sort runs.
    t.dir.write("destination/Musique", "not a folder");
    const fs::path gone = t.src / "docs/notes.txt";
    JournalWatch watch;
    watch.extra = [&](const ops::UndoEntry&, ops::UndoEntryStatus) {
        std::error_code ec;
        fs::remove(gone, ec);
        return false;
    };
    quenza::init_error_log(t.data / "erreurs.log");
    const Ends ends = sort(t, true);
    quenza::close_error_log();

    ASSERT_TRUE(ends.resultat);
    EXPECT_EQ(ends.resultat->erreurs, 2);
    std::set<std::string> failed;
    for (const auto& e : ends.resultat->echecs) failed.insert(e.chemin.filename().string());
    EXPECT_EQ(failed, (std::set<std::string>{"chanson.mp3", "notes.txt"}));
    EXPECT_TRUE(fs::exists(t.src / "musique/chanson.mp3")) << "a file that cannot be placed stays at its source";
    EXPECT_TRUE(fs::exists(t.dst / "Documents/2020/03_Mars/notes_1.txt") ||
                fs::exists(t.dst / "Documents/2020/03_Mars/notes.txt"))
        << "the sort went on";
    const std::string log = read_file(t.data / "erreurs.log");
    EXPECT_NE(log.find("chanson.mp3"), std::string::npos);
    EXPECT_NE(log.find("Fichier non range (illisible) : " + quenza::log_name(gone)), std::string::npos);
}

// The result lists every file the sort set out to process, once each and
// in its order, the files it could not place among them (what the results
// page shows as not processed), though the run let its own list go file by
// file.
TEST(SortWorker, TheResultListsEveryFileSetOutToProcess) {
    SortTree t;
    std::vector<std::string> depart;
    for (const auto& e : fs::recursive_directory_iterator(t.src)) {
        if (e.is_regular_file()) depart.push_back(e.path().lexically_relative(t.dir.path()).generic_string());
    }
    t.dir.write("destination/Musique", "not a folder");
    const Ends ends = sort(t, true);
    ASSERT_TRUE(ends.resultat);
    ASSERT_TRUE(ends.resultat->details);
    EXPECT_EQ(ends.resultat->erreurs, 1);
    std::vector<std::string> listes;
    for (const auto& f : ends.resultat->details->fichiers) {
        listes.push_back(fs::path(f).lexically_relative(t.dir.path()).generic_string());
    }
    std::set<std::string> recordes;
    for (const auto& d : ends.resultat->details->liste) recordes.insert(d.src);
    std::vector<std::string> non_places;
    for (const auto& f : ends.resultat->details->fichiers) {
        if (!recordes.contains(f)) non_places.push_back(fs::path(f).filename().string());
    }
    EXPECT_EQ(non_places, (std::vector<std::string>{"chanson.mp3"}));
    EXPECT_EQ(std::set<std::string>(listes.begin(), listes.end()), std::set<std::string>(depart.begin(), depart.end()));
    EXPECT_EQ(listes.size(), depart.size());
}

// A file and a folder whose names are not text: left exactly where they
// are, counted among the files not processed, listed escaped, and named in
// the error log by the sort (the forecast logs nothing).
TEST(SortWorker, NamesThatAreNotTextAreLeftCountedListedAndLogged) {
    for (bool simulation : {false, true}) {
        SCOPED_TRACE(simulation ? "simulation" : "sort");
        SortTree t;
        const fs::path bad_file = t.dir.write("source/docs/" + std::string("caf\xe9.txt"), "latin-1 name");
        const fs::path bad_folder = t.src / std::string("m\xe9" "dia");
        t.dir.write("source/" + std::string("m\xe9" "dia") + "/inner.jpg", "inside");
        quenza::init_error_log(t.data / "erreurs.log");
        auto inbox = std::make_shared<ops::UiInbox>();
        const Ends ends = run_headless(simulation ? Worker(ops::_worker_simulation) : Worker(ops::_worker_tri),
                                       t.run(t.config(true), inbox), inbox);
        quenza::close_error_log();

        ASSERT_TRUE(ends.resultat);
        const auto& r = *ends.resultat;
        EXPECT_EQ(r.erreurs, 2);
        ASSERT_TRUE(r.details);
        const std::string shown_file = t.src.string() + "/docs/caf\\xE9.txt";
        const std::string shown_folder = t.src.string() + "/m\\xE9dia";
        EXPECT_EQ(std::set<std::string>(r.details->noms_illisibles.begin(), r.details->noms_illisibles.end()),
                  (std::set<std::string>{shown_file, shown_folder}));
        EXPECT_EQ(read_file(bad_file), "latin-1 name");
        EXPECT_EQ(read_file(bad_folder / "inner.jpg"), "inside");
        const std::string log = read_file(t.data / "erreurs.log");
        EXPECT_EQ(log.find(shown_file) != std::string::npos, !simulation) << log;
        EXPECT_EQ(log.find(shown_folder) != std::string::npos, !simulation) << log;
        EXPECT_TRUE(quenza::is_valid_utf8(log));
    }
}

// Nothing else to sort: the names still reach the summary.
TEST(SortWorker, OnlyNamesThatAreNotTextStillReachTheSummary) {
    TempDir dir;
    TempDir data;
    ScopedEnv env("LOCALAPPDATA", data.path().string());
    const fs::path bad = dir.write("src/" + std::string("\xff" "photo.jpg"), "x");
    fs::create_directories(dir / "dst");
    quenza::sorting::OperationConfig c;
    c.lang = "FR";
    c.source = (dir / "src").string();
    c.destination = (dir / "dst").string();
    c.categories = quenza::sorting::SortConfig::defaults().categories;
    c.is_move = true;
    auto inbox = std::make_shared<ops::UiInbox>();
    const Ends ends = run_headless(ops::_worker_tri, make_test_run(c, inbox), inbox);
    ASSERT_TRUE(ends.resultat);
    EXPECT_EQ(ends.resultat->erreurs, 1);
    ASSERT_TRUE(ends.resultat->details);
    EXPECT_EQ(ends.resultat->details->noms_illisibles, (std::vector<std::string>{(dir / "src").string() + "/\\xFFphoto.jpg"}));
    EXPECT_TRUE(fs::exists(bad));
}

// The older incoming file takes the normal place only once it has arrived:
// whatever stops it, the newer copy moved aside comes back (a copy sort's
// incoming copy is settled with its group, after the copy moved aside).
TEST(SortWorker, DisplacedCopyComesBackWhenTheOlderFileCannotArrive) {
    enum class Fault { PendingRefused, CommittedRefused, TargetTaken };
    for (const bool is_move : {true, false})
    for (Fault fault : {Fault::PendingRefused, Fault::CommittedRefused, Fault::TargetTaken}) {
        SCOPED_TRACE(std::string(is_move ? "move " : "copy ") + std::to_string(static_cast<int>(fault)));
        SortTree t;
        const fs::path rapport = t.dst / "Documents/2022/01_Janvier/rapport.pdf";
        JournalWatch watch;
        watch.extra = [&](const ops::UndoEntry& e, ops::UndoEntryStatus s) {
            if (fs::path(e.source).filename() != "facture.pdf") return false;
            return (fault == Fault::PendingRefused && s == ops::UndoEntryStatus::Pending) ||
                   (fault == Fault::CommittedRefused && s == ops::UndoEntryStatus::Committed);
        };
        quenza::sorting::TransferFaults faults;
        faults.before_rename = [&](const fs::path&, const fs::path& to) {
            if (fault == Fault::TargetTaken && to.filename() == "facture.pdf") fs::create_directory(to);
        };
        quenza::sorting::ScopedTransferFaults scoped(faults);
        const Ends ends = sort(t, is_move);

        ASSERT_TRUE(ends.resultat);
        EXPECT_EQ(ends.resultat->erreurs, 1);
        EXPECT_EQ(read_file(rapport), "PDF-X") << "the normal place is never left empty";
        EXPECT_FALSE(fs::exists(t.dst / "Doublons/rapport.pdf"));
        EXPECT_EQ(read_file(t.src / "docs/facture.pdf"), "PDF-X");
        ASSERT_EQ(ends.resultat->echecs.size(), 1u);
        EXPECT_EQ(ends.resultat->echecs[0].chemin.filename(), "facture.pdf");
    }
}

// The last sort's record is read for damage while the next one runs; a
// damaged one is kept byte for byte before that run's end replaces it,
// whether it was damaged before the run or while the run went on.
TEST(SortWorker, ADamagedRecordOfTheLastSortIsKeptBeforeTheNextEndReplacesIt) {
    const std::string damaged = "[\n  {\n    \"id\": \n  }\n]";
    for (const bool while_running : {false, true}) {
        SCOPED_TRACE(while_running ? "damaged while the sort runs" : "damaged before it");
        ops::forget_damaged_data_files();
        SortTree t;
        const fs::path details = quenza::UNDO_DETAILS_FILE();
        fs::create_directories(details.parent_path());
        t.data.write(details, while_running ? "[]" : damaged);
        JournalWatch watch;
        bool changed = false;
        watch.extra = [&](const ops::UndoEntry&, ops::UndoEntryStatus s) {
            if (while_running && !changed && s == ops::UndoEntryStatus::Committed) {
                t.data.write(details, damaged);
                changed = true;
            }
            return false;
        };
        const Ends ends = sort(t, true);
        ASSERT_TRUE(ends.resultat);
        EXPECT_EQ(ends.resultat->erreurs, 0);
        EXPECT_EQ(changed, while_running);

        std::vector<fs::path> copies;
        for (const auto& e : fs::directory_iterator(details.parent_path())) {
            if (e.path().filename().string().starts_with(details.filename().string() + ".endommage-")) {
                copies.push_back(e.path());
            }
        }
        ASSERT_EQ(copies.size(), 1u);
        EXPECT_EQ(read_file(copies[0]), damaged);
        const std::vector<ops::DamagedDataFile> told = ops::take_damaged_data_files();
        ASSERT_EQ(told.size(), 1u);
        EXPECT_EQ(told[0].moved_aside, copies[0]);
        EXPECT_EQ(read_json_array(details).size(), 9u) << "the new record replaces it";
    }
    ops::forget_damaged_data_files();
}

// The records are written out one at a time at the end of a sort: the files
// must be exactly those the whole list gives.
TEST(SortWorker, RecordsWrittenOneAtATimeGiveTheFilesOfTheWholeList) {
    for (const bool is_move : {true, false}) {
        SCOPED_TRACE(is_move ? "move" : "copy");
        SortTree t;
        const Ends ends = sort(t, is_move);
        ASSERT_TRUE(ends.resultat);
        const std::string details = read_file(quenza::UNDO_DETAILS_FILE());
        const std::string history = read_file(quenza::HISTORIQUE_FILE());
        const std::vector<Json> records = read_json_array(quenza::UNDO_DETAILS_FILE());
        ASSERT_FALSE(records.empty());

        TempDir other;
        ScopedEnv env{"LOCALAPPDATA", other.path().string()};
        ASSERT_TRUE(ops::_compact_undo_journal(records));
        ASSERT_TRUE(ops::_ecrire_resume_operation(records));
        EXPECT_EQ(read_file(quenza::UNDO_DETAILS_FILE()), details);
        EXPECT_EQ(read_file(quenza::HISTORIQUE_FILE()), history);
    }
}

// A copy's name is made durable by syncing its folder; the sort does it once
// per folder, after its last copy and before the run ends or stops.
TEST(SortWorker, CopySortSyncsEveryFolderItCopiedIntoOnce) {
    for (const int stop_after : {0, 2}) {
        SCOPED_TRACE(stop_after == 0 ? "whole run" : "stopped after two copies");
        SortTree t;
        auto inbox = std::make_shared<ops::UiInbox>();
        auto run = t.run(t.config(false), inbox);
        std::vector<std::string> synced;
        std::size_t lines_at_first_sync = 0;
        std::set<std::string> copied_into;
        JournalWatch watch;
        int committed = 0;
        watch.extra = [&](const ops::UndoEntry& e, ops::UndoEntryStatus s) {
            if (s == ops::UndoEntryStatus::Committed && e.copie) {
                copied_into.insert(fs::path(e.destination).parent_path().string());
                if (++committed == stop_after) run->stop_event().set();
            }
            return false;
        };
        quenza::sorting::TransferFaults faults;
        faults.folder_sync = [&](const fs::path& folder) {
            if (synced.empty()) lines_at_first_sync = watch.lines.size();
            synced.push_back(folder.string());
        };
        quenza::sorting::ScopedTransferFaults seam(faults);
        const Ends ends = run_headless(ops::_worker_tri, run, inbox);

        ASSERT_EQ(ends.count, 1);
        ASSERT_FALSE(copied_into.empty());
        EXPECT_EQ(std::set<std::string>(synced.begin(), synced.end()), copied_into);
        EXPECT_EQ(synced.size(), copied_into.size()) << "each folder is synced once";
        EXPECT_EQ(lines_at_first_sync, watch.lines.size()) << "the folders are synced after the last copy";
    }
}

TEST(SortWorker, StopEndNamesOnlyThisRunAndOnlyOnceItJournalled) {
    struct Row {
        const char* why;
        int stop_after_committed;  // 0: before the run starts
    };
    for (const Row& row : {Row{"stopped before any journal line", 0}, Row{"stopped after two files", 2}}) {
        SCOPED_TRACE(row.why);
        SortTree t;
        auto inbox = std::make_shared<ops::UiInbox>();
        auto run = t.run(t.config(true), inbox);
        int committed = 0;
        std::string operation_id;
        JournalWatch watch;
        watch.extra = [&](const ops::UndoEntry& e, ops::UndoEntryStatus s) {
            operation_id = e.operation_id;
            if (s == ops::UndoEntryStatus::Committed && ++committed == row.stop_after_committed) {
                run->stop_event().set();
            }
            return false;
        };
        if (row.stop_after_committed == 0) run->stop_event().set();
        const Ends ends = run_headless(ops::_worker_tri, run, inbox);

        ASSERT_EQ(ends.count, 1);
        EXPECT_TRUE(ends.arret);
        EXPECT_FALSE(ends.arret_simulation);
        EXPECT_FALSE(fs::exists(quenza::HISTORIQUE_FILE())) << "the worker writes no summary for a stop";
        if (row.stop_after_committed == 0) {
            EXPECT_EQ(ends.arret_id, std::nullopt);
            EXPECT_FALSE(fs::exists(quenza::UNDO_JOURNAL_FILE()));
        } else {
            // Every file shares one group, with the move aside of the copy
            // already on disk (that of a copy still to arrive is journalled
            // only once it has): the stop asked while it is settled is seen
            // at its third file's checkpoint, which stays at its source, and
            // nothing after it is begun.
            EXPECT_EQ(ends.arret_id, operation_id);
            const auto records = ops::_charger_historique_brut();
            EXPECT_EQ(records.size(), 9u) << "the filed files stay journalled";
            int filed = 0;
            for (const auto& e : records) {
                if (e["status"] == "committed") {
                    ++filed;
                    EXPECT_TRUE(fs::exists(e["destination"].get<std::string>())) << e.dump();
                } else {
                    EXPECT_TRUE(fs::exists(e["source"].get<std::string>())) << e.dump();
                    EXPECT_FALSE(fs::exists(e["destination"].get<std::string>())) << e.dump();
                }
            }
            EXPECT_EQ(filed, 2);
            EXPECT_EQ(tree(t.src).size(), 6u);
        }
    }
}

TEST(SortWorker, NothingToSortEndsWithZeroCounts) {
    TempDir dir;
    TempDir data;
    ScopedEnv env("LOCALAPPDATA", data.path().string());
    fs::create_directories(dir / "src");
    fs::create_directories(dir / "dst");
    quenza::sorting::OperationConfig c;
    c.lang = "FR";
    c.source = (dir / "src").string();
    c.destination = (dir / "dst").string();
    c.categories = quenza::sorting::SortConfig::defaults().categories;
    c.is_move = true;
    auto inbox = std::make_shared<ops::UiInbox>();
    const Ends ends = run_headless(ops::_worker_tri, make_test_run(c, inbox), inbox);
    ASSERT_TRUE(ends.resultat);
    EXPECT_EQ(ends.resultat->fichiers_valides + ends.resultat->doublons + ends.resultat->erreurs, 0);
    EXPECT_TRUE(ends.resultat->repartition.empty());
    EXPECT_FALSE(ends.resultat->details);
    EXPECT_FALSE(fs::exists(quenza::HISTORIQUE_FILE()));
    EXPECT_FALSE(fs::exists(quenza::CACHE_HASHES_FILE()));
}

// Names up to the 255 bytes a folder can hold, sorted from another volume
// (/dev/shm where it is one, else a volume the OS fake makes up): every file
// arrives verified and no temporary is left on either side.
TEST(SortWorker, LongNamesAreSortedAcrossVolumes) {
    auto name_of = [](std::size_t bytes, bool multibyte) {
        std::string s;
        std::size_t left = bytes - 4;
        while (multibyte && left >= 3 && left - 3 != 1) {
            s += "\xE6\x96\x87";
            left -= 3;
        }
        return s + std::string(left, 'n') + ".txt";
    };
    for (bool is_move : {false, true}) {
        SCOPED_TRACE(is_move ? "move" : "copy");
        TempDir dir;
        TempDir data;
        ScopedEnv env("LOCALAPPDATA", data.path().string());
        fs::path src = dir / "src";
        std::optional<quenza::platform::ScopedOsFake> fake;
        struct stat shm {}, tmp {};
        const bool real = ::stat("/dev/shm", &shm) == 0 && ::stat(dir.path().c_str(), &tmp) == 0 &&
                          shm.st_dev != tmp.st_dev;
        if (real) {
            src = fs::path("/dev/shm") / ("quenza-sort-" + dir.path().filename().string());
        } else {
            quenza::platform::OsFake os;
            os.volume = [src](const fs::path& p) -> std::optional<std::uint64_t> {
                return p.string().rfind(src.string(), 0) == 0 ? 1 : 2;
            };
            fake.emplace(os);
        }
        struct Cleanup {
            fs::path p;
            ~Cleanup() {
                std::error_code ec;
                fs::remove_all(p, ec);
            }
        } cleanup{real ? src : fs::path()};
        std::multiset<std::string> sent;
        int i = 0;
        for (std::size_t bytes : {150, 200, 240, 255}) {
            for (bool multibyte : {false, true}) {
                const std::string content = "file " + std::to_string(i++);
                const fs::path p = src / ("d" + std::to_string(i)) / name_of(bytes, multibyte);
                fs::create_directories(p.parent_path());
                std::ofstream(p, std::ios::binary) << content;
                ASSERT_EQ(p.filename().string().size(), bytes);
                sent.insert(content);
            }
        }
        quenza::sorting::OperationConfig c;
        c.lang = "FR";
        c.source = src.string();
        c.destination = (dir / "dst").string();
        c.categories = quenza::sorting::SortConfig::defaults().categories;
        c.is_move = is_move;
        auto inbox = std::make_shared<ops::UiInbox>();
        const Ends ends = run_headless(ops::_worker_tri, make_test_run(c, inbox), inbox);
        ASSERT_TRUE(ends.resultat);
        EXPECT_EQ(ends.resultat->erreurs, 0);
        EXPECT_EQ(ends.resultat->fichiers_valides, 8);
        const auto arrived = tree(dir / "dst");
        EXPECT_EQ(contents(arrived), sent);
        EXPECT_EQ(tree(src).size(), is_move ? 0u : 8u);
        for (const auto& [rel, content] : arrived) {
            EXPECT_FALSE(quenza::sorting::est_copie_temporaire(fs::path(rel).filename().string())) << rel;
        }
    }
}

// The rule every move keeps, grouped or alone: a file is renamed only once
// a "pending" line naming it is on the disk, forced by itself or by the
// sync of its group after it was written. Files of one folder with nothing
// in common form groups, on one volume and across volumes; the tree's
// duplicates make files that must move alone. With more files than two groups hold, a
// group's sync runs while the next group joins: its files still wait for it,
// and the next group's wait for their own.
TEST(SortWorker, NoFileMovesBeforeADurableLineNamesIt) {
    const int groupe = static_cast<int>(ops::FenetreTransferts::GROUPE_DEPLACEMENTS);
    for (const int lot : {20, 2 * groupe + 20})
    for (const bool cross_volume : {false, true}) {
        SCOPED_TRACE(std::to_string(lot) + (cross_volume ? " files across volumes" : " files on one volume"));
        SortTree t;
        for (int i = 0; i < lot; ++i) {
            t.put("source/lot/piece" + std::to_string(i) + ".txt",
                  std::string(static_cast<std::size_t>(10 + i), static_cast<char>('a' + i % 26)),
                  on_day(2017, 1 + i % 12, 1 + i % 28));
        }
        struct Event {
            enum Kind { Line, Sync, Rename } kind;
            std::string file;
            bool pending = false;
            bool durable = false;
        };
        // Renames are also made on a thread of their own: the events are
        // noted in the order they happen.
        std::mutex m;
        std::vector<Event> events;
        ops::ScopedJournalFault lines([&](const ops::UndoEntry& e, ops::UndoEntryStatus s, bool durable) {
            std::lock_guard<std::mutex> lock(m);
            events.push_back({Event::Line, e.source, s == ops::UndoEntryStatus::Pending, durable});
            return false;
        });
        ops::ScopedJournalSyncFault syncs([&] {
            std::lock_guard<std::mutex> lock(m);
            events.push_back({Event::Sync, {}});
            return false;
        });
        quenza::sorting::TransferFaults faults;
        faults.before_rename = [&](const fs::path& from, const fs::path&) {
            std::lock_guard<std::mutex> lock(m);
            events.push_back({Event::Rename, from.string()});
        };
        quenza::sorting::ScopedTransferFaults seam(faults);
        std::optional<quenza::platform::ScopedOsFake> fake;
        if (cross_volume) {
            quenza::platform::OsFake os;
            const std::string root = t.src.string();
            os.volume = [root](const fs::path& p) -> std::optional<std::uint64_t> {
                return p.string().rfind(root, 0) == 0 ? 1 : 2;
            };
            fake.emplace(os);
        }
        const Ends ends = sort(t, true);
        ASSERT_TRUE(ends.resultat);
        EXPECT_EQ(ends.resultat->erreurs, 0);
        EXPECT_TRUE(tree(t.src).empty());

        std::size_t grouped = 0;
        std::size_t renames = 0;
        for (std::size_t i = 0; i < events.size(); ++i) {
            const Event& r = events[i];
            // A cross-volume move renames its verified temporary, not the
            // source: its line is the latest one naming the source.
            if (r.kind != Event::Rename) continue;
            std::optional<std::size_t> line;
            for (std::size_t j = i; j-- > 0;) {
                if (events[j].kind == Event::Line && events[j].pending && (events[j].file == r.file || cross_volume)) {
                    line = j;
                    break;
                }
            }
            ASSERT_TRUE(line) << "renamed with no line naming it: " << r.file;
            bool synced = events[*line].durable;
            for (std::size_t j = *line + 1; j < i && !synced; ++j) synced = events[j].kind == Event::Sync;
            EXPECT_TRUE(synced) << r.file << " moved before its line was forced to the disk";
            grouped += events[*line].durable ? 0 : 1;
            ++renames;
        }
        EXPECT_GE(renames, 28u);
        // Across volumes a move is a copy then its source's removal: its
        // copy takes its name once its group's sync is done, as a rename on
        // one volume does.
        EXPECT_GE(grouped, 20u) << "files that need nothing of one another share a sync";
    }
}

// A group whose forced write fails moves none of its files: each stays at
// its source, is listed among the files not sorted, and leaves no record
// behind; the groups after it go on as usual.
// A sort the system gives fewer threads than it asks for, or none, still
// files every file: its helping threads (the date pool, the copies, the
// forcing of a group of moves) only make it faster.
TEST(SortWorker, ASortGivenFewerThreadsThanItAsksForStillFilesEveryFile) {
    const int groupe = static_cast<int>(ops::FenetreTransferts::GROUPE_DEPLACEMENTS);
    const int pool = static_cast<int>(quenza::sorting::DATING_POOL_MIN_FILES);
    struct Case {
        const char* name;
        bool is_move;
        int files;
        std::size_t starts_allowed;
    };
    const std::vector<Case> cases = {
        {"moves of two groups, no thread", true, groupe + 6, 0},
        {"copies, no thread", false, 10, 0},
        {"copies, one thread of several", false, 10, 1},
        {"dates by a pool, no thread", true, pool + 10, 0},
        {"dates by a pool of one thread of several, moves", true, pool + 10, 1},
        {"dates by a pool of one thread of several, copies", false, pool + 10, 1},
    };
    for (const Case& c : cases) {
        TempDir dir;
        TempDir data;
        ScopedEnv env("LOCALAPPDATA", data.path().string());
        quenza::sorting::init_date_reader();
        std::multiset<std::string> expected;
        for (int i = 0; i < c.files; ++i) {
            const std::string content = "contenu " + std::to_string(i);
            const fs::path p = dir.write("source/lot/piece" + std::to_string(i) + ".txt", content);
            set_mtime(p, on_day(2017, 1 + i % 12, 1 + i % 28));
            expected.insert(content);
        }
        const fs::path src = dir / "source";
        const fs::path dst = dir / "destination";
        // No hashing ahead: the copies' threads are the sort's first.
        ops::ScopedHachageAnticipe sans_avance(0);
        quenza::platform::ScopedWorkerStartFaults faults(c.starts_allowed);
        auto inbox = std::make_shared<ops::UiInbox>();
        auto run = make_test_run(tree_config(src, dst, c.is_move), inbox);
        const Ends ends = run_headless(ops::_worker_tri, run, inbox);

        EXPECT_GT(faults.refusees(), 0u) << c.name << ": a thread was refused";
        ASSERT_TRUE(ends.resultat) << c.name;
        EXPECT_EQ(ends.resultat->erreurs, 0) << c.name;
        EXPECT_EQ(ends.resultat->fichiers_valides, c.files) << c.name;
        EXPECT_EQ(contents(tree(dst)), expected) << c.name;
        EXPECT_EQ(tree(src).size(), c.is_move ? 0u : static_cast<std::size_t>(c.files)) << c.name;
    }
}

TEST(SortWorker, AGroupWhoseSyncFailsLeavesEveryFileOfItAtItsSource) {
    SortTree t;
    // More files than one group holds.
    const int files = static_cast<int>(ops::FenetreTransferts::GROUPE_DEPLACEMENTS) + 6;
    for (int i = 0; i < files; ++i) {
        t.put("source/lot/piece" + std::to_string(i) + ".txt",
              std::string(static_cast<std::size_t>(10 + i), static_cast<char>('a' + i % 26)),
              on_day(2017, 1 + i % 12, 1 + i % 28));
    }
    int syncs = 0;
    std::set<std::string> first_group;
    ops::ScopedJournalFault lines([&](const ops::UndoEntry& e, ops::UndoEntryStatus s, bool durable) {
        if (syncs == 0 && s == ops::UndoEntryStatus::Pending && !durable) first_group.insert(e.source);
        return false;
    });
    ops::ScopedJournalSyncFault refuse([&] { return ++syncs == 1; });
    const Ends ends = sort(t, true);
    ASSERT_TRUE(ends.resultat);
    ASSERT_GE(syncs, 1);
    ASSERT_FALSE(first_group.empty());
    for (const auto& source : first_group) {
        EXPECT_TRUE(fs::exists(source)) << source << " moved though its line was never forced";
    }
    EXPECT_EQ(ends.resultat->erreurs, static_cast<std::int64_t>(first_group.size()));
    std::set<std::string> listed;
    for (const auto& e : ends.resultat->echecs) listed.insert(e.chemin.string());
    EXPECT_EQ(listed, first_group);
    EXPECT_LT(first_group.size(), static_cast<std::size_t>(files));
    EXPECT_EQ(tree(t.src).size(), first_group.size()) << "the files of later groups are sorted";
    // Every record names a file that arrived (and may have moved on since,
    // as a copy moved aside for a newer one).
    const auto records = ops::_charger_historique_brut();
    std::set<std::string> moved_on;
    for (const Json& e : records) moved_on.insert(e["source"].get<std::string>());
    for (const Json& e : records) {
        EXPECT_EQ(first_group.count(e["source"].get<std::string>()), 0u) << e.dump();
        const std::string d = e["destination"].get<std::string>();
        EXPECT_TRUE(fs::exists(d) || moved_on.count(d)) << e.dump();
    }
}

// A sort killed at each of its steps in turn (journal lines, renames, the
// end of a cross-volume copy): every file is at its source or where a
// journal record says it went, and no file exists that no record explains.
TEST(SortWorker, KilledAtAnyPointLosesNoFile) {
    int points = 0;
    for (bool cross_volume : {false, true}) {
        for (int k = 1; k < 200; ++k) {
            SCOPED_TRACE(std::to_string(k) + (cross_volume ? " across volumes" : " on one volume"));
            SortTree t;
            std::map<fs::path, std::string> originals;
            for (const auto& [rel, content] : tree(t.dir.path())) originals[t.dir / rel] = content;

            const pid_t pid = ::fork();
            ASSERT_NE(pid, -1);
            if (pid == 0) {
                KillAtPoint kill_at(k);
                quenza::platform::OsFake os;
                const std::string source_root = t.src.string();
                if (cross_volume) {
                    os.volume = [source_root](const fs::path& p) -> std::optional<std::uint64_t> {
                        return p.string().rfind(source_root, 0) == 0 ? 1 : 2;
                    };
                }
                quenza::platform::ScopedOsFake fake(os);
                auto inbox = std::make_shared<ops::UiInbox>();
                auto run = t.run(t.config(true), inbox);
                ops::FinsOperation fins;
                ops::_worker_tri(run, quenza::texts::Language(), fins);
                ::_exit(0);
            }
            int status = 0;
            ::waitpid(pid, &status, 0);
            const bool finished = WIFEXITED(status) && WEXITSTATUS(status) == 0;
            ASSERT_TRUE(finished || (WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL));

            // Follow each file through the records, newest record of a path last.
            const auto records = ops::_charger_historique_brut();
            std::set<fs::path> explained;
            for (const auto& [path, content] : originals) {
                fs::path at = path;
                for (int hop = 0; hop < 8 && !fs::exists(at); ++hop) {
                    fs::path next;
                    for (const auto& e : records) {
                        if (fs::path(e["source"].get<std::string>()) == at) next = e["destination"].get<std::string>();
                    }
                    if (next.empty()) break;
                    at = next;
                }
                ASSERT_TRUE(fs::exists(at)) << path << " was lost";
                EXPECT_EQ(read_file(at), content) << at;
                explained.insert(at);
            }
            for (const auto& e : records) {
                const fs::path d = e["destination"].get<std::string>();
                if (fs::exists(d)) explained.insert(d);
            }
            for (const auto& [rel, content] : tree(t.dir.path())) {
                const fs::path p = t.dir / rel;
                if (quenza::sorting::est_copie_temporaire(p.filename().string())) continue;
                EXPECT_TRUE(explained.count(p)) << p << " exists without a record";
            }
            if (finished) break;
            ++points;
        }
    }
    EXPECT_GE(points, 20);
}

// Someone who can write the source folder swaps a file of it with a link to
// another user's private file, over and over, while a sort runs: moves on
// one volume (renames) and across volumes (copies), and copies. The link is
// never moved and nothing of the private file reaches the destination; the
// file itself is sorted or left, never lost.
TEST(SortWorker, AFileSwappedWithALinkIsSortedOrLeftButNeverItsTargetNorTheLink) {
    struct Row {
        const char* why;
        bool is_move;
        bool cross_volume;
    };
    for (const Row& row : {Row{"move on one volume", true, false}, Row{"move across volumes", true, true},
                           Row{"copy", false, false}}) {
        SCOPED_TRACE(row.why);
        TempDir dir;
        TempDir outside;
        const std::string secret_content = "PRIVATE: the user's own letter";
        const std::string bait_content = "bait of the same length, 30 b";
        const fs::path secret = outside.write("secret.txt", secret_content);
        fs::path src = dir / "source";
        const fs::path dst = dir / "destination";
        std::optional<quenza::platform::ScopedOsFake> fake;
        struct Cleanup {
            fs::path p;
            ~Cleanup() {
                std::error_code ec;
                if (!p.empty()) fs::remove_all(p, ec);
            }
        } cleanup;
        if (row.cross_volume) {
            if (const fs::path shm = other_volume_than(dir.path()); !shm.empty()) {
                src = shm / ("quenza-swap-" + dir.path().filename().string());
                cleanup.p = src;
            } else {
                quenza::platform::OsFake os;
                const std::string root = src.string();
                os.volume = [root](const fs::path& p) -> std::optional<std::uint64_t> {
                    return p.string().rfind(root, 0) == 0 ? 1 : 2;
                };
                fake.emplace(os);
            }
        }
        quenza::sorting::OperationConfig c;
        c.lang = "FR";
        c.source = src.string();
        c.destination = dst.string();
        c.categories = quenza::sorting::SortConfig::defaults().categories;
        c.is_move = row.is_move;
        int sorted = 0;
        // A loaded machine may let the swap win every round: the race runs on
        // (bounded), then in races of a few swaps, until the file was sorted
        // once, so the case is never empty.
        for (int round = 0; round < 70 || (sorted == 0 && round < 700); ++round) {
            SCOPED_TRACE(round);
            TempDir data;
            ScopedEnv env("LOCALAPPDATA", data.path().string());
            std::error_code ec;
            fs::remove_all(src, ec);
            fs::remove_all(dst, ec);
            fs::create_directories(src);
            fs::create_directories(dst);
            const fs::path bait = src / "photo.jpg";
            { std::ofstream(bait, std::ios::binary) << bait_content; }
            fs::create_symlink(secret, src / "lien.jpg");
            Ends ends;
            {
                SwapLoop swap(bait, src / "lien.jpg", round < 70 ? 0 : 2 * (round - 69));
                ASSERT_TRUE(swap.running());
                auto inbox = std::make_shared<ops::UiInbox>();
                ends = run_headless(ops::_worker_tri, make_test_run(c, inbox), inbox);
            }
            ASSERT_EQ(ends.count, 1);
            std::size_t in_destination = 0;
            for (const auto& [rel, content] : tree(dst)) {
                EXPECT_NE(content, secret_content) << "the private file reached the destination: " << rel;
                if (content == bait_content) ++in_destination;
            }
            for (auto it = fs::recursive_directory_iterator(dst); it != fs::recursive_directory_iterator(); ++it) {
                EXPECT_FALSE(fs::is_symlink(it->symlink_status())) << "a link was moved: " << it->path();
            }
            std::size_t links = 0;
            std::size_t at_source = 0;
            for (const auto& e : fs::directory_iterator(src)) {
                if (fs::is_symlink(e.symlink_status())) {
                    ++links;
                    EXPECT_EQ(fs::read_symlink(e.path()), secret);
                } else if (read_file(e.path()) == bait_content) {
                    ++at_source;
                }
            }
            EXPECT_EQ(links, 1u) << "the link left the source folder";
            EXPECT_LE(in_destination, 1u);
            EXPECT_GE(in_destination + at_source, 1u) << "the file is lost";
            if (!row.is_move) EXPECT_EQ(at_source, 1u) << "a copy sort never takes the source away";
            EXPECT_EQ(read_file(secret), secret_content);
            sorted += in_destination > 0 ? 1 : 0;
            if (HasFailure()) break;
        }
        EXPECT_GT(sorted, 0) << "the race left no chance to sort the file at all";
    }
}


// A newer copy already in the destination goes into the duplicates folder
// when its older twin arrives. Its folder swapped for a link to someone's
// folder just before (a file of that name there) never has that file moved
// into the destination.
TEST(SortWorker, ANewerCopysFolderSwappedForALinkNeverHasAnotherFileMovedAside) {
    for (const bool is_move : {false, true}) {
        SCOPED_TRACE(is_move ? "move" : "copy");
        SortTree t;
        TempDir outside;
        const fs::path secret = outside.write("rapport.pdf", "PRIVATE");
        const fs::path newer = t.dst / "Documents/2022/01_Janvier/rapport.pdf";
        const fs::path folder = newer.parent_path();
        std::atomic<bool> swapped{false};
        ops::ScopedJournalFault lines([&](const ops::UndoEntry& e, ops::UndoEntryStatus s, bool) {
            if (s == ops::UndoEntryStatus::Pending && fs::path(e.source) == newer && !swapped.exchange(true)) {
                fs::rename(folder, folder.parent_path() / "aside");
                fs::create_directory_symlink(outside.path(), folder);
            }
            return false;
        });
        auto inbox = std::make_shared<ops::UiInbox>();
        const Ends ends = run_headless(ops::_worker_tri, t.run(t.config(is_move), inbox), inbox);
        ASSERT_EQ(ends.count, 1);
        ASSERT_TRUE(swapped.load()) << "the newer copy was never moved aside";
        EXPECT_EQ(read_file(secret), "PRIVATE");
        for (const auto& [rel, content] : tree(t.dst)) {
            EXPECT_NE(content, "PRIVATE") << "someone's file reached the destination: " << rel;
        }
        if (HasFailure()) break;
    }
}

// The undo of a copy sort removes each copy it has judged. Someone who can
// write the destination swaps the copies' folder with a link to the
// originals' folder (the same names, the same bytes) thousands of times a
// second meanwhile: every original stays, whatever is removed or kept.
TEST(SortWorker, TheUndoOfACopySortNeverRemovesAnOriginalThroughALink) {
    PlainTree t(40);
    for (const auto& [rel, content] : t.originals) set_mtime(t.src / rel, on_day(2017, 3, 1));
    {
        auto inbox = std::make_shared<ops::UiInbox>();
        const Ends ends = run_headless(ops::_worker_tri, make_test_run(t.config(false), inbox), inbox);
        ASSERT_EQ(ends.count, 1);
    }
    const auto copies = tree(t.dst);
    ASSERT_EQ(copies.size(), t.originals.size());
    const fs::path folder = (t.dst / copies.begin()->first).parent_path();
    const fs::path link = folder.parent_path() / "lien";
    fs::create_directory_symlink(t.src / "lot", link);
    {
        SwapLoop swap(folder, link);
        ASSERT_TRUE(swap.running());
        (void)undo_last_sort();
    }
    EXPECT_EQ(tree(t.src), t.originals) << "an original was removed through the link";
}

// A file of a group is opened when its turn begins and moved only when the
// group is settled. Changed in between, before the look that precedes its
// rename (while an earlier file of the group is renamed) or right before
// the rename itself, it is never lost nor replaced by what took its name:
// whatever holds the name stays at the source as it is, the other files
// move, and the undo gives the rest back.
TEST(SortWorker, AFileChangedBetweenItsBeginAndItsMoveIsLeftAsItNowIs) {
    enum class Change { Removed, Replaced, Link, Grown };
    enum class Moment { BeforeItsLook, AtItsRename };
    struct Row {
        const char* why;
        Change change;
        Moment moment;
        // The file at the source name after the run: absent, what replaced it,
        // or the file itself (grown), when it was not moved.
        bool moved;
    };
    const Row rows[] = {
        {"removed, before its look", Change::Removed, Moment::BeforeItsLook, false},
        {"removed, at its rename", Change::Removed, Moment::AtItsRename, false},
        {"replaced by another file, before its look", Change::Replaced, Moment::BeforeItsLook, false},
        {"replaced by another file, at its rename", Change::Replaced, Moment::AtItsRename, false},
        {"swapped for a link, before its look", Change::Link, Moment::BeforeItsLook, false},
        {"swapped for a link, at its rename", Change::Link, Moment::AtItsRename, false},
        // The same file, written to: refused before its look; once looked
        // at it is moved whole, as it is.
        {"grown, before its look", Change::Grown, Moment::BeforeItsLook, false},
        {"grown, at its rename", Change::Grown, Moment::AtItsRename, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        PlainTree t(6);
        TempDir outside;
        const std::string secret_content = "PRIVATE: not in the source";
        const fs::path secret = outside.write("secret.txt", secret_content);
        // Sorted in the order of their dates: piece3 comes after piece0,
        // in the same group.
        const fs::path victim = t.src / "lot" / "piece3.txt";
        const std::string victim_content = t.originals.at("lot/piece3.txt");
        const std::string other_content(victim_content.size(), 'X');
        const auto mtime = fs::last_write_time(victim);
        bool done = false;
        const auto change = [&] {
            done = true;
            switch (row.change) {
                case Change::Removed:
                    fs::remove(victim);
                    break;
                case Change::Replaced: {
                    // Same size and time: only its identity tells it apart.
                    const fs::path other = t.src / "lot" / ".other";
                    { std::ofstream(other, std::ios::binary) << other_content; }
                    fs::last_write_time(other, mtime);
                    fs::rename(other, victim);
                    break;
                }
                case Change::Link:
                    fs::remove(victim);
                    fs::create_symlink(secret, victim);
                    break;
                case Change::Grown: {
                    std::ofstream(victim, std::ios::binary | std::ios::app) << " and more";
                    break;
                }
            }
        };
        quenza::sorting::TransferFaults faults;
        faults.before_rename = [&](const fs::path& from, const fs::path&) {
            if (done) return;
            const bool its_own = from.filename() == victim.filename();
            if (row.moment == Moment::AtItsRename ? its_own : from.filename() == "piece0.txt") change();
        };
        Ends ends;
        {
            quenza::sorting::ScopedTransferFaults seam(faults);
            auto inbox = std::make_shared<ops::UiInbox>();
            ends = run_headless(ops::_worker_tri, make_test_run(t.config(true), inbox), inbox);
        }
        ASSERT_TRUE(done);
        ASSERT_TRUE(ends.resultat);
        EXPECT_EQ(ends.resultat->erreurs, row.moved ? 0 : 1);

        const auto arrived = tree(t.dst);
        for (const auto& [rel, content] : arrived) {
            EXPECT_NE(content, secret_content) << rel;
            EXPECT_NE(content, other_content) << "what took its name was moved: " << rel;
        }
        for (auto it = fs::recursive_directory_iterator(t.dst); it != fs::recursive_directory_iterator(); ++it) {
            EXPECT_FALSE(fs::is_symlink(it->symlink_status())) << "a link was moved: " << it->path();
        }
        // Every other file arrived, each once.
        std::multiset<std::string> expected;
        for (const auto& [rel, content] : t.originals) {
            if (rel != "lot/piece3.txt") expected.insert(content);
        }
        if (row.moved) expected.insert(victim_content + " and more");
        EXPECT_EQ(contents(arrived), expected);
        // What holds the name now stays there, as it is.
        std::error_code ec;
        const auto status = fs::symlink_status(victim, ec);
        switch (row.change) {
            case Change::Removed:
                EXPECT_FALSE(fs::exists(status));
                break;
            case Change::Replaced:
                EXPECT_EQ(read_file(victim), other_content);
                break;
            case Change::Link:
                ASSERT_TRUE(fs::is_symlink(status));
                EXPECT_EQ(fs::read_symlink(victim), secret);
                break;
            case Change::Grown:
                EXPECT_EQ(fs::exists(status), !row.moved);
                if (!row.moved) EXPECT_EQ(read_file(victim), victim_content + " and more");
                break;
        }
        EXPECT_EQ(read_file(secret), secret_content);

        // The undo gives every other file back and leaves the name alone (a
        // file written to after it was moved is left where it is, as any
        // file changed since its sort).
        const ops::UndoRunResult u = undo_last_sort();
        if (row.change != Change::Removed) EXPECT_EQ(u.erreurs, 0);
        const auto back = tree(t.src);
        for (const auto& [rel, content] : t.originals) {
            if (rel == "lot/piece3.txt") continue;
            ASSERT_TRUE(back.count(rel)) << rel;
            EXPECT_EQ(back.at(rel), content) << rel;
        }
        if (row.change == Change::Replaced) EXPECT_EQ(read_file(victim), other_content);
        if (row.change == Change::Grown) {
            std::multiset<std::string> found = contents(back);
            for (const std::string& c : contents(tree(t.dst))) found.insert(c);
            EXPECT_EQ(found.count(victim_content + " and more"), 1u);
        }
        if (row.change == Change::Link) EXPECT_TRUE(fs::is_symlink(fs::symlink_status(victim, ec)));
    }
}

// Stop asked right after the k-th file arrived, for runs of one group, of a
// full group and of more than one: the next file's checkpoint, before its
// rename, sees it, so exactly k files move and the run ends as stopped; the
// files of the group not moved stay at their source, and the undo puts the
// moved ones back.
TEST(SortWorker, StopSeenAtAFilesCheckpointMovesExactlyTheFilesBeforeIt) {
    const int group = static_cast<int>(ops::FenetreTransferts::GROUPE_DEPLACEMENTS);
    struct Row {
        int files;
        int stop_after;
    };
    for (const Row& row : {Row{3, 1}, Row{3, 2}, Row{10, 5}, Row{group, 1}, Row{group, group - 1},
                           Row{group + 6, 3}, Row{group + 6, group}, Row{group + 6, group + 2}}) {
        SCOPED_TRACE(std::to_string(row.files) + " files, stop after " + std::to_string(row.stop_after));
        PlainTree t(row.files);
        auto inbox = std::make_shared<ops::UiInbox>();
        auto run = make_test_run(t.config(true), inbox);
        int committed = 0;
        int renamed_after_stop = 0;
        ops::ScopedJournalFault lines([&](const ops::UndoEntry&, ops::UndoEntryStatus s) {
            if (s == ops::UndoEntryStatus::Committed && ++committed == row.stop_after) run->stop_event().set();
            return false;
        });
        quenza::sorting::TransferFaults faults;
        faults.before_rename = [&](const fs::path&, const fs::path&) {
            if (run->stop_demande()) ++renamed_after_stop;
        };
        quenza::sorting::ScopedTransferFaults seam(faults);
        const Ends ends = run_headless(ops::_worker_tri, run, inbox);

        ASSERT_EQ(ends.count, 1);
        EXPECT_TRUE(ends.arret) << "a stop before the last file ends the run as stopped";
        EXPECT_EQ(renamed_after_stop, 0);
        EXPECT_EQ(tree(t.dst).size(), static_cast<std::size_t>(row.stop_after));
        EXPECT_EQ(tree(t.src).size(), static_cast<std::size_t>(row.files - row.stop_after));
        EXPECT_EQ(contents(tree(t.dst)).size() + contents(tree(t.src)).size(), t.originals.size());

        const ops::UndoRunResult u = undo_last_sort();
        EXPECT_EQ(u.restaures, static_cast<std::size_t>(row.stop_after)) << u.fin.body;
        EXPECT_EQ(u.erreurs, 0) << u.fin.body;
        EXPECT_EQ(tree(t.src), t.originals) << "the undo gives the tree back";
        EXPECT_TRUE(tree(t.dst).empty());
    }
}

// The same for a copy sort, whose copies are written ahead of their names:
// a stop asked once the k-th copy has its name is seen before the next
// one's, in the last group too, so exactly k copies stand and the run ends
// as stopped, not as a run whose other files failed.
TEST(SortWorker, StopSeenBeforeACopysNameLeavesExactlyTheCopiesBeforeIt) {
    const int group = static_cast<int>(ops::FenetreTransferts::GROUPE_COPIES);
    struct Row {
        int files;
        int stop_after;
    };
    for (const Row& row : {Row{3, 1}, Row{10, 5}, Row{group + 6, 3}, Row{group + 6, group + 2}}) {
        SCOPED_TRACE(std::to_string(row.files) + " files, stop after " + std::to_string(row.stop_after));
        PlainTree t(row.files);
        auto inbox = std::make_shared<ops::UiInbox>();
        auto run = make_test_run(t.config(false), inbox);
        int committed = 0;
        ops::ScopedJournalFault lines([&](const ops::UndoEntry&, ops::UndoEntryStatus s) {
            if (s == ops::UndoEntryStatus::Committed && ++committed == row.stop_after) run->stop_event().set();
            return false;
        });
        const Ends ends = run_headless(ops::_worker_tri, run, inbox);

        ASSERT_EQ(ends.count, 1);
        EXPECT_TRUE(ends.arret) << "a stop before the last copy ends the run as stopped";
        EXPECT_FALSE(ends.resultat.has_value());
        EXPECT_EQ(tree(t.dst).size(), static_cast<std::size_t>(row.stop_after));
        EXPECT_EQ(tree(t.src), t.originals) << "a copy sort leaves its source as it was";

        const ops::UndoRunResult u = undo_last_sort();
        EXPECT_EQ(u.erreurs, 0) << u.fin.body;
        EXPECT_TRUE(tree(t.dst).empty()) << "the undo takes back every copy made";
        EXPECT_EQ(tree(t.src), t.originals);
    }
}

// Pause asked right after the k-th file arrived: no file is renamed while
// the run is paused (the next one waits at its checkpoint), and a stop
// asked during the pause ends the run with exactly k files moved.
TEST(SortWorker, PauseSeenAtAFilesCheckpointHoldsTheRestOfTheGroup) {
    for (const int stop_after : {1, 4}) {
        SCOPED_TRACE(stop_after);
        PlainTree t(10);
        auto inbox = std::make_shared<ops::UiInbox>();
        auto run = make_test_run(t.config(true), inbox);
        int committed = 0;
        std::atomic<int> renamed_while_paused{0};
        std::thread stopper;
        ops::ScopedJournalFault lines([&](const ops::UndoEntry&, ops::UndoEntryStatus s) {
            if (s == ops::UndoEntryStatus::Committed && ++committed == stop_after) {
                run->pause_event().clear();
                // Stop is pressed while paused, from the interface's thread.
                stopper = std::thread([&] { run->stop_event().set(); });
            }
            return false;
        });
        quenza::sorting::TransferFaults faults;
        faults.before_rename = [&](const fs::path&, const fs::path&) {
            if (!run->pause_event().is_set()) ++renamed_while_paused;
        };
        quenza::sorting::ScopedTransferFaults seam(faults);
        const Ends ends = run_headless(ops::_worker_tri, run, inbox);
        if (stopper.joinable()) stopper.join();

        ASSERT_EQ(ends.count, 1);
        EXPECT_TRUE(ends.arret);
        EXPECT_EQ(renamed_while_paused.load(), 0);
        EXPECT_EQ(tree(t.dst).size(), static_cast<std::size_t>(stop_after));
        EXPECT_EQ(tree(t.src).size(), static_cast<std::size_t>(10 - stop_after));
    }
}

// More groups than two: each full group of plain moves is renamed on a
// thread of its own while the next ones are decided. Files that share a
// name or a content with a group being renamed are decided as if it were in
// place: every name is given once, one copy of each content keeps its
// normal place, nothing is lost and the undo gives the tree back.
TEST(SortWorker, AGroupRenamedBesideTheNextOnesEndsAsIfFiledOneByOne) {
    const int group = static_cast<int>(ops::FenetreTransferts::GROUPE_DEPLACEMENTS);
    const int files = 3 * group + 10;
    struct Row {
        const char* why;
        bool same_names;  // file i and file i + files / 2 share a name
        bool same_content;  // ... or a content
    };
    for (const Row& row : {Row{"like names across groups", true, false}, Row{"one content across groups", false, true}}) {
        SCOPED_TRACE(row.why);
        PlainTree t(0);
        std::map<std::string, std::string> originals;
        for (int i = 0; i < files; ++i) {
            const int half = i % (files / 2);
            const std::string rel = "lot" + std::to_string(i / (files / 2)) + "/" +
                                    (row.same_names ? "fiche" + std::to_string(half) : "piece" + std::to_string(i)) +
                                    ".txt";
            const std::string content = row.same_content ? "contenu " + std::to_string(half) + std::string(200, '.')
                                                         : "piece " + std::to_string(i);
            // One day for all: each pair goes to one folder.
            set_mtime(t.dir.write("source/" + rel, content), on_day(2018, 4, 2));
            originals[rel] = content;
        }
        auto inbox = std::make_shared<ops::UiInbox>();
        auto run = make_test_run(t.config(true), inbox);
        std::mutex m;
        std::set<std::thread::id> renamers;
        quenza::sorting::TransferFaults faults;
        faults.before_rename = [&](const fs::path&, const fs::path&) {
            std::lock_guard<std::mutex> lock(m);
            renamers.insert(std::this_thread::get_id());
        };
        std::optional<Ends> ends;
        {
            quenza::sorting::ScopedTransferFaults seam(faults);
            ends = run_headless(ops::_worker_tri, run, inbox);
        }
        ASSERT_TRUE(ends->resultat.has_value());
        EXPECT_EQ(ends->resultat->erreurs, 0);
        EXPECT_GE(renamers.size(), 2u) << "some groups were renamed off the sort's thread";

        const auto in_dst = tree(t.dst);
        EXPECT_TRUE(tree(t.src).empty());
        ASSERT_EQ(in_dst.size(), originals.size()) << "every file arrived under a name of its own";
        std::multiset<std::string> got, want;
        for (const auto& [rel, content] : in_dst) got.insert(content);
        for (const auto& [rel, content] : originals) want.insert(content);
        EXPECT_EQ(got, want) << "nothing lost, nothing overwritten";
        std::size_t in_duplicates = 0, renamed = 0;
        for (const auto& [rel, content] : in_dst) {
            if (rel.rfind("Doublons/", 0) == 0) ++in_duplicates;
            if (rel.find("_1.txt") != std::string::npos) ++renamed;
        }
        if (row.same_content) {
            EXPECT_EQ(in_duplicates, static_cast<std::size_t>(files / 2)) << "one of each pair at its normal place";
        } else {
            EXPECT_EQ(in_duplicates, 0u);
            EXPECT_EQ(renamed, static_cast<std::size_t>(files / 2)) << "the second of each name takes the next free one";
        }

        const ops::UndoRunResult u = undo_last_sort();
        EXPECT_EQ(u.erreurs, 0) << u.fin.body;
        EXPECT_EQ(tree(t.src), originals) << "the undo gives the tree back";
    }
}

// A stop seen at a file's checkpoint in a group renamed on its own thread
// moves exactly the files before it, whichever group it falls in; a pause
// asked at a rename there holds every later one, and the stop asked during
// the pause leaves exactly the files moved before it.
TEST(SortWorker, AGroupRenamedOnItsOwnThreadStopsAtTheFileThatSawTheStop) {
    const int group = static_cast<int>(ops::FenetreTransferts::GROUPE_DEPLACEMENTS);
    const int files = 3 * group + 10;
    struct Row {
        int after;  // renames made before the stop, or the pause, is asked
        bool pause;
    };
    for (const Row& row : {Row{10, false}, Row{group + 6, false}, Row{2 * group + 3, false}, Row{5, true},
                           Row{group + 20, true}}) {
        SCOPED_TRACE(std::to_string(row.after) + (row.pause ? ", paused" : ""));
        PlainTree t(files);
        auto inbox = std::make_shared<ops::UiInbox>();
        auto run = make_test_run(t.config(true), inbox);
        std::atomic<int> renames{0};
        std::atomic<int> renamed_after{0};
        std::thread stopper;
        quenza::sorting::TransferFaults faults;
        faults.before_rename = [&](const fs::path&, const fs::path&) {
            if (renames.load() >= row.after) ++renamed_after;
            // The rename under way is made; the next checkpoint sees the ask.
            if (++renames != row.after) return;
            if (!row.pause) {
                run->stop_event().set();
                return;
            }
            run->pause_event().clear();
            // Stop is pressed while paused, from the interface's thread.
            stopper = std::thread([&] {
                std::this_thread::sleep_for(std::chrono::milliseconds(200));
                run->stop_event().set();
            });
        };
        std::optional<Ends> ends;
        {
            quenza::sorting::ScopedTransferFaults seam(faults);
            ends = run_headless(ops::_worker_tri, run, inbox);
        }
        if (stopper.joinable()) stopper.join();
        ASSERT_EQ(ends->count, 1);
        EXPECT_TRUE(ends->arret);
        EXPECT_EQ(renamed_after.load(), 0);
        EXPECT_EQ(tree(t.dst).size(), static_cast<std::size_t>(row.after));
        EXPECT_EQ(tree(t.src).size(), static_cast<std::size_t>(files - row.after));

        const ops::UndoRunResult u = undo_last_sort();
        EXPECT_EQ(u.restaures, static_cast<std::size_t>(row.after)) << u.fin.body;
        EXPECT_EQ(u.erreurs, 0) << u.fin.body;
        EXPECT_EQ(tree(t.src), t.originals) << "the undo gives the tree back";
    }
}

TEST(SortWorker, AFileGoneBeforeItsRenameInAGroupOnItsOwnThreadIsListedInItsTurn) {
    const int group = static_cast<int>(ops::FenetreTransferts::GROUPE_DEPLACEMENTS);
    const int files = 3 * group + 10;
    PlainTree t(files);
    const fs::path away = t.dir / "away";
    fs::create_directories(away);
    auto inbox = std::make_shared<ops::UiInbox>();
    auto run = make_test_run(t.config(true), inbox);
    std::atomic<int> renames{0};
    std::string gone;
    quenza::sorting::TransferFaults faults;
    faults.before_rename = [&](const fs::path& from, const fs::path&) {
        // Another program takes the twelfth file away just before its rename.
        if (++renames == 12) {
            gone = from.filename().string();
            fs::rename(from, away / from.filename());
        }
    };
    std::optional<Ends> ends;
    {
        quenza::sorting::ScopedTransferFaults seam(faults);
        ends = run_headless(ops::_worker_tri, run, inbox);
    }
    ASSERT_TRUE(ends->resultat.has_value());
    ASSERT_FALSE(gone.empty());
    EXPECT_EQ(ends->resultat->erreurs, 1);
    ASSERT_EQ(ends->resultat->echecs.size(), 1u);
    EXPECT_EQ(ends->resultat->echecs[0].chemin.filename().string(), gone);
    EXPECT_EQ(tree(t.dst).size(), static_cast<std::size_t>(files - 1));
    EXPECT_TRUE(tree(t.src).empty());
    EXPECT_EQ(tree(away).size(), 1u) << "the file taken away is where it was taken";

    // The record of the file that never moved stays for a look, as for a
    // group renamed on the sort's thread.
    const ops::UndoRunResult u = undo_last_sort();
    EXPECT_EQ(u.restaures, static_cast<std::size_t>(files - 1)) << u.fin.body;
    EXPECT_EQ(tree(t.src).size(), static_cast<std::size_t>(files - 1));
    EXPECT_EQ(tree(away).size(), 1u);
}

// Older copies whose newer twins were filed a group or two before: each
// newer one goes to the duplicates folder once its twin arrives, also when
// the group holding it is renamed on its own thread and concluded early
// because a file decided meanwhile has its content, while the next group's
// lines are being forced. Nothing fails, nothing is lost, the undo is exact.
TEST(SortWorker, NewerTwinsOfAGroupRenamedOnItsOwnThreadGoAsideAsIfFiledOneByOne) {
    SortTree t;
    const int files = 4 * static_cast<int>(ops::FenetreTransferts::GROUPE_DEPLACEMENTS) + 4;
    const int distance = 70;
    std::map<std::string, std::string> content_of;
    for (int i = 0; i < files; ++i) {
        const std::string name = "f" + std::to_string(i) + ".txt";
        const bool twin = i >= distance && i % 3 == 0;
        const std::string content = twin ? content_of["f" + std::to_string(i - distance) + ".txt"]
                                         : "contenu " + std::to_string(i) + std::string(64, '-');
        content_of[name] = content;
        // The walk follows these dates; the creation times make each later
        // twin the older file.
        t.put("source/serie/" + name, content, on_day(2000 + i / 336, 1 + (i / 28) % 12, 1 + i % 28));
        if (twin) {
            t.creation[name] = SortTree::ns(on_day(1999, 1, 1));
            t.creation["f" + std::to_string(i - distance) + ".txt"] = SortTree::ns(on_day(2024, 1, 1));
        }
    }
    const auto originals = tree(t.dir.path());
    const Ends ends = sort(t, true);
    ASSERT_TRUE(ends.resultat.has_value());
    EXPECT_EQ(ends.resultat->erreurs, 0);
    for (const auto& e : ends.resultat->echecs) ADD_FAILURE() << e.chemin << ": " << e.raison;

    std::map<std::string, int> aside, placed;
    for (const auto& [rel, content] : tree(t.dst)) {
        const std::string name = fs::path(rel).filename().string();
        if (name.rfind('f', 0) != 0 || name.find(".txt") == std::string::npos) continue;
        (rel.rfind("Doublons/", 0) == 0 ? aside : placed)[content] += 1;
    }
    int twins = 0;
    for (int i = distance; i < files; ++i) {
        if (i % 3 != 0) continue;
        ++twins;
        const std::string& c = content_of["f" + std::to_string(i) + ".txt"];
        EXPECT_EQ(aside[c], 1) << "the newer twin of f" << i << " goes aside";
        EXPECT_EQ(placed[c], 1) << "f" << i << " takes the normal place";
    }
    EXPECT_GT(twins, 50);

    const ops::UndoRunResult u = undo_last_sort();
    EXPECT_EQ(u.erreurs, 0) << u.fin.body;
    EXPECT_EQ(tree(t.dir.path()), originals) << "the undo gives the tree back";
}

// Another program renames a folder the sort made, within the destination or
// out of it, between two of its files (as the next file's line is written,
// or just before the next file takes its name): the later files go to a
// folder made again at the path their lines and the summary name, never
// into the renamed one, and the undo gives back every file found where it
// was recorded.
TEST(SortWorker, AFolderRenamedDuringTheSortReceivesNoLaterFile) {
    enum class Mode { Move, Copy, CrossVolumeMove };
    enum class Moment { AtTheNextLine, AtTheNextRename };
    struct Row {
        const char* why;
        Mode mode;
        Moment moment;
        bool out_of_root;
    };
    const Row rows[] = {
        {"move, within the root, at the next line", Mode::Move, Moment::AtTheNextLine, false},
        {"move, out of the root, at the next line", Mode::Move, Moment::AtTheNextLine, true},
        {"move, within the root, at the next rename", Mode::Move, Moment::AtTheNextRename, false},
        {"move, out of the root, at the next rename", Mode::Move, Moment::AtTheNextRename, true},
        {"copy, within the root, at the next line", Mode::Copy, Moment::AtTheNextLine, false},
        {"copy, out of the root, at the next line", Mode::Copy, Moment::AtTheNextLine, true},
        {"copy, within the root, at the next rename", Mode::Copy, Moment::AtTheNextRename, false},
        {"copy, out of the root, at the next rename", Mode::Copy, Moment::AtTheNextRename, true},
        {"cross-volume move, within the root, at the next line", Mode::CrossVolumeMove, Moment::AtTheNextLine, false},
        {"cross-volume move, out of the root, at the next line", Mode::CrossVolumeMove, Moment::AtTheNextLine, true},
        {"cross-volume move, within the root, at the next rename", Mode::CrossVolumeMove, Moment::AtTheNextRename,
         false},
        {"cross-volume move, out of the root, at the next rename", Mode::CrossVolumeMove, Moment::AtTheNextRename,
         true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        TempDir dir;
        TempDir outside;
        TempDir data;
        ScopedEnv env("LOCALAPPDATA", data.path().string());
        fs::path src = dir / "source";
        const fs::path dst = dir / "destination";
        std::optional<quenza::platform::ScopedOsFake> fake;
        struct Cleanup {
            fs::path p;
            ~Cleanup() {
                std::error_code ec;
                if (!p.empty()) fs::remove_all(p, ec);
            }
        } cleanup;
        if (row.mode == Mode::CrossVolumeMove) {
            if (const fs::path shm = other_volume_than(dir.path()); !shm.empty()) {
                src = shm / ("quenza-renamed-" + dir.path().filename().string());
                cleanup.p = src;
            } else {
                quenza::platform::OsFake os;
                const std::string root = src.string();
                os.volume = [root](const fs::path& p) -> std::optional<std::uint64_t> {
                    return p.string().rfind(root, 0) == 0 ? 1 : 2;
                };
                fake.emplace(os);
            }
        }
        const std::vector<std::string> names = {"a.txt", "b.txt", "c.txt"};
        std::map<std::string, std::string> originals;
        for (std::size_t i = 0; i < names.size(); ++i) {
            const fs::path p = src / "lot" / names[i];
            fs::create_directories(p.parent_path());
            const std::string content = "texte " + names[i] + std::string(10 * (i + 1), '.');
            std::ofstream(p, std::ios::binary) << content;
            set_mtime(p, on_day(2024, 3, 5 + static_cast<int>(i)));
            originals["lot/" + names[i]] = content;
        }
        fs::create_directories(dst);
        const fs::path folder = dst / "Documents/2024/03_Mars";
        const fs::path renamed = row.out_of_root ? outside / "ailleurs" : dst / "Documents/2024/renomme";
        std::atomic<bool> done{false};
        const auto rename_folder = [&] {
            if (!done.exchange(true)) fs::rename(folder, renamed);
        };
        std::optional<ops::ScopedJournalFault> lines;
        std::optional<quenza::sorting::ScopedTransferFaults> renames;
        if (row.moment == Moment::AtTheNextLine) {
            lines.emplace([&](const ops::UndoEntry& e, ops::UndoEntryStatus s, bool) {
                if (s == ops::UndoEntryStatus::Pending && fs::path(e.source).filename() == "b.txt") rename_folder();
                return false;
            });
        } else {
            quenza::sorting::TransferFaults f;
            f.before_rename = [&](const fs::path&, const fs::path& to) {
                if (to.filename() == "b.txt") rename_folder();
            };
            renames.emplace(f);
        }
        quenza::sorting::OperationConfig c = tree_config(src, dst, row.mode != Mode::Copy);
        auto inbox = std::make_shared<ops::UiInbox>();
        const Ends ends = run_headless(ops::_worker_tri, make_test_run(c, inbox), inbox);
        lines.reset();
        renames.reset();
        ASSERT_EQ(ends.count, 1);
        ASSERT_TRUE(ends.resultat.has_value());
        ASSERT_TRUE(done.load()) << "the folder was never renamed";
        EXPECT_EQ(ends.resultat->erreurs, 0);
        for (const auto& e : ends.resultat->echecs) ADD_FAILURE() << e.chemin << ": " << e.raison;

        // The first file was in the folder when it was renamed, unless its
        // move was still to come: a move across volumes, grouped as the
        // others, is still to come at the next line too.
        const bool first_carried = row.moment == Moment::AtTheNextRename;
        std::map<std::string, std::string> in_renamed;
        std::map<std::string, std::string> in_folder;
        for (std::size_t i = 0; i < names.size(); ++i) {
            (i == 0 && first_carried ? in_renamed : in_folder)[names[i]] = originals["lot/" + names[i]];
        }
        EXPECT_EQ(tree(renamed), in_renamed) << "a later file went into the renamed folder";
        EXPECT_EQ(tree(folder), in_folder) << "the later files are not at their recorded paths";
        if (row.out_of_root) {
            EXPECT_EQ(tree(outside.path()).size(), in_renamed.size()) << "a file left the destination";
        }
        // The summary names where each file is.
        ASSERT_TRUE(ends.resultat->details.has_value());
        std::size_t named = 0;
        for (const auto& d : ends.resultat->details->liste) {
            ASSERT_TRUE(d.final_path.has_value());
            const std::string name = fs::path(*d.final_path).filename().string();
            EXPECT_EQ(fs::path(*d.final_path), folder / name);
            if (in_folder.count(name)) {
                EXPECT_EQ(read_file(*d.final_path), in_folder[name]);
                ++named;
            }
        }
        EXPECT_EQ(named, in_folder.size());

        // The undo gives back every file that is where its line says; the
        // one carried away with the folder stays where the other program
        // put it.
        const ops::UndoRunResult u = undo_last_sort();
        EXPECT_EQ(u.restaures, in_folder.size()) << u.fin.body;
        std::map<std::string, std::string> back = originals;
        if (first_carried && row.mode != Mode::Copy) back.erase("lot/a.txt");
        EXPECT_EQ(tree(src), back);
        EXPECT_TRUE(tree(folder).empty());
        EXPECT_EQ(tree(renamed), in_renamed);
        if (HasFailure()) break;
    }
}

// A newer file whose older twin comes later in the same group goes to the
// duplicates folder (a move straight from its source, a copy once it has
// its name): the folder its normal place was decided in is not left behind,
// empty, with a plan or without.
TEST(SortWorker, NoFolderIsLeftForAFileSentToTheDuplicatesFolder) {
    for (const auto& [with_plan, is_move] : {std::pair{false, true}, std::pair{true, true}, std::pair{false, false},
                                             std::pair{true, false}}) {
        SCOPED_TRACE(std::string(with_plan ? "plan sort" : "plain sort") + (is_move ? ", move" : ", copy"));
        TempDir dir;
        TempDir data;
        ScopedEnv env("LOCALAPPDATA", data.path().string());
        const fs::path src = dir / "source";
        const fs::path dst = dir / "destination";
        fs::create_directories(dst);
        // Walked first by its date, but the newer by its creation time.
        const fs::path newer = dir.write("source/a/vacances plage.jpg", "JPEG-VACANCES");
        set_mtime(newer, on_day(2019, 7, 1));
        const fs::path older = dir.write("source/b/vacances mer.jpg", "JPEG-VACANCES");
        set_mtime(older, on_day(2020, 8, 1));
        const fs::path other = dir.write("source/c/autre.txt", "autre");
        set_mtime(other, on_day(2021, 1, 1));
        quenza::sorting::OperationConfig c = tree_config(src, dst, is_move);
        if (with_plan) {
            quenza::sorting::SortingPlan plan;
            plan.actif = true;
            quenza::sorting::PlanRule rule;
            rule.dossier = "Photos vacances";
            rule.mots = "vacances";
            rule.annee = true;
            plan.regles.push_back(rule);
            c.plan_rangement = std::make_shared<const quenza::sorting::SortingPlan>(plan);
        }
        auto inbox = std::make_shared<ops::UiInbox>();
        auto run = make_test_run(c, inbox);
        run->creation["vacances plage.jpg"] = SortTree::ns(on_day(2023, 1, 1));
        run->creation["vacances mer.jpg"] = SortTree::ns(on_day(2018, 1, 1));
        const Ends ends = run_headless(ops::_worker_tri, run, inbox);
        ASSERT_EQ(ends.count, 1);
        ASSERT_TRUE(ends.resultat.has_value());
        EXPECT_EQ(ends.resultat->erreurs, 0);
        EXPECT_EQ(ends.resultat->doublons, 1);
        const auto arrived = tree(dst);
        EXPECT_EQ(arrived.count("Doublons/vacances plage.jpg"), 1u);
        if (with_plan) {
            EXPECT_EQ(arrived.count("Photos vacances/2020/vacances mer.jpg"), 1u);
        }
        for (auto it = fs::recursive_directory_iterator(dst); it != fs::recursive_directory_iterator(); ++it) {
            if (it->is_directory() && fs::is_empty(it->path())) {
                ADD_FAILURE() << "a folder made for no file: " << fs::relative(it->path(), dst);
            }
        }
        if (HasFailure()) break;
    }
}
