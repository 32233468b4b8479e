/*
 * Exercises the history of sort summaries through its loader and its writer, on a real file in a
 * temp data folder. Tests plant a file, write a summary from undo entries, then read the JSON
 * back. They pin the layout, how status and counts are derived from the entries, the numbering and
 * the limit of thirty. The last table plants damaged files and checks that reading moves them
 * aside or leaves them, and that writing destroys nothing.
 */
#include "operations/undo_store.h"

#include "operations/damaged_files.h"
#include "platform/error_log.h"
#include "sorting/durable_write.h"
#include "sorting/settings.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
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

class History : public ::testing::Test {
protected:
    History() : env_("LOCALAPPDATA", dir_.path().string()) {}
    // The hook outlives the test, and the one set below captures the fixture by pointer; left in
    // place, a later read would call into a destroyed object.
    ~History() override { set_history_migration(nullptr); }

    // Binary mode keeps the planted bytes exact, and opening this way replaces whatever was stored
    // before.
    void store(const std::string& text) {
        fs::create_directories(quenza::HISTORIQUE_FILE().parent_path());
        std::ofstream(quenza::HISTORIQUE_FILE(), std::ios::binary) << text;
    }
    // Reads the file directly, without the loader's filtering, so what the writer really left is
    // seen. Text that is not JSON throws and fails the test.
    Json stored() { return Json::parse(read_file(quenza::HISTORIQUE_FILE())); }

    // An entry of operation `op` for the file `name` of the source root.
    Json entry(const std::string& op, const std::string& name, const std::string& status = "committed",
               Json input_count = 3) {
        Json e = Json::object();
        // A new id on each call: two entries for the same file are distinct entries, so counting
        // files cannot rest on ids.
        e["id"] = new_uuid_hex();
        e["operation_id"] = op;
        // Taken as Json and not as a number, so that a test can store a text such as "beaucoup"
        // here.
        e["operation_input_count"] = input_count;
        e["operation_source_root"] = src();
        e["operation_destination_root"] = dst();
        e["source"] = src() + "/" + name;
        e["destination"] = dst() + "/Photos/" + name;
        e["hash"] = nullptr;
        e["size"] = 1;
        e["timestamp"] = "2025-03-04T10:15:30+00:00";
        e["status"] = status;
        return e;
    }
    std::string src() const { return (dir_ / "source").string(); }
    std::string dst() const { return (dir_ / "dest").string(); }

    // `n` numbered summaries op1..opN.
    std::string numbered_history(int n) {
        Json arr = Json::array();
        for (int i = 1; i <= n; ++i) {
            OperationSummary s;
            s.operation_id = "op" + std::to_string(i);
            // Number and position agree, so the ids left after trimming tell which end was cut.
            s.tri_number = i;
            arr.push_back(s.to_json());
        }
        return arr.dump();
    }

    // dir_ must stay declared before env_: members are built in this order, and env_ is given the
    // path of dir_.
    TempDir dir_;
    ScopedEnv env_;
};

std::vector<std::string> ids_of(const Json& arr) {
    std::vector<std::string> out;
    for (const auto& s : arr) {
        // A summary without an id gives "" and keeps its place, but an element that is not an
        // object makes value() throw.
        out.push_back(s.value("operation_id", ""));
    }
    return out;
}

}  // namespace

// ---------------------------------------------------------------------------
// Loading

TEST_F(History, LoaderKeepsOnlyObjectsAndTheNewestThirty) {
    struct Row {
        const char* name;
        // nullopt means no file at all, which is not the same case as a file with empty text.
        std::optional<std::string> file;
        std::vector<std::string> ids;
    };
    std::vector<std::string> last30;
    // 11 to 40 are the thirty newest of forty; op1 to op10 must be dropped.
    for (int i = 11; i <= 40; ++i) {
        last30.push_back("op" + std::to_string(i));
    }
    const std::vector<Row> rows = {
        {"NoFile", std::nullopt, {}},
        {"EmptyArray", "[]", {}},
        {"AnObject", R"({"operation_id":"a"})", {}},
        {"NotJson", "[{\"operation_id\":", {}},
        {"NotUtf8", "[{\"operation_id\":\"\xff\"}]", {}},
        {"Mixed", R"(["texte",1,{"operation_id":"a"},null,{"operation_id":"b"}])", {"a", "b"}},
        {"Forty", numbered_history(40), last30},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        // Clears the previous row's file, without which "NoFile" could read an older history.
        fs::remove(quenza::HISTORIQUE_FILE());
        if (r.file) {
            store(*r.file);
        }
        Json arr = Json::array();
        for (const auto& s : _charger_historique_resume()) {
            arr.push_back(s);
        }
        EXPECT_EQ(ids_of(arr), r.ids);
    }
}

