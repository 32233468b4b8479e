/*
 * Exercises the quenza::platform calls for files, volumes, mounts, environment-based folders and
 * system facts, on the real Linux system where it can supply the case and through an OsFake where
 * it cannot. The tests share no variables but do share process-wide state: the environment, the
 * installed fake and the error box handler. A change to that state therefore lives in a scoped
 * object or is undone before the test ends. ASSERT guards an optional that is dereferenced
 * afterwards, while EXPECT lets the other checks go on.
 */
#include "platform/os.h"

#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <ctime>
#include <fstream>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace fs = std::filesystem;
using quenza::test::read_file;
using quenza::test::ScopedEnv;
using quenza::test::TempDir;
namespace platform = quenza::platform;

TEST(RenameNoReplace, MovesWhenTargetIsFree) {
    TempDir dir;
    auto src = dir.write("a.txt", "alpha");
    auto dst = dir / "b.txt";
    // The call gives back a std::error_code, which converts to false when it holds no error, so
    // EXPECT_FALSE asserts success.
    EXPECT_FALSE(platform::rename_no_replace(src, dst));
    EXPECT_FALSE(fs::exists(src));
    EXPECT_EQ(read_file(dst), "alpha");
}

TEST(RenameNoReplace, RefusesExistingTargetAndKeepsBothFiles) {
    TempDir dir;
    auto src = dir.write("a.txt", "new content");
    auto dst = dir.write("b.txt", "user file");
    auto ec = platform::rename_no_replace(src, dst);
    // Two error_code objects are equal only if value and category both match, so the error has to
    // come back in the generic category. The same number in the system category would fail here.
    EXPECT_EQ(ec, std::make_error_code(std::errc::file_exists));
    EXPECT_EQ(read_file(dst), "user file");
    EXPECT_EQ(read_file(src), "new content");
}

TEST(RenameNoReplace, RefusesExistingFolderTarget) {
    TempDir dir;
    auto src = dir.write("a.txt", "x");
    fs::create_directory(dir / "target");
    // Asks only for some error, whichever it is; what matters is that the folder is neither
    // replaced nor entered.
    EXPECT_TRUE(platform::rename_no_replace(src, dir / "target"));
    EXPECT_TRUE(fs::exists(src));
    EXPECT_TRUE(fs::is_directory(dir / "target"));
}

// Many writers race for one free name: exactly one wins and every other file
// stays where it was, so no content is ever lost to the race.
TEST(RenameNoReplace, RaceForOneNameLosesNothing) {
    TempDir dir;
    constexpr int kWriters = 16;
    std::vector<fs::path> sources;
    for (int i = 0; i < kWriters; ++i) {
        sources.push_back(dir.write("src" + std::to_string(i), "content " + std::to_string(i)));
    }
    auto target = dir / "target.txt";
    std::atomic<int> winners{0};
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (int i = 0; i < kWriters; ++i) {
        // i is captured by value because the loop changes it while the threads run. The rest is
        // captured by reference and outlives the threads, which are joined below.
        threads.emplace_back([&, i] {
            // Spins until every thread has been created, so the renames start close together
            // instead of the first thread finishing before the last one exists.
            while (!go.load()) {
            }
            if (!platform::rename_no_replace(sources[static_cast<std::size_t>(i)], target)) {
                ++winners;
            }
        });
    }
    go = true;
    for (auto& t : threads) {
        t.join();
    }
    EXPECT_EQ(winners.load(), 1);
    int remaining = 0;
    for (const auto& s : sources) {
        remaining += fs::exists(s) ? 1 : 0;
    }
    // With 16 writers, one source is gone and 15 remain. Together with the target this accounts
    // for every file written.
    EXPECT_EQ(remaining, kWriters - 1);
    std::string won = read_file(target);
    // rfind with position 0 can only match at the very start, so this is a prefix test. Which
    // writer won is left open.
    EXPECT_EQ(won.rfind("content ", 0), 0u);
}

TEST(DataFolder, FollowsLocalAppData) {
    TempDir dir;
    ScopedEnv env("LOCALAPPDATA", dir.path().string());
    EXPECT_EQ(platform::app_data_dir(), dir.path() / "QUENZA");
    EXPECT_EQ(platform::log_dir(), dir.path() / "QUENZA" / "logs");
    EXPECT_TRUE(platform::ensure_app_dirs());
    // The logs folder lies inside the data folder, so finding it shows that both levels exist.
    EXPECT_TRUE(fs::is_directory(dir.path() / "QUENZA" / "logs"));
}

