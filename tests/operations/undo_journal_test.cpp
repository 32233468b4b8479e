/*
 * Exercises the undo store through its two files: a journal that gains one line per event, and a
 * details file holding the last operation once compacted. Replay merges both into one list,
 * details first; compaction rewrites the details from a list and deletes the journal. Tests that
 * touch these files get a fresh data folder, append events or plant raw text, then check the list
 * read back or the exact bytes. Failures are provoked by putting a folder where a file belongs, or
 * the reverse. Child processes serve to kill a writer in mid-stream and to check that ids differ
 * across a fork.
 */
#include "operations/undo_store.h"

#include "operations/damaged_files.h"
#include "platform/error_log.h"
#include "sorting/settings.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <optional>
#include <set>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// POSIX leaves this declaration to the program. The kill test walks it to build its child's
// environment.
extern char** environ;

namespace fs = std::filesystem;
using namespace quenza::operations;
using quenza::Json;
using quenza::test::read_file;
using quenza::test::ScopedEnv;
using quenza::test::TempDir;

namespace {

// A data folder of its own for each test.
class DataDir {
public:
    // Sets the variable and nothing more: the data folder itself is not created, which the
    // first-append test relies on.
    DataDir() : env_("LOCALAPPDATA", dir_.path().string()) {}
    const TempDir& dir() const { return dir_; }
    // Creates the missing parents too, so writing file / "keep.txt" is also how tests put a
    // non-empty folder where a file should be.
    void write(const fs::path& file, std::string_view text) const {
        fs::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << text;
    }

private:
    // Must come before env_, whose value is taken from it during construction.
    TempDir dir_;
    ScopedEnv env_;
};

// Both paths follow from the id: "e1" gives /src/e1.jpg and /dst/Photos/e1.jpg. The status is left
// at its default, which to_json writes as pending. No such files exist on disk.
UndoEntry move_entry(const std::string& id, const std::string& op = "op1") {
    UndoEntry e;
    e.id = id;
    e.operation_id = op;
    e.operation_input_count = 3;
    e.operation_source_root = "/src";
    e.operation_destination_root = "/dst";
    e.source = "/src/" + id + ".jpg";
    e.destination = "/dst/Photos/" + id + ".jpg";
    e.hash = std::string(64, 'a');
    e.size = 10;
    e.mtime_ns = 1741083330123456789;
    e.timestamp = "2025-03-04T10:15:30.123456+00:00";
    return e;
}

// One line of text for the whole list. Comparing text instead of values also holds the order of
// the keys.
std::string compact(const std::vector<Json>& list) {
    Json arr = Json::array();
    for (const auto& j : list) {
        arr.push_back(j);
    }
    return arr.dump();
}

// A last line without its newline still counts as a line, while a final newline adds no empty one.
// The kill test relies on this to count a torn line.
std::vector<std::string> lines_of(const fs::path& file) {
    std::vector<std::string> out;
    std::istringstream in(read_file(file));
    for (std::string l; std::getline(in, l);) {
        out.push_back(l);
    }
    return out;
}

}  // namespace

// ---------------------------------------------------------------------------
// Value rules

TEST(UndoValues, EmptinessCountsAndIds) {
    struct Row {
        const char* json;  // the value of "v"; nullptr = absent
        bool empty;
        std::int64_t count;
        const char* text;
    };
    // Numbers are cut toward zero, so -3.9 gives -3. Strings are trimmed and must be whole
    // integers: " 42 " gives 42 but "1.5" gives 0, as do 20 digits, too many for 64 bits. Being
    // empty and having no text are separate matters: false is empty yet reads as "false", while a
    // string of blanks is not empty yet reads as "".
    const Row rows[] = {
        {nullptr, true, 0, ""},       {"null", true, 0, ""},         {"false", true, 0, "false"},
        {"0", true, 0, "0"},          {"0.0", true, 0, "0.0"},       {"\"\"", true, 0, ""},
        {"[]", true, 0, "[]"},        {"{}", true, 0, "{}"},         {"true", false, 1, "true"},
        {"12", false, 12, "12"},      {"3.9", false, 3, "3.9"},      {"-3.9", false, -3, "-3.9"},
        {"\" 42 \"", false, 42, "42"}, {"\"+7\"", false, 7, "+7"},   {"\"-7\"", false, -7, "-7"},
        {"\"1.5\"", false, 0, "1.5"}, {"\"abc\"", false, 0, "abc"}, {"\"  \"", false, 0, ""},
        {"[1]", false, 0, "[1]"},     {"{\"a\":1}", false, 0, "{\"a\":1}"},
        {"\"99999999999999999999\"", false, 0, "99999999999999999999"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.json ? r.json : "(absent)");
        Json obj = Json::object();
        if (r.json) {
            obj["v"] = Json::parse(r.json);
        }
        EXPECT_EQ(is_empty_value(member(obj, "v")), r.empty);
        EXPECT_EQ(read_count(obj, "v"), r.count);
        // The same value goes under the key that normalize_operation_id reads, so one row tests
        // all three functions.
        obj["operation_id"] = obj.contains("v") ? obj["v"] : Json(nullptr);
        if (!r.json) {
            // Takes the null just stored back out, so that the first row tests a key really
            // missing and the second a key holding null.
            obj.erase("operation_id");
        }
        EXPECT_EQ(normalize_operation_id(obj), r.text);
    }
}

