/*
 * Checks which folder a file is sorted into: category, year and month in the configured order and
 * language, or the folder of a matching plan rule. The fixture writes real files with a known
 * modification time and builds a default configuration, which each test then alters before asking
 * for a path. Most tests ask for one file at a time through dest(); the last one compares those
 * answers with DossiersDestination, which also numbers the folders it gives out. Apart from the
 * source files nothing is created on disk, as /dest is just a text prefix.
 */
#include "sorting/destination.h"

#include "fake_operation_context.h"
#include "support/temp_dir.h"
#include "sorting/tables.h"

#include <gtest/gtest.h>

namespace {

using namespace quenza;
using namespace quenza::sorting;
using test::day;

class DestinationTest : public ::testing::Test {
protected:
    void SetUp() override {
        doc = dir.write("src/report.pdf", "x");
        song = dir.write("src/song.mp3", "x");
        other = dir.write("src/data.xyz9", "x");
        // One fixed date in March 2024 is what makes the 2024/03_Mars parts of the expected paths
        // predictable.
        for (const auto& p : {doc, song, other}) test::set_mtime(p, day(2024, 3, 5, 12));
        cfg = OperationConfig::from_sort_config(SortConfig::defaults());
        // Set after the assignment above, which replaces the whole configuration, language
        // included.
        cfg.lang = "FR";
    }
    // An empty lang leaves the choice to cfg and then ctx. cfg is passed by address, so a change
    // made by a test counts from the next call.
    std::filesystem::path dest(const std::filesystem::path& file, std::string_view lang = {}) {
        return _construire_chemin_destination(root, file, &cfg, ctx, lang);
    }