TEST(DataFolder, FallsBackToXdgDataHome) {
    TempDir dir;
    ScopedEnv local("LOCALAPPDATA", "");
    ScopedEnv xdg("XDG_DATA_HOME", dir.path().string());
    // The same QUENZA subfolder is appended whichever variable supplies the base.
    EXPECT_EQ(platform::app_data_dir(), dir.path() / "QUENZA");
}

TEST(UserName, PrefersUsernameOverUser) {
    {
        // The inner block ends this pair of overrides before the next pair is made, so the second
        // check does not nest inside the first.
        ScopedEnv a("USERNAME", "alice");
        ScopedEnv b("USER", "bob");
        EXPECT_EQ(platform::user_name(), "alice");
    }
    ScopedEnv a("USERNAME", "");
    ScopedEnv b("USER", "bob");
    EXPECT_EQ(platform::user_name(), "bob");
}

TEST(Attributes, HiddenBitOnlyForDotNames) {
    TempDir dir;
    // The whole value is compared, not one bit: a leading dot gives exactly 0x2 and a plain name
    // exactly 0, so any further bit would fail too.
    EXPECT_EQ(platform::file_attributes(dir.write(".hidden", "")), 0x2u);
    EXPECT_EQ(platform::file_attributes(dir.write("visible.txt", "")), 0u);
}

TEST(ReparseTag, SymlinkHasTheSymlinkTag) {
    TempDir dir;
    fs::create_directory(dir / "real");
    fs::create_directory_symlink(dir / "real", dir / "link");
    // The tag has to be read from the link itself. Following it would reach the real folder, whose
    // tag is 0.
    EXPECT_EQ(platform::reparse_tag(dir / "link"), platform::REPARSE_TAG_SYMLINK);
    EXPECT_EQ(platform::reparse_tag(dir / "real"), 0u);
}

TEST(OsFake, OverridesAndRestores) {
    TempDir dir;
    auto f = dir.write("file.txt", "");
    {
        platform::OsFake fake;
        // The hooks capture dir and f by reference; both are declared outside this block and so
        // outlive the fake.
        fake.attributes = [&](const fs::path& p) -> std::optional<std::uint32_t> {
            if (p == f) {
                return 0x1000u;
            }
            return std::nullopt;
        };
        fake.reparse_tag = [&](const fs::path& p) -> std::optional<std::uint32_t> {
            if (p == dir.path()) {
                return platform::REPARSE_TAG_MOUNT_POINT;
            }
            return std::nullopt;
        };
        // Nothing named "other" is created on disk, so the number given here is what sets it apart
        // from f.
        fake.volume = [&](const fs::path& p) -> std::optional<std::uint64_t> {
            return p.filename() == "other" ? std::optional<std::uint64_t>(999999) : std::nullopt;
        };
        fake.drive_type = [](const fs::path&) { return std::optional(platform::DriveType::Network); };
        // Installed only once the hooks are filled in, so the checks hold whether the fake is
        // copied or referred to.
        platform::ScopedOsFake scoped(fake);
        EXPECT_EQ(platform::file_attributes(f), 0x1000u);
        EXPECT_EQ(platform::reparse_tag(dir.path()), platform::REPARSE_TAG_MOUNT_POINT);
        EXPECT_FALSE(platform::same_volume(f, dir / "other"));
        EXPECT_EQ(platform::drive_type(f), platform::DriveType::Network);
    }
    // With the scoped fake gone the same questions get the machine's answers: no attribute bits,
    // and one volume for both paths, since the absent "other" is judged by the folder it would be
    // in.
    EXPECT_EQ(platform::file_attributes(f), 0u);
    EXPECT_TRUE(platform::same_volume(f, dir / "other"));
}

TEST(Volume, NotYetExistingPathUsesItsNearestAncestor) {
    TempDir dir;
    auto f = dir.write("a.txt", "");
    // Neither "not" nor "yet" exists, so the search climbs to dir, which also holds f.
    EXPECT_TRUE(platform::same_volume(f, dir / "not" / "yet" / "there.txt"));
}