TEST(UndoValues, ABadCountIsLoggedOnceNotAtEveryRead) {
    TempDir dir;
    ASSERT_TRUE(quenza::init_error_log(dir / "erreurs.log"));
    Json obj = {{"operation_input_count", "cent vingt"}};
    // Both reads must give 0; only the logging may differ between them.
    EXPECT_EQ(read_count(obj, "operation_input_count"), 0);
    EXPECT_EQ(read_count(obj, "operation_input_count"), 0);
    quenza::close_error_log();
    const std::string log = read_file(dir / "erreurs.log");
    const auto first = log.find("cent vingt");
    ASSERT_NE(first, std::string::npos) << log;
    // Looks past the first hit: a second one would mean that the repeated read was logged again.
    EXPECT_EQ(log.find("cent vingt", first + 1), std::string::npos) << log;
}

TEST(UndoValues, TimestampAndIdsHaveTheStoredForm) {
    const std::string ts = utc_timestamp_now();
    // 19 characters of date and time plus 6 of offset make 25; a fraction such as .123456 adds 7,
    // making 32.
    const bool with_us = ts.size() == 32;
    ASSERT_TRUE(with_us || ts.size() == 25) << ts;
    EXPECT_EQ(ts.substr(ts.size() - 6), "+00:00");
    EXPECT_EQ(ts[10], 'T');
    const std::string id = new_uuid_hex();
    ASSERT_EQ(id.size(), 32u);
    EXPECT_EQ(id.find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_EQ(id[12], '4');  // version 4
    EXPECT_NE(new_uuid_hex(), id);
}

// ---------------------------------------------------------------------------
// Records and journal lines

TEST(UndoRecords, EntryVariantsKeepTheirKeyOrder) {
    UndoEntry move = move_entry("e1");
    UndoEntry copy = move;
    copy.copie = true;
    UndoEntry aside = move;  // a destination file moved into the duplicates folder
    // The two absent values are not stored alike: without mtime_ns the key disappears, while an
    // absent hash stays as null.
    aside.mtime_ns.reset();
    aside.hash.reset();
    UndoEntry ended = move;
    ended.status = UndoEntryStatus::Committed;
    ended.operation_duplicate_count = 4;

    // The stretch shared by the four variants. What varies lies around it: the type right after
    // the id, the optional values after the paths, and the duplicate count at the very end,
    // present just when it was set.
    const std::string common_tail =
        "\"operation_id\":\"op1\",\"operation_input_count\":3,\"operation_source_root\":\"/src\","
        "\"operation_destination_root\":\"/dst\",\"source\":\"/src/e1.jpg\",\"destination\":\"/dst/Photos/e1.jpg\",";
    const std::string hash = "\"hash\":\"" + std::string(64, 'a') + "\",";
    const std::string after =
        "\"size\":10,\"mtime_ns\":1741083330123456789,\"timestamp\":\"2025-03-04T10:15:30.123456+00:00\",";
    EXPECT_EQ(move.to_json().dump(), "{\"id\":\"e1\"," + common_tail + hash + after + "\"status\":\"pending\"}");
    EXPECT_EQ(copy.to_json().dump(),
              "{\"id\":\"e1\",\"type\":\"copie\"," + common_tail + hash + after + "\"status\":\"pending\"}");
    EXPECT_EQ(aside.to_json().dump(), "{\"id\":\"e1\"," + common_tail +
                                          "\"hash\":null,\"size\":10,\"timestamp\":\"2025-03-04T10:15:30.123456+00:00\","
                                          "\"status\":\"pending\"}");
    EXPECT_EQ(ended.to_json().dump(), "{\"id\":\"e1\"," + common_tail + hash + after +
                                          "\"status\":\"committed\",\"operation_duplicate_count\":4}");

    auto back = UndoEntry::from_json(ended.to_json());
    ASSERT_TRUE(back);
    EXPECT_EQ(back->to_json(), ended.to_json());
    // An unknown status refuses the whole record, but a missing one reads as committed.
    EXPECT_FALSE(UndoEntry::from_json(Json::parse(R"({"id":"x","status":"perdu"})")));
    EXPECT_EQ(UndoEntry::from_json(Json::parse(R"({"id":"x"})"))->status, UndoEntryStatus::Committed);
}

TEST(UndoJournal, FirstAppendCreatesTheFolderAndWritesOneCompactLine) {
    DataDir data;
    ASSERT_FALSE(fs::exists(quenza::APP_DATA_DIR()));
    UndoEntry e = move_entry("e1");
    e.source = "/src/Été.jpg";
    ASSERT_TRUE(_append_undo_journal(e, UndoEntryStatus::Pending));
    // Dumped before the status changes, because the first journal line must hold the record as it
    // was at that moment.
    const std::string pending = e.to_json().dump();
    e.status = UndoEntryStatus::Committed;
    ASSERT_TRUE(_append_undo_journal(e, UndoEntryStatus::Committed, false));
    EXPECT_NE(pending.find("/src/Été.jpg"), std::string::npos);
    // Each event repeats the whole record next to its own id and status, and ends with a newline.
    EXPECT_EQ(read_file(quenza::UNDO_JOURNAL_FILE()),
              "{\"id\":\"e1\",\"status\":\"pending\",\"entry\":" + pending +
                  "}\n{\"id\":\"e1\",\"status\":\"committed\",\"entry\":" + e.to_json().dump() + "}\n");
}

TEST(UndoJournal, AppendFailuresAddNoLine) {
    {
        DataDir data;
        // A folder standing where the journal should be.
        fs::create_directories(quenza::UNDO_JOURNAL_FILE() / "inside");
        // Opening a folder for writing fails for any user, whereas permission bits would not stop
        // root.
        EXPECT_FALSE(_append_undo_journal(move_entry("e1"), UndoEntryStatus::Pending));
    }
    {
        DataDir data;
        // A plain file standing where the data folder should be.
        data.write(data.dir() / "QUENZA", "x");
        // The folder cannot be created, since a plain file already has its name.
        EXPECT_FALSE(_append_undo_journal(move_entry("e1"), UndoEntryStatus::Pending));
    }
    {
        DataDir data;
        ASSERT_TRUE(_append_undo_journal(move_entry("e1"), UndoEntryStatus::Pending));
        // Taken with one good line present, so the check catches a refused append that cuts the
        // journal as well as one that adds to it.
        const std::string before = read_file(quenza::UNDO_JOURNAL_FILE());
        UndoEntry bad = move_entry("e2");
        bad.source = "/src/\xff\xfe.jpg";  // would be saved changed: refused
        EXPECT_FALSE(_append_undo_journal(bad, UndoEntryStatus::Pending));
        EXPECT_EQ(read_file(quenza::UNDO_JOURNAL_FILE()), before);
    }
}

TEST(UndoJournal, AnAppendAfterATornLastLineStartsOnItsOwnLine) {
    DataDir data;
    ASSERT_TRUE(_append_undo_journal(move_entry("e1"), UndoEntryStatus::Pending));
    // A crash cut the next event in the middle.
    {
        std::ofstream out(quenza::UNDO_JOURNAL_FILE(), std::ios::binary | std::ios::app);
        // No newline ends this fragment. Were e3 written straight after it, the two would form one
        // unreadable line and e3 would be lost along with e2.
        out << "{\"id\":\"e2\",\"status\":\"pend";
    }
    ASSERT_TRUE(_append_undo_journal(move_entry("e3"), UndoEntryStatus::Pending));
    const auto list = _charger_historique_brut();
    // e1 and e3: the fragment is skipped, and the line after it still reads.
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0]["id"], "e1");
    EXPECT_EQ(list[1]["id"], "e3");
}

