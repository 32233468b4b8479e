/*
 * Tests how the history and undo files become the data behind the history page, and how that data
 * becomes text, counts and the undo verdict. Fixtures are JSON strings written into a temporary
 * data folder, which _preparer then reads into one HistoryLoadResult holding the operations, their
 * order and the undo target. Further tests feed statuses and entries straight to the text and
 * counting functions. The last test checks that the verdict read record by record agrees with the
 * one taken from the whole raw history.
 */
#include "pages/history_data.h"

#include "operations/undo_store.h"

#include "sorting/settings.h"
#include "support/temp_dir.h"
#include "texts/texts.h"

#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace quenza;
using namespace quenza::pages;
using quenza::test::ScopedEnv;
using quenza::test::TempDir;

// "@" in a fixture stands for the test's own folder.
std::string place(std::string text, const fs::path& root) {
    // The root goes into the JSON text unescaped, so it must hold no quote or backslash.
    return remplacer(std::move(text), "@", root.string());
}

// Creating the parent first lets a test write before the data folder exists. Binary mode keeps the
// bytes exact, which the comparison of a set-aside file with its fixture relies on, and the
// temporary stream is closed before the function returns.
void write(const fs::path& p, const std::string& content) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << content;
}

struct LoaderCase {
    const char* name;
    const char* history;                 // undo_history.json; none when null
    const char* details;                 // undo_details.json; none when null
    std::vector<const char*> files;      // files that still exist, relative to the root
    std::vector<std::string> order;      // expected operation_order
    // The newest operation is the last id in `order`; its statuses are one per attached entry, or
    // a single one for the whole sort.
    std::vector<std::string> statuses;   // expected statuses of the newest operation
    std::size_t entries = 0;             // entries attached to the newest operation
    std::size_t skipped = 0;
    // True when the damaged history is expected to be moved aside. The result's own
    // file_unreadable flag is expected to be false in all these cases.
    bool unreadable = false;
    std::map<std::string, std::int64_t> counts;  // expected `count` per id
};

// Entries of a move sort "S" from @/src; each source named once.
std::string entries_json(const std::vector<std::pair<std::string, std::string>>& source_status, int announced,
                         const char* op = "S") {
    std::string out = "[";
    int i = 0;
    for (const auto& [src, status] : source_status) {
        if (i) out += ",";
        out += R"({"id":"e)" + std::to_string(i) + R"(","operation_id":")" + op + R"(",)";
        // A negative `announced` leaves the field out altogether, which is not the same as
        // announcing zero inputs.
        if (announced >= 0) out += R"("operation_input_count":)" + std::to_string(announced) + ",";
        out += R"("source":")" + src + R"(","destination":"@/dst/f)" + std::to_string(i) + R"(.jpg","size":1)";
        // An empty status omits the key, so the reader's default applies.
        if (!status.empty()) out += R"(,"status":")" + status + "\"";
        out += "}";
        ++i;
    }
    return out + "]";
}

// Gives n distinct sources, f0.jpg to f(n-1).jpg, so that none of them collapses into another when
// real inputs are counted.
std::vector<std::pair<std::string, std::string>> sources(int n, const std::string& status = "committed",
                                                         const std::string& dir = "@/src") {
    std::vector<std::pair<std::string, std::string>> v;
    for (int i = 0; i < n; ++i) v.emplace_back(dir + "/f" + std::to_string(i) + ".jpg", status);
    return v;
}

// Histories list the oldest sort first, so "S" is the newest here and "old" has only its summary.
const std::string NEWEST_COMMITTED = R"([{"operation_id":"old","status":"committed"},
                                        {"operation_id":"S","source":"@/src","destination":"@/dst","count":3}])";
const std::string NEWEST_STOPPED = R"([{"operation_id":"S","source":"@/src","status":"stopped"}])";
// With an empty source folder, none of the four entries in E_FOUR counts as a real input, so the
// sort is expected to read partial even though four were announced.
const std::string NEWEST_EMPTY_SOURCE = R"([{"operation_id":"S","source":"","status":"committed"}])";

