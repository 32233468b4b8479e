/*
 * Pins the tables the sort looks things up in: category keys, their extensions, folder and month
 * names per language, and system names and masks. The category keys tie them together: the
 * extension lists follow the order of CATEGORY_KEYS, EXTENSION_TO_CATEGORY leads from a suffix
 * back to a key, and category_folder_name turns a key into the folder name of a language. The
 * tests only read the tables, so they can run in any order. An unknown language falls back to
 * French.
 */
#include "sorting/tables.h"

#include <gtest/gtest.h>

#include <set>

TEST(CategoryTables, KeysInTheirFixedOrder) {
    // Order matters as well as content, since the extension table is matched to these keys by
    // position.
    const std::vector<std::string> expected = {"Images & Photos",     "Documents & Bureautique", "Vidéos & Films",
                                               "Musique & Audio",     "Graphisme & Design",      "Archives & Zips",
                                               "Programmes & Executables", "Code & Développement", "Autres_Fichiers"};
    EXPECT_EQ(quenza::CATEGORY_KEYS(), expected);
}

TEST(CategoryTables, ExtensionCountsAndForm) {
    const auto& table = quenza::EXTENSIONS_CATEGORIES();
    // Eight lists for nine keys: the last key, "Autres_Fichiers", has no extensions of its own.
    // The test stops here on another size, because the loop below uses the same index for counts.
    ASSERT_EQ(table.size(), 8u);
    const std::size_t counts[] = {54, 123, 52, 60, 81, 45, 45, 140};
    std::set<std::string> seen;
    std::size_t total = 0;
    for (std::size_t i = 0; i < table.size(); ++i) {
        EXPECT_EQ(table[i].first, quenza::CATEGORY_KEYS()[i]);
        EXPECT_EQ(table[i].second.size(), counts[i]) << table[i].first;
        for (const auto& e : table[i].second) {
            EXPECT_EQ(e[0], '.') << e;
            for (char c : e) {
                EXPECT_FALSE(c >= 'A' && c <= 'Z') << e;
            }
            // insert reports false for a suffix already seen in any category. A suffix listed
            // twice would have two possible categories, and the reverse map could hold only one.
            EXPECT_TRUE(seen.insert(e).second) << "twice: " << e;
            ++total;
        }
    }
    EXPECT_EQ(total, 600u);
    // The eight counts add up to 600, and the reverse map has as many entries, so none was lost
    // when the lists were inverted.
    EXPECT_EQ(quenza::EXTENSION_TO_CATEGORY().size(), 600u);
}

TEST(CategoryTables, SampleOfSuffixes) {
    // ".zst" and ".pkg.tar.zst" are separate entries in different categories. The lookup is by
    // exact text, so the category depends on which suffix the caller passes.
    const std::pair<const char*, const char*> cases[] = {
        {".jpg", "Images & Photos"},      {".wdp", "Images & Photos"},
        {".pdf", "Documents & Bureautique"}, {".key", "Documents & Bureautique"},
        {".sub", "Documents & Bureautique"}, {".rtfd", "Documents & Bureautique"},
        {".ts", "Vidéos & Films"},         {".gp", "Vidéos & Films"},
        {".cue", "Musique & Audio"},       {".dts-hd", "Musique & Audio"},
        {".svgz", "Graphisme & Design"},   {".x_t", "Graphisme & Design"},
        {".gz", "Archives & Zips"},        {".iso", "Archives & Zips"},
        {".img", "Archives & Zips"},       {".bin", "Archives & Zips"},
        {".zst", "Archives & Zips"},       {".pkg.tar.zst", "Programmes & Executables"},
        {".sys", "Programmes & Executables"}, {".scr", "Programmes & Executables"},
        {".env", "Code & Développement"},  {".groovy", "Code & Développement"},
    };
    for (auto [ext, key] : cases) {
        auto it = quenza::EXTENSION_TO_CATEGORY().find(ext);
        // Has to stop the test on failure, because the next line reads through the iterator.
        ASSERT_NE(it, quenza::EXTENSION_TO_CATEGORY().end()) << ext;
        EXPECT_EQ(it->second, key) << ext;
    }
}

