/*
 * These tests check the two answers a plan gives for a file: whether it is included in the sort,
 * and which folder it goes to. A test builds rules, passes them through frozen to get a plan ready
 * for matching, then hands that plan to _plan_inclusion or _plan_chemin_destination with a path, a
 * category and, for the folder, a date source, a month format and a language. The date source is a
 * callable, which lets a test count how often it is read. Source files are only names here; the
 * long-name test is the one that creates folders on disk.
 */
#include "sorting/plan_decisions.h"

#include "support/temp_dir.h"
#include "sorting/plan_text.h"
#include "sorting/tables.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

using namespace quenza::sorting;
using quenza::SortDate;
namespace fs = std::filesystem;

namespace {

// A name only: paths under it are compared as text and never created, so the tests do not depend
// on what the machine has there.
const fs::path ROOT = "/dest";

// The last field is the parsed keyword list. It starts empty because frozen fills it once the rule
// text has its final form.
PlanRule rule(std::string dossier, std::string mots, std::string type = "all", bool annee = false, bool mois = false) {
    return PlanRule{std::move(dossier), std::move(mots), std::move(type), annee, mois, std::nullopt};
}

// The frozen form an operation works on: normalised, keywords parsed once.
SortingPlan frozen(std::vector<PlanRule> rules, std::string mode) {
    // The order counts: normalising drops any parsed keyword list and may drop whole rules, so the
    // keywords are parsed last, from the text that was kept. Parsing before plan_normaliser would
    // lose the result.
    SortingPlan p;
    p.actif = true;
    p.sans_regle = std::move(mode);
    p.regles = std::move(rules);
    p = plan_normaliser(p);
    for (auto& r : p.regles) r._mots_norm = _plan_mots_cles(r.mots);
    return p;
}

// The result of from_parts is dereferenced without a check, so callers must pass a real calendar
// date.
SortDate day(int y, int m, int d) { return *SortDate::from_parts(y, m, d, 12); }

// A date source that counts how often the date is read.
struct CountingDate {
    SortDate date;
    // A pointer, so that a copy of this object made on the way to the call still adds to the
    // counter owned by the test. It also lets the const call operator count. The counter must
    // outlive the call.
    int* reads;
    SortDate operator()() const {
        ++*reads;
        return date;
    }
};

// Builds the path from char8_t, which std::filesystem reads as UTF-8 on every platform. A plain
// char string would be read in the native narrow encoding, and "À classer" could then come out as
// another name on Windows.
fs::path u8(const char* s) { return fs::path(std::u8string(reinterpret_cast<const char8_t*>(s))); }

}  // namespace

TEST(PlanDecisions, NoRuleModesDecideInclusionAndDestination) {
    // An empty inclusion is a third answer beside yes and no: the plan takes no position on the
    // file. An empty destination likewise means that the plan names no folder.
    struct Case {
        const char* mode;
        const char* file;
        const char* categorie;
        const char* lang;
        std::optional<bool> inclusion;
        std::optional<fs::path> destination;
        int date_reads;
    };
    // The rule asks for a year folder, and the date given below is 2025-03-01, hence the last
    // level.
    const fs::path factures = ROOT / "Factures" / "2025";
    // In the first two rows the keyword matches, so the no-rule mode has no influence. The photo
    // matches no rule and its outcome comes from the mode alone: "quenza" leaves both answers
    // open, "ignorer" excludes the file, and "a_classer" includes it and sends it to a folder
    // named in the user's language. German gets the French name.
    const Case cases[] = {
        {"quenza", "facture.pdf", quenza::CAT_DOCUMENTS, "FR", true, factures, 1},
        {"ignorer", "facture.pdf", quenza::CAT_DOCUMENTS, "FR", true, factures, 1},
        {"quenza", "photo.jpg", quenza::CAT_IMAGES, "FR", std::nullopt, std::nullopt, 0},
        {"ignorer", "photo.jpg", quenza::CAT_IMAGES, "FR", false, std::nullopt, 0},
        {"a_classer", "photo.jpg", quenza::CAT_IMAGES, "FR", true, ROOT / u8("À classer"), 0},
        {"a_classer", "photo.jpg", quenza::CAT_IMAGES, "EN", true, ROOT / "To sort", 0},
        {"a_classer", "photo.jpg", quenza::CAT_IMAGES, "IT", true, ROOT / "Da archiviare", 0},
        {"a_classer", "photo.jpg", quenza::CAT_IMAGES, "DE", true, ROOT / u8("À classer"), 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.mode) + " " + c.file + " " + c.lang);
        const SortingPlan p = frozen({rule("Factures", "facture, fact", "all", true)}, c.mode);
        int reads = 0;
        const CountingDate date{day(2025, 3, 1), &reads};
        EXPECT_EQ(_plan_inclusion(fs::path("/src") / c.file, p, c.categorie), c.inclusion);
        EXPECT_EQ(
            _plan_chemin_destination(ROOT, fs::path("/src") / c.file, p, c.categorie, date, "chiffre_nom", c.lang),
            c.destination);
        // Only the destination call receives the date source, so this is its count: one read when
        // the year folder is needed, none when no rule takes the file.
        EXPECT_EQ(reads, c.date_reads);
    }
}

