/*
 * Checks that two ways of writing the history summary give the same result. Each case goes once as
 * JSON objects and once as records held in a HistoriqueTri and lent out as views; the two history
 * files are then compared as raw bytes. The planted history is put back before each writer, since
 * the first one may have changed it. The data folder is reached through an environment variable
 * pointed at a temporary directory for as long as the fixture lives. Two shorter tests cover an
 * empty run and the check that a stored record has both its paths.
 */
#include "operations/undo_history.h"

#include "operations/journalled_transfer.h"
#include "operations/undo_store.h"
#include "sorting/settings.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace quenza::operations;
using quenza::Json;
using quenza::test::read_file;
using quenza::test::ScopedEnv;
using quenza::test::TempDir;

namespace {

// The history summary written from a run's records as views must be the
// file the records' JSON gives, byte for byte.
class SummaryFromViews : public ::testing::Test {
protected:
    SummaryFromViews() : env_("LOCALAPPDATA", dir_.path().string()) {
        fs::create_directories(dir_ / "source/Été/sous");
        fs::create_directories(dir_ / "dest/Doublons");
        fs::create_directories(dir_ / "ailleurs");
        // The cases name these as sources. gone.jpg, used by the copies case, is left out here, so
        // its record points at a file missing from disk.
        for (const char* name : {"a.jpg", "b.jpg", "Été/ç.png", "Été/sous/d.mp4"}) {
            std::ofstream(dir_ / "source" / name) << "x";
        }
        // A link in the source to a folder outside it: files reached
        // through it are not under the source.
        fs::create_directory_symlink(dir_ / "ailleurs", dir_ / "source/lien");
        std::ofstream(dir_ / "ailleurs/e.jpg") << "x";
    }

    std::string src() const { return (dir_ / "source").string(); }
    std::string dst() const { return (dir_ / "dest").string(); }

    // Builds a record that a case then alters. The destination keeps just the last part of the
    // source, so Été/ç.png becomes Photos/2025/03/ç.png under dest; nothing is created there.
    UndoEntry record(const std::string& op, const std::string& source, UndoEntryStatus status,
                     std::int64_t input = 5) const {
        UndoEntry e;
        // Drawn once per record, before either writer runs: both are given the same records, so
        // random ids cannot make the two outputs differ.
        e.id = new_uuid_hex();
        e.operation_id = op;
        e.operation_input_count = input;
        e.operation_source_root = src();
        e.operation_destination_root = dst();
        e.source = source;
        e.destination = dst() + "/Photos/2025/03/" + fs::path(source).filename().string();
        e.hash = std::string(64, 'a');
        e.size = 12;
        e.mtime_ns = 1700000000123456789;
        e.timestamp = "2025-03-04T10:15:30.123456+00:00";
        e.status = status;
        return e;
    }