// ---------------------------------------------------------------------------
// Replay

struct ReplayCase {
    const char* name;
    std::optional<std::string> details;  // nullopt: no file
    // An empty string differs from nullopt here: it plants a journal of zero bytes.
    std::optional<std::string> journal;
    std::string expected;  // compact JSON of the list
};

// GoogleTest finds this by its argument type and prints the case name, where it would otherwise
// dump the bytes of the struct.
void PrintTo(const ReplayCase& c, std::ostream* os) { *os << c.name; }

class UndoReplay : public ::testing::TestWithParam<ReplayCase> {};

// Both files are planted as raw text, which allows lines that the append function would never
// write.
TEST_P(UndoReplay, GivesTheExpectedEntries) {
    const auto& c = GetParam();
    DataDir data;
    if (c.details) {
        data.write(quenza::UNDO_DETAILS_FILE(), *c.details);
    }
    if (c.journal) {
        data.write(quenza::UNDO_JOURNAL_FILE(), *c.journal);
    }
    EXPECT_EQ(compact(_charger_historique_brut()), c.expected);
}

// A line counts when it is an object with a non-blank id and an object as its entry. For a new id
// the entry is added after the existing ones, under the line's id: "autre" becomes "n". For a
// known id a pending or committed event changes the status alone, so k stays 1 though the event
// says 9. An undone event leaves a known record as it is, and a record already undone in the
// details keeps that status whatever follows.
INSTANTIATE_TEST_SUITE_P(
    Cases, UndoReplay,
    ::testing::Values(
        ReplayCase{"NothingStored", std::nullopt, std::nullopt, "[]"},
        ReplayCase{"EmptyJournal", R"([{"id":"a","status":"committed"},{"id":"b","status":"pending"}])", "",
                   R"([{"id":"a","status":"committed"},{"id":"b","status":"pending"}])"},
        ReplayCase{"DetailsAreAnObject", R"({"id":"a"})", std::nullopt, "[]"},
        ReplayCase{"DetailsKeepOnlyObjects", R"([1,"texte",{"id":"a"},null,{"id":"b"}])", std::nullopt,
                   R"([{"id":"a"},{"id":"b"}])"},
        ReplayCase{"DetailsNotJson", "[{\"id\":", R"({"id":"n","status":"pending","entry":{"id":"n"}})",
                   R"([{"id":"n","status":"pending"}])"},
        ReplayCase{"CrLfLinesReadAsLf", std::nullopt,
                   "{\"id\":\"n\",\"status\":\"pending\",\"entry\":{\"id\":\"n\",\"status\":\"pending\"}}\r\n"
                   "{\"id\":\"n\",\"status\":\"committed\",\"entry\":{\"id\":\"n\",\"status\":\"committed\"}}\r\n",
                   R"([{"id":"n","status":"committed"}])"},
        ReplayCase{"BadLinesAreSkipped", std::nullopt,
                   "\n"
                   "pas du json\n"
                   "[1,2]\n"
                   "{\"id\":\"x\",\"status\":\"pending\"}\n"
                   "{\"id\":\"y\",\"status\":\"pending\",\"entry\":\"texte\"}\n"
                   "{\"id\":\"\",\"status\":\"pending\",\"entry\":{\"id\":\"z\"}}\n"
                   "{\"id\":\"n\",\"status\":\"pending\",\"entry\":{\"src\":1,\"status\":\"pending\"}}\n",
                   R"([{"src":1,"status":"pending","id":"n"}])"},
        ReplayCase{"NewIdPendingThenCommitted", std::nullopt,
                   "{\"id\":\"n\",\"status\":\"pending\",\"entry\":{\"id\":\"autre\",\"k\":1,\"status\":\"pending\"}}\n"
                   "{\"id\":\"n\",\"status\":\"committed\",\"entry\":{\"id\":\"n\",\"k\":2,\"status\":\"committed\"}}\n",
                   R"([{"id":"n","k":1,"status":"committed"}])"},
        ReplayCase{"KnownIdOnlyChangesStatus", R"([{"id":"a","k":1,"status":"pending"}])",
                   "{\"id\":\"a\",\"status\":\"committed\",\"entry\":{\"id\":\"a\",\"k\":9,\"extra\":true}}\n",
                   R"([{"id":"a","k":1,"status":"committed"}])"},
        ReplayCase{"UndoneEventForNewIdAddsItAsItIs", R"([{"id":"a","status":"committed"}])",
                   "{\"id\":\"n\",\"status\":\"undone\",\"entry\":{\"id\":\"n\",\"status\":\"pending\"}}\n"
                   "{\"id\":\"a\",\"status\":\"undone\",\"entry\":{\"id\":\"a\"}}\n",
                   R"([{"id":"a","status":"committed"},{"id":"n","status":"pending"}])"},
        ReplayCase{"EventIdIsTrimmed", R"([{"id":"a","status":"pending"}])",
                   "{\"id\":\"  a \",\"status\":\"committed\",\"entry\":{}}\n",
                   R"([{"id":"a","status":"committed"}])"},
        ReplayCase{"UndoneInDetailsIsNeverRevived",
                   R"([{"id":"a","status":"undone"},{"id":"b","status":"committed"}])",
                   "{\"id\":\"a\",\"status\":\"pending\",\"entry\":{\"id\":\"a\"}}\n"
                   "{\"id\":\"a\",\"status\":\"committed\",\"entry\":{\"id\":\"a\"}}\n"
                   "{\"id\":\"b\",\"status\":\"pending\",\"entry\":{\"id\":\"b\"}}\n",
                   R"([{"id":"a","status":"undone"},{"id":"b","status":"pending"}])"},
        ReplayCase{"TornLastLineIsSkipped", std::nullopt,
                   "{\"id\":\"n\",\"status\":\"pending\",\"entry\":{\"id\":\"n\",\"status\":\"pending\"}}\n"
                   "{\"id\":\"m\",\"status\":\"pending\",\"entry\":{\"id\":\"m\",\"sta",
                   R"([{"id":"n","status":"pending"}])"},
        ReplayCase{"LineNotValidUtf8IsSkipped", std::nullopt,
                   "{\"id\":\"m\",\"status\":\"pending\",\"entry\":{\"source\":\"\xc3\"}}\n"
                   "{\"id\":\"n\",\"status\":\"pending\",\"entry\":{\"id\":\"n\",\"status\":\"pending\"}}\n",
                   R"([{"id":"n","status":"pending"}])"}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// Compaction

TEST(UndoCompaction, KeepsTheLastOperationInOrderInTheExactLayoutAndDeletesTheJournal) {
    DataDir data;
    // Gives compaction a journal to delete. x is not in the list passed below, so it does not
    // reach the details.
    ASSERT_TRUE(_append_undo_journal(move_entry("x"), UndoEntryStatus::Pending));
    Json old_op = move_entry("o1", "old").to_json();
    // Kept although its hash is null, because a size of 0 still counts as a size. z1, with both
    // null, is dropped.
    Json n1 = Json::parse(R"({"id":"n1","operation_id":"new","source":"/s/É1","destination":"/d/1","hash":null,"size":0})");
    Json dropped_nulls =
        Json::parse(R"({"id":"z1","operation_id":"new","source":"/s/z","destination":"/d/z","hash":null,"size":null})");
    Json dropped_source = Json::parse(R"({"id":"z2","operation_id":"new","source":"","destination":"/d/z","size":1})");
    // As the last item, this one decides which operation is kept. Ids are compared trimmed, so "
    // new " and "new" are the same operation, but the blanks are written back untouched.
    Json n2 = Json::parse(R"({"id":"n2","operation_id":" new ","source":"/s/2","destination":"/d/2","hash":"ab"})");
    // Of six items, n1 and n2 remain: the others belong to an older operation, lack a hash and
    // size, lack a source, or are not objects.
    ASSERT_TRUE(_compact_undo_journal({n1, old_op, dropped_nulls, dropped_source, "texte", n2}));
    EXPECT_FALSE(fs::exists(quenza::UNDO_JOURNAL_FILE()));
    // Indented by two spaces, accents left as they are, and no newline after the closing bracket.
    EXPECT_EQ(read_file(quenza::UNDO_DETAILS_FILE()),
              "[\n"
              "  {\n"
              "    \"id\": \"n1\",\n"
              "    \"operation_id\": \"new\",\n"
              "    \"source\": \"/s/É1\",\n"
              "    \"destination\": \"/d/1\",\n"
              "    \"hash\": null,\n"
              "    \"size\": 0\n"
              "  },\n"
              "  {\n"
              "    \"id\": \"n2\",\n"
              "    \"operation_id\": \" new \",\n"
              "    \"source\": \"/s/2\",\n"
              "    \"destination\": \"/d/2\",\n"
              "    \"hash\": \"ab\"\n"
              "  }\n"
              "]");
}

TEST(UndoCompaction, AnEmptyListClearsRecordsThatHoldNoFile) {
    DataDir data;
    // Neither file yields a file record, so deleting both loses nothing that could be undone.
    data.write(quenza::UNDO_DETAILS_FILE(), "[]");
    data.write(quenza::UNDO_JOURNAL_FILE(), "pas du json\n");
    EXPECT_TRUE(_compact_undo_journal({}));
    EXPECT_FALSE(fs::exists(quenza::UNDO_DETAILS_FILE()));
    EXPECT_FALSE(fs::exists(quenza::UNDO_JOURNAL_FILE()));
    EXPECT_TRUE(_compact_undo_journal({}));  // nothing there: still fine
}

TEST(UndoCompaction, NeverWipesRecordsThatStillHoldFiles) {
    DataDir data;
    // One record in each file, so a wipe of either would be noticed.
    ASSERT_TRUE(_compact_undo_journal({move_entry("d1").to_json()}));
    ASSERT_TRUE(_append_undo_journal(move_entry("j1"), UndoEntryStatus::Pending));
    const std::string details = read_file(quenza::UNDO_DETAILS_FILE());
    const std::string journal = read_file(quenza::UNDO_JOURNAL_FILE());
    TempDir logs;
    ASSERT_TRUE(quenza::init_error_log(logs / "erreurs.log"));
    // An empty list, or one whose items are no file entries.
    EXPECT_FALSE(_compact_undo_journal({}));
    // This item has a blank operation and no destination, so nothing would be left to write.
    // Accepting it would wipe d1 and j1 just as an empty list would.
    EXPECT_FALSE(_compact_undo_journal({Json::parse(R"({"id":"d1","operation_id":"","source":"/s"})")}));
    quenza::close_error_log();
    EXPECT_EQ(read_file(quenza::UNDO_DETAILS_FILE()), details);
    EXPECT_EQ(read_file(quenza::UNDO_JOURNAL_FILE()), journal);
    EXPECT_NE(read_file(logs / "erreurs.log").find("Compactage"), std::string::npos);
    EXPECT_EQ(_charger_historique_brut().size(), 2u);
}

TEST(UndoCompaction, AFailedDetailsWriteKeepsTheJournalAndIsLogged) {
    DataDir data;
    UndoEntry e = move_entry("e1");
    ASSERT_TRUE(_append_undo_journal(e, UndoEntryStatus::Pending));
    e.status = UndoEntryStatus::Committed;
    ASSERT_TRUE(_append_undo_journal(e, UndoEntryStatus::Committed, false));
    // A folder standing where the details file should be.
    data.write(quenza::UNDO_DETAILS_FILE() / "keep.txt", "x");
    TempDir logs;
    ASSERT_TRUE(quenza::init_error_log(logs / "erreurs.log"));
    // The details path is a non-empty folder, so the new file cannot take its place. The journal
    // may go only once the details are written; deleted earlier, it would take the sole record of
    // e1 with it.
    EXPECT_FALSE(_compact_undo_journal({e.to_json()}));
    quenza::close_error_log();
    ASSERT_TRUE(fs::exists(quenza::UNDO_JOURNAL_FILE()));
    EXPECT_NE(read_file(logs / "erreurs.log").find("le journal est conservé"), std::string::npos);
    // The sort's file is still known, and still undoable.
    fs::remove_all(quenza::UNDO_DETAILS_FILE());
    // With the obstacle gone there are no details at all, so e1 comes from the journal alone, its
    // two events merged into one record.
    const auto list = _charger_historique_brut();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0]["status"], "committed");
}

