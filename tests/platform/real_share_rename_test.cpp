// A rename that never replaces, on a real network share (a folder of this
// machine mounted through sshfs), which has no atomic no-replace rename and
// numbers names rather than files. Skipped where FUSE or sshfs is missing.

#include "platform/os.h"

#include "support/sftp_share.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace quenza::test;

TEST(RealShareRename, TheFileItselfTakesTheNewNameAndAnExistingTargetIsKept) {
    TempDir dir;
    fs::create_directories(dir / "server");
    fs::create_directories(dir / "mnt");
    SftpShare share(dir / "server", dir / "mnt");
    if (!share.available()) GTEST_SKIP() << "no network share here: " << share.why_not();

    const fs::path from = dir.write("mnt/a.txt", "moved");
    const fs::path to = dir / "mnt" / "b.txt";
    const int fd = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    struct stat opened {};
    ASSERT_EQ(::fstat(fd, &opened), 0);

    EXPECT_FALSE(quenza::platform::rename_no_replace(from, to));
    struct stat arrived {};
    ASSERT_EQ(::lstat(to.c_str(), &arrived), 0);
    // What callers check before they delete or undo anything.
    EXPECT_EQ(arrived.st_dev, opened.st_dev);
    EXPECT_EQ(arrived.st_ino, opened.st_ino) << "the name must hold the file that was opened";
    EXPECT_FALSE(fs::exists(from));
    ::close(fd);

    const fs::path other = dir.write("mnt/c.txt", "kept");
    EXPECT_EQ(quenza::platform::rename_no_replace(to, other), std::make_error_code(std::errc::file_exists));
    EXPECT_EQ(read_file(dir / "server" / "c.txt"), "kept");
    EXPECT_EQ(read_file(dir / "server" / "b.txt"), "moved");
}
