// The team plan record: revisions read from foreign files, the record a
// plan file gives, its stamp, and the team code's fingerprint.

#include "team/team_code.h"
#include "team/team_record.h"
#include "team/team_store.h"

#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <set>

using namespace quenza;
using namespace quenza::team;
using quenza::test::TempDir;

namespace {

// Pins how a team plan record is read from JSON, written back and stamped, and how a team code is
// fingerprinted. Documents pass through field-by-field coercion into a record, the record goes out
// in a file form and a memory form, and its stamp tells two saves apart. The plan reads run on
// real folders under a temporary directory, while the other tests stay in memory. The code tests
// start from fixed fingerprints, then check the same functions on freshly drawn salts. In the
// revision table, an empty expected value means the input is refused, which differs from reading
// as 0.
struct CasRevision {
    const char* nom;
    const char* json;
    std::optional<std::int64_t> attendu;
};

}  // namespace

TEST(TeamRecord, RevisionsFromForeignFilesAreWholeNumbersThatFitOrNothing) {
    // Empty values of every JSON kind read as 0, but a non-empty list or object is refused.
    // Numbers are cut toward zero (3.9 gives 3, -3.9 gives -3), whereas text must hold a whole
    // number, with blanks and a sign allowed. The largest 64-bit value is refused although it
    // fits, because adding 1 for the next save would overflow; one less is accepted.
    const CasRevision cas[] = {
        {"Missing", "null", 0},
        {"False", "false", 0},
        {"Zero", "0", 0},
        {"EmptyText", "\"\"", 0},
        {"EmptyList", "[]", 0},
        {"EmptyObject", "{}", 0},
        {"Integer", "12", 12},
        {"Negative", "-3", -3},
        {"FractionTruncated", "3.9", 3},
        {"NegativeFractionTowardZero", "-3.9", -3},
        {"True", "true", 1},
        {"Text", "\"12\"", 12},
        {"TextWithBlanks", "\"  12 \\n\"", 12},
        {"TextWithSign", "\"+5\"", 5},
        {"TextNotANumber", "\"12a\"", std::nullopt},
        {"TextFraction", "\"3.9\"", std::nullopt},
        {"TextOnlySign", "\"-\"", std::nullopt},
        {"List", "[1]", std::nullopt},
        {"Object", "{\"a\":1}", std::nullopt},
        {"HugeFloat", "1e308", std::nullopt},
        {"TwentyDigits", "99999999999999999999", std::nullopt},
        {"TwentyDigitText", "\"99999999999999999999\"", std::nullopt},
        {"LastRevisionHasNoNext", "9223372036854775807", std::nullopt},
        {"OneBeforeTheLastFits", "9223372036854775806", 9223372036854775806},
    };
    for (const CasRevision& c : cas) {
        EXPECT_EQ(revision_depuis_json(Json::parse(c.json)), c.attendu) << c.nom;
    }
}

TEST(TeamRecord, TheRecordAFileGivesCoercesEachField) {
    // Each field is off in its own way: the revision is text and becomes 7, the author is a number
    // and becomes "5", and the code is text and becomes null. None of these costs the record its
    // plan.
    const Json doc = Json::parse(R"({"version": 1, "revision": "7", "code": "texte",
        "modifie_le": "2025-03-07T14:05:09", "modifie_par": 5,
        "plan": {"actif": true, "regles": [{"dossier": "Clients/ACME", "mots": "acme"}]}})");
    const std::optional<TeamPlanRecord> r = record_depuis_document(doc);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->revision, 7);
    EXPECT_TRUE(r->code.is_null()) << "a code that is not an object reads as none";
    EXPECT_EQ(r->modifie_le, "2025-03-07T14:05:09");
    EXPECT_EQ(r->modifie_par, "5");
    // Stops the test here on a wrong count, since indexing an empty list below would be undefined.
    ASSERT_EQ(r->plan.regles.size(), 1u);
    EXPECT_EQ(r->plan.regles[0].dossier, "Clients/ACME");

    // With only a code present, the other fields fall back to revision 0, an empty plan and an
    // empty author.
    const std::optional<TeamPlanRecord> sans = record_depuis_document(Json::parse(R"({"code": {}})"));
    ASSERT_TRUE(sans);
    EXPECT_EQ(sans->revision, 0);
    EXPECT_EQ(sans->code, Json::object()) << "an empty object is kept";
    EXPECT_EQ(sans->plan, sorting::plan_rangement_vide());
    EXPECT_EQ(sans->modifie_par, "");

    // A top level that is not an object, or a revision that cannot be converted, refuses the whole
    // record, unlike a bad code, which is only dropped.
    EXPECT_FALSE(record_depuis_document(Json::parse("[1, 2]")));
    EXPECT_FALSE(record_depuis_document(Json::parse(R"({"revision": [3]})")));
}

