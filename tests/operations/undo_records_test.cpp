#include "operations/undo_store.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace quenza::operations;
using quenza::Json;

// A damaged journal entry reads leniently member by member: texts and sizes
// of another type as their defaults, counts through their own reading, a
// hash or a time of another type as none. Only a status that is none of
// the three refuses the entry.
TEST(UndoEntryRecord, DamagedMembersReadAsTheirDefaultsAndOnlyABadStatusRefuses) {
    struct Row {
        const char* name;
        const char* json;
        std::function<void(UndoEntry&)> expected;  // applied to an entry read from {}; none: refused
    };
    const std::vector<Row> rows = {
        {"texts of another type", R"({"id": 5, "source": ["/a"], "destination": null, "timestamp": 1})",
         [](UndoEntry&) {}},
        {"a size spelt as a text", R"({"size": "12"})", [](UndoEntry&) {}},
        {"counts spelt as texts are counts", R"({"operation_input_count": " 12 ", "operation_duplicate_count": "3"})",
         [](UndoEntry& e) {
             e.operation_input_count = 12;
             e.operation_duplicate_count = 3;
         }},
        {"a null duplicate count is there, as zero", R"({"operation_duplicate_count": null})",
         [](UndoEntry& e) { e.operation_duplicate_count = 0; }},
        {"a hash and a time of another type are none", R"({"hash": 3, "mtime_ns": 1.5})", [](UndoEntry&) {}},
        {"the copy type", R"({"type": "copie"})", [](UndoEntry& e) { e.copie = true; }},
        {"another type is a move", R"({"type": "COPIE"})", [](UndoEntry&) {}},
        {"a known status", R"({"status": "undone"})", [](UndoEntry& e) { e.status = UndoEntryStatus::Undone; }},
        {"a status of another type refuses", R"({"id": "x", "status": 1})", nullptr},
        {"an unknown status refuses", R"({"id": "x", "status": "Committed"})", nullptr},
    };
    const std::optional<UndoEntry> vide = UndoEntry::from_json(Json::object());
    ASSERT_TRUE(vide);
    EXPECT_EQ(vide->status, UndoEntryStatus::Committed);
    for (const Row& r : rows) {
        const std::optional<UndoEntry> lu = UndoEntry::from_json(Json::parse(r.json));
        if (!r.expected) {
            EXPECT_FALSE(lu) << r.name;
            continue;
        }
        ASSERT_TRUE(lu) << r.name;
        UndoEntry expected = *vide;
        r.expected(expected);
        EXPECT_EQ(lu->to_json(), expected.to_json()) << r.name;
    }
    EXPECT_FALSE(UndoEntry::from_json(Json::array()));
}

TEST(OperationSummaryRecord, DamagedMembersReadAsTheirDefaultsAndTheBytesStayInOrder) {
    struct Row {
        const char* name;
        const char* json;
        std::function<void(OperationSummary&)> expected;  // applied to the defaults
    };
    const std::vector<Row> rows = {
        {"nothing", "{}", [](OperationSummary& s) { s.quenza_summary = false; }},
        {"the marker must be true itself", R"({"_quenza_summary": 1})",
         [](OperationSummary& s) { s.quenza_summary = false; }},
        {"any identifier is its trimmed text", R"({"_quenza_summary": true, "operation_id": 42})",
         [](OperationSummary& s) { s.operation_id = "42"; }},
        {"counts spelt as texts, flags and fractions", R"({"_quenza_summary": true, "count": "7", "input_count": true,
                                                          "duplicates": 2.9})",
         [](OperationSummary& s) {
             s.count = 7;
             s.input_count = 1;
             s.duplicates = 2;
         }},
        {"a status of another type is committed", R"({"_quenza_summary": true, "status": 3})",
         [](OperationSummary&) {}},
        {"a number that is no integer is no number", R"({"_quenza_summary": true, "tri_number": "x"})",
         [](OperationSummary&) {}},
        {"a number", R"({"_quenza_summary": true, "tri_number": "12"})",
         [](OperationSummary& s) { s.tri_number = 12; }},
    };
    for (const Row& r : rows) {
        const std::optional<OperationSummary> lu = OperationSummary::from_json(Json::parse(r.json));
        ASSERT_TRUE(lu) << r.name;
        OperationSummary expected;
        r.expected(expected);
        EXPECT_EQ(lu->to_json(), expected.to_json()) << r.name;
    }
    EXPECT_FALSE(OperationSummary::from_json(Json("op")));

    OperationSummary s;
    s.operation_id = "op";
    s.count = 3;
    EXPECT_EQ(s.to_json().dump(),
              R"({"_quenza_summary":true,"operation_id":"op","timestamp":"","source":"","destination":"","count":3,)"
              R"("input_count":0,"duplicates":0,"status":"committed"})");
    s.tri_number = 9;
    EXPECT_TRUE(s.to_json().dump().ends_with(R"("status":"committed","tri_number":9})"));
}

}  // namespace
