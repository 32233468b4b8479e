/*
 * These tests check the steps between a file name and its folder levels. plan_trouver_regle picks
 * the first rule whose type and keywords fit, plan_besoin_date tells whether that rule needs a
 * date, and plan_segments_destination turns its folder text into a list of names, filling in the
 * client, year and month. The rules are built directly, without normalising, and the date, the
 * month label and the no-client text are passed as plain values, so each step can be tried with
 * inputs that a whole plan would seldom give.
 */
#include "sorting/plan_rules.h"

#include "sorting/plan_text.h"
#include "sorting/tables.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

using namespace quenza::sorting;
using quenza::SortDate;

namespace {

// The parsed keyword list is left empty, so matching reads the keywords from the text unless a
// test sets a list itself.
PlanRule rule(std::string dossier, std::string mots, std::string type = "all", bool annee = false, bool mois = false) {
    return PlanRule{std::move(dossier), std::move(mots), std::move(type), annee, mois, std::nullopt};
}

// Rules keep their order and their exact text. Tests rely on the positions, as in regles[1].
SortingPlan plan_of(std::vector<PlanRule> rules) {
    SortingPlan p;
    p.actif = true;
    p.regles = std::move(rules);
    return p;
}

}  // namespace

TEST(PlanRules, BaseNameOfAPath) {
    // Only the last extension goes, and leading dots do not start one, so ".bashrc" and "..x" stay
    // whole. Slash, backslash and a drive prefix all end the folder part on every platform, which
    // std::filesystem would not do outside Windows.
    const std::pair<const char*, const char*> cases[] = {
        {"archive.tar.gz", "archive.tar"},
        {".bashrc", ".bashrc"},
        {"..x", "..x"},
        {"a.", "a"},
        {"D:foo.pdf", "foo"},
        {"C:\\Docs\\Sub\\Facture.PDF", "Facture"},
        {"/home/u/Clients/rapport.pdf", "rapport"},
        {"mixed\\sep/last.one.txt", "last.one"},
        {"", ""},
    };
    for (const auto& [in, expected] : cases) {
        EXPECT_EQ(_plan_nom_de_base(in), expected) << in;
    }
}

TEST(PlanRules, FirstRuleThatTakesTheFileWins) {
    // The order decides: "Facture_Durand.pdf" fits the first three rules and goes to the first.
    // The third rule can never win here, because the first takes any file with "facture" whatever
    // its type.
    const SortingPlan p = plan_of({
        rule("Factures", "facture, fact"),
        rule("Clients", "durand"),
        rule("Devis", "facture", quenza::CAT_DOCUMENTS),
        rule("Photos", "", quenza::CAT_IMAGES),
    });
    struct Case {
        const char* file;
        const char* categorie;
        const char* expected;  // nullptr: no rule
    };
    // In "mafacture.pdf" the keyword sits inside a longer word, which does not count as a match,
    // whereas the hyphen in "Durand-2026" ends a word. A category without keywords is enough for
    // the Photos rule.
    const Case cases[] = {
        {"Facture_Durand.pdf", quenza::CAT_DOCUMENTS, "Factures"},
        {"/docs/Durand-2026.pdf", quenza::CAT_DOCUMENTS, "Clients"},
        {"IMG_0001.jpg", quenza::CAT_IMAGES, "Photos"},
        {"notes.txt", quenza::CAT_DOCUMENTS, nullptr},
        // The extension and the folders are never searched.
        {"/factures/rapport.pdf", quenza::CAT_DOCUMENTS, nullptr},
        {"mafacture.pdf", quenza::CAT_DOCUMENTS, nullptr},
    };
    for (const auto& c : cases) {
        // The pointer refers to a rule inside p, so it holds only while p exists and its rule list
        // is left unchanged.
        const PlanRule* r = plan_trouver_regle(p, c.file, c.categorie);
        if (c.expected == nullptr) {
            EXPECT_EQ(r, nullptr) << c.file;
        } else {
            ASSERT_NE(r, nullptr) << c.file;
            EXPECT_EQ(r->dossier, c.expected) << c.file;
        }
    }
    // The very rule of the plan, not a copy.
    EXPECT_EQ(plan_trouver_regle(p, "Durand.pdf", quenza::CAT_DOCUMENTS), &p.regles[1]);
    // A plan without rules takes no file. The plan is a temporary here, which is fine only because
    // no pointer into it is kept.
    EXPECT_EQ(plan_trouver_regle(SortingPlan{}, "facture.pdf", quenza::CAT_DOCUMENTS), nullptr);
}

