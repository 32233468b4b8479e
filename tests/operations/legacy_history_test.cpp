/*
 * Writes a history file in an older form, runs _migrer_historique_ancien_format on it, then reads
 * back the summaries and the details of the last operation. Tests build an UndoWorld before
 * touching these files, and data passes between test and conversion through the disk alone. One
 * test goes through _charger_historique_resume instead, with the conversion installed as its hook.
 */
#include "operations/legacy_history.h"

#include "operations/undo_fixture.h"

#include <gtest/gtest.h>

namespace fs = std::filesystem;
using namespace quenza::operations;
using namespace quenza::test;
using quenza::Json;

namespace {

// Binary mode keeps the bytes exactly as given, which the byte-for-byte comparisons need. The
// stream is a temporary, closed at the end of the statement, so the conversion that follows finds
// the whole text.
void write_history(const std::string& text) {
    fs::create_directories(quenza::HISTORIQUE_FILE().parent_path());
    std::ofstream(quenza::HISTORIQUE_FILE(), std::ios::binary) << text;
}

// Json keeps keys in the order they were written; the tests on key order and on dump() rely on it.
Json history() { return quenza::read_json_file(quenza::HISTORIQUE_FILE()).value; }

// Builds a detailed entry of one file. Keys in extra replace those of the same name or are added
// after them: entry("A", "a1", "/src/x") has destination "/dst/a1" and timestamp "t-a1" unless
// extra says otherwise.
Json entry(const std::string& op, const std::string& id, const std::string& source, Json extra = Json::object()) {
    Json e = {{"id", id},
              {"operation_id", op},
              {"operation_source_root", "/src"},
              {"operation_destination_root", "/dst"},
              {"source", source},
              {"destination", "/dst/" + id},
              {"hash", nullptr},
              {"size", 1},
              {"timestamp", "t-" + id}};
    for (auto& [k, v] : extra.items()) e[k] = v;
    return e;
}

// A summary without its marker: it has a count but no id or size of a file, unlike what entry()
// builds.
Json unmarked(const std::string& op) {
    return {{"operation_id", op}, {"timestamp", ""}, {"source", "/src"}, {"destination", "/dst"}, {"count", 1}};
}

}  // namespace

// Contents that are not a history of an older form stay byte for byte.
TEST(LegacyHistory, ContentsOfNoOlderFormAreLeftAlone) {
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"invalid JSON", "[{"},
        {"an object", R"({"a": 1})"},
        {"a number", "12"},
        {"an empty array", "[]"},
        {"current form", R"([{"_quenza_summary": true, "operation_id": "a"}])"},
    };
    for (const auto& [name, text] : cases) {
        SCOPED_TRACE(name);
        // A new world per case, so that files left by one case are not there for the next.
        UndoWorld w;
        write_history(text);
        _migrer_historique_ancien_format();
        EXPECT_EQ(read_file(quenza::HISTORIQUE_FILE()), text);
        EXPECT_FALSE(fs::exists(quenza::UNDO_DETAILS_FILE()));
    }
    UndoWorld w;
    _migrer_historique_ancien_format();  // no file at all
    EXPECT_FALSE(fs::exists(quenza::HISTORIQUE_FILE()));
}

TEST(LegacyHistory, UnmarkedSummariesAreMarkedAndCappedAtThirty) {
    UndoWorld w;
    Json array = Json::array();
    // 40 summaries for a limit of 30: op0 to op9 go, so op10 comes first and op39 stands at
    // position 29.
    for (int i = 0; i < 40; ++i) array.push_back(unmarked("op" + std::to_string(i)));
    array[39]["_quenza_summary"] = 1;  // not the value true: still unmarked
    write_history(array.dump());
    const std::string details_before = "[\"keep\"]";
    // Summaries hold no file entries, so the conversion has nothing to put in the details and must
    // leave existing ones as they are.
    std::ofstream(quenza::UNDO_DETAILS_FILE()) << details_before;

    _migrer_historique_ancien_format();

    Json h = history();
    ASSERT_EQ(h.size(), 30u);
    EXPECT_EQ(h[0]["operation_id"], "op10");
    Json expected_last = unmarked("op39");
    expected_last["_quenza_summary"] = true;  // kept at its place
    EXPECT_EQ(h[29].dump(), expected_last.dump());
    Json expected_first = unmarked("op10");
    expected_first["_quenza_summary"] = true;
    EXPECT_EQ(h[0].dump(), expected_first.dump()) << "marker added last, nothing else";
    EXPECT_EQ(read_file(quenza::UNDO_DETAILS_FILE()), details_before);
}

