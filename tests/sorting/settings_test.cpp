/*
 * Checks the application's settings: data paths, numeric limits, the update address, and the
 * patterns and tables that plans use. The path, pattern and table accessors are functions, so the
 * first test can point LOCALAPPDATA at a temporary folder before it asks for a path. The other
 * tests compare constants and match results with literals and share no state, so a changed setting
 * shows up here as a failed expectation.
 */
#include "sorting/settings.h"

#include "support/temp_dir.h"

#include <gtest/gtest.h>

using quenza::test::ScopedEnv;
using quenza::test::TempDir;

TEST(Settings, DataFilesLieInTheDataFolder) {
    TempDir dir;
    // Has to come before the first path call below: the expected paths lie under this temporary
    // folder, so an answer kept from an earlier value of the variable would not match.
    ScopedEnv env("LOCALAPPDATA", dir.path().string());
    const auto data = dir.path() / "QUENZA";
    EXPECT_EQ(quenza::UNDO_JOURNAL_FILE(), data / "undo_journal.jsonl");
    EXPECT_EQ(quenza::CACHE_HASHES_FILE(), data / "hash_cache.json");
    EXPECT_EQ(quenza::HISTORIQUE_FILE(), data / "undo_history.json");
    EXPECT_EQ(quenza::ENT_RAPPORTS_DIR(), data / "rapports");
    EXPECT_EQ(quenza::LOG_FILE(), data / "logs" / "erreurs.log");
    EXPECT_EQ(quenza::DEMARRAGE_FILE(), data / "logs" / "demarrage.txt");
}

TEST(Settings, Limits) {
    EXPECT_EQ(quenza::MAX_UPDATE_DOWNLOAD_BYTES, 512LL * 1024 * 1024);
    EXPECT_EQ(quenza::MAX_XMP_SCAN_BYTES, 8LL * 1024 * 1024);
    EXPECT_EQ(quenza::MAX_OFFICE_CORE_XML_BYTES, 4LL * 1024 * 1024);
    EXPECT_EQ(quenza::MAX_MP4_ATOM_DEPTH, 20);
    EXPECT_EQ(quenza::FRAIS_FIXE_PROGRESSION_OCTETS, 2LL * 1024 * 1024);
    EXPECT_EQ(quenza::MAX_UNIQUE_NAME_COLLISIONS, 1000);
    EXPECT_EQ(quenza::HISTORIQUE_MAX_OPERATIONS, 30);
    EXPECT_EQ(quenza::PLAN_MAX_REGLES, 100);
}

TEST(Settings, VersionAndManifestAddress) {
    EXPECT_EQ(quenza::APP_VERSION, "1.1.3");
    EXPECT_EQ(quenza::APP_MAJOR(), 1);
    auto url = quenza::update_manifest_url();
    EXPECT_EQ(url.find("{major}"), std::string::npos);
    // Major number 1, the first part of "1.1.3", stands as its own path segment where the
    // placeholder was.
    EXPECT_NE(url.find("/1/latest.json"), std::string::npos);
    // Both occurrences of the placeholder become 12, not just the first one.
    EXPECT_EQ(quenza::update_manifest_url("https://h/{major}/x/{major}/latest.json", 12),
              "https://h/12/x/12/latest.json");
    EXPECT_EQ(quenza::update_manifest_url("https://h/latest.json", 3), "https://h/latest.json");
}

TEST(Settings, AnonymiserPatterns) {
    const QString line = QStringLiteral("Erreur sur C:\\Users\\Marie\\photo.JPG, puis autre chose\nsuite");
    auto m = quenza::RE_CHEMIN().match(line);
    ASSERT_TRUE(m.hasMatch());
    // The match runs from the drive letter to the end of the line, spaces and comma included;
    // "suite" comes after the newline and stays out.
    EXPECT_EQ(m.captured(0), QStringLiteral("C:\\Users\\Marie\\photo.JPG, puis autre chose"));
    auto e = quenza::RE_EXT().match(m.captured(0));
    ASSERT_TRUE(e.hasMatch());
    EXPECT_EQ(e.captured(1), QStringLiteral("JPG"));
    EXPECT_TRUE(quenza::RE_CHEMIN().match(QStringLiteral("\\\\serveur\\partage")).hasMatch());
    EXPECT_FALSE(quenza::RE_CHEMIN().match(QStringLiteral("no path here")).hasMatch());
}

TEST(Settings, PlanVariablesMatchInAnyCase) {
    // {Mês} and {MÊS} differ in the case of a letter outside ASCII, so the pattern has to fold
    // case for accented letters as well.
    const char* yes[] = {"{client}", "{Année}", "{MONTH}", "{Mês}", "{MÊS}", "{año}", "{ANNO}"};
    for (const char* t : yes) {
        EXPECT_TRUE(quenza::PLAN_MOTIF_VARIABLE().match(QString::fromUtf8(t)).hasMatch()) << t;
    }
    EXPECT_FALSE(quenza::PLAN_MOTIF_VARIABLE().match(QStringLiteral("{day}")).hasMatch());
    EXPECT_FALSE(quenza::PLAN_MOTIF_VARIABLE().match(QStringLiteral("annee")).hasMatch());
}

TEST(Settings, PlanTables) {
    EXPECT_EQ(quenza::PLAN_NOMS_RESERVES().size(), 22u);
    EXPECT_EQ(quenza::PLAN_NOMS_RESERVES().back(), "LPT9");
    EXPECT_EQ(quenza::PLAN_TYPES().size(), 10u);
    EXPECT_EQ(quenza::PLAN_TYPES().front(), "all");
    EXPECT_EQ(quenza::PLAN_MODES_SANS_REGLE().front(), "quenza");
    EXPECT_EQ(quenza::PLAN_MODELES_ORDRE().back(), "vide");
    EXPECT_EQ(quenza::DUPLICATES_FOLDER_LEGACY_NAMES().size(), 6u);
    EXPECT_EQ(quenza::DUPLICATES_FOLDER_NAMES_BY_LANG().size(), 5u);
}