TEST(Volume, SharedMemoryIsAnotherVolume) {
    if (!fs::is_directory("/dev/shm")) {
        GTEST_SKIP() << "no /dev/shm";
    }
    TempDir dir;
    auto a = platform::volume_id(dir.path());
    auto b = platform::volume_id("/dev/shm");
    ASSERT_TRUE(a && b);
    // Equal ids mean the temporary folder is on the same device, so there are no two volumes to
    // tell apart.
    if (*a == *b) {
        GTEST_SKIP() << "/dev/shm shares the temporary folder's device";
    }
    EXPECT_FALSE(platform::same_volume(dir.path(), "/dev/shm"));
    EXPECT_EQ(platform::drive_type("/dev/shm"), platform::DriveType::RamDisk);
}

TEST(CreationTime, ReadableForAFileAndAbsentForAMissingOne) {
    TempDir dir;
    auto f = dir.write("a.txt", "x");
    auto t = platform::creation_time_ns(f);
    ASSERT_TRUE(t.has_value());
    EXPECT_GT(*t, 0);
    EXPECT_FALSE(platform::creation_time_ns(dir / "missing").has_value());
    EXPECT_TRUE(platform::set_creation_time_ns(f, 0).ok);
}

// Read through a descriptor (a path one too), it is what the path gives,
// and it stays the opened file's once another file takes the name.
TEST(CreationTime, ThroughADescriptorIsTheOpenedFilesOwn) {
    TempDir dir;
    const fs::path f = dir.write("a.txt", "x");
    // Moves the write time two days back, so it differs plainly from the creation time and from
    // the write time of the replacement file made below.
    fs::last_write_time(f, fs::last_write_time(f) - std::chrono::hours(48));
    // An O_PATH descriptor refers to the file without opening its content: reading through it
    // fails, but its metadata can still be queried. Both kinds must give the same answer.
    for (const int flags : {O_RDONLY | O_CLOEXEC, O_PATH | O_NOFOLLOW | O_CLOEXEC}) {
        const int fd = ::open(f.c_str(), flags);
        ASSERT_GE(fd, 0);
        const auto by_path = platform::creation_time_ns(f);
        EXPECT_EQ(platform::creation_time_ns(fd), by_path);
        const fs::path kept = dir / "kept.txt";
        // A rename keeps the inode, so fd follows the file to kept.txt while a.txt becomes a
        // different file. Looking the time up again by the old name would then describe the wrong
        // one.
        fs::rename(f, kept);
        dir.write("a.txt", "another");
        EXPECT_EQ(platform::creation_time_ns(fd), platform::creation_time_ns(kept));
        // Puts the first file back under its name, so that the second pass opens the same file as
        // the first.
        fs::remove(f);
        fs::rename(kept, f);
        ::close(fd);
    }
    // A descriptor that is not open yields an empty optional rather than a time.
    EXPECT_FALSE(platform::creation_time_ns(-1).has_value());
}

TEST(ProtectedLocations, IncludeSystemAndOwnDataFolder) {
    TempDir dir;
    ScopedEnv env("LOCALAPPDATA", dir.path().string());
    // HOME supplies the .config and .cache entries below, and LOCALAPPDATA the program's own
    // folder. Both are pinned so the expected paths do not depend on who runs the test.
    ScopedEnv home("HOME", "/home/someone");
    auto list = platform::protected_system_locations();
    // Paths are compared as written, component by component, so "/etc/" in the list would not
    // count as "/etc".
    auto has = [&](const fs::path& p) { return std::find(list.begin(), list.end(), p) != list.end(); };
    for (const char* p : {"/", "/etc", "/usr", "/proc", "/var", "/home/someone/.config", "/home/someone/.cache"}) {
        EXPECT_TRUE(has(p)) << p;
    }
    EXPECT_TRUE(has(dir.path() / "QUENZA"));
}

TEST(ErrorBox, GoesToTheInstalledHandler) {
    std::string seen;
    platform::set_error_box_handler([&](const std::string& t, const std::string& m) { seen = t + "|" + m; });
    platform::show_error_box("Title", "Text");
    // The handler writes to the local string, so it has to be removed before the test returns; a
    // later box would otherwise write to a destroyed object.
    platform::set_error_box_handler(nullptr);
    EXPECT_EQ(seen, "Title|Text");
}

TEST(SystemFacts, MemoryAndUptimeAreRead) {
    auto m = platform::memory_status();
    ASSERT_TRUE(m.has_value());
    EXPECT_GT(m->total_bytes, 0u);
    EXPECT_LE(m->available_bytes, m->total_bytes);
    EXPECT_TRUE(platform::uptime_ms().has_value());
}