    test::TempDir dir;
    test::FakeOperationContext ctx;
    const std::filesystem::path root = "/dest";
    std::filesystem::path doc, song, other;
    OperationConfig cfg;
};

// The rows share one cfg, so each sets format, language and the options of its own category before
// asking. Options left on the other category by earlier rows do not matter, since the file asked
// for is not in it.
TEST_F(DestinationTest, BuiltInFolders) {
    struct Row {
        const char* label;
        const char* lang;
        const char* format;
        CategoryOptions options;
        bool music;
        const char* expected;
    };
    // The first flag puts the category above the dates, the other two switch year and month on.
    // With the first one off the category moves below, as in 2024/03_Mars/Documents, and with all
    // three off it still remains as the folder.
    const auto all = CategoryOptions::make(true, true, true);
    const auto below = CategoryOptions::make(false, true, true);
    const auto root_only = CategoryOptions::make(true, false, false);
    const Row rows[] = {
        {"FR all on", "FR", "chiffre_nom", all, false, "/dest/Documents/2024/03_Mars"},
        {"FR category below dates", "FR", "chiffre_nom", below, false, "/dest/2024/03_Mars/Documents"},
        {"FR root only", "FR", "chiffre_nom", root_only, true, "/dest/Musique"},
        {"FR all off still answers", "FR", "chiffre_nom", CategoryOptions::make(false, false, false), true,
         "/dest/Musique"},
        {"FR month without year", "FR", "chiffre_nom", CategoryOptions::make(true, false, true), true,
         "/dest/Musique/03_Mars"},
        {"FR names only", "FR", "nom", all, false, "/dest/Documents/2024/Mars"},
        {"FR names only, below", "FR", "nom", below, false, "/dest/2024/Mars/Documents"},
        {"FR missing format", "FR", "", all, false, "/dest/Documents/2024/Mars"},
        {"EN all on", "EN", "chiffre_nom", all, false, "/dest/Documents/2024/03_March"},
        {"EN names only, below", "EN", "nom", below, true, "/dest/2024/March/Music"},
        {"IT all on", "IT", "chiffre_nom", all, false, "/dest/Documenti/2024/03_Marzo"},
        {"IT names only, below", "IT", "nom", below, true, "/dest/2024/Marzo/Musica"},
        {"unknown language: French", "DE", "chiffre_nom", all, false, "/dest/Documents/2024/03_Mars"},
        {"entry lacking year and month: both on", "FR", "chiffre_nom",
         CategoryOptions{true, std::nullopt, std::nullopt, std::nullopt}, false, "/dest/Documents/2024/03_Mars"},
    };
    for (const auto& r : rows) {
        cfg.format_mois = r.format;
        cfg.lang = r.lang;
        cfg.categories.set(r.music ? CAT_MUSIQUE : CAT_DOCUMENTS, r.options);
        EXPECT_EQ(dest(r.music ? song : doc), std::filesystem::path(r.expected)) << r.label;
    }
}

// The folder's text is the root's as given, joined as paths join: one
// separator added only where the root does not end with one, none before
// an empty root; paths compare by components, so the texts are compared.
TEST_F(DestinationTest, TheFolderKeepsTheRootsTextAsGiven) {
    struct Row {
        const char* root;
        CategoryOptions options;
        const char* expected;
    };
    const auto all = CategoryOptions::make(true, true, true);
    const auto below = CategoryOptions::make(false, true, true);
    const auto month_only = CategoryOptions::make(true, false, true);
    // "/" must give "/2024" and not "//2024", "/dest//" keeps both its separators and gains none,
    // and "rel/d" is the case where one has to be added.
    const Row rows[] = {
        {"/dest/", all, "/dest/Documents/2024/03_Mars"},
        {"/", below, "/2024/03_Mars/Documents"},
        {"", all, "Documents/2024/03_Mars"},
        {"", below, "2024/03_Mars/Documents"},
        {"rel/d", month_only, "rel/d/Documents/03_Mars"},
        {"/dest//", below, "/dest//2024/03_Mars/Documents"},
        {"/dest/.", all, "/dest/./Documents/2024/03_Mars"},
    };
    cfg.format_mois = "chiffre_nom";
    for (const auto& r : rows) {
        cfg.categories.set(CAT_DOCUMENTS, r.options);
        EXPECT_EQ(_construire_chemin_destination(r.root, doc, &cfg, ctx, "FR").native(), r.expected) << r.root;
    }
}

// No entry at all means no date folders, unlike an entry whose year and month are unset, which
// turns both on. The extension xyz9 belongs to no known category and lands in the folder for other
// files.
TEST_F(DestinationTest, CategoryWithoutEntryGetsItsFolderOnly) {
    cfg.categories = CategoryMap{};
    EXPECT_EQ(dest(other), "/dest/Autres_Fichiers");
    cfg.lang = "IT";
    EXPECT_EQ(dest(other), "/dest/Altri_File");
}

// Months count from 1, and the number is padded to two digits so that folders sort in calendar
// order.
TEST_F(DestinationTest, MonthLabels) {
    EXPECT_EQ(libelle_mois(12, "chiffre_nom", "FR"), "12_Décembre");
    EXPECT_EQ(libelle_mois(1, "chiffre_nom", "FR"), "01_Janvier");
    EXPECT_EQ(libelle_mois(1, "nom", "EN"), "January");
}

// The file was never written, so it has no date to read. The category still comes from its name,
// and the date falls back to January of year 1, written without padding.
TEST_F(DestinationTest, UnreadableDateGivesYearOne) {
    EXPECT_EQ(dest(dir / "src/vanished.pdf"), "/dest/Documents/1/01_Janvier");
}

// Three different languages are set, then taken away one by one, so each answer names the source
// that won.
TEST_F(DestinationTest, LanguageArgumentThenConfigThenApplication) {
    cfg.lang = "EN";
    ctx.lang = "IT";
    EXPECT_EQ(dest(song, "FR"), "/dest/Musique");
    EXPECT_EQ(dest(song), "/dest/Music");
    cfg.lang.clear();
    EXPECT_EQ(dest(song), "/dest/Musica");
}

TEST_F(DestinationTest, PlanFolderFirstElseBuiltIn) {
    SortingPlan plan;
    plan.actif = true;
    PlanRule rule;
    rule.dossier = "Clients/Dupont";
    rule.mots = "dupont";
    plan.regles.push_back(rule);
    // The plan is copied into the shared pointer, so later changes to the local plan would not
    // reach cfg.
    cfg.plan_rangement = std::make_shared<const SortingPlan>(plan);
    const auto matched = dir.write("src/facture dupont.pdf", "x");
    // The rule's folder is used as it stands, without category or date below it; doc matches no
    // rule and keeps the built-in path.
    EXPECT_EQ(dest(matched), "/dest/Clients/Dupont");
    EXPECT_EQ(dest(doc), "/dest/Documents/2024/03_Mars");
}

TEST_F(DestinationTest, DateComesFromTheOperationCache) {
    ctx.running = true;
    // The key is the path's native text, and the cached 2019 date must win over the 2024 one on
    // the file itself.
    ctx.cache->insert_if_absent(doc.native(), day(2019, 11, 2));
    EXPECT_EQ(dest(doc), "/dest/Documents/2019/11_Novembre");
}

TEST_F(DestinationTest, SharedFoldersMatchEachFileOwnFolder) {
    // Files of the same category and month share a folder; another month,
    // category or plan rule gets its own, numbered in the order first met.
    const auto doc_same_month = dir.write("src/other.pdf", "x");
    const auto doc_other_month = dir.write("src/later.pdf", "x");
    const auto matched = dir.write("src/facture dupont.pdf", "x");
    // 20 March shares the folder of 5 March, while 1 April opens a new one.
    test::set_mtime(doc_same_month, day(2024, 3, 20, 8));
    test::set_mtime(doc_other_month, day(2024, 4, 1, 8));
    test::set_mtime(matched, day(2024, 3, 5, 12));
    const std::vector<std::filesystem::path> files = {doc, song, doc_same_month, doc_other_month, matched, other,
                                                      dir / "src/vanished.pdf"};
    SortingPlan plan;
    plan.actif = true;
    PlanRule rule;
    rule.dossier = "Clients/Dupont";
    rule.mots = "dupont";
    plan.regles.push_back(rule);
    struct Row {
        const char* label;
        bool with_plan;
        CategoryOptions music;
        std::vector<std::size_t> numbers;
    };
    // Without a plan the invoice is one more March document and reuses number 0. With the plan it
    // opens folder 3, which moves the last two files from 3 and 4 to 4 and 5.
    const Row rows[] = {
        {"built-in rules", false, CategoryOptions::make(true, true, true), {0, 1, 0, 2, 0, 3, 4}},
        {"music without dates", false, CategoryOptions::make(true, false, false), {0, 1, 0, 2, 0, 3, 4}},
        {"plan first", true, CategoryOptions::make(true, true, true), {0, 1, 0, 2, 3, 4, 5}},
    };
    for (const auto& r : rows) {
        // The null pointer matters as much as the plan: cfg carries over from row to row.
        cfg.plan_rangement = r.with_plan ? std::make_shared<const SortingPlan>(plan) : nullptr;
        cfg.categories.set(CAT_MUSIQUE, r.music);
        // Built anew for each row, after cfg is set, so numbering starts again at 0 and no folder
        // from the previous row's rules is reused.
        DossiersDestination dossiers(root, &cfg, ctx, "FR");
        for (std::size_t i = 0; i < files.size(); ++i) {
            const auto& d = dossiers.dossier(files[i]);
            EXPECT_EQ(d.chemin, dest(files[i], "FR")) << r.label << ": " << files[i];
            EXPECT_EQ(d.numero, r.numbers[i]) << r.label << ": " << files[i];
        }
    }
}

}  // namespace