TEST(PlanDecisions, TypeRulesTakeTheirCategoryOnly) {
    // The first rule has a type and no keyword, the second a keyword and no type limit. That is
    // why clip.mp4 falls through both and is refused by "ignorer", while rapport.mp4 is taken by
    // the second whatever its category.
    const SortingPlan p = frozen({rule("Photos", "", quenza::CAT_IMAGES), rule("Docs", "rapport")}, "ignorer");
    EXPECT_EQ(_plan_inclusion("/s/IMG_1.jpg", p, quenza::CAT_IMAGES), true);
    EXPECT_EQ(_plan_inclusion("/s/clip.mp4", p, quenza::CAT_VIDEOS), false);
    EXPECT_EQ(_plan_inclusion("/s/rapport.mp4", p, quenza::CAT_VIDEOS), true);
    // The date source is empty. This works because the Photos rule asks for neither a year nor a
    // month.
    EXPECT_EQ(_plan_chemin_destination(ROOT, "/s/IMG_1.jpg", p, quenza::CAT_IMAGES, {}, "chiffre_nom", "FR"),
              ROOT / "Photos");
}

TEST(PlanDecisions, FoldersTakeTheSortDateAndClient) {
    struct Case {
        const char* name;
        PlanRule regle;
        const char* file;
        SortDate date;
        const char* format;
        const char* lang;
        fs::path expected;
    };
    // The first row has 2026 in the file name and 2025 as the sort date; the folder must follow
    // the sort date. In "year once" the rule has both the year variable and the year flag, and
    // still gives a single 2025 level. The format "nom" drops the number, so March gives "Mars"
    // and not "03_Mars".
    const Case cases[] = {
        {"client and year from the sort date", rule("Clients/{client}", "devis, facture", "all", true),
         "2026-10-15_Durand_Devis.pdf", day(2025, 6, 2), "chiffre_nom", "FR", ROOT / "Clients" / "Durand" / "2025"},
        {"no client in French", rule("Clients/{client}", "devis, facture", "all", true), "facture.pdf",
         day(2025, 6, 2), "chiffre_nom", "FR", ROOT / "Clients" / "Sans client" / "2025"},
        {"no client in Spanish", rule("Clients/{client}", "devis, facture", "all", true), "facture.pdf",
         day(2025, 6, 2), "chiffre_nom", "ES", ROOT / "Clients" / "Sin cliente" / "2025"},
        {"year once", rule("Factures/{année}", "facture", "all", true), "facture.pdf", day(2025, 6, 2),
         "chiffre_nom", "FR", ROOT / "Factures" / "2025"},
        {"month with number", rule("Photos/{mois}", "", quenza::CAT_IMAGES, false, true), "p.jpg", day(2026, 3, 9),
         "chiffre_nom", "FR", ROOT / "Photos" / "03_Mars"},
        {"month name alone", rule("Photos/{mois}", "", quenza::CAT_IMAGES, false, true), "p.jpg", day(2026, 3, 9),
         "nom", "FR", ROOT / "Photos" / "Mars"},
        {"month folder appended", rule("Photos", "", quenza::CAT_IMAGES, true, true), "p.jpg", day(2026, 12, 9),
         "chiffre_nom", "EN", ROOT / "Photos" / "2026" / "12_December"},
        // A date that could not be read never becomes a folder "1" / "01_Janvier".
        {"unreadable date adds no year or month", rule("Photos", "", quenza::CAT_IMAGES, true, true), "p.jpg",
         SortDate::min(), "chiffre_nom", "FR", ROOT / "Photos"},
    };
    for (const auto& c : cases) {
        const SortingPlan p = frozen({c.regle}, "quenza");
        // "all" is not a category a file can have, so such rules are tried with a document. A
        // typed rule is tried with its own type, since it would not take the file otherwise.
        const char* categorie = c.regle.type == "all" ? quenza::CAT_DOCUMENTS : c.regle.type.c_str();
        int reads = 0;
        const auto dest = _plan_chemin_destination(ROOT, fs::path("/src") / c.file, p, categorie,
                                                   CountingDate{c.date, &reads}, c.format, c.lang);
        // ASSERT and not EXPECT, because the next line dereferences the optional.
        ASSERT_TRUE(dest) << c.name;
        EXPECT_EQ(*dest, c.expected) << c.name;
        // One read is enough even when year and month are both wanted. The row with the minimum
        // date also counts one, as the date has to be read before it is known to be unusable.
        EXPECT_EQ(reads, 1) << c.name;
    }
}