    // The history file after the summary of `records`, over `before`
    // (none: no history file), and what the writer answered.
    struct Ecrit {
        bool ok = false;
        std::string octets;
    };
    Ecrit par_json(const std::vector<UndoEntry>& records, const std::optional<std::string>& before,
                   std::optional<OperationStatus> status) {
        // Without this the second writer would start from the first one's output and the
        // comparison would mean nothing.
        poser(before);
        std::vector<Json> entries;
        for (const auto& r : records) {
            entries.push_back(r.to_json());
        }
        Ecrit e;
        e.ok = _ecrire_resume_operation(entries, status);
        e.octets = lire();
        return e;
    }
    // Same contract as par_json, but the writer gets a number of records and a function that
    // fetches the record at an index, instead of a list of objects.
    Ecrit par_vues(const std::vector<UndoEntry>& records, const std::optional<std::string>& before,
                   std::optional<OperationStatus> status) {
        poser(before);
        HistoriqueTri fiches;
        for (const auto& r : records) {
            fiches.push_back(r);
        }
        // One Lue is refilled for each index, so the writer cannot count on an earlier view once
        // it has asked for another record.
        HistoriqueTri::Lue lue;
        Ecrit e;
        e.ok = ecrire_resume_fiches(
            fiches.size(),
            [&](std::size_t i) -> const VueEntree& {
                // The lambda spells out its reference return type because a deduced one would copy
                // the view.
                fiches.lire(i, lue);
                return lue.vue();
            },
            status);
        e.octets = lire();
        return e;
    }

private:
    void poser(const std::optional<std::string>& before) {
        std::error_code ec;
        // The error code keeps a missing file from being a failure. With no `before`, the folder
        // is not made here either, so a writer may be the first to need it.
        fs::remove(quenza::HISTORIQUE_FILE(), ec);
        if (before) {
            fs::create_directories(quenza::HISTORIQUE_FILE().parent_path());
            std::ofstream(quenza::HISTORIQUE_FILE(), std::ios::binary) << *before;
        }
    }
    std::string lire() {
        std::error_code ec;
        // A marker instead of an empty string, so that a writer leaving no file is told apart from
        // one leaving an empty file.
        return fs::exists(quenza::HISTORIQUE_FILE(), ec) ? read_file(quenza::HISTORIQUE_FILE()) : std::string("<none>");
    }