TEST(CategoryTables, FolderNamesPerLanguage) {
    struct Case {
        const char* lang;
        const char* key;
        const char* name;
    };
    const Case cases[] = {
        {"FR", "Vidéos & Films", "Vidéos"},           {"EN", "Vidéos & Films", "Videos"},
        {"ES", "Graphisme & Design", "Diseño"},       {"PT", "Graphisme & Design", "Design"},
        {"ES", "Archives & Zips", "Archivos_Zip"},    {"IT", "Code & Développement", "Progetti_Codice"},
        {"FR", "Autres_Fichiers", "Autres_Fichiers"}, {"EN", "Autres_Fichiers", "Other_Files"},
        {"PT", "Autres_Fichiers", "Outros_Ficheiros"},
        {"DE", "Musique & Audio", "Musique"},  // unknown language: French
        {"EN", "Not a key", "Not a key"},     // unknown key: the key itself
    };
    for (const auto& c : cases) {
        EXPECT_EQ(quenza::category_folder_name(c.lang, c.key), c.name) << c.lang << " " << c.key;
    }
    for (const auto& [lang, names] : quenza::CATEGORY_FOLDER_NAMES()) {
        // The eight categories with extensions plus "Autres_Fichiers", in each language.
        EXPECT_EQ(names.size(), 9u) << lang;
        for (const auto& [key, name] : names) {
            // A name has to stay a single path component; a separator in it would make a folder
            // inside another.
            EXPECT_EQ(name.find_first_of("/\\"), std::string::npos) << name;
        }
    }
}

TEST(CategoryTables, MonthsAndDuplicatesFolders) {
    EXPECT_EQ(quenza::month_name("FR", 12), "Décembre");
    EXPECT_EQ(quenza::month_name("PT", 3), "Março");
    EXPECT_EQ(quenza::month_name("IT", 8), "Agosto");
    EXPECT_EQ(quenza::month_name("XX", 2), "Février");
    // Months count from 1, and a number past 12 gives an empty string rather than a month.
    EXPECT_EQ(quenza::month_name("EN", 13), "");
    EXPECT_EQ(quenza::duplicates_folder_name("FR"), "Doublons");
    EXPECT_EQ(quenza::duplicates_folder_name("IT"), "Duplicati");
    EXPECT_EQ(quenza::duplicates_folder_name("PT"), "Duplicados");
    EXPECT_EQ(quenza::duplicates_folder_name("XX"), "Doublons");
}

TEST(SystemTables, IgnoredNamesAndMasks) {
    // The names looked up here are in lower case, so a caller has to lower a file's name before it
    // asks.
    const auto& files = quenza::IGNORED_SYS_FILES();
    EXPECT_EQ(files.size(), 9u);
    EXPECT_TRUE(files.count("thumbs.db"));
    EXPECT_TRUE(files.count("icon\r"));
    EXPECT_TRUE(files.count("bootini"));
    EXPECT_FALSE(files.count("boot.ini"));
    EXPECT_EQ(quenza::IGNORED_SYS_EXTS().size(), 6u);
    EXPECT_TRUE(quenza::IGNORED_SYS_EXTS().count(".crdownload"));
    EXPECT_EQ(quenza::NOMS_DOSSIERS_JAMAIS_PARCOURUS().size(), 3u);
    EXPECT_TRUE(quenza::NOMS_DOSSIERS_JAMAIS_PARCOURUS().count("system volume information"));
    // Three separate bits joined, 0x441000 in all, so a test with & is non-zero as soon as a file
    // has one of them.
    EXPECT_EQ(quenza::ATTR_CLOUD_EN_LIGNE, 0x1000u | 0x40000u | 0x400000u);
    EXPECT_NE(0x1000u & quenza::ATTR_CLOUD_EN_LIGNE, 0u);
    EXPECT_EQ(quenza::TAGS_REPARSE_NON_SUIVIS().size(), 2u);
    EXPECT_TRUE(quenza::TAGS_REPARSE_NON_SUIVIS().count(0xA0000003u));
    EXPECT_TRUE(quenza::TAGS_REPARSE_NON_SUIVIS().count(0xA000000Cu));
}