// A plan, possibly a team plan someone else wrote, may hold names of up to
// 80 characters taken from outside the Basic Multilingual Plane: four bytes
// each in UTF-8. Every folder it gives must still be one the file system
// can make, or no file the rule takes is ever sorted.
TEST(PlanDecisions, LongNamesStillGiveFoldersThatCanBeMade) {
    // Four bytes for one code point: 80 of them respect the limit of 80 characters but take 320
    // bytes, more than the 255 that common file systems allow for one name.
    const std::string emoji = "\xf0\x9f\x93\x81";
    std::string quatre_vingts;
    for (int i = 0; i < 80; ++i) quatre_vingts += emoji;
    // The client is the part between the date prefix and the next underscore, so the long text
    // reaches the folder through {client}. The file itself is never created.
    const std::string client = "2026-10-15_" + quatre_vingts + "_devis.pdf";
    const struct {
        const char* name;
        std::string dossier;
        const std::string file;
    } cases[] = {
        {"a folder name", quatre_vingts, "devis.pdf"},
        {"a name after a short one", "Clients/" + quatre_vingts, "devis.pdf"},
        {"the client", "{client}", client},
        {"a name around the client", "a{client}b", client},
    };
    // A real directory is needed here, since only the file system can tell whether a name is
    // acceptable.
    quenza::test::TempDir tmp;
    for (const auto& c : cases) {
        const SortingPlan p = frozen({rule(c.dossier, "devis", "all", true, true)}, "quenza");
        const auto dest = _plan_chemin_destination(tmp.path(), fs::path("/src") / c.file, p, quenza::CAT_DOCUMENTS,
                                                   [] { return day(2025, 6, 2); }, "chiffre_nom", "FR");
        ASSERT_TRUE(dest) << c.name;
        std::error_code ec;
        // With an error code a refusal becomes a test failure that names the row, where the
        // throwing form would end the loop at the first bad one.
        fs::create_directories(*dest, ec);
        EXPECT_FALSE(ec) << c.name << ": " << ec.message();
        EXPECT_TRUE(fs::is_directory(*dest, ec)) << c.name;
    }
}

// A destination may be the team's shared folder itself, and the team plan
// is written by anyone of the team: no rule may file this station's files
// into the team's own folder (its plan, lock, versions and the presence
// files any station lists and removes), which no sort ever looks at again.
TEST(PlanDecisions, NoRuleFilesIntoTheTeamFolder) {
    const fs::path partage = "/partage";
    // The spellings differ in case, in outer spaces and in a trailing dot. The last one is
    // harmless as written and turns into the team folder's name only when the client QUENZA, read
    // from the file name, is filled in, so the check has to hold on the filled name.
    const char* dossiers[] = {"QUENZA_Equipe/postes", "quenza_equipe", "QUENZA_EQUIPE/versions", " QUENZA_Equipe. /x",
                              "{client}_Equipe"};
    for (const char* dossier : dossiers) {
        const SortingPlan p = frozen({rule(dossier, "devis")}, "quenza");
        const auto dest = _plan_chemin_destination(partage, "/src/2026-10-15_QUENZA_Equipe_devis.pdf", p,
                                                   quenza::CAT_DOCUMENTS, {}, "chiffre_nom", "FR");
        ASSERT_TRUE(dest) << dossier;
        // Only the first level under the share matters: the same name deeper down is not the
        // team's folder.
        const fs::path premier = *dest->lexically_relative(partage).begin();
        EXPECT_FALSE(quenza::_est_dossier_equipe(premier.string())) << dossier << " -> " << *dest;
    }
}

