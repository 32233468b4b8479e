/*
 * These tests check how a plan from any source is brought to one clean form, and how folder names
 * are cleaned on the way. Plan tests send JSON or an existing plan through plan_normaliser, then
 * compare its fields or the text written by plan_to_json and dump_json. Folder tests call
 * _plan_nettoyer_segment for a single name and _plan_segments_dossier for a text with several
 * levels. Unusable input is mended or dropped, not reported as an error. A property tested
 * throughout is stability: cleaning what is already clean should change nothing, apart from a
 * separator left behind by the keyword cut.
 */
#include "sorting/plan_model.h"

#include "platform/numeric.h"
#include "sorting/plan_text.h"
#include "sorting/settings.h"

#include <QString>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

using namespace quenza::sorting;
using quenza::Json;

namespace {

// Throws on malformed text, so the inputs must be valid JSON. What the tests vary is the shape and
// the type of the values.
Json parse(const char* text) { return Json::parse(text); }

// n counts copies, not bytes: 1200 copies of "é" are 1200 code points and 2400 bytes. Zero or less
// gives an empty string.
std::string repeat(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

// Trims and upper-cases before the lookup, so "con " is found as "CON". This relies on the table
// holding upper-case names.
bool is_reserved(const QString& s) {
    const auto& names = quenza::PLAN_NOMS_RESERVES();
    return std::find(names.begin(), names.end(), s.trimmed().toUpper().toStdString()) != names.end();
}

}  // namespace

TEST(PlanModel, NonObjectsGiveTheEmptyPlan) {
    // The third input holds a usable rule, but in a bare array; a rule is not picked up outside an
    // object with the right key.
    const char* inputs[] = {"null", "[]", "[{\"dossier\":\"A\",\"mots\":\"a\"}]", "\"plan\"", "42", "true"};
    // The full text is compared, which fixes the indentation, the key order and the defaults as
    // well as the values.
    const std::string empty = "{\n  \"version\": 1,\n  \"actif\": false,\n  \"sans_regle\": \"quenza\",\n  \"regles\": []\n}";
    for (const char* in : inputs) {
        EXPECT_EQ(quenza::dump_json(plan_to_json(plan_normaliser(parse(in)))), empty) << in;
    }
    EXPECT_EQ(quenza::dump_json(plan_to_json(plan_rangement_vide())), empty);
}

TEST(PlanModel, ActifTakesTheTruthOfAnyValue) {
    // Any non-empty string counts as true, even "false" and, by the same rule, "0". Zero, null and
    // empty containers are false, while [0] is true because only the size of the array counts, not
    // what it holds.
    const std::pair<const char*, bool> cases[] = {
        {"\"false\"", true}, {"\"yes\"", true}, {"1", true},   {"0", false},   {"0.0", false}, {"null", false},
        {"\"\"", false},     {"[]", false},     {"{}", false}, {"[0]", true},  {"false", false}, {"true", true},
    };
    for (const auto& [value, expected] : cases) {
        const Json in = parse((std::string("{\"actif\":") + value + "}").c_str());
        EXPECT_EQ(plan_normaliser(in).actif, expected) << value;
    }
    // A missing key is read as false, like null.
    EXPECT_FALSE(plan_normaliser(parse("{}")).actif);
}

TEST(PlanModel, SansRegleMustBeOneModeExactly) {
    // The comparison is case-sensitive, and a value that is not a known mode, or not a string at
    // all, falls back to "quenza".
    const std::pair<const char*, const char*> cases[] = {
        {"\"A_CLASSER\"", "quenza"}, {"\"autre\"", "quenza"},      {"\"ignorer\"", "ignorer"},
        {"\"a_classer\"", "a_classer"}, {"1", "quenza"},           {"null", "quenza"},
    };
    for (const auto& [value, expected] : cases) {
        const Json in = parse((std::string("{\"sans_regle\":") + value + "}").c_str());
        EXPECT_EQ(plan_normaliser(in).sans_regle, expected) << value;
    }
}

TEST(PlanModel, RulesThatAreNotAnArrayKeepTheRest) {
    // The rules come as an object where an array is expected. Only the rules are lost; the two
    // other settings are still read.
    const auto p = plan_normaliser(parse(R"({"actif":1,"sans_regle":"ignorer","regles":{"dossier":"A","mots":"a"}})"));
    EXPECT_TRUE(p.actif);
    EXPECT_EQ(p.sans_regle, "ignorer");
    EXPECT_TRUE(p.regles.empty());
}

TEST(PlanModel, OnlyTheFirstHundredEntriesAreRead) {
    // The rules have no "type" key, which reads as "all", so an empty keyword text leaves the
    // first ten without any criterion.
    Json regles = Json::array();
    for (int i = 0; i < 150; ++i) {
        // The first ten have no criterion and are dropped; nothing moves up.
        regles.push_back(Json{{"dossier", "R" + std::to_string(i)}, {"mots", i < 10 ? "" : "mot"}});
    }
    const auto p = plan_normaliser(Json{{"regles", regles}});
    // Entries 0 to 99 are read and ten of them dropped: 100 - 10 = 90, ending at R99. If the limit
    // counted kept rules instead, the last would be R109.
    ASSERT_EQ(p.regles.size(), 90u);
    EXPECT_EQ(p.regles.front().dossier, "R10");
    EXPECT_EQ(p.regles.back().dossier, "R99");
}

TEST(PlanModel, EachRuleIsCleanedOrDropped) {
    // expected is compared only when kept is true, so the dropped rows leave it empty.
    struct Case {
        const char* name;
        const char* rule;
        bool kept;
        PlanRule expected;
    };
    // A rule needs a usable folder and at least one criterion, a known type or a keyword. "Photos"
    // is not a known type, so it becomes "all" and the rule then stands or falls with its
    // keywords. Numbers and true are turned into text, whereas false counts as empty. The flags
    // follow the truth rule used for "actif", which is why "annee":"false" gives true. Repeated
    // keywords stay in the stored text, each trimmed and joined with a comma.
    const Case cases[] = {
        {"no criterion", R"({"dossier":"Factures","mots":"","type":"all"})", false, {}},
        {"type alone", R"({"dossier":"Factures","mots":"","type":"Images & Photos"})", true,
         {"Factures", "", "Images & Photos", false, false, std::nullopt}},
        {"blank folder", R"({"dossier":"   ","mots":"facture"})", false, {}},
        {"dots folder", R"({"dossier":"...","mots":"facture"})", false, {}},
        {"unknown type and no keyword", R"({"dossier":"Photos","type":"Photos"})", false, {}},
        {"unknown type becomes all", R"({"dossier":"Photos","type":"Photos","mots":"img"})", true,
         {"Photos", "img", "all", false, false, std::nullopt}},
        {"folder levels and keyword items",
         R"({"dossier":"Clients\\{client}//Devis/","mots":" devis ;; estimation ","annee":"false","mois":0})", true,
         {"Clients/{client}/Devis", "devis, estimation", "all", true, false, std::nullopt}},
        {"at most six levels", R"({"dossier":"1/2/3/4/5/6/7/8","mots":"x"})", true,
         {"1/2/3/4/5/6", "x", "all", false, false, std::nullopt}},
        {"keywords of punctuation only", R"({"dossier":"A","mots":"!!!, ;"})", false, {}},
        {"number texts", R"({"dossier":12,"mots":2.5})", true, {"12", "2.5", "all", false, false, std::nullopt}},
        {"false texts", R"({"dossier":false,"mots":"a"})", false, {}},
        {"true text", R"({"dossier":"A","mots":true})", true, {"A", "true", "all", false, false, std::nullopt}},
        {"other keys and parsed keywords dropped", R"({"dossier":"A","mots":"a","_mots_norm":[],"x":1,"mois":"1"})",
         true, {"A", "a", "all", false, true, std::nullopt}},
        {"line feeds and repeats kept", "{\"dossier\":\"A\",\"mots\":\"Facture\\nfacture;\\r FACT \"}", true,
         {"A", "Facture, facture, FACT", "all", false, false, std::nullopt}},
    };
    for (const auto& c : cases) {
        // Each row is normalised in a plan of its own, so the size is 1 or 0 and tells directly
        // whether the rule was kept.
        const auto p = plan_normaliser(Json{{"regles", Json::array({parse(c.rule)})}});
        ASSERT_EQ(p.regles.size(), c.kept ? 1u : 0u) << c.name;
        if (c.kept) {
            EXPECT_EQ(p.regles[0], c.expected) << c.name;
            // A plan may be saved and loaded many times, so a second pass must return the same
            // plan.
            EXPECT_EQ(plan_normaliser(p), p) << "not stable: " << c.name;
        }
    }
}

TEST(PlanModel, NormalisedTextIsExactAndStable) {
    // Keys come in a scrambled order, with unknown ones and another version number. Of the six
    // entries, three fall away: the one without a criterion, the plain string and the folder made
    // of dots.
    const Json in = parse(R"({
      "regles": [
        {"mois": 1, "type": "Documents & Bureautique", "dossier": "Clients\\{client}//Devis/",
         "mots": " devis ;; estimation ", "extra": 5, "_mots_norm": ["x"], "annee": "false"},
        {"dossier": "Factures", "mots": "", "type": "all"},
        {"dossier": "Photos", "type": "Images & Photos"},
        "not a rule",
        {"dossier": "...", "mots": "facture"},
        {"dossier": "Fact<ures>?/ À classer ", "mots": "Relevé, tva", "type": "Photos"}
      ],
      "sans_regle": "a_classer", "version": 7, "actif": "false", "autre": true})");
    // The kept rules stay in their input order, which matters because the first match wins. The
    // version is written as 1 whatever was read, and both "false" strings have become true.
    const std::string expected = R"({
  "version": 1,
  "actif": true,
  "sans_regle": "a_classer",
  "regles": [
    {
      "dossier": "Clients/{client}/Devis",
      "mots": "devis, estimation",
      "type": "Documents & Bureautique",
      "annee": true,
      "mois": true
    },
    {
      "dossier": "Photos",
      "mots": "",
      "type": "Images & Photos",
      "annee": false,
      "mois": false
    },
    {
      "dossier": "Factures/À classer",
      "mots": "Relevé, tva",
      "type": "all",
      "annee": false,
      "mois": false
    }
  ]
})";
    const SortingPlan p = plan_normaliser(in);
    EXPECT_EQ(quenza::dump_json(plan_to_json(p)), expected);
    // A full round trip through JSON, as opposed to comparing two plans in memory, must give the
    // same text.
    EXPECT_EQ(quenza::dump_json(plan_to_json(plan_normaliser(plan_to_json(p)))), expected);

    // The nlohmann hooks go through the same gate.
    const Json through = p;
    EXPECT_EQ(quenza::dump_json(through), expected);
    // Reading through get applies the same cleaning as plan_normaliser, so code that converts JSON
    // directly cannot obtain an uncleaned plan.
    EXPECT_EQ(in.get<SortingPlan>(), p);
}