// Only n of the 10 announced inputs are present, which would read as partial if all were
// committed. Turning the last one to pending must keep the individual statuses instead: with n =
// 7, six "committed" and one "pending".
std::string with_pending(int n) {
    auto v = sources(n);
    v.back().second = "pending";
    return entries_json(v, 10);
}
std::string outside_and_spellings() {
    return entries_json({{"@/src/a.jpg", "committed"}, {"@/src/./a.jpg", "committed"}, {"@/elsewhere/b.jpg", "committed"}},
                        2);
}

// Strings that must outlive the table.
const std::string E_OTHER = entries_json(sources(2), 2, "old");
const std::string E_FIVE = entries_json(sources(5), 5);
// Seven inputs against ten announced: the statuses collapse to a single "partial" while the seven
// entries remain.
const std::string E_SEVEN_OF_TEN = entries_json(sources(7), 10);
const std::string E_PENDING = with_pending(7);
// These sources sit in a subfolder that the test never creates, so deciding that they are inside
// @/src cannot depend on their folder still existing.
const std::string E_MOVED = entries_json(sources(3, "committed", "@/src/deep/gone"), 3);
const std::string E_OUTSIDE = outside_and_spellings();
const std::string E_FOUR = entries_json(sources(4), 4);
// Without an announced count there is nothing to compare with, so the two entries keep their own
// statuses.
const std::string E_NO_COUNT = entries_json(sources(2), -1);

// The rows hold raw pointers from c_str(), so the strings must be defined above this table in the
// same file: that order is also their initialisation order. A temporary string here would leave a
// dangling pointer by the time the test runs.
const LoaderCase LOADER_CASES[] = {
    {"no_history_file", nullptr, nullptr, {}, {}, {}, 0, 0, false, {}},
    {"empty_history", "[]", nullptr, {}, {}, {}, 0, 0, false, {}},
    {"damaged_file_is_said", "[{\"operation_id\": \"a\"", nullptr, {}, {}, {}, 0, 0, true, {}},
    {"blank_ids_skipped_and_ids_trimmed",
     R"([{"operation_id":"   "},{"status":"committed"},{"operation_id":null},{"operation_id":" abc "}])",
     nullptr, {}, {"abc"}, {"committed"}, 0, 0, false, {}},
    {"missing_status_reads_committed", R"([{"operation_id":"a"}])", nullptr, {}, {"a"}, {"committed"}, 0, 0, false, {}},
    {"counts_read_as_integers",
     R"([{"operation_id":"t","count":"12"},{"operation_id":"f","count":3.9},{"operation_id":"n","count":null}])",
     nullptr, {}, {"t", "f", "n"}, {"committed"}, 0, 0, false, {{"t", 12}, {"f", 3}, {"n", 0}}},
    {"one_damaged_record_hides_only_itself",
     R"([{"operation_id":"a","count":5},{"operation_id":"b","count":"abc"},{"operation_id":"c","duplicates":[1]}])",
     nullptr, {}, {"a"}, {"committed"}, 0, 2, false, {{"a", 5}}},
    {"id_held_twice_listed_twice_later_wins",
     R"([{"operation_id":"x","count":1},{"operation_id":"y"},{"operation_id":"x","count":2}])", nullptr, {},
     {"x", "y", "x"}, {"committed"}, 0, 0, false, {{"x", 2}}},
    {"details_of_another_sort_not_attached", NEWEST_COMMITTED.c_str(), E_OTHER.c_str(), {}, {"old", "S"},
     {"committed"}, 0, 0, false, {}},
    {"stopped_keeps_its_status_with_entries_attached", NEWEST_STOPPED.c_str(), E_FIVE.c_str(), {}, {"S"},
     {"stopped"}, 5, 0, false, {}},
    {"fewer_real_inputs_than_announced_is_partial", NEWEST_COMMITTED.c_str(), E_SEVEN_OF_TEN.c_str(), {},
     {"old", "S"}, {"partial"}, 7, 0, false, {}},
    {"a_pending_entry_is_not_partial", NEWEST_COMMITTED.c_str(), E_PENDING.c_str(), {}, {"old", "S"},
     {"committed", "committed", "committed", "committed", "committed", "committed", "pending"}, 7, 0, false, {}},
    {"moved_away_sources_still_count_as_inside", NEWEST_COMMITTED.c_str(), E_MOVED.c_str(), {"src/keep.txt"},
     {"old", "S"}, {"committed", "committed", "committed"}, 3, 0, false, {}},
    {"outside_sources_and_two_spellings_count_once", NEWEST_COMMITTED.c_str(), E_OUTSIDE.c_str(), {"src/keep.txt"},
     {"old", "S"}, {"partial"}, 3, 0, false, {}},
    {"empty_source_folder_is_partial", NEWEST_EMPTY_SOURCE.c_str(), E_FOUR.c_str(), {}, {"S"}, {"partial"}, 4, 0,
     false, {}},
    {"no_announced_input_is_never_partial", NEWEST_COMMITTED.c_str(), E_NO_COUNT.c_str(), {}, {"old", "S"},
     {"committed", "committed"}, 2, 0, false, {}},
};