TEST(SystemFacts, BootTimeIsInThePastAndAgreesWithTheUptime) {
    const auto boot = platform::boot_time_s();
    const auto uptime = platform::uptime_ms();
    ASSERT_TRUE(boot && uptime);
    // std::time counts whole seconds, so now can lag by almost one; the tolerance of 5 below
    // covers that and the delay between the readings. With an uptime of 3,600,000 ms, the boot
    // time must lie within 5 s of now - 3600.
    const double now = static_cast<double>(std::time(nullptr));
    EXPECT_LT(*boot, now);
    // Both read the time since the start; they differ only by the reading.
    EXPECT_NEAR(now - *boot, static_cast<double>(*uptime) / 1000.0, 5.0);
}

TEST(SystemFacts, BootTimeAndMemoryFollowTheFakeEvenWhenItCannotTell) {
    {
        platform::OsFake fake;
        fake.boot_time = [] { return std::optional<double>(1234.5); };
        fake.memory = [] { return std::optional<platform::MemoryStatus>(platform::MemoryStatus{2048, 1024, 50}); };
        platform::ScopedOsFake scoped(fake);
        EXPECT_EQ(platform::boot_time_s(), 1234.5);
        ASSERT_TRUE(platform::memory_status().has_value());
        EXPECT_EQ(platform::memory_status()->total_bytes, 2048u);
    }
    {
        platform::OsFake fake;
        // An empty answer from a hook is itself the answer: the call must pass it on. Falling back
        // to the machine would produce a value and fail the checks below.
        fake.boot_time = [] { return std::optional<double>(); };
        fake.memory = [] { return std::optional<platform::MemoryStatus>(); };
        platform::ScopedOsFake scoped(fake);
        EXPECT_FALSE(platform::boot_time_s().has_value());
        EXPECT_FALSE(platform::memory_status().has_value());
    }
    EXPECT_TRUE(platform::boot_time_s().has_value());
}

TEST(Volume, RootOfAVolumeIsAMountPoint) {
    TempDir dir;
    EXPECT_TRUE(platform::is_volume_root("/"));
    // The trailing slash must not hide that /proc is a mount point.
    EXPECT_TRUE(platform::is_volume_root("/proc/"));
    EXPECT_FALSE(platform::is_volume_root(dir.path()));
    EXPECT_FALSE(platform::is_volume_root(""));
}

TEST(SystemFacts, SystemIdentificationWithoutTheMachineName) {
    const std::string nom = platform::os_name();
    EXPECT_EQ(nom.rfind("Linux ", 0), 0u) << nom;
    EXPECT_FALSE(platform::os_description().empty());
    // The buffer is zeroed and its last byte held back from gethostname, because a truncated name
    // may come without a terminating null.
    char hote[256] = {};
    // A very short machine name could occur in the text by chance: "nux" is found in anything that
    // starts with "Linux ". Names under four characters are therefore not searched for.
    if (::gethostname(hote, sizeof hote - 1) == 0 && std::string(hote).size() >= 4) {
        EXPECT_EQ(nom.find(hote), std::string::npos);
        EXPECT_EQ(platform::os_description().find(hote), std::string::npos);
    }
}

TEST(MountTable, LinesAreReadWithTheirEscapesAndBadLinesSkipped) {
    // In the table \040 is an octal escape for a space (4 * 8 = 32). The blank line, the line with
    // two fields and the one whose mount point is relative have to be dropped. The last line
    // separates fields with tabs and has no final newline, yet still counts.
    const auto m = platform::parse_mount_table(
        "/dev/sda1 / ext4 rw 0 0\n"
        "server:/srv/a\\040b /mnt/nas\\040docs/ nfs4 rw 0 0\n"
        "\n"
        "only two\n"
        "proc relative proc rw 0 0\n"
        "gvfsd-fuse\t/run/user/1000/gvfs\tfuse.gvfsd-fuse rw 0 0");
    // Six lines give three entries, in table order. Each keeps the first three fields, with
    // escapes decoded and the trailing slash of the mount point removed.
    EXPECT_EQ(m, (std::vector<platform::MountEntry>{{"/dev/sda1", "/", "ext4"},
                                                   {"server:/srv/a b", "/mnt/nas docs", "nfs4"},
                                                   {"gvfsd-fuse", "/run/user/1000/gvfs", "fuse.gvfsd-fuse"}}));
}

