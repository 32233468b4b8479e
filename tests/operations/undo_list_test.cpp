/*
 * Checks that the compact undo list gives the same answers as the JSON records read as a whole
 * document. The inputs are well-formed and damaged records, written to a temporary data folder as
 * a details file, a journal or both. Each is read by the whole-document functions and by the list
 * or the streaming reader, and expect_same_records then compares them field by field and as
 * written text. The last tests change records in place, refuse text that is not UTF-8 and compact
 * the journal, where the resulting files must match byte for byte.
 */
#include "operations/undo_list.h"

#include "operations/atomic_json.h"
#include "operations/undo_store.h"
#include "sorting/settings.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace quenza::operations;
using quenza::Json;
using quenza::test::read_file;
using quenza::test::ScopedEnv;
using quenza::test::TempDir;
using Cle = ListeAnnulation::Cle;

namespace {

// Points LOCALAPPDATA at a temporary folder, under which the undo files are then found, and
// creates their parent folder. A DataDir must therefore exist before any undo path is used.
class DataDir {
public:
    DataDir() : env_("LOCALAPPDATA", dir_.path().string()) { fs::create_directories(quenza::UNDO_DETAILS_FILE().parent_path()); }
    // Binary mode keeps byte order marks, CRLF and invalid bytes exactly as the test gives them.
    static void write(const fs::path& file, std::string_view text) { std::ofstream(file, std::ios::binary) << text; }

private:
    // dir_ must stay before env_: the variable's value is taken from its path, and members are
    // built in declaration order.
    TempDir dir_;
    ScopedEnv env_;
};

// A complete, committed record from which the odd ones are derived. Its mtime_ns is the same
// instant as its timestamp down to the microsecond, and is too large for a double to hold exactly,
// so a reader passing through floating point would change it.
UndoEntry entry(const std::string& id, bool copie = false) {
    UndoEntry e;
    e.id = id;
    e.copie = copie;
    e.operation_id = "op1";
    e.operation_input_count = 3;
    e.operation_source_root = "/src";
    e.operation_destination_root = "/dst";
    e.source = "/src/" + id + ".jpg";
    e.destination = "/dst/Février/" + id + ".jpg";
    e.hash = std::string(64, 'a');
    e.size = 10;
    e.mtime_ns = 1741083330123456789;
    e.timestamp = "2025-03-04T10:15:30.123456+00:00";
    e.status = UndoEntryStatus::Committed;
    return e;
}

// Records of the shapes the sort writes and of every other shape a file
// may hold after a crash, an older version or a hand edit.
std::vector<Json> records() {
    std::vector<Json> out;
    out.push_back(entry("m1").to_json());
    out.push_back(entry("c1", true).to_json());
    // Pending, with no hash or time but with a duplicate count, which the plain entries leave
    // unset.
    UndoEntry aside = entry("d1");
    aside.mtime_ns.reset();
    aside.hash.reset();
    aside.operation_duplicate_count = 4;
    aside.status = UndoEntryStatus::Pending;
    out.push_back(aside.to_json());
    UndoEntry odd = entry("e1");
    // The spaces after the hex escapes are needed: without them the d of "del" and the e of "end"
    // would be read as further hex digits.
    odd.source = "/src/quote \" back \\ tab \t nl \n ctl \x01 \x1f del \x7f end.jpg";
    odd.operation_id = "";
    odd.size = -5;
    odd.status = UndoEntryStatus::Undone;
    out.push_back(odd.to_json());
    Json j = entry("e2").to_json();
    j["size"] = 18446744073709551615ULL;  // past int64
    out.push_back(j);
    j = entry("e3").to_json();
    // A size given as text and a fractional count must go through the same conversions in both
    // readers.
    j["size"] = "12";
    j["operation_input_count"] = 2.5;
    out.push_back(j);
    j = entry("e4").to_json();
    // With no status at all and an unknown nested member, this record also shows that extra data
    // is kept.
    j.erase("status");
    j["extra"] = Json::parse(R"({"a": [1, {"b": null}], "c": "é"})");
    out.push_back(j);
    j = entry("e5").to_json();
    j["status"] = "weird";
    out.push_back(j);
    j = entry("e6").to_json();
    j["status"] = 3;
    // The spaces around the id tell its raw text from a trimmed one.
    j["id"] = "  e6  ";
    out.push_back(j);
    j = Json::object();
    // Fewer members, and in another order: source comes before id. JSON objects here keep
    // insertion order, so the written text must keep it too.
    for (const char* k : {"source", "id", "destination", "operation_id", "hash", "size", "status"}) {
        j[k] = entry("e7").to_json()[k];
    }
    out.push_back(j);
    j = entry("e8").to_json();
    j["id"] = 0;
    j["mtime_ns"] = nullptr;
    out.push_back(j);
    j = entry("e9").to_json();
    j["destination"] = "";
    j["hash"] = "";
    out.push_back(j);
    return out;
}

// Every read of the compact list answers as the helpers do on the record
// the whole-document reader gives.
void expect_same_records(const ListeAnnulation& liste, const std::vector<Json>& brut) {
    // The size check guards the indexing below. A fatal failure leaves only this helper, and the
    // calling test goes on.
    ASSERT_EQ(liste.size(), brut.size());
    // cles and noms are parallel: position k must name the same member in both. The loop is
    // bounded by cles alone, so a key added there without its name would read past the end of
    // noms.
    const Cle cles[] = {Cle::Id,   Cle::Type,   Cle::OperationId, Cle::InputCount, Cle::SourceRoot,
                        Cle::DestinationRoot,  Cle::Source,      Cle::Destination, Cle::Hash,
                        Cle::Size, Cle::Mtime, Cle::Timestamp, Cle::Status, Cle::DuplicateCount};
    const char* noms[] = {"id",   "type",     "operation_id", "operation_input_count", "operation_source_root",
                          "operation_destination_root", "source", "destination", "hash",
                          "size", "mtime_ns", "timestamp", "status", "operation_duplicate_count"};
    for (std::size_t i = 0; i < brut.size(); ++i) {
        SCOPED_TRACE("record " + std::to_string(i) + ": " + brut[i].dump());
        const Json& r = brut[i];
        EXPECT_EQ(liste.json(i), r);
        for (std::size_t k = 0; k < std::size(cles); ++k) {
            SCOPED_TRACE(noms[k]);
            const Json* v = member(r, noms[k]);
            // An absent or empty member reads as empty text, a string as itself, and any other
            // value through value_text.
            const std::string texte = is_empty_value(v) ? "" : v->is_string() ? v->get<std::string>() : value_text(v);
            EXPECT_EQ(liste.texte(i, cles[k]), texte);
            // An absent member and an explicit null both give no integer, which is not the same as
            // zero.
            const std::optional<std::int64_t> entier =
                v == nullptr || v->is_null() ? std::nullopt : to_integer(*v);
            EXPECT_EQ(liste.entier(i, cles[k]), entier);
            EXPECT_EQ(liste.compte(i, cles[k]), read_count(r, noms[k]));
        }
        EXPECT_EQ(liste.statut(i), status_of(r));
        EXPECT_EQ(liste.statut_annule(i), quenza::json_string(r, "status") == "undone");
        EXPECT_EQ(liste.operation(i), normalize_operation_id(r));
        EXPECT_EQ(liste.id(i), entry_id_text(r));
        EXPECT_EQ(liste.cle_rejeu(i), is_empty_value(member(r, "id")) ? "" : value_text(member(r, "id")));
        EXPECT_EQ(liste.sans_operation(i), is_empty_value(member(r, "operation_id")));
        EXPECT_EQ(liste.est_fiche(i), is_file_entry(r));

        std::string attendu;
        ASSERT_TRUE(texte_element_liste(r, attendu));
        std::string ecrit;
        // With false the element is written with its stored status, with true as if the status
        // were undone, the list itself staying unchanged.
        ASSERT_TRUE(liste.texte_element(i, false, ecrit));
        EXPECT_EQ(ecrit, attendu);
        // Assigning the status replaces it where it stands, or adds it at the end if there was
        // none. Record e4 has none, so its undone text must carry the status after "extra".
        Json annule = r;
        annule["status"] = "undone";
        // Both strings are reused, so they are emptied to keep the first text out of the second
        // comparison.
        attendu.clear();
        ecrit.clear();
        ASSERT_TRUE(texte_element_liste(annule, attendu));
        ASSERT_TRUE(liste.texte_element(i, true, ecrit));
        EXPECT_EQ(ecrit, attendu);
    }
}

std::string details_text(const std::vector<Json>& list) {
    Json arr = Json::array();
    for (const auto& j : list) {
        arr.push_back(j);
    }
    return quenza::dump_json(arr);
}

}  // namespace