TEST(LegacyHistory, DetailedEntriesBecomeSummariesAndTheLastSortsDetails) {
    UndoWorld w;
    Json array = Json::array();
    array.push_back(entry("A", "a1", "/src/x"));
    array.push_back(entry("B", "b1", "/src/y"));
    // The spaces around the operation id are trimmed, so this entry joins a1 under "A" and the
    // count becomes 2.
    array.push_back(entry("  A ", "a2", "/src/z"));
    // Skipped, but its position still counts: the nameless entry after it is at 4, hence LEGACY-4
    // and not LEGACY-3.
    array.push_back("not an object");
    array.push_back(Json{{"source", "/src/w"}, {"destination", "/dst/w"}, {"size", 2}});  // position 4
    write_history(array.dump());

    _migrer_historique_ancien_format();

    Json h = history();
    ASSERT_EQ(h.size(), 3u);
    EXPECT_EQ(h[0]["operation_id"], "A");
    EXPECT_EQ(h[0]["count"], 2) << "built from a1 and a2";
    EXPECT_EQ(h[1]["operation_id"], "B");
    EXPECT_EQ(h[2]["operation_id"], "LEGACY-4");
    EXPECT_FALSE(h[0].contains("tri_number"));
    std::vector<std::string> keys;
    for (auto& [k, v] : h[0].items()) keys.push_back(k);
    EXPECT_EQ(keys, (std::vector<std::string>{"_quenza_summary", "operation_id", "timestamp", "source",
                                              "destination", "count", "input_count", "duplicates", "status"}));
    // The last operation by first appearance is LEGACY-4; it carries no
    // operation id, so it cannot be a file entry of the details.
    EXPECT_FALSE(fs::exists(quenza::UNDO_DETAILS_FILE()));
}

TEST(LegacyHistory, TheDetailsHoldTheOperationWhoseFirstEntryStandsLast) {
    UndoWorld w;
    Json array = Json::array();
    array.push_back(entry("A", "a1", "/src/x"));
    array.push_back(entry("B", "b1", "/src/y"));
    array.push_back(entry("A", "a2", "/src/z"));
    write_history(array.dump());

    _migrer_historique_ancien_format();

    // "A" first appears at position 0 and "B" at 1, so "B" is the last operation although a2
    // stands after b1. The details hold b1 alone.
    auto d = details_on_disk();
    ASSERT_EQ(d.size(), 1u);
    EXPECT_EQ(d[0].dump(), array[1].dump()) << "written unchanged";
    // Converted once: a second run changes nothing.
    const std::string after = read_file(quenza::HISTORIQUE_FILE());
    _migrer_historique_ancien_format();
    EXPECT_EQ(read_file(quenza::HISTORIQUE_FILE()), after);
}

TEST(LegacyHistory, ThirtyOneOperationsDropTheOldest) {
    UndoWorld w;
    Json array = Json::array();
    for (int i = 0; i < 31; ++i) array.push_back(entry("op" + std::to_string(i), "e" + std::to_string(i), "/src/f"));
    write_history(array.dump());
    _migrer_historique_ancien_format();
    Json h = history();
    ASSERT_EQ(h.size(), 30u);
    EXPECT_EQ(h[0]["operation_id"], "op1");
    EXPECT_EQ(details_on_disk().at(0)["operation_id"], "op30");
}

// A null first_input_count leaves the key out of the first entry, which differs from a count of 0
// written there.
struct StatusCase {
    const char* name;
    std::vector<Json> extras;  // one per entry
    Json first_input_count;
    const char* status;
    std::int64_t count;
};

class LegacyStatus : public ::testing::TestWithParam<StatusCase> {};