TEST(MountTable, ThePlaceOfAPathAndItsDriveTypeFollowTheTable) {
    TempDir d;
    // Resolves any links in the temporary folder's path, so the table's mount points and the paths
    // looked up share one real prefix.
    const std::string t = fs::canonical(d.path()).string();
    const std::string table = "/dev/sda1 / ext4 rw 0 0\n"
                              "gvfsd-fuse " + t + "/gvfs fuse.gvfsd-fuse rw 0 0\n"
                              "kio-fuse " + t + "/kio fuse.kio-fuse rw 0 0\n"
                              "tmpfs " + t + "/gvfs/hidden tmpfs rw 0 0\n";
    platform::OsFake fake;
    fake.mount_table = [table]() -> std::optional<std::string> { return table; };
    platform::ScopedOsFake scoped(fake);
    struct Row {
        const char* nom;
        std::string chemin;
        std::string point;
        std::string backend;
        platform::DriveType type;
    };
    // The deepest mount point containing the path wins: gvfs/hidden/a lies under "/", "gvfs" and
    // "gvfs/hidden", and gets the last. Under gvfs the backend is the text before the colon of the
    // first component, as in "smb-share:server=nas"; under kio-fuse it is the whole first
    // component, as in "sftp". The backend then decides the drive type, so one mount can give both
    // Network and Fixed. The test creates none of these folders, so the answers come from the
    // table.
    const std::vector<Row> rows = {
        {"gvfs share", t + "/gvfs/smb-share:server=nas,share=docs/a", t + "/gvfs", "smb-share",
         platform::DriveType::Network},
        {"gvfs account", t + "/gvfs/google-drive:host=gmail.com,user=m/a", t + "/gvfs", "google-drive",
         platform::DriveType::Fixed},
        {"gvfs camera", t + "/gvfs/gphoto2:host=Camera/a", t + "/gvfs", "gphoto2", platform::DriveType::Fixed},
        {"a mount below another", t + "/gvfs/hidden/a", t + "/gvfs/hidden", "", platform::DriveType::RamDisk},
        {"kio-fuse server", t + "/kio/sftp/host/a", t + "/kio", "sftp", platform::DriveType::Network},
        {"kio-fuse archive", t + "/kio/tar/a.tar/b", t + "/kio", "tar", platform::DriveType::Fixed},
        {"the root", t + "/elsewhere", "/", "", platform::DriveType::Fixed},
    };
    for (const Row& r : rows) {
        const auto place = platform::mount_place(r.chemin);
        ASSERT_TRUE(place.has_value()) << r.nom;
        EXPECT_EQ(place->mount.point, r.point) << r.nom;
        EXPECT_EQ(place->backend, r.backend) << r.nom;
        EXPECT_EQ(platform::drive_type(r.chemin), r.type) << r.nom;
    }
}

namespace {

// Returns the number after "name:" in this process's status, or -1 if no line has that name.
// std::stol skips the tab before the digits and ignores what follows them, but throws if the value
// does not start with a number.
long status_field(const char* name) {
    std::ifstream in("/proc/self/status");
    // The colon keeps a name from matching a longer one that begins with it.
    const std::string key = std::string(name) + ":";
    for (std::string line; std::getline(in, line);) {
        if (line.rfind(key, 0) == 0) return std::stol(line.substr(key.size()));
    }
    return -1;
}

// The count includes the descriptor the iterator itself holds on the folder. Two calls can still
// be compared, since both include it.
std::size_t open_descriptors() {
    std::size_t n = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator("/proc/self/fd")) ++n;
    return n;
}

}  // namespace

// Grown once to what is asked (never past the limit), and nothing is left
// open by it.
TEST(DescriptorTable, GrowsInOneStepAndKeepsNothingOpen) {
    const std::size_t limite = platform::descriptor_limit().value_or(1 << 20);
    const long avant = status_field("FDSize");
    ASSERT_GT(avant, 0);
    // Asks for four times the present size so that growth is needed. From 256 slots this is 1024,
    // but under a limit of 512 only 512 are expected.
    const std::size_t voulu = static_cast<std::size_t>(avant) * 4;
    const std::size_t ouverts = open_descriptors();
    platform::grow_descriptor_table(voulu);
    // FDSize is the number of slots the kernel has allocated, not of open files. It may allocate
    // more than was asked, hence "at least".
    EXPECT_GE(static_cast<std::size_t>(status_field("FDSize")), std::min(voulu, limite));
    EXPECT_EQ(open_descriptors(), ouverts);
}