// ---------------------------------------------------------------------------
// The details read one element at a time give what the whole document gives.

struct DetailsCase {
    // Becomes part of the test's name, so it must be unique and made of letters, digits or
    // underscores.
    const char* name;
    std::string text;
};

class StreamedDetails : public ::testing::TestWithParam<DetailsCase> {};

TEST_P(StreamedDetails, GiveTheObjectsOfTheWholeDocument) {
    DataDir data;
    DataDir::write(quenza::UNDO_DETAILS_FILE(), GetParam().text);

    std::vector<Json> attendus;
    // Only the array's own elements count. In the Mixed input these are the objects a and b, while
    // q sits inside a nested array and is not collected.
    for (const Json& item : _charger_details_undo()) {
        if (item.is_object()) {
            attendus.push_back(item);
        }
    }
    std::vector<Json> lus;
    EtatDetailsUndo etat_lu;
    EtatDetailsUndo etat_entier;
    lire_objets_details_undo([&](Json&& o) { lus.push_back(std::move(o)); }, &etat_lu);
    (void)_charger_details_undo(&etat_entier);
    // A damaged file must also yield the same objects, not just the same verdict, whatever was
    // read before the damage.
    EXPECT_EQ(lus, attendus);
    EXPECT_EQ(etat_lu.endommage, etat_entier.endommage) << "both readers judge the file alike";
    // And with the journal absent the undo's own list is that same list.
    const ListeAnnulation liste = ListeAnnulation::charger();
    expect_same_records(liste, _charger_historique_brut());
    // Elements that are not objects must not become records of the list.
    EXPECT_EQ(liste.size(), attendus.size());
}

