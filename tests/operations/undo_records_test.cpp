#include "operations/undo_store.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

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

// Every stamp is the clock read when it was made, as the journal writes
// it: "YYYY-MM-DDTHH:MM:SS", then "." and six digits unless they are all
// zero, then "+00:00"; stamps made while the clock passes a second read the
// new second.
TEST(UndoRecordStamps, EachStampIsTheClockAtItsMaking) {
    using namespace std::chrono;
    const auto micro = [] { return duration_cast<microseconds>(system_clock::now().time_since_epoch()).count(); };
    // The stamp's time in microseconds, or -1 when it is not of the form.
    const auto lire = [](const std::string& s) -> long long {
        if ((s.size() != 25 && s.size() != 32) || !s.ends_with("+00:00")) return -1;
        std::tm tm{};
        char t = 0, tiret1 = 0, tiret2 = 0, deux1 = 0, deux2 = 0;
        if (std::sscanf(s.c_str(), "%4d%c%2d%c%2d%c%2d%c%2d%c%2d", &tm.tm_year, &tiret1, &tm.tm_mon, &tiret2,
                        &tm.tm_mday, &t, &tm.tm_hour, &deux1, &tm.tm_min, &deux2, &tm.tm_sec) != 11 ||
            tiret1 != '-' || tiret2 != '-' || t != 'T' || deux1 != ':' || deux2 != ':') {
            return -1;
        }
        tm.tm_year -= 1900;
        tm.tm_mon -= 1;
        long long fraction = 0;
        if (s.size() == 32) {
            if (s[19] != '.') return -1;
            for (std::size_t i = 20; i < 26; ++i) {
                if (s[i] < '0' || s[i] > '9') return -1;
                fraction = fraction * 10 + (s[i] - '0');
            }
            if (fraction == 0) return -1;  // a zero fraction is not written
        }
        return static_cast<long long>(::timegm(&tm)) * 1'000'000 + fraction;
    };
    std::set<long long> secondes;
    for (int i = 0; i < 5'000'000 && secondes.size() < 2; ++i) {
        const long long avant = micro();
        const std::string stamp = utc_timestamp_now();
        const long long apres = micro();
        const long long t = lire(stamp);
        ASSERT_GE(t, avant) << stamp;
        ASSERT_LE(t, apres) << stamp;
        secondes.insert(t / 1'000'000);
    }
    EXPECT_EQ(secondes.size(), 2u);
}

// A child made by fork draws its ids afresh: it never hands out the ids its
// parent hands out next from what it had drawn.
TEST(UndoRecordIds, AForkedChildNeverRepeatsItsParentsIds) {
    (void)new_uuid_hex();  // the parent has ids drawn ahead
    int tube[2];
    ASSERT_EQ(::pipe(tube), 0);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        ::close(tube[0]);
        const std::string ids = new_uuid_hex() + new_uuid_hex();
        const bool ok = ::write(tube[1], ids.data(), ids.size()) == static_cast<ssize_t>(ids.size());
        ::_exit(ok ? 0 : 1);
    }
    ::close(tube[1]);
    std::string enfant;
    char buf[64];
    for (ssize_t n; (n = ::read(tube[0], buf, sizeof buf)) > 0;) {
        enfant.append(buf, static_cast<std::size_t>(n));
    }
    ::close(tube[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    ASSERT_EQ(enfant.size(), 64u);
    const std::set<std::string> ids = {enfant.substr(0, 32), enfant.substr(32), new_uuid_hex(), new_uuid_hex()};
    EXPECT_EQ(ids.size(), 4u);
    for (const std::string& id : ids) {
        EXPECT_EQ(id.find_first_not_of("0123456789abcdef"), std::string::npos) << id;
        EXPECT_EQ(id[12], '4') << id;
    }
}

}  // namespace