TEST(PlanModel, ParsedKeywordsAreNeverStored) {
    SortingPlan frozen = plan_normaliser(parse(R"({"regles":[{"dossier":"A","mots":"a, b"}]})"));
    frozen.regles[0]._mots_norm = _plan_mots_cles(frozen.regles[0].mots);
    // The parsed list is derived from the keyword text and serves matching only. It is left out of
    // the JSON and dropped by normalising, so it cannot go stale beside an edited text; whoever
    // needs it parses again afterwards.
    EXPECT_FALSE(plan_to_json(frozen)["regles"][0].contains("_mots_norm"));
    EXPECT_FALSE(plan_normaliser(frozen).regles[0]._mots_norm.has_value());
}

TEST(PlanModel, KeywordsTextIsCutAtAThousandCodePoints) {
    // "é" takes two bytes, so a limit counted in bytes would keep 500 of them and not 1000.
    const std::string long_item = repeat("é", 1200);
    const auto p = plan_normaliser(Json{{"regles", Json::array({Json{{"dossier", "A"}, {"mots", long_item}}})}});
    ASSERT_EQ(p.regles.size(), 1u);
    EXPECT_EQ(p.regles[0].mots, repeat("é", 1000));

    // A cut inside the list may leave a separator at the end; the keyword
    // list stays the same on the next pass.
    const std::string list = repeat("a", 998) + ", bcd";
    const auto q = plan_normaliser(Json{{"regles", Json::array({Json{{"dossier", "A"}, {"mots", list}}})}});
    // 998 letters, the comma and the space make exactly 1000, so the cut falls just before "bcd"
    // and leaves the separator at the end.
    EXPECT_EQ(q.regles[0].mots, repeat("a", 998) + ", ");
    const auto again = plan_normaliser(q);
    // The second pass drops the empty last item and its separator. The stored text changes this
    // once, but the keywords that matching uses do not.
    EXPECT_EQ(again.regles[0].mots, repeat("a", 998));
    EXPECT_EQ(_plan_mots_cles(again.regles[0].mots), _plan_mots_cles(q.regles[0].mots));
}