TEST(UndoCompaction, AJournalThatCannotBeDeletedGivesFalse) {
    DataDir data;
    data.write(quenza::UNDO_JOURNAL_FILE() / "keep.txt", "x");
    // A folder with something in it resists a plain delete. The next check shows that its content
    // was not removed recursively either.
    EXPECT_FALSE(_compact_undo_journal({move_entry("e1").to_json()}));
    EXPECT_TRUE(fs::exists(quenza::UNDO_JOURNAL_FILE() / "keep.txt"));
}

// ---------------------------------------------------------------------------
// A damaged record of the last sort is kept before the next sort replaces
// it, told once; one that no copy can keep is neither replaced nor removed.

namespace {

// One way for the details file to be missing, odd or damaged, and what must follow. Kept means
// that a copy was set beside the file, so the original may be replaced; LeftInPlace means that no
// copy could be made, so the file must stay and compaction must fail.
struct DetailsDamage {
    const char* name;
    std::function<void(const DataDir&, const fs::path&)> plant;  // none: missing
    std::size_t readable;                                        // entries that still read
    enum { Absent, Read, Kept, LeftInPlace } outcome;
};

void PrintTo(const DetailsDamage& c, std::ostream* os) { *os << c.name; }

// Finds the copies set beside the file by their prefix, as rfind at position 0 matches just the
// start of a name. The parent folder must exist, or the iterator throws.
std::vector<fs::path> copies_of(const fs::path& file) {
    std::vector<fs::path> out;
    for (const auto& e : fs::directory_iterator(file.parent_path())) {
        if (e.path().filename().string().rfind(file.filename().string() + ".endommage-", 0) == 0) {
            out.push_back(e.path());
        }
    }
    return out;
}

}  // namespace