TEST(TeamRecord, FileAndMemoryFormsKeepTheirKeyOrder) {
    TeamPlanRecord r;
    r.revision = 4;
    r.modifie_le = "2025-01-02T03:04:05";
    r.modifie_par = "POSTE1 (jean)";
    std::vector<std::string> cles;
    // Held in a named variable because items() refers to the object it is called on; looping
    // straight over a temporary could leave that reference dangling.
    const Json fichier = record_fichier(r);
    for (const auto& [k, v] : fichier.items()) cles.push_back(k);
    EXPECT_EQ(cles, (std::vector<std::string>{"version", "revision", "plan", "code", "modifie_le", "modifie_par"}));
    // The file form carries its own version number, which the memory form leaves out.
    EXPECT_EQ(fichier.at("version"), 2);
    cles.clear();
    const Json memoire = record_en_memoire(r);
    for (const auto& [k, v] : memoire.items()) cles.push_back(k);
    EXPECT_EQ(cles, (std::vector<std::string>{"plan", "code", "revision", "modifie_le", "modifie_par"}));
    EXPECT_EQ(record_depuis_cache(record_en_memoire(r)), r);
}

TEST(TeamRecord, StampsDifferByAnyOfTheirThreeValues) {
    EXPECT_EQ(_equipe_revision(nullptr), (RevisionStamp{0, "", ""}));
    TeamPlanRecord a;
    a.revision = 5;
    a.modifie_le = "2025-01-02T03:04:05";
    a.modifie_par = "A";
    TeamPlanRecord b = a;
    EXPECT_EQ(_equipe_revision(&a), _equipe_revision(&b));
    // The revision stays 5 and the time moves by one second, so two saves that reached the same
    // number still get different stamps.
    b.modifie_le = "2025-01-02T03:04:06";
    EXPECT_NE(_equipe_revision(&a), _equipe_revision(&b));
    // Start again from a, so that the author is the one difference.
    b = a;
    b.modifie_par = "B";
    EXPECT_NE(_equipe_revision(&a), _equipe_revision(&b));
}

TEST(TeamRecord, AFileWithAByteOrderMarkOrNotAnObjectGivesNoRecord) {
    TempDir dir;
    const struct {
        const char* nom;
        // A \x escape takes in every hex digit after it, so the character following one in these
        // strings must not be a hex digit.
        std::string contenu;
        bool lu;
    } cas[] = {
        {"Valid", R"({"revision": 2, "plan": {}})", true},
        {"NoRevision", R"({"plan": {}})", true},
        {"ByteOrderMark", "\xEF\xBB\xBF{\"revision\": 2}", false},
        {"Array", "[]", false},
        {"Empty", "", false},
        {"InvalidJson", "{", false},
        {"NotUtf8", "{\"modifie_par\": \"caf\xE9\"}", false},
        {"TrailingGarbage", "{} x", false},
        {"RevisionText", R"({"revision": "douze"})", false},
    };
    for (const auto& c : cas) {
        const fs::path partage = dir / c.nom;
        // Each case has its own share folder, named after it, so no plan is seen by another case.
        dir.write(fs::path(c.nom) / "QUENZA_Equipe" / "plan_equipe.json", c.contenu);
        const LecturePlan l = lire_plan_equipe(partage);
        EXPECT_EQ(l.record.has_value(), c.lu) << c.nom;
        // A plan that exists but cannot be used is Illisible, not Absent, so a caller can tell a
        // damaged plan from none.
        EXPECT_EQ(l.issue, c.lu ? IssuePlan::Lu : IssuePlan::Illisible) << c.nom;
    }
    EXPECT_EQ(lire_plan_equipe(dir / "Valid").record->revision, 2);
    // A share without the plan, or without the team folder, is Absent; when the share folder
    // itself is missing, the answer is HorsLigne.
    fs::create_directories(dir / "SansPlan" / "QUENZA_Equipe");
    EXPECT_EQ(lire_plan_equipe(dir / "SansPlan").issue, IssuePlan::Absent);
    fs::create_directories(dir / "SansEquipe");
    EXPECT_EQ(lire_plan_equipe(dir / "SansEquipe").issue, IssuePlan::Absent);
    EXPECT_EQ(lire_plan_equipe(dir / "Disparu").issue, IssuePlan::HorsLigne);
}

