/*
 * Checks how the folder that receives duplicates is named and chosen, and how empty folders are
 * cleared out of a source tree. The choice tests build a fresh temporary destination for each
 * table row, compare the path returned, then count the entries to show that choosing is read-only.
 * The clean-up tests lay out a tree, make one clean-up call on its root and look at what is left
 * on disk. LOCALAPPDATA is pointed at a temporary folder where its place matters, because the
 * program's data folder is spared by the clean-up.
 */
#include "sorting/duplicates_folders.h"

#include "platform/os.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using quenza::test::read_file;
using quenza::test::ScopedEnv;
using quenza::test::TempDir;
namespace sorting = quenza::sorting;
namespace platform = quenza::platform;

TEST(DuplicatesFolderNames, AllTenNames) {
    // The set is wider than what the choice can return: _QUENZA_Duplicates is listed here, yet the
    // table in the next test passes over an existing folder of that name.
    const std::set<std::string> expected = {"Doublons",           "Duplicates",          "Duplicados",
                                            "Duplicati",          "_QUENZA_Duplicates",  "Doublons_Isoles",
                                            "Isolated_Duplicates", "Duplicados_Aislados", "Duplicati_Isolati",
                                            "Duplicados_Isolados"};
    auto names = sorting::_noms_dossiers_doublons();
    EXPECT_EQ(names, expected);
    // Each call gives a set of its own that the caller may extend.
    names.insert("extra");
    EXPECT_EQ(sorting::_noms_dossiers_doublons(), expected);
}

TEST(DuplicatesFolder, ChoiceByLanguageAndExistingFolders) {
    struct Row {
        const char* name;
        // Entries to create in the destination beforehand: a plain name makes a folder, a name
        // after "file:" makes a regular file.
        std::vector<std::string> existing;
        std::string lang;
        std::string expected;
    };
    // The rows fix an order of preference: the requested language's folder if it exists, then
    // another known folder that exists, then the requested language's name as a new path. With
    // Duplicati and Duplicados present and EN asked for, Duplicates is absent, so the answer is
    // Duplicados, whatever order the row lists them in.
    const std::vector<Row> rows = {
        {"English, lower-case code", {}, "en", "Duplicates"},
        {"English, upper-case code", {}, "EN", "Duplicates"},
        {"no language", {}, "", "Doublons"},
        {"French", {}, "FR", "Doublons"},
        {"unknown code", {}, "DE", "Doublons"},
        {"Portuguese shares the Spanish name", {}, "pt", "Duplicados"},
        {"French reuses an English folder", {"Duplicates"}, "FR", "Duplicates"},
        {"the requested language wins when both exist", {"Doublons", "Duplicates"}, "EN", "Duplicates"},
        {"first existing candidate in table order", {"Duplicati", "Duplicados"}, "EN", "Duplicados"},
        {"Spanish folder for an English operation", {"Duplicados"}, "EN", "Duplicados"},
        {"legacy folder is never chosen", {"_QUENZA_Duplicates"}, "EN", "Duplicates"},
        {"a file with the name is no folder", {"file:Doublons"}, "EN", "Duplicates"},
    };
    for (const auto& r : rows) {
        TempDir dest;
        for (const auto& e : r.existing) {
            // rfind with start 0 can match only at the beginning, so this is a prefix test;
            // substr(5) then drops the five characters of "file:".
            if (e.rfind("file:", 0) == 0) {
                dest.write(e.substr(5), "x");
            } else {
                fs::create_directory(dest / e);
            }
        }
        EXPECT_EQ(sorting::_dossier_doublons(dest.path(), r.lang), dest / r.expected) << r.name;
        // Choosing never creates anything.
        std::size_t count = 0;
        for ([[maybe_unused]] const auto& e : fs::directory_iterator(dest.path())) {
            ++count;
        }
        // Each listed name makes exactly one entry directly under the destination, so an equal
        // count means nothing was added there.
        EXPECT_EQ(count, r.existing.size()) << r.name;
    }
}

TEST(DuplicatesFolder, MissingDestination) {
    TempDir dir;
    // A destination that does not exist has no folder to reuse, so the language's own name is
    // joined to it and no error is raised.
    EXPECT_EQ(sorting::_dossier_doublons(dir / "nowhere", "IT"), dir / "nowhere" / "Duplicati");
    EXPECT_FALSE(fs::exists(dir / "nowhere"));
}

namespace {

// Clean-up fixture: a data folder outside the tree unless a test puts it in.
struct CleanupTree {
    // Must be declared before the variable that uses it: members are initialised in declaration
    // order, and the next initialiser calls local.path(). Destruction runs the other way, so the
    // folder outlives the setting that names it.
    TempDir local;
    ScopedEnv l{"LOCALAPPDATA", local.path().string()};
    TempDir src;

    void dirs(std::initializer_list<const char*> rels) const {
        for (const char* r : rels) {
            // Creates the parents too, so "one/two/three" alone gives three nested folders.
            fs::create_directories(src / r);
        }
    }
    // Looks at the entry itself without following links, so a symbolic link counts as present
    // whatever has become of its target.
    bool has(const char* rel) const { return fs::exists(fs::symlink_status(src / rel)); }
};

}  // namespace