TEST(PlanRules, TypeAndKeywordsMustBothHold) {
    const SortingPlan p = plan_of({rule("Docs", "facture", quenza::CAT_DOCUMENTS)});
    // The keyword fits but the category does not, and one of the two is not enough.
    EXPECT_EQ(plan_trouver_regle(p, "facture.jpg", quenza::CAT_IMAGES), nullptr);
    EXPECT_NE(plan_trouver_regle(p, "facture.pdf", quenza::CAT_DOCUMENTS), nullptr);

    // The extension is removed before the search, so the keyword "pdf" does not turn into a rule
    // for PDF files.
    const SortingPlan pdf = plan_of({rule("Pdf", "pdf")});
    EXPECT_EQ(plan_trouver_regle(pdf, "rapport.pdf", quenza::CAT_DOCUMENTS), nullptr);
}

TEST(PlanRules, ParsedKeywordsAreUsedWhenPresent) {
    // The first rule is limited to documents. Passing the image category, even for a .pdf name,
    // keeps it out of the way when the second rule is tested; the category comes from the caller
    // and not from the extension.
    SortingPlan p = plan_of({rule("Docs", "facture", quenza::CAT_DOCUMENTS), rule("Autres", "rapport")});
    // An empty parsed list takes the file on its type alone.
    p.regles[0]._mots_norm = std::vector<std::string>{};
    EXPECT_EQ(plan_trouver_regle(p, "notes.pdf", quenza::CAT_DOCUMENTS), &p.regles[0]);
    // Without a parsed list the keywords come from the text.
    EXPECT_EQ(plan_trouver_regle(p, "Rapport 2026.pdf", quenza::CAT_IMAGES), &p.regles[1]);
    // The list now disagrees with the rule's text, and the list wins: "rapport" no longer matches
    // and "bilan" does. Code that changes the text must therefore renew or clear the list.
    p.regles[1]._mots_norm = _plan_mots_cles("bilan");
    EXPECT_EQ(plan_trouver_regle(p, "Rapport 2026.pdf", quenza::CAT_IMAGES), nullptr);
    EXPECT_EQ(plan_trouver_regle(p, "bilan.png", quenza::CAT_IMAGES), &p.regles[1]);
}

TEST(PlanRules, DateNeededForYearOrMonthOnly) {
    // Variable names are recognised in several languages and in any case, accents included. The
    // client and unknown names need no date, and "{mese" without its closing brace is plain text.
    // Either flag is enough by itself.
    const std::pair<PlanRule, bool> cases[] = {
        {rule("Clients/{client}", "a"), false},
        {rule("A/{Year}", "a"), true},
        {rule("A/{MÊS}", "a"), true},
        {rule("A/{ANNÉE}", "a"), true},
        {rule("A/{cliente}/{inconnu}", "a"), false},
        {rule("A", "a", "all", true, false), true},
        {rule("A", "a", "all", false, true), true},
        {rule("A/{mese", "a"), false},
    };
    for (const auto& [r, expected] : cases) {
        EXPECT_EQ(plan_besoin_date(r), expected) << r.dossier;
    }
}