TEST(PlanFolderNames, CleaningWorkedCases) {
    // The rows depend on the order of the cleaning steps. "CON", 77 spaces and "X" make 81
    // characters: the cut at 80 removes the X, trimming then leaves "CON", and only now is the
    // device name visible and given its underscore. The underscore counts towards the limit too:
    // "CON", 70 spaces and ".abcdefg" lose two letters to end at 80. For the byte limit, 63
    // four-byte characters take 252 bytes and a 64th would reach 256.
    const std::pair<std::string, std::string> cases[] = {
        {"Fact<ures>?", "Factures"},
        {"  rapport.  ", "rapport"},
        {"...", ""},
        {".", ""},
        {"..", ""},
        {". .", ""},
        {"nul.", "nul_"},
        {" .cache", ".cache"},
        {"\tTab", "Tab"},
        {"con", "con_"},
        {"LPT1", "LPT1_"},
        {"COM10", "COM10"},
        {"COM0", "COM0"},
        {"a\x7f" "b", "a\x7f" "b"},
        {"a|b*c\"d:e", "abcde"},
        {"\xc2\xa0" "x" "\xe3\x80\x80", "x"},
        {repeat("a", 100), repeat("a", 80)},
        {repeat("a", 79) + ".b", repeat("a", 79)},
        {repeat("a", 79) + " b", repeat("a", 79)},
        // Device names are checked on the final form.
        {"CON" + repeat(" ", 77) + "X", "CON_"},
        {"NUL" + repeat(".", 77) + "ab", "NUL_"},
        // Windows reserves a device name before a dot as well.
        {"Aux.Factures", "Aux_.Factures"},
        {"con.txt", "con_.txt"},
        {"con .txt", "con_ .txt"},
        {"CON" + repeat(" ", 70) + ".abcdefg", "CON_" + repeat(" ", 70) + ".abcde"},
        {"COM10.txt", "COM10.txt"},
        {"Console.txt", "Console.txt"},
        {"QUENZA_Equipe", "QUENZA_Equipe_"},
        {"quenza_EQUIPE. ", "quenza_EQUIPE_"},
        {"QUENZA_Equipe.x", "QUENZA_Equipe.x"},
        // A name is also a name of at most 255 bytes on disk.
        {repeat("\xf0\x9f\x98\x80", 80), repeat("\xf0\x9f\x98\x80", 63)},
        {"ab" + repeat("\xf0\x9f\x98\x80", 70), "ab" + repeat("\xf0\x9f\x98\x80", 63)},
        {repeat("\xe2\x82\xac", 80), repeat("\xe2\x82\xac", 80)},
        {repeat("\xf0\x9f\x98\x80", 63) + " ..x", repeat("\xf0\x9f\x98\x80", 63)},
        {"", ""},
    };
    for (const auto& [in, expected] : cases) {
        const std::string out = _plan_nettoyer_segment(in);
        EXPECT_EQ(out, expected) << "'" << in << "'";
        // Cleaning may run again on a name that was already cleaned, and must not add a second
        // underscore or shorten it further.
        EXPECT_EQ(_plan_nettoyer_segment(out), out) << "not stable: '" << in << "'";
    }
}