TEST(EmptyFolderCleanup, NestedEmptyFoldersGoInOneCallAndTheRootStays) {
    CleanupTree t;
    // "one" holds a folder at first and becomes empty only after "three" and then "two" are gone,
    // so a single call has to work from the deepest folder upwards.
    t.dirs({"one/two/three", "solo"});
    sorting::_nettoyer_dossiers_vides(t.src.path());
    EXPECT_FALSE(t.has("one"));
    EXPECT_FALSE(t.has("solo"));
    EXPECT_TRUE(fs::is_directory(t.src.path()));
    EXPECT_TRUE(fs::is_empty(t.src.path()));
}

TEST(EmptyFolderCleanup, RootGivenWithTrailingSeparatorStays) {
    CleanupTree t;
    t.dirs({"a/b"});
    // A path ending in a separator does not compare equal to the same path without it, so a root
    // check by plain comparison would miss this form and the emptied root could be removed.
    sorting::_nettoyer_dossiers_vides(fs::path(t.src.path().string() + "/"));
    EXPECT_FALSE(t.has("a"));
    EXPECT_TRUE(fs::is_directory(t.src.path()));
}

// Every file of the tree is still there with its content: the clean-up only
// ever removes folders that hold nothing.
TEST(EmptyFolderCleanup, FoldersWithContentStayAndNoFileIsLost) {
    CleanupTree t;
    t.dirs({"photos/2023/empty", "docs/empty", "thumbs/empty"});
    t.src.write("photos/2023/a.jpg", "jpeg bytes");
    // A hidden file is content like any other: "thumbs" must stay although its only visible child
    // is an empty folder.
    t.src.write("thumbs/.thumbnail", "hidden content");
    t.src.write("docs/deep/er/note.txt", "note");
    sorting::_nettoyer_dossiers_vides(t.src.path());
    EXPECT_FALSE(t.has("photos/2023/empty"));
    EXPECT_FALSE(t.has("docs/empty"));
    EXPECT_FALSE(t.has("thumbs/empty"));
    EXPECT_EQ(read_file(t.src / "photos/2023/a.jpg"), "jpeg bytes");
    EXPECT_EQ(read_file(t.src / "thumbs/.thumbnail"), "hidden content");
    EXPECT_EQ(read_file(t.src / "docs/deep/er/note.txt"), "note");
}

TEST(EmptyFolderCleanup, NeverEntersWhatTheSourceWalkSkips) {
    CleanupTree t;
    TempDir outside;
    fs::create_directories(outside / "target/empty");
    // Most of the skipped places hold an empty folder that would vanish if the walk went in.
    // "plain/empty" is the counterpart that must go, which shows that the clean-up did run.
    t.dirs({".git/refs/tags", "$RECYCLE.BIN/empty", "System Volume Information", "systemfolder/empty",
            "junction/empty", "plain/empty"});
    fs::create_directory_symlink(outside / "target", t.src / "link");
    const fs::path system = t.src / "systemfolder";
    const fs::path junction = t.src / "junction";
    platform::OsFake fake;
    fake.attributes = [&](const fs::path& p) -> std::optional<std::uint32_t> {
        if (p == system) {
            return 0x4u;
        }
        return std::nullopt;
    };
    fake.reparse_tag = [&](const fs::path& p) -> std::optional<std::uint32_t> {
        if (p == junction) {
            return platform::REPARSE_TAG_MOUNT_POINT;
        }
        return std::nullopt;
    };
    // Declared after the fake and after the paths its lambdas capture by reference, so it is
    // destroyed before them.
    platform::ScopedOsFake scoped(fake);

    sorting::_nettoyer_dossiers_vides(t.src.path());

    struct Row {
        const char* rel;
        bool stays;
    };
    const std::vector<Row> rows = {
        {".git/refs/tags", true},      {"$RECYCLE.BIN/empty", true}, {"System Volume Information", true},
        {"systemfolder/empty", true},  {"junction/empty", true},     {"link", true},
        {"plain", false},
    };
    for (const auto& r : rows) {
        EXPECT_EQ(t.has(r.rel), r.stays) << r.rel;
    }
    // The folder behind the link is empty as well, so it would be lost if the link were followed.
    EXPECT_TRUE(fs::is_directory(outside / "target/empty"));
}

TEST(EmptyFolderCleanup, ProtectedFolderInsideTheSourceStays) {
    TempDir src;
    // The program's data folder lies inside the source being cleaned.
    ScopedEnv l{"LOCALAPPDATA", (src / "appdata").string()};
    // "logs" is as empty as the folder created next to it, so only its place under the data folder
    // can keep it.
    fs::create_directories(src / "appdata/QUENZA/logs");
    fs::create_directories(src / "empty");
    sorting::_nettoyer_dossiers_vides(src.path());
    EXPECT_TRUE(fs::is_directory(src / "appdata/QUENZA/logs"));
    EXPECT_FALSE(fs::exists(src / "empty"));
}

TEST(EmptyFolderCleanup, MissingFolderIsNoError) {
    TempDir dir;
    sorting::_nettoyer_dossiers_vides(dir / "missing");
    // An empty path gets the same treatment as a missing one: the call returns, and an exception
    // here would fail the test.
    sorting::_nettoyer_dossiers_vides("");
    EXPECT_FALSE(fs::exists(dir / "missing"));
}