class DetailsDamageTable : public ::testing::TestWithParam<DetailsDamage> {
protected:
    // Reports of damage outlive a single test, so they are dropped before and after each case to
    // keep one from seeing another's.
    void SetUp() override { forget_damaged_data_files(); }
    void TearDown() override { forget_damaged_data_files(); }
};

TEST_P(DetailsDamageTable, TheRecordOfTheLastSortIsNeverLost) {
    const DetailsDamage& c = GetParam();
    DataDir data;
    const fs::path file = quenza::UNDO_DETAILS_FILE();
    // Needed even when nothing is planted, because copies_of lists this folder.
    fs::create_directories(file.parent_path());
    if (c.plant) c.plant(data, file);
    std::error_code ec;
    // Read just for a regular file: a missing one or a folder gives an empty string, and only the
    // Kept outcome compares it.
    const std::string before = fs::is_regular_file(fs::symlink_status(file, ec)) ? read_file(file) : "";

    EtatDetailsUndo etat;
    std::size_t readable = 0;
    for (const Json& e : _charger_historique_brut(&etat)) readable += is_file_entry(e) ? 1 : 0;
    EXPECT_EQ(readable, c.readable);
    (void)_charger_historique_brut();  // read again: told once all the same
    // Taking the reports also empties them, so the last check of this test sees just what came
    // later.
    const std::vector<DamagedDataFile> told = take_damaged_data_files();
    const std::vector<fs::path> copies = copies_of(file);

    // The next sort: its journal, then its compaction over the record.
    const UndoEntry next = move_entry("next", "op-next");
    ASSERT_TRUE(_append_undo_journal(next, UndoEntryStatus::Pending));
    const bool compacted = _compact_undo_journal({next.to_json()});
    switch (c.outcome) {
        case DetailsDamage::Absent:
        case DetailsDamage::Read:
            EXPECT_FALSE(etat.endommage);
            EXPECT_TRUE(told.empty());
            EXPECT_TRUE(copies.empty());
            EXPECT_TRUE(compacted);
            break;
        case DetailsDamage::Kept:
            EXPECT_TRUE(etat.endommage);
            ASSERT_EQ(copies.size(), 1u);
            EXPECT_EQ(etat.conserve, copies[0]);
            ASSERT_EQ(told.size(), 1u);
            // The last field says that nothing at all could be read. It is false when one entry of
            // two was recovered and true for the other damaged files kept.
            EXPECT_EQ(told[0], (DamagedDataFile{DataFileKind::UndoRecord, file, copies[0], c.readable == 0}));
            EXPECT_TRUE(compacted);
            EXPECT_EQ(read_file(copies[0]), before) << "the damaged record is kept byte for byte";
            break;
        case DetailsDamage::LeftInPlace:
            EXPECT_TRUE(etat.endommage);
            EXPECT_TRUE(copies.empty());
            ASSERT_EQ(told.size(), 1u);
            // The empty path stands for the copy that could not be made.
            EXPECT_EQ(told[0], (DamagedDataFile{DataFileKind::UndoRecord, file, {}, c.readable == 0}));
            EXPECT_FALSE(compacted) << "neither replaced nor removed";
            EXPECT_EQ(read_file(file / "keep.txt"), "kept");
            EXPECT_TRUE(fs::exists(quenza::UNDO_JOURNAL_FILE())) << "the new sort's journal is its only record";
            break;
    }
    if (compacted) {
        const auto now = _charger_historique_brut();
        // The new operation has replaced the old one, including any entry of it that was still
        // readable.
        ASSERT_EQ(now.size(), 1u);
        EXPECT_EQ(now[0]["operation_id"], "op-next");
    }
    // Appending and compacting came after the reports were taken, so this shows that they do not
    // report the same damage again.
    EXPECT_TRUE(take_damaged_data_files().empty()) << "told once";
}

