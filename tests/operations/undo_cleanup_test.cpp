/*
 * Builds small real folder trees in a temp folder, runs the empty-folder cleanup on them and
 * compares the folders left with an expected set. Each table row lists folders and files to
 * create, the paths restored files used to have, and a root; one test body plays them all. Two
 * further tests cover a link standing where a folder is expected and the path comparisons of
 * sorting/paths.h.
 */
#include "operations/undo_cleanup.h"
#include "sorting/paths.h"

#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>

namespace fs = std::filesystem;
using namespace quenza::operations;
using quenza::test::TempDir;

namespace {

// symlink_status looks at the link itself, so a link to a folder is not listed as one. The set
// makes the comparison independent of the order in which the disk gives the entries.
std::set<std::string> folders(const fs::path& root) {
    std::set<std::string> out;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
        if (fs::is_directory(it->symlink_status())) out.insert(fs::relative(it->path(), root).string());
    }
    return out;
}

}  // namespace

struct CleanupCase {
    const char* name;
    std::vector<std::string> make_folders;  // relative to the temp folder
    std::vector<std::string> make_files;
    // These files are never created: the cleanup runs once the undo has already taken them away,
    // so their folders may be empty.
    std::vector<std::string> destinations;  // restored files, relative
    std::string root;                       // relative; "" = none given
    std::set<std::string> remaining;        // folders left, relative
};

class EmptiedFolders : public ::testing::TestWithParam<CleanupCase> {};

TEST_P(EmptiedFolders, RemovesOnlyWhatTheUndoEmptiedInsideTheRoot) {
    const CleanupCase& c = GetParam();
    TempDir t;
    for (const auto& f : c.make_folders) fs::create_directories(t / f);
    for (const auto& f : c.make_files) t.write(f, "x");
    std::vector<std::string> dests;
    for (const auto& d : c.destinations) dests.push_back((t / d).string());

    // The empty root is tested before the join, because joining "" to the temp folder gives a
    // non-empty path and the case without a root would never be tried.
    _nettoyer_dossiers_vides_destination(dests, c.root.empty() ? std::string() : (t / c.root).string());

    EXPECT_EQ(folders(t.path()), c.remaining);
}

// In the first row 05 goes, then 2023, then Photos, and Tri stays as the root. Without a root, the
// folders 2023/05 and 2024/01 meet at Tri/Photos, which stays as the limit; a single folder is its
// own common folder, so nothing goes.
INSTANTIATE_TEST_SUITE_P(
    Table, EmptiedFolders,
    ::testing::Values(
        CleanupCase{"ChainUpToTheRoot", {"Tri/Photos/2023/05"}, {}, {"Tri/Photos/2023/05/a.jpg"}, "Tri", {"Tri"}},
        CleanupCase{"RootWithTrailingSeparator", {"Tri/Photos/2023/05"}, {}, {"Tri/Photos/2023/05/a.jpg"}, "Tri/",
                    {"Tri"}},
        CleanupCase{"AFolderWithAnotherFileStaysWithItsParents",
                    {"Tri/Photos/2023/05"},
                    {"Tri/Photos/2023/05/b.jpg"},
                    {"Tri/Photos/2023/05/a.jpg"},
                    "Tri",
                    {"Tri", "Tri/Photos", "Tri/Photos/2023", "Tri/Photos/2023/05"}},
        CleanupCase{"AHiddenFileKeepsItsFolder",
                    {"Tri/Photos/2023/05", "Tri/Photos/2023/06"},
                    {"Tri/Photos/2023/05/.thumbs"},
                    {"Tri/Photos/2023/05/a.jpg", "Tri/Photos/2023/06/b.jpg"},
                    "Tri",
                    {"Tri", "Tri/Photos", "Tri/Photos/2023", "Tri/Photos/2023/05"}},
        CleanupCase{"NoRootGivenUsesTheCommonFolder",
                    {"Tri/Photos/2023/05", "Tri/Photos/2024/01"},
                    {},
                    {"Tri/Photos/2023/05/a.jpg", "Tri/Photos/2024/01/b.jpg"},
                    "",
                    {"Tri", "Tri/Photos"}},
        CleanupCase{"NoRootAndOneFolderRemovesNothing",
                    {"Tri/Photos/2023/05"},
                    {},
                    {"Tri/Photos/2023/05/a.jpg", "Tri/Photos/2023/05/b.jpg"},
                    "",
                    {"Tri", "Tri/Photos", "Tri/Photos/2023", "Tri/Photos/2023/05"}},
        // A path that does not lie below the root never climbs out of it.
        CleanupCase{"ADestinationOutsideTheRootIsSkipped",
                    {"Tri", "Other/Empty/Deeper"},
                    {},
                    {"Other/Empty/Deeper/a.jpg"},
                    "Tri",
                    {"Tri", "Other", "Other/Empty", "Other/Empty/Deeper"}},
        CleanupCase{"TheRootItselfNeverGoes", {"Tri"}, {}, {"Tri/a.jpg"}, "Tri", {"Tri"}},
        CleanupCase{"NothingToDo", {"Tri/x"}, {}, {"", ""}, "Tri", {"Tri", "Tri/x"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(EmptiedFolders, ALinkToAnEmptyFolderIsNeverRemoved) {
    TempDir t;
    fs::create_directories(t / "Tri" / "Photos");
    fs::create_directories(t / "target");
    // The restored path runs through this link, whose target is empty: a test for emptiness that
    // followed the link would take it for a removable folder.
    fs::create_directory_symlink(t / "target", t / "Tri" / "Photos" / "05");
    _nettoyer_dossiers_vides_destination({(t / "Tri" / "Photos" / "05" / "a.jpg").string()}, (t / "Tri").string());
    EXPECT_TRUE(fs::is_symlink(t / "Tri" / "Photos" / "05"));
    EXPECT_TRUE(fs::is_directory(t / "target"));
}

TEST(UndoPaths, ComparisonForms) {
    EXPECT_EQ(quenza::sorting::normaliser_chemin("/a//b/./c/../d/"), "/a/b/d");
    EXPECT_EQ(quenza::sorting::normaliser_chemin("/"), "/");
    EXPECT_TRUE(quenza::sorting::strictement_sous("/a/b/c", "/a/b/"));
    // "/a/bc" starts with the text "/a/b" but is its sibling, so a plain prefix test would be
    // wrong here.
    EXPECT_FALSE(quenza::sorting::strictement_sous("/a/bc", "/a/b"));
    EXPECT_FALSE(quenza::sorting::strictement_sous("/a/b", "/a/b"));
    // "/" already ends with a separator; adding another before comparing would look for "//" and
    // miss "/x".
    EXPECT_TRUE(quenza::sorting::strictement_sous("/x", "/"));
#ifndef _WIN32
    EXPECT_NE(quenza::sorting::cle_chemin("/a/A.jpg"), quenza::sorting::cle_chemin("/a/a.jpg")) << "letter case counts on Linux";
#endif
}