TEST(PlanFolderNames, CutKeepsSurrogatePairsWhole) {
    const std::string emoji = "\xf0\x9f\x98\x80";  // outside the BMP
    // The emoji is the 80th code point but takes UTF-16 units 80 and 81. A cut after 80 units
    // would keep half a pair, which is not valid UTF-8 once converted back.
    const std::string out = _plan_nettoyer_segment(repeat("a", 79) + emoji + "x");
    EXPECT_EQ(out, repeat("a", 79) + emoji);
    EXPECT_TRUE(quenza::is_valid_utf8(out));
    EXPECT_EQ(quenza::utf8_length(out), 80u);
}

TEST(PlanFolderNames, FolderTextCuts) {
    // Both slash and backslash separate levels. Pieces that clean to nothing, such as ".." and
    // "...", vanish, so they cannot lead upwards. The limit of six counts kept names: in
    // "a/../b/.../c/d/e/f/g" the two empty pieces use up no level, and the result still reaches
    // "f".
    const std::pair<std::string, std::vector<std::string>> cases[] = {
        {"x//y", {"x", "y"}},
        {"Clients\\{client}//Devis/", {"Clients", "{client}", "Devis"}},
        {"1/2/3/4/5/6/7/8", {"1", "2", "3", "4", "5", "6"}},
        {"../../etc/./passwd", {"etc", "passwd"}},
        {"/ / ..", {}},
        {"C:\\Windows\\System32", {"C", "Windows", "System32"}},
        {"a/../b/.../c/d/e/f/g", {"a", "b", "c", "d", "e", "f"}},
        {"", {}},
    };
    for (const auto& [in, expected] : cases) {
        EXPECT_EQ(_plan_segments_dossier(in), expected) << "'" << in << "'";
    }
}

