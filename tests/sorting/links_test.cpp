#include "sorting/links.h"

#include "platform/os.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <atomic>
#include <sys/stat.h>
#include <filesystem>
#include <string>

namespace fs = std::filesystem;
using namespace quenza::sorting;
using quenza::platform::OsFake;
using quenza::platform::ScopedOsFake;
using quenza::test::TempDir;

namespace {

// A tag faked on one entry, the real answer everywhere else.
OsFake tag_on(const fs::path& where, std::uint32_t tag) {
    OsFake f;
    f.reparse_tag = [where, tag](const fs::path& p) -> std::optional<std::uint32_t> {
        if (p == where) {
            return tag;
        }
        return std::nullopt;
    };
    return f;
}

// No tag anywhere, each question counted: how many levels a walk looked at.
OsFake counting(std::atomic<int>& walked) {
    OsFake f;
    f.reparse_tag = [&walked](const fs::path&) -> std::optional<std::uint32_t> {
        ++walked;
        return std::nullopt;
    };
    return f;
}

}  // namespace

TEST(LinkDetection, FolderAndAncestorsAreTested) {
    TempDir dir;
    fs::create_directories(dir / "real" / "Images");
    fs::create_directory_symlink(dir / "real", dir / "linked");
    fs::create_directory_symlink(dir / "gone", dir / "dangling");
    fs::create_directories(dir / "tri" / "2024");

    const struct {
        const char* name;
        fs::path folder;
        std::optional<std::uint32_t> tag_on_tri;  // a Windows tag faked on dir/tri
        bool link;
    } cases[] = {
        {"plain_folder", dir / "real" / "Images", std::nullopt, false},
        {"folder_is_a_symlink", dir / "linked", std::nullopt, true},
        {"below_a_symlink", dir / "linked" / "Images" / "2024", std::nullopt, true},
        {"dangling_symlink", dir / "dangling", std::nullopt, true},
        {"missing_folder_clean_ancestors", dir / "real" / "new" / "deeper", std::nullopt, false},
        {"below_a_junction", dir / "tri" / "2024", quenza::platform::REPARSE_TAG_MOUNT_POINT, true},
        {"junction_itself", dir / "tri", quenza::platform::REPARSE_TAG_MOUNT_POINT, true},
        {"cloud_placeholder_tag", dir / "tri" / "2024", 0x9000001Au, false},
        {"dedup_tag", dir / "tri" / "2024", 0x80000013u, false},
        {"dots_collapsed", dir / "real" / "Images" / ".." / "Images", std::nullopt, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        V42_DOSSIERS_SANS_LIEN().clear();
        std::optional<ScopedOsFake> fake;
        if (c.tag_on_tri) {
            fake.emplace(tag_on(dir / "tri", *c.tag_on_tri));
        }
        EXPECT_EQ(_dossier_contient_lien(c.folder), c.link);
        // Only an existing folder found free of links is remembered.
        bool remembered = !c.link && fs::is_directory(c.folder);
        EXPECT_EQ(V42_DOSSIERS_SANS_LIEN().size(), remembered ? 1u : 0u);
    }
}

// A sort adds files and folders to its destination folders one after the
// other: a folder stays trusted while it fills, and a link put in its
// place is still found.
TEST(LinkDetection, FolderStaysTrustedWhileItFillsUp) {
    TempDir dir;
    fs::create_directories(dir / "dest" / "2024" / "05");
    V42_DOSSIERS_SANS_LIEN().clear();
    ASSERT_FALSE(_dossier_contient_lien(dir / "dest" / "2024" / "05"));
    std::atomic<int> walked{0};
    {
        ScopedOsFake fake(counting(walked));
        for (int i = 0; i < 5; ++i) {
            dir.write("dest/2024/05/file" + std::to_string(i), "x");
            fs::create_directory(dir / "dest" / "2024" / "05" / ("sub" + std::to_string(i)));
            EXPECT_FALSE(_dossier_contient_lien(dir / "dest" / "2024" / "05"));
        }
        EXPECT_EQ(walked.load(), 0) << "answered from the table";
    }
    fs::rename(dir / "dest" / "2024" / "05", dir / "old-05");
    fs::create_directory_symlink(dir / "old-05", dir / "dest" / "2024" / "05");
    EXPECT_TRUE(_dossier_contient_lien(dir / "dest" / "2024" / "05"));
}

// The folder itself stays the same directory, but a level above it is
// renamed away and a link to it put in its place: the folder's path now
// leads outside the tree, and the table must not answer for it.
TEST(LinkDetection, TrustedFolderReachedThroughALinkAboveItIsWalkedAgain) {
    TempDir dir;
    fs::create_directories(dir / "dest" / "2024" / "05");
    V42_DOSSIERS_SANS_LIEN().clear();
    ASSERT_FALSE(_dossier_contient_lien(dir / "dest" / "2024" / "05"));
    ASSERT_FALSE(_dossier_contient_lien(dir / "dest" / "2024"));
    fs::rename(dir / "dest" / "2024", dir / "ailleurs");
    fs::create_directory_symlink(dir / "ailleurs", dir / "dest" / "2024");
    EXPECT_TRUE(_dossier_contient_lien(dir / "dest" / "2024" / "05"));
    EXPECT_TRUE(_dossier_contient_lien(dir / "dest" / "2024" / "05" / "nouveau"))
        << "nor for a folder below it";
}

TEST(LinkDetection, PathThatCannotBeMadeAbsoluteCountsAsALink) { EXPECT_TRUE(_dossier_contient_lien(fs::path())); }

TEST(LinkDetection, ClearedFolderIsAnsweredFromTheTable) {
    TempDir dir;
    fs::create_directories(dir / "a" / "b");
    V42_DOSSIERS_SANS_LIEN().clear();
    std::atomic<int> walked{0};
    ScopedOsFake fake(counting(walked));
    EXPECT_FALSE(_dossier_contient_lien(dir / "a" / "b"));
    const int first_walk = walked.load();
    EXPECT_GT(first_walk, 2);
    EXPECT_FALSE(_dossier_contient_lien(dir / "a" / "." / "b" / ""));
    EXPECT_EQ(walked.load(), first_walk);
}

TEST(LinkDetection, FolderReplacedByALinkIsCaughtDespiteTheTable) {
    TempDir dir;
    fs::create_directories(dir / "dest" / "2024");
    fs::create_directories(dir / "elsewhere" / "2024");
    V42_DOSSIERS_SANS_LIEN().clear();
    ASSERT_FALSE(_dossier_contient_lien(dir / "dest" / "2024"));

    // A long-running process must not trust the old answer: "dest" now leads
    // to another tree.
    fs::rename(dir / "dest", dir / "old-dest");
    fs::create_directory_symlink(dir / "elsewhere", dir / "dest");
    EXPECT_TRUE(_dossier_contient_lien(dir / "dest" / "2024"));
}

TEST(LinkDetection, TrustedAncestorEndsTheWalkButNotBelowIt) {
    TempDir dir;
    fs::create_directories(dir / "dest" / "2024");
    fs::create_directories(dir / "elsewhere" / "05");
    fs::create_directory_symlink(dir / "elsewhere", dir / "dest" / "link");
    V42_DOSSIERS_SANS_LIEN().clear();
    ASSERT_FALSE(_dossier_contient_lien(dir / "dest"));

    std::atomic<int> walked{0};
    {
        ScopedOsFake fake(counting(walked));
        // Only the levels below the trusted "dest" are looked at.
        EXPECT_FALSE(_dossier_contient_lien(dir / "dest" / "2024" / "05"));
        EXPECT_EQ(walked.load(), 2);
    }
    // A link between the trusted folder and the asked one is still found.
    EXPECT_TRUE(_dossier_contient_lien(dir / "dest" / "link" / "05"));
    EXPECT_TRUE(_dossier_contient_lien(dir / "dest" / "link"));

    // The trusted folder itself replaced by a link: its identity changed, so
    // it vouches for nothing and the walk finds the link.
    fs::rename(dir / "dest", dir / "old-dest");
    fs::create_directories(dir / "other" / "2024");
    fs::create_directory_symlink(dir / "other", dir / "dest");
    EXPECT_TRUE(_dossier_contient_lien(dir / "dest" / "2024"));
}

TEST(LinkDetection, MissingFolderIsWalkedAgainOnceItExists) {
    TempDir dir;
    V42_DOSSIERS_SANS_LIEN().clear();
    ASSERT_FALSE(_dossier_contient_lien(dir / "later"));
    fs::create_directory_symlink(dir.path(), dir / "later");
    EXPECT_TRUE(_dossier_contient_lien(dir / "later"));
}

// A trusted folder removed and replaced while the process runs, the new
// entry reusing the freed inode number (played through the seam, since the
// disk cannot be made to reuse one on demand).
TEST(LinkDetection, ReplacedFolderReusingTheInodeIsNotTrusted) {
    const struct {
        const char* name;
        bool by_a_link;  // else by a new folder
    } cases[] = {{"replaced_by_a_link_to_a_new_folder", true}, {"replaced_by_a_new_folder", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const fs::path dest = dir / "dest";
        fs::create_directories(dest);
        fs::create_directories(dir / "elsewhere");
        V42_DOSSIERS_SANS_LIEN().clear();
        struct stat old {};
        ASSERT_EQ(::lstat(dest.c_str(), &old), 0);
        ASSERT_FALSE(_dossier_contient_lien(dest));

        fs::rename(dest, dir / "old-dest");
        if (c.by_a_link) {
            fs::create_directory_symlink(dir / "elsewhere", dest);
        } else {
            fs::create_directory(dest);
        }
        // Whatever now stands at the path, and what a link there leads to,
        // shows the old folder's device and inode number.
        ScopedStatutDossierFake reuse([&](const fs::path& p, struct stat& st) {
            if (p == dest) {
                st.st_dev = old.st_dev;
                st.st_ino = old.st_ino;
            }
        });
        std::atomic<int> walked{0};
        ScopedOsFake fake(counting(walked));
        EXPECT_EQ(_dossier_contient_lien(dest), c.by_a_link);
        if (!c.by_a_link) {
            EXPECT_GT(walked.load(), 0) << "answered from the table";
        }
    }
}

TEST(LinkFreeTable, EmptiedWhenFullerThanItsLimitAtAnInsert) {
    DossiersSansLien table;
    for (std::size_t i = 0; i < DossiersSansLien::LIMIT + 1; ++i) {
        table.insert("/d/" + std::to_string(i), {1, i, 0});
    }
    EXPECT_EQ(table.size(), DossiersSansLien::LIMIT + 1);
    EXPECT_TRUE(table.contains("/d/0", {1, 0, 0}));
    table.insert("/d/new", {1, 99999, 5});
    EXPECT_EQ(table.size(), 1u);
    EXPECT_TRUE(table.contains("/d/new", {1, 99999, 5}));
    EXPECT_FALSE(table.contains("/d/new", {2, 99999, 5}));
    EXPECT_FALSE(table.contains("/d/new", {1, 99999, 6}));
}