TEST(PlanRules, ClientReadFromDatePrefixedNames) {
    // The name must begin with eight digits, after optional underscores, with at most one
    // separator between year, month and day; at least one underscore follows, and the client runs
    // to the next one or to the end. The digits are not checked as a date, so 2026-99-99 passes,
    // and digits of other scripts count too. The client is then cleaned like a folder name:
    // "Du:rand?" gives "Durand", "con" gives "con_", and "<>" leaves nothing, which means no
    // client.
    const std::pair<const char*, std::optional<std::string>> cases[] = {
        {"2026-10-15_Durand_Devis.pdf", "Durand"},
        {"20261015_Durand.pdf", "Durand"},
        {"2026.10.15__ Durand _x.pdf", "Durand"},
        {"_2026-10-15_Lee", "Lee"},
        {"2026-1015_Dupont.docx", "Dupont"},
        {"2026-99-99_X.pdf", "X"},
        {"/home/u/Docs/2026-10-15_Martin_Facture.pdf", "Martin"},
        {"C:\\Docs\\2026-10-15_Martin_Facture.pdf", "Martin"},
        {"2026-10-15_Du:rand?_x", "Durand"},
        {"٢٠٢٦-١٠-١٥_Durand.pdf", "Durand"},
        {"2026-10-15_con.pdf", "con_"},
        {"Durand_2026-10-15.pdf", std::nullopt},
        {"2026-10-15.pdf", std::nullopt},
        {"2026-10-15 Durand.pdf", std::nullopt},
        {"2026-10-15_<>.pdf", std::nullopt},
        {"2026--10-15_X.pdf", std::nullopt},
        {"2026-10-155_X.pdf", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [in, expected] : cases) {
        EXPECT_EQ(_plan_extraire_client(in), expected) << in;
    }
}

// A file whose date could not be read comes with the minimum date (year 1,
// January) and the month label made from it: neither may become a folder.
TEST(PlanRules, AnUnreadableDateGivesNoYearOrMonthFolder) {
    // This is the label January of year 1 produces. It is passed in on purpose, to show that the
    // minimum date blocks the month even when a label is present.
    const std::string janvier = "01_Janvier";
    struct Case {
        const char* name;
        PlanRule regle;
        std::optional<std::vector<std::string>> expected;
    };
    // Variables without a date become empty text. "Factures {year} {month}" keeps only its spaces
    // at the end, which cleaning trims, and a level that ends up empty is left out. When no level
    // remains the result is nullopt and not an empty list. The client does not depend on the date
    // and is still filled in.
    const std::vector<Case> cases = {
        {"both flags", rule("Factures", "f", "all", true, true), std::vector<std::string>{"Factures"}},
        {"year flag", rule("Factures", "f", "all", true), std::vector<std::string>{"Factures"}},
        {"month flag", rule("Factures", "f", "all", false, true), std::vector<std::string>{"Factures"}},
        {"year and month variables", rule("Factures/{annee}/{mois}", "f"), std::vector<std::string>{"Factures"}},
        {"variables inside a name", rule("Factures {year} {month}", "f"), std::vector<std::string>{"Factures"}},
        {"only a year variable", rule("{annee}", "f", "all", true), std::nullopt},
        {"client still filled", rule("Clients/{client}", "f", "all", true, true),
         std::vector<std::string>{"Clients", "Durand"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(plan_segments_destination(c.regle, "2026-10-15_Durand_f.pdf", SortDate::min(), janvier, "Sans client"),
                  c.expected)
            << c.name;
    }
}

TEST(PlanRules, DestinationSegmentsFillTheVariables) {
    const auto date = SortDate::from_parts(2026, 10, 15, 9, 30);
    ASSERT_TRUE(date);
    struct Case {
        const char* name;
        PlanRule regle;
        const char* file;
        // Empty means that no date was available; the minimum date in the test above is the other
        // way of saying so.
        std::optional<SortDate> date;
        // The label arrives ready made, so the language and the format are settled before this
        // call. It is still cleaned like any other name.
        std::string mois;
        std::string sans_client;
        std::optional<std::vector<std::string>> expected;
    };
    const std::string oct = "10_Octobre";
    const std::string sc = "Sans client";
    // The folder text comes first, then the year, then the month, and a flag adds its level only
    // if the text has not used that variable. The text is split into levels before values are
    // filled in, so a slash in a label or in the no-client text is removed and adds no level:
    // "10/Oct" gives "10Oct". A client of ".." cleans to nothing and is replaced by the no-client
    // text. The longest result is six levels of text plus two from the flags, eight in all.
    const std::vector<Case> cases = {
        {"client from the name", rule("Clients/{client}/Devis", "devis", "all", true), "2026-10-15_Durand_Devis.pdf",
         date, oct, sc, std::vector<std::string>{"Clients", "Durand", "Devis", "2026"}},
        // A client taken from a file name never climbs out of the rule's folder.
        {"a dot-dot client stays inside", rule("Clients/{client}/Devis", "devis", "all", true),
         "2026-10-15_.._Devis.pdf", date, oct, sc, std::vector<std::string>{"Clients", "Sans client", "Devis", "2026"}},
        {"a client with separators is no client", rule("Clients/{client}", "devis"),
         "2026-10-15_a\\..\\b_Devis.pdf", date, oct, sc, std::vector<std::string>{"Clients", "Sans client"}},
        {"no client in the name", rule("Clients/{client}/Devis", "devis", "all", true), "Devis_Durand.pdf", date, oct,
         sc, std::vector<std::string>{"Clients", "Sans client", "Devis", "2026"}},
        {"year variable replaces the year folder", rule("Factures/{annee}", "f", "all", true), "f.pdf", date, oct, sc,
         std::vector<std::string>{"Factures", "2026"}},
        {"variables in any case", rule("Factures/{ANNÉE}/{Mois}", "f", "all", false, true), "f.pdf", date, oct, sc,
         std::vector<std::string>{"Factures", "2026", "10_Octobre"}},
        {"both flags", rule("Factures", "f", "all", true, true), "f.pdf", date, oct, sc,
         std::vector<std::string>{"Factures", "2026", "10_Octobre"}},
        {"variable inside a name", rule("Photos {year}", "p"), "p.jpg", date, oct, sc,
         std::vector<std::string>{"Photos 2026"}},
        {"unknown braces stay", rule("Projets/{inconnu}", "p"), "p.pdf", date, oct, sc,
         std::vector<std::string>{"Projets", "{inconnu}"}},
        {"one client per call", rule("{client}/{cliente}", "d"), "2026-10-15_Durand.pdf", date, oct, sc,
         std::vector<std::string>{"Durand", "Durand"}},
        {"year alone without a date", rule("{annee}", "d", "all", true), "d.pdf", std::nullopt, "", sc, std::nullopt},
        {"client alone with empty no-client text", rule("{client}", "r"), "rapport.pdf", date, oct, "", std::nullopt},
        {"month label cleaned when appended", rule("Factures", "f", "all", false, true), "f.pdf", date, "10/Oct", sc,
         std::vector<std::string>{"Factures", "10Oct"}},
        {"month label never adds a level", rule("M {mois}", "f"), "f.pdf", date, "10/Oct", sc,
         std::vector<std::string>{"M 10Oct"}},
        {"month variable used once", rule("Photos/{mois}", "p", "all", false, true), "p.jpg", date, oct, sc,
         std::vector<std::string>{"Photos", "10_Octobre"}},
        {"empty month label adds nothing", rule("Photos", "p", "all", false, true), "p.jpg", std::nullopt, "", sc,
         std::vector<std::string>{"Photos"}},
        {"used year variable counts without a date", rule("F/{year}", "p", "all", true), "p.pdf", std::nullopt, "", sc,
         std::vector<std::string>{"F"}},
        {"no-client text with a separator", rule("C/{client}", "p"), "p.pdf", date, oct, "Sans/client",
         std::vector<std::string>{"C", "Sansclient"}},
        {"client inside a name", rule("{client} dossier", "p"), "2026-10-15_Durand.pdf", date, oct,
         sc, std::vector<std::string>{"Durand dossier"}},
        {"eight levels at most", rule("1/2/3/4/5/6", "p", "all", true, true), "p.pdf", date, oct, sc,
         std::vector<std::string>{"1", "2", "3", "4", "5", "6", "2026", "10_Octobre"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(plan_segments_destination(c.regle, c.file, c.date, c.mois, c.sans_client), c.expected) << c.name;
    }

    // The 80-code-point limit applies after replacement.
    const std::string long_client(90, 'x');
    // "p.pdf" has no date prefix, so the 90-letter no-client text is used. "A " takes two of the
    // 80 places and leaves 78 for the letters. A limit applied to the value before filling would
    // give 82 characters in total.
    const auto segs = plan_segments_destination(rule("A {client}", "p"), "p.pdf", date, oct, long_client);
    // The next line opens the optional and reads its first element, so the test must stop here if
    // there is none.
    ASSERT_TRUE(segs);
    EXPECT_EQ((*segs)[0], "A " + std::string(78, 'x'));
}