// Random names built from the characters that matter: separators, dots,
// white space of several kinds, forbidden and control characters, letters
// outside the BMP and the device-name prefixes.
TEST(PlanFolderNames, CleaningIsStableAndSafeOnRandomNames) {
    const std::vector<std::string> pieces = {
        "a", "Z", "é", "\xf0\x9f\x98\x80", " ", "\t", "\xc2\xa0", "\xe3\x80\x80", ".", "..", "/", "\\", ":", "*",
        "?", "\"", "<", ">", "|", "\x01", "\x1f", "\x7f", "con", "NUL", "Aux", "lpt", "com", "1", "9", "0", "_", "-",
        "{client}", "{Année}",
    };
    const std::filesystem::path root = "/dest";
    // The fixed seed repeats the same names on each run with a given standard library, so a
    // failure can be reproduced. Another library may draw different ones, as the standard does not
    // fix how the distributions work.
    std::mt19937 rng(20261015);
    std::uniform_int_distribution<std::size_t> pick(0, pieces.size() - 1);
    std::uniform_int_distribution<int> length(0, 60);
    std::uniform_int_distribution<int> padding(0, 90);
    for (int round = 0; round < 4000; ++round) {
        std::string name;
        const int n = length(rng);
        for (int i = 0; i < n; ++i) name += pieces[pick(rng)];
        // In every fourth round a run of up to 90 spaces or dots pushes the rest of the name back.
        // The cut then often lands inside that run, and what is left has to be trimmed again.
        if (round % 4 == 0) {
            // Push a device name or a short stem across the 80-code-point cut.
            name = pieces[22 + round % 4] + std::string(static_cast<std::size_t>(padding(rng)), round % 8 ? ' ' : '.') +
                   name;
        }
        const std::string out = _plan_nettoyer_segment(name);
        // The assertions below do not show the random input, so the trace prints it for any that
        // fails.
        SCOPED_TRACE("input '" + name + "' -> '" + out + "'");
        ASSERT_EQ(_plan_nettoyer_segment(out), out);
        ASSERT_TRUE(quenza::is_valid_utf8(out));
        ASSERT_LE(quenza::utf8_length(out), 80u);
        ASSERT_LE(out.size(), 255u);
        // An empty result is allowed, for example from dots alone, and the checks on the first and
        // last character need at least one.
        if (out.empty()) continue;
        // QChar::isSpace also knows the no-break and ideographic spaces among the pieces, which a
        // byte-wise check would miss.
        const QString q = QString::fromUtf8(out.data(), static_cast<qsizetype>(out.size()));
        ASSERT_NE(out, ".");
        ASSERT_NE(out, "..");
        ASSERT_FALSE(q.front().isSpace());
        ASSERT_FALSE(q.back().isSpace() || q.back() == QLatin1Char('.'));
        for (const QChar c : q) {
            ASSERT_FALSE(c.unicode() < 0x20 || QStringLiteral("<>:\"/\\|?*").contains(c));
        }
        ASSERT_FALSE(is_reserved(q));
        // The part before the first dot is checked separately, because Windows reserves "con.txt"
        // just as it does "con".
        ASSERT_FALSE(is_reserved(q.section(QLatin1Char('.'), 0, 0)));
        // Joined under a root, a name is exactly one level below it.
        ASSERT_EQ((root / out).lexically_normal().parent_path(), root);
    }
}