class Loader : public ::testing::TestWithParam<LoaderCase> {};

// Writes the fixture files, loads them once and compares the whole result with the case. A null
// history or details pointer means that the file is not created, which is different from a file
// holding "[]".
TEST_P(Loader, BuildsOneRecordPerOperation) {
    const LoaderCase& c = GetParam();
    TempDir dir;
    // This must come before the calls to HISTORIQUE_FILE() and UNDO_DETAILS_FILE(), which are
    // expected to resolve under this variable; otherwise the fixtures would land in the real data
    // folder.
    ScopedEnv env("LOCALAPPDATA", (dir.path() / "data").string());
    fs::create_directories(dir.path() / "src");
    for (const char* f : c.files) write(dir.path() / f, "x");
    if (c.history) write(HISTORIQUE_FILE(), place(c.history, dir.path()));
    if (c.details) write(UNDO_DETAILS_FILE(), place(c.details, dir.path()));

    const HistoryLoadResult r = _preparer();

    // The streamed part is evaluated only when the expectation fails, that is when error holds a
    // value, so the dereference is valid.
    EXPECT_FALSE(r.error.has_value()) << *r.error;
    EXPECT_EQ(r.operation_order, c.order);
    EXPECT_EQ(r.records_skipped, c.skipped);
    // A damaged file is set aside and said as such, never shown as an empty
    // history; it is unreadable in place only when it could not be moved.
    EXPECT_FALSE(r.file_unreadable);
    EXPECT_EQ(!r.history_set_aside.empty(), c.unreadable);
    if (c.unreadable) {
        // The kept copy must lie beside the original and hold the same bytes, so that nothing of
        // the damaged history is lost.
        EXPECT_EQ(fs::path(r.history_set_aside).parent_path(), HISTORIQUE_FILE().parent_path());
        EXPECT_EQ(quenza::test::read_file(r.history_set_aside), place(c.history, dir.path()));
    }
    // Only skipped records make a result incomplete here; a file set aside as a whole does not.
    EXPECT_EQ(r.incomplete(), c.skipped > 0);
    // An id may appear twice in the order while the map holds one record for it, as with "x", "y",
    // "x". Each listed id still needs a record, or a lookup by id would fail.
    for (const auto& id : r.operation_order) EXPECT_TRUE(r.operations.count(id)) << id;
    if (!c.order.empty()) {
        const HistoryOperation& newest = r.operations.at(c.order.back());
        EXPECT_EQ(newest.statuses, c.statuses);
        EXPECT_EQ(newest.entries.size(), c.entries);
        // Details describe a single sort, so no older operation may receive entries, even when its
        // id is the one the details name.
        for (const auto& [id, op] : r.operations) {
            if (id != c.order.back()) {
                EXPECT_TRUE(op.entries.empty()) << id;
            }
        }
    }
    // For an id held twice the later record wins: "x" with counts 1 then 2 must give 2. Text and
    // fractions are read as integers, "12" as 12 and 3.9 as 3.
    for (const auto& [id, n] : c.counts) EXPECT_EQ(r.operations.at(id).count, n) << id;
}