TEST_P(LegacyStatus, SummaryStatusAndCount) {
    const StatusCase& c = GetParam();
    UndoWorld w;
    fs::create_directories(w.dir() / "src");
    const std::string root = (w.dir() / "src").string();
    Json array = Json::array();
    for (std::size_t i = 0; i < c.extras.size(); ++i) {
        Json e = entry("A", "e" + std::to_string(i), root + "/f" + std::to_string(i), c.extras[i]);
        e["operation_source_root"] = root;
        // The root is known only at run time, so the table writes SAME and the real path is filled
        // in here.
        if (e["source"] == "SAME") e["source"] = root + "/same";
        if (i == 0 && !c.first_input_count.is_null()) e["operation_input_count"] = c.first_input_count;
        array.push_back(e);
    }
    write_history(array.dump());
    _migrer_historique_ancien_format();
    Json h = history();
    ASSERT_EQ(h.size(), 1u);
    EXPECT_EQ(h[0]["status"], c.status);
    EXPECT_EQ(h[0]["count"], c.count);
}

// The count is of distinct sources inside the root: seven against an input of 10 gives "partial"
// with 7, and one source listed three times gives 1. With no source inside the root the input
// count, 5, is shown instead of the 2 entries. One pending entry outweighs committed and undone
// ones, and an input count of 0 makes no run partial.
INSTANTIATE_TEST_SUITE_P(
    Table, LegacyStatus,
    ::testing::Values(
        StatusCase{"AllUndone", {{{"status", "undone"}}, {{"status", "undone"}}}, nullptr, "undone", 2},
        StatusCase{"OnePending", {{{"status", "committed"}}, {{"status", "pending"}}, {{"status", "undone"}}}, nullptr,
                   "pending", 3},
        StatusCase{"FewerSourcesThanInput", {{}, {}, {}, {}, {}, {}, {}}, 10, "partial", 7},
        StatusCase{"NoInputCount", {{}, {}}, 0, "committed", 2},
        StatusCase{"SameSourceThrice",
                   {{{"source", "SAME"}}, {{"source", "SAME"}}, {{"source", "SAME"}}},
                   nullptr, "committed", 1},
        StatusCase{"NoSourceInsideTheRoot",
                   {{{"source", "/elsewhere/a"}}, {{"source", "/elsewhere/b"}}},
                   5, "partial", 5},
        StatusCase{"UnreadableCountReadsAsZero", {{}, {}}, "lots", "committed", 2}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(LegacyHistory, FallbacksOfTheFirstEntry) {
    UndoWorld w;
    Json e = entry("A", "a1", "/src/x");
    // Without a root the summary falls back to the entry's own source path, and without a
    // timestamp to an empty text.
    e.erase("operation_source_root");
    e.erase("timestamp");
    write_history(Json::array({e}).dump());
    _migrer_historique_ancien_format();
    Json h = history();
    EXPECT_EQ(h[0]["source"], "/src/x");
    EXPECT_EQ(h[0]["timestamp"], "");
}

// Until the details are safe, the old history is the only copy of the last
// sort's entries: a failed write of the details leaves it unconverted.
TEST(LegacyHistory, AFailedDetailsWriteLeavesTheOldHistory) {
    UndoWorld w;
    const std::string text = Json::array({entry("A", "a1", "/src/x")}).dump();
    write_history(text);
    // A folder with something in it stands where the details file should go, so the file cannot be
    // written there, nor the folder replaced as an empty one could be.
    fs::create_directories(quenza::UNDO_DETAILS_FILE() / "blocker");
    _migrer_historique_ancien_format();
    EXPECT_EQ(read_file(quenza::HISTORIQUE_FILE()), text);
    fs::remove_all(quenza::UNDO_DETAILS_FILE());
    // The failed attempt leaves nothing that prevents a later one: with the obstacle gone, the
    // same history is converted in full.
    _migrer_historique_ancien_format();
    EXPECT_EQ(history()[0]["_quenza_summary"], true);
    EXPECT_EQ(details_on_disk().size(), 1u);
}

TEST(LegacyHistory, TheLoaderRunsItBeforeReading) {
    UndoWorld w;
    write_history(Json::array({unmarked("x")}).dump());
    installer_migration_historique();
    auto list = _charger_historique_resume();
    // Clears the hook before the first assertion, so a failure there cannot leave it installed for
    // the tests that follow in the same process.
    set_history_migration({});
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0]["_quenza_summary"], true);
}