TEST(TeamRecord, TeamPathsJoinOnlyAndTheCodeTestNeedsAFingerprint) {
    EXPECT_EQ(_equipe_chemin("/srv/Partage", {"versions"}), fs::path("/srv/Partage/QUENZA_Equipe/versions"));
    // An empty share gives a relative path, with no leading slash.
    EXPECT_EQ(_equipe_chemin("", {"postes"}), fs::path("QUENZA_Equipe/postes"));
    TeamPlanRecord r;
    EXPECT_FALSE(_equipe_a_un_code(&r));
    r.code = Json::parse(R"({"sel": "00"})");
    // A salt alone, or with an empty fingerprint, does not count as a code.
    EXPECT_FALSE(_equipe_a_un_code(&r));
    r.code = Json::parse(R"({"sel": "00", "empreinte": ""})");
    EXPECT_FALSE(_equipe_a_un_code(&r));
    r.code = Json::parse(R"({"sel": "00", "empreinte": "ab"})");
    EXPECT_TRUE(_equipe_a_un_code(&r));
    EXPECT_FALSE(_equipe_a_un_code(nullptr));
}

// ------------------------------------------------------------------ code

TEST(TeamCode, KnownAnswerVectors) {
    // The salt is hex text for 16 bytes and the result is hex for 32. Any change to the
    // computation breaks these values, and would equally break codes already stored.
    EXPECT_EQ(_equipe_empreinte("1234", "00112233445566778899aabbccddeeff"),
              "98cd56f19733a361768b76706415776c6f3e161aef907b7e88c5ea3fe5639ab7");
    EXPECT_EQ(_equipe_empreinte("abcd", "00112233445566778899aabbccddeeff"),
              "03bf5b0ca2fc9f0a523813b5d8f7188e761802d0ece9bf42ce1e6fa11bd017ef");
    // "0g" has an even length, so it is the digit that refuses it.
    EXPECT_FALSE(_equipe_empreinte("1234", "0g"));
    EXPECT_FALSE(_equipe_empreinte("1234", "abc")) << "odd length";
}

TEST(TeamCode, ACodeChecksOnlyAgainstItsOwnRecord) {
    const Json record = Json::parse(R"({"sel": "00112233445566778899aabbccddeeff",
        "empreinte": "98cd56f19733a361768b76706415776c6f3e161aef907b7e88c5ea3fe5639ab7"})");
    EXPECT_TRUE(_equipe_code_valide(record, "1234"));
    EXPECT_FALSE(_equipe_code_valide(record, "1235"));
    EXPECT_FALSE(_equipe_code_valide(record, " 1234")) << "callers strip the blanks";
    EXPECT_FALSE(_equipe_code_valide(nullptr, "1234"));
    // Missing fields must not match an empty code.
    EXPECT_FALSE(_equipe_code_valide(Json::object(), ""));
    Json sel_faux = record;
    // A salt that is not hex yields no fingerprint to compare, so the check answers false.
    sel_faux["sel"] = "zz";
    EXPECT_FALSE(_equipe_code_valide(sel_faux, "1234"));
    Json non_ascii = record;
    non_ascii["empreinte"] = "é";
    EXPECT_FALSE(_equipe_code_valide(non_ascii, "1234"));
}

TEST(TeamCode, EachNewCodeHasAFreshSaltAndItsFingerprint) {
    // An empty code gives null, the same value a record without a code holds.
    EXPECT_TRUE(_equipe_nouveau_code("").payload.is_null());
    const Result<Json> a = _equipe_nouveau_code("abcd");
    const Result<Json> b = _equipe_nouveau_code("abcd");
    ASSERT_TRUE(a.ok && b.ok);
    for (const Json* r : {&a.payload, &b.payload}) {
        const std::string sel = r->at("sel");
        const std::string empreinte = r->at("empreinte");
        EXPECT_EQ(sel.size(), 32u);
        EXPECT_EQ(empreinte.size(), 64u);
        EXPECT_EQ(sel.find_first_not_of("0123456789abcdef"), std::string::npos);
        EXPECT_EQ(empreinte.find_first_not_of("0123456789abcdef"), std::string::npos);
        EXPECT_TRUE(_equipe_code_valide(*r, "abcd"));
    }
    // The same code twice must differ in salt, and therefore in fingerprint.
    EXPECT_NE(a.payload.at("sel"), b.payload.at("sel"));
    EXPECT_NE(a.payload.at("empreinte"), b.payload.at("empreinte"));
}