    // Declared before env_ because members are built in this order and the constructor takes the
    // variable's value from dir_.path().
    TempDir dir_;
    ScopedEnv env_;
};

// Runs 8 cases over 3 starting histories, 24 comparisons in all. What is expected comes from the
// JSON writer and not from fixed text, so the test holds the two writers together without saying
// what a summary contains.
TEST_F(SummaryFromViews, WritesTheSameHistoryAsTheRecordsJson) {
    using S = UndoEntryStatus;
    const std::string s = src();
    struct Cas {
        const char* name;
        std::vector<UndoEntry> records;
        std::optional<OperationStatus> status;
    };
    std::vector<Cas> cas;
    {
        // Moves of non-ASCII names, one source twice, a file moved aside
        // into the destination's duplicates folder, one through a link.
        std::vector<UndoEntry> r = {record("op1", s + "/a.jpg", S::Committed),
                                    record("op1", s + "/Été/ç.png", S::Committed),
                                    record("op1", s + "/Été/sous/d.mp4", S::Committed),
                                    record("op1", s + "/a.jpg", S::Committed),
                                    record("op1", dst() + "/Doublons/a.jpg", S::Committed),
                                    record("op1", s + "/lien/e.jpg", S::Committed),
                                    record("op1", s + "/b.jpg", S::Committed)};
        for (auto& e : r) {
            e.operation_duplicate_count = 2;
        }
        // The records now disagree: six say 2 and one in the middle says 4, so a writer looking
        // just at the first or last record would be told apart from one looking at them all.
        r[3].operation_duplicate_count = 4;
        cas.push_back({"moves", r, std::nullopt});
    }
    {
        // Copies, the first with no roots of its own and blanks around its
        // operation id; a pending one; a file no longer there.
        std::vector<UndoEntry> r = {record(" op2\t", s + "/a.jpg", S::Committed, 3),
                                    record(" op2\t", s + "/gone.jpg", S::Pending, 4),
                                    record(" op2\t", s + "/Été/ç.png", S::Committed, 2)};
        // The input counts of these three are 3, 4 and 2, so the first, the last and the largest
        // all differ. The roots are missing from the first record alone.
        r[0].operation_source_root.clear();
        r[0].operation_destination_root.clear();
        for (auto& e : r) {
            e.copie = true;
        }
        cas.push_back({"copies", r, std::nullopt});
    }
    {
        // Several operations, every record undone, one source not UTF-8
        // and one empty.
        std::vector<UndoEntry> r = {record("op3", s + "/b.jpg", S::Undone), record("op4", s + "/a.jpg", S::Undone),
                                    record("op4", s + "/\xff\xfe.jpg", S::Undone), record("op4", "", S::Undone)};
        // op4's first record now names dest as its source root although its file is under source,
        // while op4's other two keep the usual root.
        r[1].operation_source_root = dst();
        cas.push_back({"operations", r, std::nullopt});
    }
    // Two sources against input counts of 9 and 0: the number of files and the number announced do
    // not match.
    cas.push_back({"fewer sources than inputs",
                   {record("op5", s + "/a.jpg", S::Committed, 9), record("op5", s + "/b.jpg", S::Committed, 0)},
                   std::nullopt});
    cas.push_back({"status given", {record("op6", s + "/a.jpg", S::Committed)}, OperationStatus::Stopped});
    // The lambda is called on the spot to give one record with neither roots nor paths, leaving
    // the writers no folder to name.
    cas.push_back({"no roots at all", {[&] {
                       UndoEntry e = record("op7", "", S::Committed);
                       e.operation_source_root.clear();
                       e.operation_destination_root.clear();
                       e.destination.clear();
                       return e;
                   }()},
                   std::nullopt});
    cas.push_back({"blank operation id", {record("  ", s + "/a.jpg", S::Committed)}, std::nullopt});
    // \xc3 opens a two-byte UTF-8 sequence that nothing completes. Here the root is the unreadable
    // part, where op4 above had a source.
    cas.push_back({"root not UTF-8", {[&] {
                       UndoEntry e = record("op8", s + "/a.jpg", S::Committed);
                       e.operation_source_root = s + "/\xc3";
                       return e;
                   }()},
                   std::nullopt});

    // No history yet, a history numbered, one that already holds the
    // operation, one without numbers.
    const std::vector<std::optional<std::string>> befores = {
        std::nullopt,
        R"([{"operation_id":"old","tri_number":4,"count":1},{"operation_id":"op1","tri_number":2}])",
        R"([{"operation_id":"x"},{"operation_id":"y"}])",
    };
    for (const auto& c : cas) {
        for (const auto& before : befores) {
            const Ecrit attendu = par_json(c.records, before, c.status);
            const Ecrit vu = par_vues(c.records, before, c.status);
            // The answer is compared as well as the file, so a case that one writer refuses must
            // be refused by the other.
            EXPECT_EQ(vu.ok, attendu.ok) << c.name << " over " << before.value_or("nothing");
            EXPECT_EQ(vu.octets, attendu.octets) << c.name << " over " << before.value_or("nothing");
        }
    }
}

TEST_F(SummaryFromViews, NothingToSummariseIsRefusedAndLeavesTheHistory) {
    // No records means a count of 0, with no valid index to ask for. The history planted must come
    // back unchanged.
    const Ecrit vu = par_vues({}, std::string(R"([{"operation_id":"old","tri_number":1}])"), std::nullopt);
    EXPECT_FALSE(vu.ok);
    EXPECT_EQ(vu.octets, R"([{"operation_id":"old","tri_number":1}])");
}

TEST(HistoriqueTriPaths, TellsEmptyPathsWithoutMakingThem) {
    HistoriqueTri h;
    UndoEntry e;
    e.operation_id = "op";
    // Both paths, one missing on either side, none, then two odd but non-empty ones: "/" has no
    // file name and "x" has no folder.
    for (const auto& [source, destination] : std::vector<std::pair<std::string, std::string>>{
             {"/a/b.jpg", "/c/b.jpg"}, {"", "/c/b.jpg"}, {"/a/b.jpg", ""}, {"", ""}, {"/", "x"}}) {
        e.source = source;
        e.destination = destination;
        h.push_back(e);
    }
    for (std::size_t i = 0; i < h.size(); ++i) {
        // The accessors that build the full paths serve as the reference. For the rows above the
        // answer is true at 0 and 4, false from 1 to 3.
        EXPECT_EQ(h.chemins_non_vides(i), !h.source(i).empty() && !h.destination(i).empty()) << i;
    }
}

}  // namespace