// The inputs range from valid lists to text that is no list at all. Truncated stops at byte 700,
// before the array closes, and in BadUtf8 the byte C3 needs a continuation byte but is followed by
// 28, an opening parenthesis.
INSTANTIATE_TEST_SUITE_P(
    Inputs, StreamedDetails,
    ::testing::Values(
        DetailsCase{"Records", details_text(records())},
        DetailsCase{"Empty", "[]"},
        DetailsCase{"Mixed", R"([1, "x", null, [{"id": "q"}], {"id": "a", "n": {"k": [1, 2]}}, true, {"id": "b"}])"},
        DetailsCase{"RepeatedKey", R"([{"id": "a", "status": "pending", "id": "b"}])"},
        DetailsCase{"WithByteOrderMark", "\xEF\xBB\xBF" + details_text(records())},
        DetailsCase{"TwoByteOrderMarks", "\xEF\xBB\xBF\xEF\xBB\xBF[{\"id\": \"a\"}]"},
        DetailsCase{"HalfAMark", "\xEF\xBB[{\"id\": \"a\"}]"},
        DetailsCase{"Object", R"({"a": [1, 2], "b": {"id": "x"}})"},
        DetailsCase{"Number", "42"},
        DetailsCase{"Blank", ""},
        DetailsCase{"Truncated", details_text(records()).substr(0, 700)},
        DetailsCase{"TrailingText", R"([{"id": "a"}] x)"},
        DetailsCase{"TwoArrays", R"([{"id": "a"}][{"id": "b"}])"},
        DetailsCase{"BadUtf8", "[{\"id\": \"a\"}, {\"id\": \"\xC3\x28\"}]"},
        DetailsCase{"CrLf", "[\r\n  {\r\n    \"id\": \"a\"\r\n  }\r\n]\r\n"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(StreamedDetails, AFolderInPlaceOfTheFileReadsAsNothing) {
    DataDir data;
    // Creating a child folder makes the details path itself a folder, so it exists but cannot be
    // read as a file.
    fs::create_directories(quenza::UNDO_DETAILS_FILE() / "x");
    int lus = 0;
    EtatDetailsUndo etat;
    lire_objets_details_undo([&](Json&&) { ++lus; }, &etat);
    EXPECT_TRUE(etat.endommage);
    EXPECT_EQ(lus, 0);
    EXPECT_TRUE(ListeAnnulation::charger().empty());
}

// ---------------------------------------------------------------------------
// With the journal replayed over the details.

TEST(UndoList, TheJournalReplayGivesTheWholeDocumentList) {
    DataDir data;
    std::vector<Json> details = records();
    DataDir::write(quenza::UNDO_DETAILS_FILE(), details_text(details));
    // A new file pending then committed, one pending only, a status for a
    // known record, one for a record already undone, an entry without an
    // id, an entry of another shape, and lines to skip.
    UndoEntry n1 = entry("n1");
    n1.status = UndoEntryStatus::Pending;
    ASSERT_TRUE(_append_undo_journal(n1, UndoEntryStatus::Pending));
    n1.status = UndoEntryStatus::Committed;
    ASSERT_TRUE(_append_undo_journal(n1, UndoEntryStatus::Committed, false));
    UndoEntry n2 = entry("n2", true);
    n2.status = UndoEntryStatus::Pending;
    ASSERT_TRUE(_append_undo_journal(n2, UndoEntryStatus::Pending));
    ASSERT_TRUE(_append_undo_journal(Json::parse(R"({"id": "m1", "x": 1})"), "pending"));
    ASSERT_TRUE(_append_undo_journal(Json::parse(R"({"id": "e1"})"), "committed"));
    {
        // Append mode keeps the entries written above, and the block closes the stream so that all
        // of it is on disk before the list is loaded.
        std::ofstream j(quenza::UNDO_JOURNAL_FILE(), std::ios::binary | std::ios::app);
        j << "\n  \nnot json\n[1]\n{\"id\":\"zz\",\"status\":\"pending\"}\n";
        j << R"({"id":" n3 ","status":"pending","entry":{"source":"/s","destination":"/d","size":1}})" << "\n";
        // The id stands only on the journal line, not in the entry it carries.
        Json sans_id = entry("x").to_json();
        sans_id.erase("id");
        j << Json{{"id", "n4"}, {"status", "committed"}, {"entry", sans_id}}.dump() << "\n";
        j << R"({"id":"c1","status":"undone","entry":{}})" << "\n";
        // No closing quote, brace or newline, like a line cut off in the middle of a write.
        j << R"({"id":"torn","status":"pend)";
    }

    const std::vector<Json> brut = _charger_historique_brut();
    // The four additions are n1, n2, n3 and n4. The two lines for n1 make one record, m1, e1 and
    // c1 were already in the details, and zz brings no entry to build a record from. With 12
    // records in the details the list holds 16.
    ASSERT_EQ(brut.size(), details.size() + 4);
    const ListeAnnulation liste = ListeAnnulation::charger();
    expect_same_records(liste, brut);
    // Both storage forms must occur, or the comparison above would have covered only one of them.
    EXPECT_GT(liste.entiers(), 0u);
    EXPECT_LT(liste.entiers(), liste.size()) << "records of the sort's own shape are held compactly";
}

TEST(UndoList, ChangesAnswerAsTheRecordChanged) {
    std::vector<Json> brut = records();
    ListeAnnulation liste;
    // Each record is copied, so moving the copy into the list leaves brut whole for the
    // comparison.
    for (Json r : brut) {
        liste.ajouter(std::move(r));
    }
    liste.ajouter(Json(3));  // not a record
    ASSERT_EQ(liste.size(), brut.size());
    for (std::size_t i = 0; i < brut.size(); ++i) {
        // Statuses cycle by index: 0, 3, 6 and 9 become undone, 1, 4, 7 and 10 pending, the rest
        // an unknown word that must be kept as it is. Index 6 is e4, which gains a status it never
        // had, and index 8 is e6, whose numeric status is replaced by text.
        const char* statut = i % 3 == 0 ? "undone" : i % 3 == 1 ? "pending" : "bizarre";
        liste.poser(i, Cle::Status, statut);
        brut[i]["status"] = statut;
        if (i % 2 == 0) {
            liste.poser(i, Cle::OperationId, "LEGACY-" + std::to_string(i));
            brut[i]["operation_id"] = "LEGACY-" + std::to_string(i);
        }
    }
    // Record 0 has by now had its status, operation and source changed, so several changes must
    // hold together on one record.
    liste.poser(0, Cle::Source, "/elsewhere");
    brut[0]["source"] = "/elsewhere";
    expect_same_records(liste, brut);
}

TEST(UndoList, TextThatIsNotUtf8IsRefusedLikeTheSerializer) {
    Json r = entry("u1").to_json();
    r["destination"] = std::string("/dst/\xC3\x28.jpg");
    ListeAnnulation liste;
    liste.ajouter(Json(r));
    ASSERT_EQ(liste.size(), 1u);
    // The record is held compactly despite its bad bytes, so the refusal below comes from the
    // compact writer and not from a stored JSON value.
    EXPECT_EQ(liste.entiers(), 0u);
    std::string a;
    std::string b;
    EXPECT_FALSE(texte_element_liste(r, a));
    EXPECT_FALSE(liste.texte_element(0, false, b));
}

// ---------------------------------------------------------------------------
// The compaction fed record by record writes the bytes of the whole list.

TEST(UndoList, CompactionRecordByRecordWritesTheSameDetails) {
    std::vector<Json> list = records();
    for (Json& r : list) {
        // Puts every record in one operation, including those whose operation id was empty.
        r["operation_id"] = "op1";
    }
    Json autre = entry("o1").to_json();
    // A record of another operation, placed first, which the compaction must leave out.
    autre["operation_id"] = "op0";
    list.insert(list.begin(), autre);

    std::string attendu;
    {
        // The block ends this data folder before the second one is created, so the two compactions
        // cannot see each other's files.
        DataDir data;
        DataDir::write(quenza::UNDO_JOURNAL_FILE(), "x\n");
        ASSERT_TRUE(_compact_undo_journal(list));
        attendu = read_file(quenza::UNDO_DETAILS_FILE());
    }
    DataDir data;
    DataDir::write(quenza::UNDO_JOURNAL_FILE(), "x\n");
    ListeAnnulation liste;
    for (Json r : list) {
        liste.ajouter(std::move(r));
    }
    // The callbacks hold liste by reference, so it must outlive c and keep its size, which is
    // copied into taille once.
    ListeACompacter c;
    c.taille = liste.size();
    c.est_fiche = [&](std::size_t i) { return liste.est_fiche(i); };
    c.operation = [&](std::size_t i) { return liste.operation(i); };
    c.texte = [&](std::size_t i, std::string& out) { return liste.texte_element(i, false, out); };
    ASSERT_TRUE(compacter_journal_undo(c));
    EXPECT_EQ(read_file(quenza::UNDO_DETAILS_FILE()), attendu);
    EXPECT_FALSE(fs::exists(quenza::UNDO_JOURNAL_FILE()));

    // Exactly what dump_json makes of the kept records.
    std::vector<Json> gardes;
    for (const Json& r : list) {
        // States the rule apart from both compactions: a record is kept if it is a file entry and
        // belongs to op1. Without this check, the two could agree on the same wrong bytes.
        if (is_file_entry(r) && normalize_operation_id(r) == "op1") {
            gardes.push_back(r);
        }
    }
    EXPECT_EQ(attendu, details_text(gardes));
}