TEST(PlanFolderNames, FolderTextsNeverLeaveTheRoot) {
    // No exact names are expected from these texts; the test looks only at where the joined path
    // ends up. "%2e" is there as ordinary text that must not act as a dot.
    const std::vector<std::string> pieces = {"..", ".", "/", "\\", "a", " ", "C:", "~", "\x01", "%2e"};
    const std::filesystem::path root = "/dest";
    std::mt19937 rng(42);
    std::uniform_int_distribution<std::size_t> pick(0, pieces.size() - 1);
    for (int round = 0; round < 2000; ++round) {
        std::string text;
        for (int i = 0; i < 12; ++i) text += pieces[pick(rng)];
        const auto names = _plan_segments_dossier(text);
        ASSERT_LE(names.size(), 6u);
        std::filesystem::path p = root;
        for (const auto& n : names) {
            ASSERT_FALSE(n.empty());
            // Appending an absolute path replaces everything before it, so a name with a leading
            // slash would throw the root away.
            p /= n;
        }
        const auto normal = p.lexically_normal();
        // Counts levels after normalising. "/dest" has two elements, so three names must give
        // five: a ".." among the names would lower the count, and a separator inside a name would
        // raise it.
        ASSERT_EQ(std::distance(normal.begin(), normal.end()),
                  std::distance(root.begin(), root.end()) + static_cast<std::ptrdiff_t>(names.size()))
            << text;
        const auto rel = normal.lexically_relative(root);
        // With no names the relative path is "." itself, which is why that case is let through
        // first.
        ASSERT_TRUE(names.empty() || (!rel.empty() && *rel.begin() != ".." && *rel.begin() != ".")) << text;
    }
}
