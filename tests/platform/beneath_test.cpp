#include "platform/beneath.h"

#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <optional>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;
using quenza::test::read_file;
using quenza::test::TempDir;
namespace platform = quenza::platform;

namespace {

// Both ways of resolving: the kernel's, and the walk of an older kernel.
class Beneath : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        if (GetParam()) {
            walk_.emplace();
        }
        fs::create_directories(dir_ / "root/Documents/2015/06_Juin");
        fs::create_directories(dir_ / "outside");
        root_ = ::open((dir_ / "root").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ASSERT_GE(root_, 0);
    }
    void TearDown() override { ::close(root_); }

    // errno of a refused open, or 0 when it opened.
    int open_error(const std::string& relative, int flags = O_RDONLY) {
        const int fd = platform::open_beneath(root_, relative, flags);
        if (fd >= 0) {
            ::close(fd);
            return 0;
        }
        return errno;
    }

    TempDir dir_;
    int root_ = -1;
    std::optional<platform::ScopedWalkBeneath> walk_;
};

TEST_P(Beneath, ReachesAFileThroughPlainFolders) {
    dir_.write("root/Documents/2015/06_Juin/a.pdf", "alpha");
    const int fd = platform::open_beneath(root_, "Documents/2015/06_Juin/a.pdf", O_RDONLY);
    ASSERT_GE(fd, 0);
    char buf[8] = {};
    EXPECT_EQ(::read(fd, buf, sizeof buf), 5);
    ::close(fd);
    struct stat st {};
    EXPECT_EQ(platform::stat_beneath(root_, "Documents/2015/06_Juin/a.pdf", st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_size, 5);
}

// A folder renamed out of the root and a link to it put at its old name:
// the file it holds is out of reach, whatever it is.
TEST_P(Beneath, AFolderRenamedAwayWithALinkAtItsOldNameIsNotFollowed) {
    dir_.write("root/Documents/2015/06_Juin/a.pdf", "alpha");
    fs::rename(dir_ / "root/Documents/2015/06_Juin", dir_ / "outside/06_Juin");
    fs::create_directory_symlink(dir_ / "outside/06_Juin", dir_ / "root/Documents/2015/06_Juin");
    EXPECT_EQ(open_error("Documents/2015/06_Juin/a.pdf"), ELOOP);
    struct stat st {};
    EXPECT_NE(platform::stat_beneath(root_, "Documents/2015/06_Juin/a.pdf", st), 0);
    EXPECT_EQ(errno, ELOOP);
    // The same folder made relative to the link's folder, as a rename would.
    std::string last;
    EXPECT_LT(platform::open_parent_beneath(root_, "Documents/2015/06_Juin/a.pdf", last), 0);
    EXPECT_EQ(errno, ELOOP);
    EXPECT_EQ(read_file(dir_ / "outside/06_Juin/a.pdf"), "alpha");
}

TEST_P(Beneath, ALinkAtAnyLevelIsRefusedEvenToAFolderInsideTheRoot) {
    dir_.write("root/Documents/2015/06_Juin/a.pdf", "alpha");
    fs::create_directory_symlink(dir_ / "root/Documents", dir_ / "root/Docs");
    fs::create_symlink(dir_ / "root/Documents/2015/06_Juin/a.pdf", dir_ / "root/Documents/b.pdf");
    EXPECT_EQ(open_error("Docs/2015/06_Juin/a.pdf"), ELOOP);
    EXPECT_EQ(open_error("Documents/b.pdf"), ELOOP);
    // The link itself is looked at, never followed.
    struct stat st {};
    ASSERT_EQ(platform::stat_beneath(root_, "Documents/b.pdf", st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
}

TEST_P(Beneath, NamesThatAreNotPlainAreRefusedBeforeAnyLookup) {
    dir_.write("root/a.txt", "x");
    dir_.write("outside/secret", "y");
    struct Case {
        const char* name;
        std::string relative;
    };
    const Case cases[] = {
        {"empty", ""},
        {"absolute", (dir_ / "outside/secret").string()},
        {"up and out", "../outside/secret"},
        {"up inside", "Documents/../a.txt"},
        {"dot", "./a.txt"},
        {"doubled slash", "Documents//2015"},
        {"trailing slash", "Documents/"},
        {"cut by a NUL", std::string("a.txt\0.QUENZA-copy-0.tmp", 24)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(open_error(c.relative), EINVAL);
        struct stat st {};
        EXPECT_NE(platform::stat_beneath(root_, c.relative, st), 0);
        std::string last;
        EXPECT_LT(platform::open_parent_beneath(root_, c.relative, last), 0);
    }
}

TEST_P(Beneath, AFileWhereAFolderShouldBeIsNotAFolder) {
    dir_.write("root/plain", "x");
    EXPECT_EQ(open_error("plain/a.txt"), ENOTDIR);
    EXPECT_EQ(open_error("missing/a.txt"), ENOENT);
}

// The parent is the folder actually reached: a rename through it stays
// there even when the path is changed after the lookup.
TEST_P(Beneath, TheParentHoldsTheLastNameForTheAtCalls) {
    dir_.write("root/Documents/2015/06_Juin/a.pdf", "alpha");
    std::string last;
    const int parent = platform::open_parent_beneath(root_, "Documents/2015/06_Juin/a.pdf", last);
    ASSERT_GE(parent, 0);
    EXPECT_EQ(last, "a.pdf");
    fs::rename(dir_ / "root/Documents/2015/06_Juin", dir_ / "root/Documents/2015/renamed");
    fs::create_directory(dir_ / "root/Documents/2015/06_Juin");
    EXPECT_EQ(::renameat(parent, "a.pdf", parent, "b.pdf"), 0);
    ::close(parent);
    EXPECT_EQ(read_file(dir_ / "root/Documents/2015/renamed/b.pdf"), "alpha");
    EXPECT_TRUE(fs::is_empty(dir_ / "root/Documents/2015/06_Juin"));

    const int self = platform::open_parent_beneath(root_, "top.txt", last, O_RDONLY);
    ASSERT_GE(self, 0);
    EXPECT_EQ(last, "top.txt");
    struct stat a {}, b {};
    ASSERT_EQ(::fstat(self, &a), 0);
    ASSERT_EQ(::fstat(root_, &b), 0);
    EXPECT_EQ(a.st_ino, b.st_ino);
    EXPECT_EQ(::fsync(self), 0);
    ::close(self);
}

TEST_P(Beneath, CreatesAFileOnlyWhereItIsReachedWithoutALink) {
    fs::create_directory_symlink(dir_ / "outside", dir_ / "root/Documents/out");
    EXPECT_LT(platform::open_beneath(root_, "Documents/out/new.txt", O_WRONLY | O_CREAT | O_EXCL, 0600), 0);
    EXPECT_EQ(errno, ELOOP);
    EXPECT_TRUE(fs::is_empty(dir_ / "outside"));
    const int fd = platform::open_beneath(root_, "Documents/new.txt", O_WRONLY | O_CREAT | O_EXCL, 0600);
    ASSERT_GE(fd, 0);
    ::close(fd);
    EXPECT_TRUE(fs::is_regular_file(dir_ / "root/Documents/new.txt"));
}

INSTANTIATE_TEST_SUITE_P(KernelAndWalk, Beneath, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Walk" : "Kernel"; });

}  // namespace