INSTANTIATE_TEST_SUITE_P(Folders, Loader, ::testing::ValuesIn(LOADER_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

// The undo target comes from the details file, while the row button belongs to the newest summary.
// The button may be offered only when both name the same sort, otherwise a click on one row would
// undo another.
TEST(LoaderTarget, TheRowUndoIsOfferedOnlyForTheSortTheUndoWouldTouch) {
    TempDir dir;
    ScopedEnv env("LOCALAPPDATA", (dir.path() / "data").string());
    write(HISTORIQUE_FILE(), place(NEWEST_COMMITTED, dir.path()));
    // The details of the last sort were never rewritten: they still hold the
    // older sort "old", whose summary reads "committed" too.
    write(UNDO_DETAILS_FILE(), place(E_OTHER, dir.path()));
    HistoryLoadResult r = _preparer();
    EXPECT_EQ(r.undo_target, "old");
    EXPECT_EQ(choisir_last_active_id(r), std::nullopt) << "undoing from row S would undo sort old";

    // Rewriting the details with entries of "S" makes the target and the newest row agree, so the
    // id is now offered.
    write(UNDO_DETAILS_FILE(), place(E_FIVE, dir.path()));
    r = _preparer();
    EXPECT_EQ(r.undo_target, "S");
    EXPECT_EQ(choisir_last_active_id(r), std::optional<std::string>("S"));
}

// ---------------------------------------------------------------------------

struct VerdictCase {
    const char* name;
    const char* raw;
    bool running;
    bool enabled;
};

// Entries are grouped by operation id in order of first appearance, and the last group decides.
// For A, B, A the last group is B, which is undone, so the button is off although the last entry
// is a committed one of A. Within the last group, a single status other than "undone" is enough to
// enable it.
const VerdictCase VERDICT_CASES[] = {
    {"nothing_recorded", "[]", false, false},
    {"all_undone", R"([{"operation_id":"A","status":"undone"},{"operation_id":"A","status":"undone"}])", false, false},
    {"one_pending_among_undone",
     R"([{"operation_id":"A","status":"undone"},{"operation_id":"A","status":"pending"}])", false, true},
    {"no_status_counts_as_committed", R"([{"operation_id":"A"}])", false, true},
    {"key_order_is_first_appearance",
     R"([{"operation_id":"A","status":"committed"},{"operation_id":"B","status":"undone"},{"operation_id":"A","status":"committed"}])",
     false, false},
    {"last_group_committed", R"([{"operation_id":"A","status":"undone"},{"operation_id":"B","status":"committed"}])",
     false, true},
    {"entry_without_operation_id_groups_under_its_id",
     R"([{"operation_id":"A","status":"undone"},{"id":"x","status":"committed"}])", false, true},
    {"entry_without_any_key_is_ignored",
     R"([{"operation_id":"A","status":"undone"},{"operation_id":null,"id":"","status":"committed"}])", false, false},
    {"non_records_are_ignored", R"([{"operation_id":"A","status":"undone"},"x",3])", false, false},
    {"disabled_while_an_operation_runs", R"([{"operation_id":"A","status":"committed"}])", true, false},
};

class Verdict : public ::testing::TestWithParam<VerdictCase> {};

TEST_P(Verdict, FollowsTheLastGroupOfTheRawHistory) {
    const VerdictCase& c = GetParam();
    const Json raw = Json::parse(c.raw);
    // The function takes a vector of records, so the parsed array is copied element by element,
    // including items that are not objects.
    const std::vector<Json> list(raw.begin(), raw.end());
    EXPECT_EQ(bouton_undo_actif(list, c.running), c.enabled);
}

INSTANTIATE_TEST_SUITE_P(Cases, Verdict, ::testing::ValuesIn(VERDICT_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------

const texts::Language defaults{};

TEST(RowTexts, StatusLabelAndColour) {
    struct Row {
        std::vector<std::string> statuses;
        const char* label;
        const char* colour;
    };
    // The rows fix which status wins in a mixed sort: stopped beats partial, pending beats
    // committed, and committed beats undone. The cancelled label therefore needs all statuses to
    // be undone, and an empty list reads as finished.
    const Row rows[] = {
        {{"undone", "undone"}, "Annulée", "muted"},
        {{"committed", "undone"}, "Terminée", "success"},
        {{"committed", "pending"}, "Interrompue / en attente", "danger"},
        {{"partial", "stopped"}, "Arrêté", "danger"},
        {{"partial"}, "Tri partiellement terminé", "danger"},
        {{}, "Terminée", "success"},
    };
    for (const Row& r : rows) {
        const StatutLigne s = statut_ligne(r.statuses);
        EXPECT_EQ(texts::texte(texts::FR, s.cle), r.label) << testing::PrintToString(r.statuses);
        EXPECT_EQ(s.couleur, r.colour) << testing::PrintToString(r.statuses);
    }
}

TEST(RowTexts, DatesInLocalTime) {
    // The expected texts depend on the zone, so it is fixed here, and tzset() makes the C library
    // read the new value.
    ScopedEnv tz("TZ", "Europe/Paris");
    ::tzset();
    // A time with an offset is converted: 23:30 UTC on 31 January is 00:30 on 1 February in Paris,
    // one hour ahead in winter. A time without an offset is taken as local already. Month 13 is no
    // valid date, so its text is kept, with the T and the seconds removed, and a text with no date
    // in it comes back unchanged.
    const std::pair<const char*, const char*> rows[] = {
        {"2025-01-31T23:30:00Z", "2025-02-01 00:30"},
        {"2025-01-31T23:30:00+00:00", "2025-02-01 00:30"},
        {"2025-01-31T23:30:00.123456+00:00", "2025-02-01 00:30"},
        {"2025-01-31T23:30:00", "2025-01-31 23:30"},
        {"2025-13-31T23:30:00", "2025-13-31 23:30"},
        {"2025-01-31", "2025-01-31 00:00"},
        {"hier", "hier"},
    };
    for (const auto& [in, out] : rows) EXPECT_EQ(texte_date(in), out) << in;
}

TEST(RowTexts, TitleCountsAndFolders) {
    HistoryOperation op;
    op.timestamp = "2025-03-14T09:05:00";
    op.statuses = {"committed"};
    op.count = 1234567;
    // The braces must come out as typed and not be taken for a placeholder of the label they are
    // inserted into.
    op.source = "D:\\Photos {2024}";
    op.destination = "E:\\Rangé";
    EXPECT_EQ(ligne_titre(op, 3, defaults), "#3  2025-03-14 09:05  •  Terminée");
    // Once the sort has a number of its own, it replaces the position passed as the second
    // argument.
    op.tri_number = "57";
    EXPECT_EQ(ligne_titre(op, 3, defaults), "#57  2025-03-14 09:05  •  Terminée");
    EXPECT_EQ(ligne_comptes(op, defaults), "1 234 567 fichier(s)");
    op.count = 12;
    // The duplicates part appears only now that there are some; the line above it had none to
    // show.
    op.duplicates = 1500;
    EXPECT_EQ(ligne_comptes(op, defaults), "12 fichier(s)  •  1 500 doublon(s)");
    EXPECT_EQ(ligne_source(op, defaults), "Source : D:\\Photos {2024}");
    EXPECT_EQ(ligne_destination(op, defaults), "Destination : E:\\Rangé");
}

TEST(DetailsText, FourLinesPerEntry) {
    const Json entries = Json::parse(R"([
        {"source":"/a/été 1.jpg","destination":"/d/été 1.jpg","status":"committed"},
        {"source":"/a/b.jpg","status":"pending"},
        {"source":"/a/c.jpg","destination":"/d/c.jpg","status":""},
        {"source":"/a/d.jpg","destination":"/d/d.jpg","status":"weird"},
        {"source":"/a/e.jpg","destination":"/d/e.jpg","status":"undone"}])");
    const std::vector<Json> list(entries.begin(), entries.end());
    // Numbering starts at 1. An empty status reads as finished, an unknown one is shown as
    // written, and a missing destination leaves its line in place with nothing after the colon, so
    // each entry keeps the same layout.
    EXPECT_EQ(texte_mouvements(list, defaults),
              "1. [Terminé]\n   Source: /a/été 1.jpg\n   → Destination: /d/été 1.jpg\n\n"
              "2. [En attente]\n   Source: /a/b.jpg\n   → Destination: \n\n"
              "3. [Terminé]\n   Source: /a/c.jpg\n   → Destination: /d/c.jpg\n\n"
              "4. [weird]\n   Source: /a/d.jpg\n   → Destination: /d/d.jpg\n\n"
              "5. [Annulé]\n   Source: /a/e.jpg\n   → Destination: /d/e.jpg\n\n");
    EXPECT_EQ(titre_mouvements(0, defaults), "Mouvements : 0 fichier(s)");
    EXPECT_EQ(texte_mouvements({}, defaults), "");
}

// A sort counts in every class one of its statuses belongs to; one whose
// statuses are only "undone" or unknown texts counts in the total alone.
TEST(Counts, EachSortCountsInEveryClassOneOfItsStatusesBelongsTo) {
    struct Case {
        const char* name;
        std::vector<std::vector<std::string>> sorts;  // statuses of each sort
        HistoryCounts expected;                       // total, committed, partial, stopped, pending
    };
    // A sort adds at most one to each class, however many of its files share the status:
    // "committed, pending, committed" beside a committed sort gives a total of 2, committed 2 and
    // pending 1. The classes can therefore add up to more than the total. Matching is case
    // sensitive, so "Committed" belongs to no class.
    const Case cases[] = {
        {"empty", {}, {0, 0, 0, 0, 0}},
        {"committed_undone_stopped", {{"committed"}, {"undone"}, {"stopped"}}, {3, 1, 0, 1, 0}},
        {"per_file_committed_and_pending_in_both", {{"committed"}, {"committed", "pending", "committed"}}, {2, 2, 0, 0, 1}},
        {"only_undone_in_the_total_alone", {{"undone"}, {"undone", "undone"}}, {2, 0, 0, 0, 0}},
        {"per_file_undone_beside_committed", {{"committed", "undone"}}, {1, 1, 0, 0, 0}},
        {"partial_and_unknown_text", {{"partial"}, {"weird"}, {"Committed"}}, {3, 0, 1, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HistoryLoadResult r;
        int i = 0;
        for (const auto& st : c.sorts) {
            // Distinct ids keep the sorts apart in the map; a repeated one would overwrite the
            // statuses of the sort before it.
            const std::string id = "s" + std::to_string(i++);
            r.operations[id].statuses = st;
            r.operation_order.push_back(id);
        }
        const HistoryCounts n = compter_operations(r);
        EXPECT_EQ(n.total, c.expected.total);
        EXPECT_EQ(n.committed, c.expected.committed);
        EXPECT_EQ(n.partial, c.expected.partial);
        EXPECT_EQ(n.stopped, c.expected.stopped);
        EXPECT_EQ(n.pending, c.expected.pending);
    }
}

}  // namespace

// The verdict read record by record from the files answers as the one
// read from the whole raw history, journal replay included.
TEST(VerdictEnregistre, AnswersAsTheWholeRawHistory) {
    // Each case is answered twice, from the whole raw history and record by record, and both must
    // name the same key. The expected key is computed rather than written in the table, so this
    // checks agreement between the two readers.
    struct Case {
        std::string name;
        // A file left at nullopt is not written at all, so absence is covered as well as empty
        // content.
        std::optional<std::string> details;
        std::optional<std::string> journal;
    };
    const std::string ev_a =
        R"({"id":"a1","status":"committed","entry":{"id":"a1","operation_id":"A","source":"/s/1","destination":"/d/1","size":1}})";
    // The event's id and its entry's id differ on purpose, so both readers have to settle on the
    // same one.
    const std::string ev_new =
        R"({"id":"n1","status":"pending","entry":{"id":"zz","operation_id":"N","source":"/s/2","destination":"/d/2","size":2}})";
    const std::string ev_b =
        R"({"id":"u1","status":"committed","entry":{"id":"u1","operation_id":"B","source":"/s/3","destination":"/d/3","size":3}})";
    const std::string ev_no_op =
        R"({"id":"k9","status":"pending","entry":{"id":"k9","source":"/s/4","destination":"/d/4","size":4}})";
    // The journal cases cover a file confirmed again, a sort known only from the journal, a last
    // line torn in the middle, and two records sharing an id.
    std::vector<Case> cases = {
        {"nothing at all", std::nullopt, std::nullopt},
        {"a journal alone", std::nullopt, ev_new + "\n"},
        {"the journal confirms a file of an undone group", R"([{"id":"a1","operation_id":"A","status":"undone"},
          {"id":"a2","operation_id":"A","status":"undone"}])", ev_a + "\n"},
        {"an undone file stays undone", R"([{"id":"u1","operation_id":"B","status":"undone"}])", ev_b + "\n"},
        {"a new sort in the journal is the last group", R"([{"id":"a1","operation_id":"A","status":"committed"}])",
         ev_new + "\n{torn"},
        {"an event without operation groups under its id", R"([{"id":"a1","operation_id":"A","status":"undone"}])",
         ev_no_op + "\n"},
        {"the last of two equal ids takes the event",
         R"([{"id":"a1","operation_id":"A","status":"undone"},{"id":"a1","operation_id":"C","status":"undone"}])",
         ev_a + "\n"},
        {"statuses of every kind",
         R"([{"id":"a1","operation_id":"A","status":3},{"id":"a2","operation_id":"A","status":null},)"
         R"({"id":"a3","operation_id":"A","status":"done"},"x",[1],{"operation_id":" A "}])",
         std::nullopt},
        {"numeric keys", R"([{"id":7,"operation_id":12,"status":"undone"},{"id":8,"operation_id":12}])", std::nullopt},
        {"a damaged record", R"([{"id":"a1","operation_id":"A","status":"undone"},{"id":"a2","operation_id":"B")",
         std::nullopt},
    };
    // The verdict table is reused as details files without a journal, so its odd records also pass
    // through the file readers.
    for (const VerdictCase& v : VERDICT_CASES) cases.push_back({v.name, v.raw, std::nullopt});
    std::set<std::optional<std::string>> answers;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh folder per case keeps journals and set-aside files of one case out of the next.
        TempDir dir;
        ScopedEnv env("LOCALAPPDATA", dir.path().string());
        if (c.details) write(UNDO_DETAILS_FILE(), *c.details);
        if (c.journal) write(UNDO_JOURNAL_FILE(), *c.journal);
        const auto expected = cle_a_annuler(operations::_charger_historique_brut());
        answers.insert(expected);
        // A reader keeps a damaged record aside once: the next reads the
        // same file again.
        if (c.details) write(UNDO_DETAILS_FILE(), *c.details);
        EXPECT_EQ(cle_a_annuler_enregistree(), expected);
        for (const bool running : {false, true}) {
            if (c.details) write(UNDO_DETAILS_FILE(), *c.details);
            // A running operation turns the button off whatever the records say; otherwise it is
            // on exactly when there is a key to undo.
            EXPECT_EQ(bouton_undo_actif_enregistre(running), !running && expected.has_value());
        }
    }
    // The cases reach every kind of answer: none, and several groups.
    EXPECT_GE(answers.size(), 5u);
    // A set holds a value once at most, so this checks that at least one case had nothing to undo.
    EXPECT_EQ(answers.count(std::nullopt), 1u);
}