TEST_F(History, TheOldFormatConversionRunsBeforeEveryRead) {
    store("[]");
    // The file holds an empty list until the hook replaces it, so two summaries come back only if
    // the hook runs before the file is read.
    set_history_migration([this] { store(numbered_history(2)); });
    EXPECT_EQ(_charger_historique_resume().size(), 2u);
}

// ---------------------------------------------------------------------------
// Writing: layout, identity, refusals

TEST_F(History, TheFirstSummaryHasTheExactLayoutAndNumberOne) {
    // The blanks around the first id must be trimmed: the three entries then belong to one
    // operation, stored as "op-a" with a count of 3.
    std::vector<Json> entries = {entry("  op-a ", "Été.jpg"), entry("op-a", "b.jpg"), entry("op-a", "c.jpg")};
    entries[1]["operation_duplicate_count"] = 2;
    ASSERT_TRUE(_ecrire_resume_operation(entries));
    EXPECT_EQ(read_file(quenza::HISTORIQUE_FILE()),
              "[\n"
              "  {\n"
              "    \"_quenza_summary\": true,\n"
              "    \"operation_id\": \"op-a\",\n"
              "    \"timestamp\": \"2025-03-04T10:15:30+00:00\",\n"
              "    \"source\": \"" + src() + "\",\n"
              "    \"destination\": \"" + dst() + "\",\n"
              "    \"count\": 3,\n"
              "    \"input_count\": 3,\n"
              "    \"duplicates\": 2,\n"
              "    \"status\": \"committed\",\n"
              "    \"tri_number\": 1\n"
              "  }\n"
              "]");
}

TEST_F(History, NothingToSummariseLeavesTheFileAlone) {
    store(numbered_history(2));
    const std::string before = read_file(quenza::HISTORIQUE_FILE());
    Json blank_id = entry("   ", "a.jpg");
    Json no_id = entry("x", "a.jpg");
    no_id.erase("operation_id");
    // No entries, entries that are not objects, an id made of blanks and a missing id: each must
    // give false and leave the stored bytes as they were.
    const std::vector<std::vector<Json>> cases = {{}, {Json("texte"), Json(3)}, {blank_id}, {no_id}};
    for (const auto& c : cases) {
        EXPECT_FALSE(_ecrire_resume_operation(c));
    }
    EXPECT_EQ(read_file(quenza::HISTORIQUE_FILE()), before);
}

TEST_F(History, RootsFallBackToTheFirstEntrysOwnPaths) {
    Json e = entry("op", "a.jpg");
    // An empty root and an absent one are treated alike: the summary takes the entry's full file
    // path, not its folder.
    e["operation_source_root"] = "";
    e.erase("operation_destination_root");
    ASSERT_TRUE(_ecrire_resume_operation({e}));
    EXPECT_EQ(stored()[0]["source"], e["source"]);
    EXPECT_EQ(stored()[0]["destination"], e["destination"]);
}

TEST_F(History, AFailedWriteGivesFalseAndKeepsNoTemporary) {
    // A folder that is not empty stands where the file belongs, so a file cannot replace it.
    fs::create_directories(quenza::HISTORIQUE_FILE() / "keep");
    EXPECT_FALSE(_ecrire_resume_operation({entry("op", "a.jpg")}));
    EXPECT_TRUE(fs::is_directory(quenza::HISTORIQUE_FILE() / "keep"));
    for (const auto& e : fs::directory_iterator(quenza::HISTORIQUE_FILE().parent_path())) {
        EXPECT_FALSE(quenza::sorting::parse_writer_temp(e.path())) << e.path();
    }
}

// ---------------------------------------------------------------------------
// Status and counts