INSTANTIATE_TEST_SUITE_P(
    EachKind, DetailsDamageTable,
    ::testing::Values(
        DetailsDamage{"Missing", nullptr, 0, DetailsDamage::Absent},
        DetailsDamage{"Empty", [](const DataDir& d, const fs::path& f) { d.write(f, ""); }, 0, DetailsDamage::Kept},
        DetailsDamage{"OpenBrace", [](const DataDir& d, const fs::path& f) { d.write(f, "{"); }, 0,
                      DetailsDamage::Kept},
        DetailsDamage{"ByteOrderMark",
                      [](const DataDir& d, const fs::path& f) {
                          // Three marker bytes before otherwise valid JSON: they must be passed
                          // over, not taken for damage.
                          d.write(f, "\xEF\xBB\xBF" + quenza::dump_json(Json::array({move_entry("a").to_json()})));
                      },
                      1, DetailsDamage::Read},
        DetailsDamage{"OneOfTwoElementsReads",
                      [](const DataDir& d, const fs::path& f) {
                          std::string text = quenza::dump_json(Json::array({move_entry("a").to_json()}));
                          // Cuts at the array's own closing bracket, then drops the blanks before
                          // it, so that a second element can be added. That element has an "id"
                          // with no value: the text as a whole no longer parses, yet the first
                          // entry must still be recovered.
                          text.resize(text.rfind(']'));
                          while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
                          d.write(f, text + ",\n  {\n    \"id\": \n  }\n]");
                      },
                      1, DetailsDamage::Kept},
        DetailsDamage{"AnObject",
                      [](const DataDir& d, const fs::path& f) { d.write(f, quenza::dump_json(move_entry("a").to_json())); },
                      0, DetailsDamage::Kept},
        DetailsDamage{"AFolder", [](const DataDir& d, const fs::path& f) { d.write(f / "keep.txt", "kept"); }, 0,
                      DetailsDamage::LeftInPlace}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// A kill in the middle of appending loses at most the torn last line.

namespace {
// Carries the descriptor number and also marks the process as the child. In an ordinary run it is
// unset, and the test below skips itself.
constexpr const char* CHILD_ENV = "QUENZA_TEST_JOURNAL_CHILD_ACK_FD";
}

// Runs only inside the child process started by the test below: appends
// events forever and acknowledges each one that returned true.
TEST(UndoJournalKill, ChildAppendsForever) {
    const char* fd_text = std::getenv(CHILD_ENV);
    if (fd_text == nullptr) {
        GTEST_SKIP() << "runs only as the child of KilledWriterLosesNoAcknowledgedEvent";
    }
    const int ack = std::atoi(fd_text);
    for (long i = 0;; ++i) {
        // Numbered from e0 upward, which lets the parent match each record read back with its
        // position.
        UndoEntry e = move_entry("e" + std::to_string(i));
        // Long lines make a cut inside a line more likely.
        e.source = "/src/" + std::string(static_cast<std::size_t>(3000 + i % 5000), 'p') + std::to_string(i);
        // The acknowledgement comes after the append returns true. Sent before, it would let the
        // parent count an event that had not reached the file.
        if (_append_undo_journal(e, UndoEntryStatus::Pending, i % 2 == 0)) {
            const char byte = 'k';
            if (::write(ack, &byte, 1) != 1) {
                // The loop has no end of its own, so a failed acknowledgement stops the process
                // here, without GoogleTest's closing steps.
                std::_Exit(3);
            }
        }
    }
}

TEST(UndoJournalKill, KilledWriterLosesNoAcknowledgedEvent) {
    DataDir data;
    int pipe_fd[2];
    ASSERT_EQ(::pipe(pipe_fd), 0);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipe_fd[1], 3);
    posix_spawn_file_actions_addclose(&actions, pipe_fd[0]);
    const int devnull = ::open("/dev/null", O_WRONLY);
    // Descriptor 1 is standard output: the child's own test report is thrown away instead of
    // mixing with the parent's.
    posix_spawn_file_actions_adddup2(&actions, devnull, 1);

    std::vector<std::string> env_text;
    // Copies the whole environment except the child's marker, which is added afterwards with its
    // one value. LOCALAPPDATA comes along, so the child appends to the very journal that the
    // parent reads later.
    for (char** e = environ; *e != nullptr; ++e) {
        if (std::string(*e).rfind(CHILD_ENV, 0) != 0) {
            env_text.emplace_back(*e);
        }
    }
    env_text.push_back(std::string(CHILD_ENV) + "=3");
    std::vector<char*> envp;
    // The pointers are taken once env_text is complete: a vector that grew would move its strings
    // and leave them dangling.
    for (auto& s : env_text) {
        envp.push_back(s.data());
    }
    // posix_spawn finds the end of the list by this null pointer.
    envp.push_back(nullptr);
    // The link leads to the running test program, so the child is the same binary, narrowed by the
    // filter to the endless test.
    std::string self = fs::read_symlink("/proc/self/exe").string();
    std::string filter = "--gtest_filter=UndoJournalKill.ChildAppendsForever";
    char* argv[] = {self.data(), filter.data(), nullptr};

    pid_t child = 0;
    ASSERT_EQ(posix_spawn(&child, self.c_str(), &actions, nullptr, argv, envp.data()), 0);
    posix_spawn_file_actions_destroy(&actions);
    ::close(devnull);
    ::close(pipe_fd[1]);

    // Let it acknowledge a good number of events, then kill it mid-stream.
    long acked = 0;
    char buf[256];
    // One byte stands for one event, and a read may bring up to 256 of them, so the count can pass
    // 300. By then the journal holds over 900,000 bytes, each source being at least 3,000 long.
    while (acked < 300) {
        ssize_t n = ::read(pipe_fd[0], buf, sizeof buf);
        ASSERT_GT(n, 0) << "child ended early";
        acked += n;
    }
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    // Makes sure that the signal ended the child; a normal exit would mean that it had stopped
    // writing by itself.
    ASSERT_TRUE(WIFSIGNALED(status));
    // Counts the acknowledgements still waiting in the pipe, whose events must be in the journal
    // too. The loop can end because the parent closed its writing end and the child's went with
    // it.
    for (ssize_t n; (n = ::read(pipe_fd[0], buf, sizeof buf)) > 0;) {
        acked += n;
    }
    ::close(pipe_fd[0]);

    // Every line but the last is whole; every acknowledged event is read back.
    const auto lines = lines_of(quenza::UNDO_JOURNAL_FILE());
    // There may be more lines than acknowledgements, since the kill can fall between an append and
    // its byte, or inside a line.
    ASSERT_GE(static_cast<long>(lines.size()), acked);
    for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
        ASSERT_TRUE(quenza::parse_json(lines[i])) << "line " << i << " is damaged";
    }
    const auto list = _charger_historique_brut();
    ASSERT_GE(static_cast<long>(list.size()), acked);
    for (long i = 0; i < acked; ++i) {
        // The position must match as well as the id, so an event lost, doubled or out of order
        // among those acknowledged is caught.
        ASSERT_EQ(list[static_cast<std::size_t>(i)]["id"], "e" + std::to_string(i));
    }
    // Appending goes on after the crash, whatever the state of the last line.
    ASSERT_TRUE(_append_undo_journal(move_entry("after"), UndoEntryStatus::Pending));
    // Had this line been glued to a torn one, it would be skipped and an older record would come
    // last.
    EXPECT_EQ(_charger_historique_brut().back()["id"], "after");
}

