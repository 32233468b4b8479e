#include "operations/free_names.h"

#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <iterator>
#include <regex>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using quenza::operations::_obtenir_chemin_unique;
using quenza::operations::_separer_nom_extension;
using quenza::test::TempDir;

TEST(SeparerNomExtension, SplitsAtTheLastDotUnlessOnlyDotsComeBefore) {
    struct Row {
        const char* nom;
        const char* base;
        const char* ext;
    };
    const std::vector<Row> rows = {
        {"photo.jpg", "photo", ".jpg"},     {"archive.tar.gz", "archive.tar", ".gz"},
        {"README", "README", ""},           {".gitignore", ".gitignore", ""},
        {"..config", "..config", ""},       {".config.json", ".config", ".json"},
        {"notes.", "notes", "."},           {"a..b", "a.", ".b"},
        {"...", "...", ""},
    };
    for (const auto& r : rows) {
        const auto [base, ext] = _separer_nom_extension(r.nom);
        EXPECT_EQ(base, r.base) << r.nom;
        EXPECT_EQ(ext, r.ext) << r.nom;
    }
}

// Each row: the entries already in the folder, the name asked, the name given.
TEST(ObtenirCheminUnique, TakesTheFirstFreeCandidate) {
    struct Row {
        std::vector<std::string> presents;
        std::string nom;
        std::string attendu;
    };
    const std::vector<Row> rows = {
        {{}, "rapport.pdf", "rapport.pdf"},
        {{"rapport.pdf"}, "rapport.pdf", "rapport_1.pdf"},
        {{"rapport.pdf", "rapport_1.pdf"}, "rapport.pdf", "rapport_2.pdf"},
        {{"rapport.pdf", "rapport_1.pdf", "rapport_3.pdf"}, "rapport.pdf", "rapport_2.pdf"},
        {{"rapport_1.pdf"}, "rapport.pdf", "rapport.pdf"},
        {{"archive.tar.gz"}, "archive.tar.gz", "archive.tar_1.gz"},
        {{".gitignore"}, ".gitignore", ".gitignore_1"},
        {{"README"}, "README", "README_1"},
        {{"notes."}, "notes.", "notes_1."},
    };
    for (const auto& r : rows) {
        TempDir dir;
        for (const auto& p : r.presents) {
            dir.write(p, "x");
        }
        EXPECT_EQ(_obtenir_chemin_unique(dir.path(), r.nom), dir.path() / r.attendu) << r.nom;
        // Nothing is created or reserved.
        EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()),
                  static_cast<std::ptrdiff_t>(r.presents.size()))
            << r.nom;
    }
}

TEST(ObtenirCheminUnique, FolderAndDanglingLinkCountAsTaken) {
    TempDir dir;
    fs::create_directory(dir / "photo.jpg");
    EXPECT_EQ(_obtenir_chemin_unique(dir.path(), "photo.jpg"), dir / "photo_1.jpg");

    TempDir other;
    const auto target = other.write("gone.jpg", "x");
    fs::create_symlink(target, other / "photo.jpg");
    fs::remove(target);
    ASSERT_FALSE(fs::exists(other / "photo.jpg"));  // the link dangles
    EXPECT_EQ(_obtenir_chemin_unique(other.path(), "photo.jpg"), other / "photo_1.jpg");
}

TEST(ObtenirCheminUnique, MissingFolderMakesEveryNameFree) {
    TempDir dir;
    EXPECT_EQ(_obtenir_chemin_unique(dir / "absent", "photo.jpg"), dir / "absent" / "photo.jpg");
}

TEST(ObtenirCheminUnique, AfterThousandVariantsUsesARandomNameAndNeverTries1001) {
    TempDir dir;
    dir.write("photo.jpg", "x");
    for (int i = 1; i <= 1000; ++i) {
        dir.write("photo_" + std::to_string(i) + ".jpg", "x");
    }
    const auto chemin = _obtenir_chemin_unique(dir.path(), "photo.jpg");
    EXPECT_EQ(chemin.parent_path(), dir.path());
    EXPECT_TRUE(std::regex_match(chemin.filename().string(), std::regex("photo_[0-9a-f]{32}\\.jpg")))
        << chemin.filename();
    EXPECT_FALSE(fs::exists(chemin));
}