struct StatusCase {
    const char* name;
    std::vector<std::pair<std::string, std::string>> files;  // (file name or absolute path, status)
    std::int64_t input_count;
    // nullopt lets the status be derived from the entries. A given value is written even when the
    // entries say otherwise, as with Pending over a committed entry.
    std::optional<OperationStatus> given;
    const char* status;
    std::int64_t count;
};

// GoogleTest finds this overload by the argument's type and prints the row's name in failures
// instead of its raw bytes.
void PrintTo(const StatusCase& c, std::ostream* os) { *os << c.name; }

// WithParamInterface adds the parameter to the existing fixture; TestWithParam would bring in a
// second ::testing::Test base.
class HistoryStatus : public History, public ::testing::WithParamInterface<StatusCase> {};

TEST_P(HistoryStatus, IsDerivedOrWrittenAsGiven) {
    const auto& c = GetParam();
    std::vector<Json> entries;
    for (const auto& [name, status] : c.files) {
        Json e = entry("op", name, status, c.input_count);
        if (!name.empty() && name[0] == '/') {
            e["source"] = name;  // outside the source root
        }
        // An empty status in the table stands for an entry without the key, not for one holding an
        // empty text.
        if (status.empty()) {
            e.erase("status");
        }
        entries.push_back(e);
    }
    ASSERT_TRUE(_ecrire_resume_operation(entries, c.given));
    const Json s = stored()[0];
    EXPECT_EQ(s["status"], c.status);
    EXPECT_EQ(s["count"], c.count);
    EXPECT_EQ(s["input_count"], c.input_count);
}

std::vector<std::pair<std::string, std::string>> many(int n, const std::string& status) {
    std::vector<std::pair<std::string, std::string>> out;
    for (int i = 0; i < n; ++i) {
        // All names differ, so n entries count as n files.
        out.emplace_back("f" + std::to_string(i) + ".jpg", status);
    }
    return out;
}