TEST(PlanDecisions, DateIsNotReadWhenTheRuleNeedsNone) {
    // Neither a flag nor a variable of this rule asks for a date, so the source below must stay
    // untouched although it could answer.
    const SortingPlan p = frozen({rule("Clients/{client}", "devis")}, "quenza");
    int reads = 0;
    const auto dest = _plan_chemin_destination(ROOT, "/s/2026-10-15_Durand_Devis.pdf", p, quenza::CAT_DOCUMENTS,
                                               CountingDate{day(2025, 1, 1), &reads}, "chiffre_nom", "FR");
    EXPECT_EQ(dest, ROOT / "Clients" / "Durand");
    EXPECT_EQ(reads, 0);
}

TEST(PlanDecisions, RuleWithoutAnyFolderForThisFileLeavesItToTheBuiltInRules) {
    // Without a date a year-only folder text yields no folder; the file then
    // gets the built-in destination, not the to-sort folder.
    const SortingPlan p = frozen({rule("{annee}", "rapport")}, "a_classer");
    EXPECT_EQ(_plan_chemin_destination(ROOT, "/s/rapport.pdf", p, quenza::CAT_DOCUMENTS, {}, "chiffre_nom", "FR"),
              std::nullopt);
    // Inclusion depends on a rule taking the file, not on that rule giving a folder, so the answer
    // is still yes.
    EXPECT_EQ(_plan_inclusion("/s/rapport.pdf", p, quenza::CAT_DOCUMENTS), true);
}

TEST(PlanDecisions, MonthLabels) {
    // Only "chiffre_nom" puts the two-digit number in front. The empty format and the unknown
    // "autre" give the bare name, as "nom" does, and German again gets French text.
    const std::tuple<int, const char*, const char*, const char*> cases[] = {
        {12, "chiffre_nom", "EN", "12_December"}, {3, "chiffre_nom", "FR", "03_Mars"}, {3, "nom", "FR", "Mars"},
        {3, "", "IT", "Marzo"},                   {8, "chiffre_nom", "DE", "08_Août"}, {10, "autre", "PT", "Outubro"},
    };
    for (const auto& [month, format, lang, expected] : cases) {
        EXPECT_EQ(_plan_libelle_mois(day(2026, month, 1), format, lang), expected) << lang << " " << format;
    }
}

TEST(PlanDecisions, OneFrozenPlanServesSeveralWorkersAtOnce) {
    const SortingPlan p = frozen({rule("Factures/{annee}", "facture", "all", true),
                                  rule("Clients/{client}/{mois}", "devis", "all", false, true),
                                  rule("Photos", "", quenza::CAT_IMAGES, true)},
                                 "a_classer");
    std::vector<fs::path> files;
    // The remainder of i by 4 picks the kind of name, giving 50 files for each of the three rules
    // and 50 that no rule takes.
    for (int i = 0; i < 200; ++i) {
        const char* kinds[] = {"facture_", "2026-10-15_Durand_devis_", "IMG_", "autre_"};
        files.push_back(fs::path("/src") / (std::string(kinds[i % 4]) + std::to_string(i) + (i % 4 == 2 ? ".jpg" : ".pdf")));
    }
    // Reads the shared plan and file list and writes only to the vector it is given, so threads
    // with separate vectors do not disturb each other.
    auto run = [&](std::vector<std::optional<fs::path>>& out) {
        for (const auto& f : files) {
            const char* cat = f.extension() == ".jpg" ? quenza::CAT_IMAGES : quenza::CAT_DOCUMENTS;
            out.push_back(_plan_chemin_destination(ROOT, f, p, cat, [] { return day(2024, 5, 5); }, "chiffre_nom", "FR"));
        }
    };
    std::vector<std::optional<fs::path>> expected;
    // This run, made before any thread starts, is the reference for the others.
    run(expected);
    // Sized before the threads start: each thread holds a reference to its own element, which a
    // later growth of the outer vector could invalidate.
    std::vector<std::vector<std::optional<fs::path>>> results(4);
    std::vector<std::thread> workers;
    for (auto& r : results) workers.emplace_back([&run, &r] { run(r); });
    // The results may be read only after the joins, which also keep the captured locals alive for
    // as long as the threads use them.
    for (auto& w : workers) w.join();
    for (const auto& r : results) EXPECT_EQ(r, expected);
    // Agreement alone would also hold if every run were wrong in the same way, so one file of each
    // kind is checked against a known folder.
    EXPECT_EQ(expected[0], ROOT / "Factures" / "2024");
    EXPECT_EQ(expected[1], ROOT / "Clients" / "Durand" / "05_Mai");
    EXPECT_EQ(expected[2], ROOT / "Photos" / "2024");
    EXPECT_EQ(expected[3], ROOT / u8("À classer"));
}