// Record ids are random version-4 ids in 32 lower-case digits, never
// repeated, not even by a child process drawing right after its parent.
TEST(NewUuidHex, IsARandomVersionFourIdThatNeverRepeats) {
    std::set<std::string> seen;
    for (int i = 0; i < 2000; ++i) {
        const std::string id = new_uuid_hex();
        ASSERT_EQ(id.size(), 32u) << id;
        for (char c : id) ASSERT_TRUE((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')) << id;
        EXPECT_EQ(id[12], '4') << id;
        // The top two bits of this digit are fixed at 10 in binary, which leaves 8, 9, a and b.
        EXPECT_NE(std::string("89ab").find(id[16]), std::string::npos) << id;
        // insert reports false for an id already in the set, so each draw is checked against all
        // those before it.
        EXPECT_TRUE(seen.insert(id).second) << id;
    }
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    // The child starts with a copy of the parent's memory. Any random state kept there after the
    // 2000 draws would be shared, and both would then draw the same id next.
    const pid_t pid = ::fork();
    if (pid == 0) {
        const std::string id = new_uuid_hex();
        // The child only sends its id and leaves through _exit, so it never runs the rest of the
        // tests.
        const ssize_t n = ::write(fds[1], id.data(), id.size());
        ::_exit(n == static_cast<ssize_t>(id.size()) ? 0 : 1);
    }
    ::close(fds[1]);
    char child[32];
    ASSERT_EQ(::read(fds[0], child, sizeof child), static_cast<ssize_t>(sizeof child));
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    // The parent's first draw since the fork, so it is the one that would match the child's if
    // they shared their state.
    EXPECT_NE(std::string(child, sizeof child), new_uuid_hex()) << "the child drew its parent's next id";
}