// One pending entry makes the whole sort pending. Otherwise fewer distinct files than the input
// means partial: 118 of 120 is partial, 2 of 2 is committed even with one file undone.
// "./x/../a.jpg" and "a.jpg" normalise to one path and count once. A source outside the root is
// left out, but when none lies inside, the count falls back to the input, 5 here, and the status
// is still partial.
INSTANTIATE_TEST_SUITE_P(
    Cases, HistoryStatus,
    ::testing::Values(
        StatusCase{"AllUndone", {{"a", "undone"}, {"b", "undone"}}, 2, std::nullopt, "undone", 2},
        StatusCase{"OnePending", {{"a", "committed"}, {"b", "pending"}}, 2, std::nullopt, "pending", 2},
        StatusCase{"UndoneAndCommitted", {{"a", "undone"}, {"b", "committed"}}, 2, std::nullopt, "committed", 2},
        StatusCase{"UndoneAndCommittedShort", {{"a", "undone"}, {"b", "committed"}}, 3, std::nullopt, "partial", 2},
        StatusCase{"MissingStatusIsCommitted", {{"a", ""}, {"b", ""}}, 2, std::nullopt, "committed", 2},
        StatusCase{"Input120Distinct118", many(118, "committed"), 120, std::nullopt, "partial", 118},
        StatusCase{"InputZeroNeverPartial", {{"a", "committed"}}, 0, std::nullopt, "committed", 1},
        StatusCase{"SameFileTwiceByDotSegment", {{"a.jpg", "committed"}, {"./x/../a.jpg", "committed"}}, 1,
                   std::nullopt, "committed", 1},
        StatusCase{"SourceOutsideRootNotCounted", {{"a", "committed"}, {"/elsewhere/b", "committed"}}, 2,
                   std::nullopt, "partial", 1},
        StatusCase{"NoSourceInsideRootCountsTheInput", {{"/elsewhere/b", "committed"}}, 5, std::nullopt, "partial",
                   5},
        StatusCase{"GivenStoppedIsWritten", {{"a", "committed"}}, 1, OperationStatus::Stopped, "stopped", 1},
        StatusCase{"GivenPendingIsWritten", {{"a", "committed"}}, 1, OperationStatus::Pending, "pending", 1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(History, LetterCaseMakesTwoFilesWhereTheFileSystemDoes) {
    // On Windows one file, here two: "a.jpg" and "A.jpg" can both exist.
    ASSERT_TRUE(_ecrire_resume_operation({entry("op", "a.jpg", "committed", 2), entry("op", "A.jpg", "committed", 2)}));
#ifdef _WIN32
    EXPECT_EQ(stored()[0]["count"], 1);
#else
    EXPECT_EQ(stored()[0]["count"], 2);
    EXPECT_EQ(stored()[0]["status"], "committed");
#endif
}

TEST_F(History, DuplicatesAreTheLargestCountAndAbsentMeansZero) {
    std::vector<Json> entries = {entry("op", "a"), entry("op", "b"), entry("op", "c")};
    ASSERT_TRUE(_ecrire_resume_operation(entries));
    EXPECT_EQ(stored().back()["duplicates"], 0);
    entries[0]["operation_duplicate_count"] = 1;
    // A count stored as text is read as a number and null as zero, so the largest of 1, "7" and
    // null is 7.
    entries[1]["operation_duplicate_count"] = "7";
    entries[2]["operation_duplicate_count"] = nullptr;
    ASSERT_TRUE(_ecrire_resume_operation(entries));
    EXPECT_EQ(stored().back()["duplicates"], 7);
}

TEST_F(History, ANonIntegerCountReadsAsZeroInsteadOfFailing) {
    TempDir logs;
    ASSERT_TRUE(quenza::init_error_log(logs / "erreurs.log"));
    std::vector<Json> entries = {entry("op", "a", "committed", "beaucoup"), entry("op", "b", "committed", "beaucoup")};
    entries[0]["operation_duplicate_count"] = Json::array({1});
    // The result is kept and checked after the log is closed, because a failing ASSERT leaves the
    // test at once and the log would stay open.
    const bool ok = _ecrire_resume_operation(entries);
    quenza::close_error_log();
    ASSERT_TRUE(ok);
    EXPECT_EQ(stored()[0]["input_count"], 0);
    EXPECT_EQ(stored()[0]["duplicates"], 0);
    // The count comes from the distinct sources, so an unreadable input count does not disturb it.
    EXPECT_EQ(stored()[0]["count"], 2);
    // The value that could not be read is named in the log, so the zero does not pass silently.
    EXPECT_NE(read_file(logs / "erreurs.log").find("beaucoup"), std::string::npos);
}

// ---------------------------------------------------------------------------
// Numbering and the cap

TEST_F(History, RewritingAnOperationKeepsItsNumberAndMovesItToTheEnd) {
    store(numbered_history(3));
    ASSERT_TRUE(_ecrire_resume_operation({entry("op2", "a")}, OperationStatus::Stopped));
    const Json s = stored();
    EXPECT_EQ(ids_of(s), (std::vector<std::string>{"op1", "op3", "op2"}));
    EXPECT_EQ(s[2]["tri_number"], 2);
    EXPECT_EQ(s[2]["status"], "stopped");
    // The next number follows the highest stored, 3, and not the last element's, 2: counting from
    // the last would give 3 again, already used by op3.
    ASSERT_TRUE(_ecrire_resume_operation({entry("op9", "a")}));
    EXPECT_EQ(stored().back()["tri_number"], 4);
}

TEST_F(History, FortyStoredGiveThirtyAndNumbersAreNotReused) {
    store(numbered_history(40));
    ASSERT_TRUE(_ecrire_resume_operation({entry("new", "a")}));
    Json s = stored();
    ASSERT_EQ(s.size(), 30u);
    EXPECT_EQ(s[0]["operation_id"], "op12");  // the 29 newest others, then the new one
    EXPECT_EQ(s[29]["operation_id"], "new");
    // The highest stored number plus one, not the length plus one: with thirty summaries kept,
    // counting them would give 31, which op31 already has.
    EXPECT_EQ(s[29]["tri_number"], 41);
    ASSERT_TRUE(_ecrire_resume_operation({entry("newer", "a")}));
    s = stored();
    ASSERT_EQ(s.size(), 30u);
    EXPECT_EQ(s[29]["tri_number"], 42);
}

TEST_F(History, AHistoryWithoutNumbersIsNumberedByPosition) {
    // As the old-format conversion leaves it: no tri_number anywhere.
    Json arr = Json::array();
    for (const char* id : {"L1", "L2", "L3"}) {
        OperationSummary s;
        s.operation_id = id;
        arr.push_back(s.to_json());
    }
    // Neither a number nor empty, to see whether numbering by position overwrites it.
    arr[1]["tri_number"] = "pas un nombre";
    store(arr.dump());
    ASSERT_TRUE(_ecrire_resume_operation({entry("new", "a")}));
    const Json s = stored();
    ASSERT_EQ(s.size(), 4u);
    EXPECT_EQ(s[0]["tri_number"], 1);
    EXPECT_EQ(s[1]["tri_number"], "pas un nombre");  // not empty, so kept as it is
    // L3 still gets 3, its own position, so a text in the middle does not shift the numbers after
    // it.
    EXPECT_EQ(s[2]["tri_number"], 3);
    EXPECT_EQ(s[3]["tri_number"], 4);
}

TEST_F(History, ElementsThatAreNotObjectsDisappearAtTheNextWrite) {
    store(R"(["texte",{"_quenza_summary":true,"operation_id":"op1","tri_number":5},7])");
    ASSERT_TRUE(_ecrire_resume_operation({entry("op2", "a")}));
    const Json s = stored();
    EXPECT_EQ(ids_of(s), (std::vector<std::string>{"op1", "op2"}));
    // op1 holds 5, so the new summary gets 6, although it is second in the list.
    EXPECT_EQ(s[1]["tri_number"], 6);
}

// ---------------------------------------------------------------------------
// A damaged history is moved aside, told once and never written over

namespace {

struct HistoryDamage {
    const char* name;
    // Puts what the row is about at the history's place; nothing: missing.
    std::function<void(const fs::path&)> plant;
    // What the loader gives.
    std::vector<std::string> ids;
    // How the row ends: set aside under a dated name, left where it is
    // (nothing may then be written), or read as it is.
    enum { Absent, Read, MovedAside, LeftInPlace } outcome;
};

void PrintTo(const HistoryDamage& c, std::ostream* os) { *os << c.name; }

// Creating the parent also serves the "AFolder" row: writing keep.txt below the history's path
// turns that path into a folder.
void write_bytes(const fs::path& p, const std::string& bytes) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << bytes;
}

std::vector<fs::path> set_aside(const fs::path& file) {
    std::vector<fs::path> out;
    for (const auto& e : fs::directory_iterator(file.parent_path())) {
        // rfind with position 0 is a starts-with test. What follows the prefix is left free, as it
        // changes from one run to the next.
        if (e.path().filename().string().rfind(file.filename().string() + ".endommage-", 0) == 0) {
            out.push_back(e.path());
        }
    }
    return out;
}

const std::string TWO_SUMMARIES =
    R"([{"_quenza_summary": true, "operation_id": "op1", "tri_number": 1},)"
    R"( {"_quenza_summary": true, "operation_id": "op2", "tri_number": 2}])";

}  // namespace

// The notices about damaged files are shared by the whole process, so they are cleared before and
// after each row; one left by another test would be counted here.
class HistoryDamageTable : public History, public ::testing::WithParamInterface<HistoryDamage> {
protected:
    void SetUp() override { forget_damaged_data_files(); }
    void TearDown() override { forget_damaged_data_files(); }
};

TEST_P(HistoryDamageTable, TheHistoryTheUserHadIsNeverLost) {
    const HistoryDamage& c = GetParam();
    const fs::path file = quenza::HISTORIQUE_FILE();
    // Needed even for the "Missing" row, as listing the files set aside throws when the folder
    // does not exist.
    fs::create_directories(file.parent_path());
    if (c.plant) {
        c.plant(file);
    }
    std::error_code ec;
    // symlink_status does not follow links, so a link or a folder is never read as text and
    // `before` stays empty for them.
    const bool regular = fs::is_regular_file(fs::symlink_status(file, ec));
    const std::string before = regular ? read_file(file) : std::string();

    std::vector<std::string> ids;
    for (const Json& s : _charger_historique_resume()) {
        ids.push_back(s.value("operation_id", ""));
    }
    EXPECT_EQ(ids, c.ids);
    // Read again, as every page and worker does: told once all the same.
    (void)_charger_historique_resume();
    const std::vector<DamagedDataFile> told = take_damaged_data_files();
    // Notices and moved files are collected before the write, so they show what reading alone has
    // done.
    const std::vector<fs::path> aside = set_aside(file);

    const bool written = _ecrire_resume_operation({entry("op9", "a.jpg")});
    switch (c.outcome) {
        case HistoryDamage::Absent:
        case HistoryDamage::Read:
            EXPECT_TRUE(told.empty());
            EXPECT_TRUE(aside.empty());
            ASSERT_TRUE(written);
            ids = ids_of(stored());
            // The new summary must come last; once it is removed, the rest must equal what the
            // loader gave, in the same order.
            EXPECT_EQ(ids.back(), "op9");
            ids.pop_back();
            EXPECT_EQ(ids, c.ids) << "every stored summary is still there";
            break;
        case HistoryDamage::MovedAside:
            ASSERT_EQ(aside.size(), 1u);
            EXPECT_EQ(read_file(aside[0]), before) << "the damaged history is kept byte for byte";
            ASSERT_EQ(told.size(), 1u);
            EXPECT_EQ(told[0], (DamagedDataFile{DataFileKind::History, file, aside[0]}));
            ASSERT_TRUE(written);
            EXPECT_EQ(ids_of(stored()), std::vector<std::string>{"op9"}) << "a new history starts";
            // Checked a second time because the write came in between and must not touch the copy
            // set aside.
            EXPECT_EQ(read_file(aside[0]), before);
            break;
        case HistoryDamage::LeftInPlace:
            EXPECT_TRUE(aside.empty());
            ASSERT_EQ(told.size(), 1u);
            // The empty last path tells that the file was reported but not moved.
            EXPECT_EQ(told[0], (DamagedDataFile{DataFileKind::History, file, {}}));
            EXPECT_FALSE(written) << "nothing is written over what cannot be set aside";
            break;
    }
    if (c.outcome == HistoryDamage::LeftInPlace) {
        if (fs::is_directory(fs::symlink_status(file, ec))) {
            EXPECT_EQ(read_file(file / "keep.txt"), "kept");
        } else {
            EXPECT_TRUE(fs::is_symlink(file));
            // Opening the link for writing would create its target, so the target's absence shows
            // that nothing went through it.
            EXPECT_FALSE(fs::exists(file.parent_path() / "nowhere.json")) << "never written through a link";
        }
    }
}

// An empty file is damage while a missing one is not, and valid JSON that is not an array, such as
// null or an object, is damage too. A byte order mark is passed over and both summaries are read.
// "CutShort" stops at 70 bytes, after the first summary is complete and inside the second, yet no
// summary is given: a broken list is not read in part.
INSTANTIATE_TEST_SUITE_P(
    EachKind, HistoryDamageTable,
    ::testing::Values(
        HistoryDamage{"Missing", nullptr, {}, HistoryDamage::Absent},
        HistoryDamage{"Empty", [](const fs::path& f) { write_bytes(f, ""); }, {}, HistoryDamage::MovedAside},
        HistoryDamage{"OpenBrace", [](const fs::path& f) { write_bytes(f, "{"); }, {}, HistoryDamage::MovedAside},
        HistoryDamage{"CutShort", [](const fs::path& f) { write_bytes(f, TWO_SUMMARIES.substr(0, 70)); }, {},
                      HistoryDamage::MovedAside},
        HistoryDamage{"NotUtf8", [](const fs::path& f) { write_bytes(f, "[{\"operation_id\":\"\xff\"}]"); }, {},
                      HistoryDamage::MovedAside},
        HistoryDamage{"ByteOrderMark", [](const fs::path& f) { write_bytes(f, "\xEF\xBB\xBF" + TWO_SUMMARIES); },
                      {"op1", "op2"}, HistoryDamage::Read},
        HistoryDamage{"AnObject", [](const fs::path& f) { write_bytes(f, R"({"operation_id": "op1"})"); }, {},
                      HistoryDamage::MovedAside},
        HistoryDamage{"Null", [](const fs::path& f) { write_bytes(f, "null"); }, {}, HistoryDamage::MovedAside},
        HistoryDamage{"AFolder", [](const fs::path& f) { write_bytes(f / "keep.txt", "kept"); }, {},
                      HistoryDamage::LeftInPlace},
        HistoryDamage{"ALinkToNothing",
                      [](const fs::path& f) { fs::create_symlink(f.parent_path() / "nowhere.json", f); }, {},
                      HistoryDamage::LeftInPlace}),
    [](const auto& info) { return std::string(info.param.name); });
