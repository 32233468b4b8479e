/*
 * Checks that putting files into place loses no source and replaces no existing target. A copy is
 * written to a hidden temporary beside the target and then renamed; a move is a plain rename on
 * one volume, and across volumes a verified copy followed by the deletion of the source. The
 * helpers build contents, list trees and supply two volumes, and put runs one scenario through
 * each way of transfer. Faults and races come in through the TransferFaults hooks, the OS fake and
 * exchanges of names, installed by scoped objects. Most tests then judge three things: the status,
 * the bytes at both ends, and whether a temporary is left.
 */
#include "sorting/transfer.h"

#include "platform/numeric.h"
#include "platform/os.h"
#include "sorting/hash_cache.h"
#include "sorting/destination_index.h"
#include "sorting/links.h"
#include "sorting/root_guard.h"
#include "support/swap_loop.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <random>
#include <regex>
#include <string>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <sys/stat.h>
#include <vector>

namespace fs = std::filesystem;
using namespace quenza::sorting;
using quenza::platform::OsFake;
using quenza::platform::ScopedOsFake;
using quenza::test::read_file;
using quenza::test::TempDir;

namespace {

// Sizes below are given in this unit because the copy works in blocks of it, and block and
// checkpoint counts follow from it.
constexpr std::size_t MiB = 1048576;

// A fixed seed gives the same bytes on each run, and blocks that differ from one another, so a
// lost or misplaced block changes the comparison.
std::string bytes_of(std::size_t n, unsigned seed = 1) {
    std::mt19937 gen(seed);
    std::string s(n, '\0');
    for (auto& c : s) {
        c = static_cast<char>(gen());
    }
    return s;
}

// Every entry below `root`, so that a leftover temporary or a stray folder
// shows up by name.
std::vector<std::string> tree(const fs::path& root) {
    std::vector<std::string> out;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
        out.push_back(fs::relative(it->path(), root).string());
    }
    // Directory iteration has no fixed order, and callers compare the list with an exact one.
    std::sort(out.begin(), out.end());
    return out;
}

// Looks for the fixed middle part of the names temp_path_for makes, at any depth. The root has to
// exist, since the iterator throws on a path that is not there.
bool has_temporary(const fs::path& root) {
    for (const auto& name : tree(root)) {
        if (name.find(".QUENZA-copy-") != std::string::npos) {
            return true;
        }
    }
    return false;
}

// Follows links, so tests that need the entry itself call lstat. The result of the call is not
// looked at, so the path should be known to exist.
struct stat stat_of(const fs::path& p) {
    struct stat st {};
    ::stat(p.c_str(), &st);
    return st;
}

// Seconds and nanoseconds in one integer, so times compare exactly: 1,500,000,000 s and 42 ns give
// 1,500,000,000,000,000,042.
std::int64_t mtime_ns(const fs::path& p) {
    struct stat st = stat_of(p);
    return static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1'000'000'000LL + st.st_mtim.tv_nsec;
}

// Sets access and modification time to the same value; the second entry of the array is the
// modification time.
void set_mtime_ns(const fs::path& p, std::int64_t sec, long nsec) {
    struct timespec t[2] = {{sec, nsec}, {sec, nsec}};
    ::utimensat(AT_FDCWD, p.c_str(), t, 0);
}

// A folder on another device than the temporary folder (tmpfs under
// /dev/shm here), or nothing when the machine has none.
class OtherDeviceDir {
public:
    OtherDeviceDir() {
        std::error_code ec;
        // The folder test comes first, so stat_of is only asked about /dev/shm when it exists.
        // Equal device numbers mean the temporary folder is on the same file system, which would
        // be no use here.
        if (!fs::is_directory("/dev/shm", ec) || stat_of("/dev/shm").st_dev == stat_of(fs::temp_directory_path()).st_dev) {
            return;
        }
        std::random_device rd;
        fs::path p = fs::path("/dev/shm") / ("quenza-test-" + std::to_string(rd()) + std::to_string(rd()));
        // True only when this call made the folder. If the name was taken, root_ stays empty,
        // available() says no, and the destructor removes nothing it did not create.
        if (fs::create_directory(p, ec)) {
            root_ = p;
        }
    }
    ~OtherDeviceDir() {
        // The overload with an error code is used because an exception leaving a destructor would
        // end the program.
        std::error_code ec;
        if (!root_.empty()) {
            fs::remove_all(root_, ec);
        }
    }
    bool available() const { return !root_.empty(); }
    const fs::path& path() const { return root_; }

private:
    fs::path root_;
};

// Two places on different volumes: a real second device when there is one,
// else two folders of the temporary folder that the OS fake puts on
// different volumes.
class TwoVolumes {
public:
    TwoVolumes() {
        if (other_.available()) {
            src_root_ = other_.path();
        } else {
            src_root_ = dir_ / "volume-a";
            fs::create_directory(src_root_);
            OsFake f;
            fs::path a = src_root_;
            // The folder is captured by value because the hook is used long after the
            // constructor's locals are gone. A path below volume-a gives a relative path such as
            // "x.jpg" and volume 1; one in volume-b gives "../volume-b/x.jpg", whose first part is
            // "..", and volume 2.
            f.volume = [a](const fs::path& p) -> std::optional<std::uint64_t> {
                auto rel = p.lexically_relative(a);
                bool under_a = !rel.empty() && *rel.begin() != "..";
                return under_a ? 1u : 2u;
            };
            fake_.emplace(f);
        }
        dst_root_ = dir_ / "volume-b";
        fs::create_directory(dst_root_);
    }
    const fs::path& src_root() const { return src_root_; }
    const fs::path& dst_root() const { return dst_root_; }
    bool real() const { return other_.available(); }

private:
    // Members are destroyed in reverse order: the fake goes first, then the folder on the other
    // device, then this one. The constructor relies on the order too, since it builds paths from
    // dir_ and asks other_ whether it is available.
    TempDir dir_;
    OtherDeviceDir other_;
    std::optional<ScopedOsFake> fake_;
    fs::path src_root_;
    fs::path dst_root_;
};

// A file that cannot be read gives an empty string, which the move functions are handed elsewhere
// as "no hash given".
std::string digest_of(const fs::path& p) {
    std::error_code ec;
    return _calculer_hash_fichier(p, {}, ec).value_or("");
}

// The three ways a file is put into place.
enum class Mode { Copy, MoveSameVolume, MoveOtherVolume };
const char* mode_name(Mode m) {
    switch (m) {
        case Mode::Copy:
            return "copy";
        case Mode::MoveSameVolume:
            return "move_same_volume";
        case Mode::MoveOtherVolume:
            return "move_other_volume";
    }
    return "";
}

// Gives each mode a source and a destination root. Copies and moves on one volume share one
// temporary folder, and only MoveOtherVolume uses the pair. When the pair rests on the OS fake,
// the fake is installed for the other modes too, but it puts everything outside volume-a on volume
// 2, so their two paths still count as one volume.
struct Places {
    TempDir same;
    TwoVolumes two;
    fs::path src_root(Mode m) const { return m == Mode::MoveOtherVolume ? two.src_root() : same.path(); }
    fs::path dst_root(Mode m) const { return m == Mode::MoveOtherVolume ? two.dst_root() : same.path() / "dest"; }
};

// Runs the same scenario through a copy or a move. The volumes of the two paths, not an argument,
// decide which kind of move it becomes. The hash only matters to a move; an empty checkpoint means
// the transfer is not interrupted.
FsStatus put(Mode m, const fs::path& src, const fs::path& dst, const Checkpoint& cp = {},
             const std::string& hash = {}) {
    if (m == Mode::Copy) {
        return _copier_fichier_interruptible(src, dst, cp);
    }
    return _deplacer_fichier_securise(src, dst, hash, cp);
}

const Mode kModes[] = {Mode::Copy, Mode::MoveSameVolume, Mode::MoveOtherVolume};

}  // namespace

TEST(TempName, HiddenBesideTheTargetWithAFreshUuid) {
    // Only the name is worked out here; no such folder needs to exist.
    fs::path a = temp_path_for("/tri/Images/2024/photo.jpg");
    fs::path b = temp_path_for("/tri/Images/2024/photo.jpg");
    EXPECT_EQ(a.parent_path(), fs::path("/tri/Images/2024"));
    // The 32 hex digits are a version 4 UUID without dashes: the 13th digit is 4 and the 17th is
    // one of 8, 9, a or b, so 12 + 1 + 3 + 1 + 15 digits.
    EXPECT_TRUE(std::regex_match(a.filename().string(),
                                 std::regex(R"(\.photo\.jpg\.QUENZA-copy-[0-9a-f]{12}4[0-9a-f]{3}[89ab][0-9a-f]{15}\.tmp)")));
    EXPECT_NE(a, b);
}

// However long the target's name, its temporary keeps only its start, never
// cut inside a character: a temporary fits wherever its target fits.
TEST(TempName, ShortWhateverTheTargetsLength) {
    // kept is the longest start of the target that fits in 32 bytes and ends between two
    // characters. The long_cjk target is 83 × 3 + 2 + 4 = 255 bytes, the accented one 31 + 2 + 200
    // = 233.
    const struct {
        const char* name;
        std::string target;
        std::string kept;
    } cases[] = {
        {"short_name_whole", "a.jpg", "a.jpg"},
        {"exactly_the_prefix", std::string(32, 'x'), std::string(32, 'x')},
        {"long_ascii", std::string(251, 'n') + ".jpg", std::string(32, 'n')},
        // 3-byte characters: 30 bytes kept, the 11th character not split.
        {"long_cjk", [] { std::string s; for (int i = 0; i < 83; ++i) s += "\xE6\x96\x87"; return s + "\xC3\xA9.jpg"; }(),
         [] { std::string s; for (int i = 0; i < 10; ++i) s += "\xE6\x96\x87"; return s; }()},
        // A 2-byte character across the cut: 31 bytes kept.
        {"accent_across_the_cut", std::string(31, 'a') + "\xC3\xA9" + std::string(200, 'b'), std::string(31, 'a')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string temp = temp_path_for(fs::path("/tri") / c.target).filename().string();
        EXPECT_EQ(temp.substr(0, 1 + c.kept.size() + 13), "." + c.kept + ".QUENZA-copy-");
        // One dot, the part kept, 13 bytes for ".QUENZA-copy-", 32 hex digits and 4 for ".tmp".
        // With 32 bytes kept that makes 82, the upper bound tested next; the long_cjk case gives
        // 80.
        EXPECT_EQ(temp.size(), 1 + c.kept.size() + 13 + 32 + 4);
        EXPECT_LE(temp.size(), 82u);
        EXPECT_TRUE(quenza::is_valid_utf8(temp));
        EXPECT_TRUE(est_copie_temporaire(temp));
    }
}

TEST(Copy, BytesTimesAndModeKeptOneCheckpointPerBlock) {
    // The checkpoint is called once for each block and once more for the read that finds the end:
    // an empty file gives 1, one full block 2, and two and a half blocks 3 + 1 = 4.
    const struct {
        const char* name;
        std::size_t size;
        int checkpoints;
    } cases[] = {
        {"empty", 0, 1},
        {"one_block", MiB, 2},
        {"two_and_a_half_blocks", 2 * MiB + MiB / 2, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string content = bytes_of(c.size);
        fs::path src = dir.write("src/photo.jpg", content);
        ::chmod(src.c_str(), 0640);
        // A nanosecond part with no trailing zeros makes a time kept at a coarser resolution fail
        // the comparison below.
        set_mtime_ns(src, 1'600'000'000, 123'456'789);
        fs::path dst = dir / "dest" / "Images" / "2020" / "photo.jpg";
        int calls = 0;
        // The comma counts the call and then returns true, which lets the copy go on.
        FsStatus st = _copier_fichier_interruptible(src, dst, [&] { return ++calls, true; });
        ASSERT_TRUE(st.ok()) << st.message;
        EXPECT_EQ(calls, c.checkpoints);
        EXPECT_EQ(read_file(dst), content);
        EXPECT_EQ(read_file(src), content);
        EXPECT_EQ(mtime_ns(dst), 1'600'000'000LL * 1'000'000'000LL + 123'456'789);
        EXPECT_EQ(stat_of(dst).st_mode & 07777, 0640u);
        EXPECT_FALSE(has_temporary(dir.path()));
    }
}

// The temporary is made with the source's bits where the umask leaves
// them; whatever the umask takes away (or the owner's write the copy needs)
// is set again, by the single copy and by a sort's group of copies alike.
TEST(Copy, ModeKeptWhateverTheUmaskTakesAway) {
    // The source's bits and the umask of the copy: a plain file, bits the
    // umask takes away, a read-only file, one its owner may not read, none.
    const std::pair<mode_t, mode_t> cases[] = {{0644, 022}, {0664, 022}, {0666, 022}, {0750, 077},
                                               {0444, 022}, {0200, 0},   {0000, 022}};
    for (const auto& [mode, mask] : cases) {
        // A source its owner may not read is read only by root.
        if ((mode & 0400) == 0 && ::geteuid() != 0) {
            continue;
        }
        for (bool group : {false, true}) {
            SCOPED_TRACE(testing::Message() << std::oct << "bits " << mode << ", umask " << mask
                                            << (group ? ", group" : ", single"));
            TempDir dir;
            fs::path src = dir.write("src/photo.jpg", "bytes of a photo");
            ASSERT_EQ(::chmod(src.c_str(), mode), 0);
            const fs::path dst = dir / "dest" / "Images" / "photo.jpg";
            // The umask belongs to the whole process, so it is changed around the transfer only.
            // It is put back before the ASSERT below, which would otherwise leave the test with
            // the changed mask in force for the tests that follow.
            const mode_t before = ::umask(mask);
            FsStatus st;
            if (!group) {
                st = _copier_fichier_interruptible(src, dst, {});
            } else {
                // The group way is split into calls that have to follow this order: write the
                // temporary, force the temporaries of the group, then publish under the final
                // name. A failed write skips the other two and its status is the one reported.
                CopieTemporaire copie;
                st = _ecrire_copie_temporaire(src, dst, {}, nullptr, nullptr, copie);
                if (st.ok()) {
                    EXPECT_FALSE(_forcer_copies_temporaires({&copie}));
                    st = _publier_copie_temporaire(copie);
                }
            }
            ::umask(before);
            ASSERT_TRUE(st.ok()) << st.message;
            // Creating a file with mode 0664 under umask 022 gives 0644, and 0750 under 077 gives
            // 0700, so these rows pass only if the mode is set again after creation.
            EXPECT_EQ(stat_of(dst).st_mode & 07777, mode);
            EXPECT_FALSE(has_temporary(dir.path()));
        }
    }
}

TEST(PutInPlace, NeverOverwritesAnExistingTarget) {
    for (Mode m : kModes) {
        SCOPED_TRACE(mode_name(m));
        Places places;
        fs::path src = places.src_root(m) / "a.jpg";
        fs::path dst = places.dst_root(m) / "a.jpg";
        fs::create_directories(dst.parent_path());
        std::ofstream(src) << "the new file";
        std::ofstream(dst) << "the user's other file";
        FsStatus st = put(m, src, dst);
        EXPECT_EQ(st.kind, FsErrorKind::AlreadyExists);
        // The message is the bare path of the target in the way, not a sentence, so a caller can
        // tell the user which file it is.
        EXPECT_EQ(st.message, dst.string());
        EXPECT_EQ(read_file(dst), "the user's other file");
        EXPECT_EQ(read_file(src), "the new file");
        EXPECT_FALSE(has_temporary(places.dst_root(m)));
    }
}

TEST(PutInPlace, TargetAppearingJustBeforeTheRenameIsNotReplaced) {
    for (Mode m : kModes) {
        SCOPED_TRACE(mode_name(m));
        Places places;
        fs::path src = places.src_root(m) / "a.jpg";
        fs::path dst = places.dst_root(m) / "a.jpg";
        const std::string content = bytes_of(MiB + 7);
        { std::ofstream(src, std::ios::binary) << content; }
        // Another program writes the target after every check has passed.
        TransferFaults faults;
        // The hook runs right before the rename, when the checks on the target are done. A plain
        // POSIX rename would replace the new file without a word, so only a rename that refuses an
        // existing name passes here. The comparison with dst leaves any rename to another name
        // alone.
        faults.before_rename = [&](const fs::path&, const fs::path& to) {
            if (to == dst) {
                std::ofstream(dst) << "written by someone else";
            }
        };
        ScopedTransferFaults seam(faults);
        FsStatus st = put(m, src, dst);
        EXPECT_EQ(st.kind, FsErrorKind::AlreadyExists) << st.message;
        EXPECT_EQ(read_file(dst), "written by someone else");
        EXPECT_EQ(read_file(src), content);
        EXPECT_FALSE(has_temporary(places.dst_root(m)));
    }
}

// A sort's copy does not look at its target before writing (the sort has
// just found the name free): an entry put there since, a dangling link
// included, is never replaced, and nothing of the copy is left.
TEST(PutInPlace, AGroupCopyNeverReplacesATargetTakenSinceTheSortChoseIt) {
    for (bool dangling : {false, true}) {
        SCOPED_TRACE(dangling ? "dangling_link" : "file");
        TempDir dir;
        const fs::path src = dir.write("src/a.jpg", "the photo");
        const fs::path dst = dir / "dest" / "a.jpg";
        fs::create_directories(dst.parent_path());
        if (dangling) {
            fs::create_symlink(dir / "nowhere", dst);
        } else {
            std::ofstream(dst) << "written by someone else";
        }
        CopieTemporaire copie;
        FsStatus st = _ecrire_copie_temporaire(src, dst, {}, nullptr, nullptr, copie);
        if (st.ok()) {
            EXPECT_FALSE(_forcer_copies_temporaires({&copie}));
            st = _publier_copie_temporaire(copie);
        }
        EXPECT_FALSE(st.ok());
        if (dangling) {
            // symlink_status looks at the entry itself. fs::exists follows the link and would
            // answer false for a dangling one, as if the name were free.
            EXPECT_TRUE(fs::is_symlink(fs::symlink_status(dst)));
            EXPECT_EQ(fs::read_symlink(dst), dir / "nowhere");
        } else {
            EXPECT_EQ(st.kind, FsErrorKind::AlreadyExists) << st.message;
            EXPECT_EQ(read_file(dst), "written by someone else");
        }
        EXPECT_EQ(read_file(src), "the photo");
        EXPECT_FALSE(has_temporary(dir.path()));
    }
}

TEST(PutInPlace, StopMidCopyLeavesTheSourceAndNoTemporary) {
    // A move on one volume is left out: it is a rename, which calls no checkpoint and so cannot be
    // stopped halfway.
    for (Mode m : {Mode::Copy, Mode::MoveOtherVolume}) {
        SCOPED_TRACE(mode_name(m));
        Places places;
        fs::path src = places.src_root(m) / "video.mp4";
        fs::path dst = places.dst_root(m) / "Videos" / "video.mp4";
        const std::string content = bytes_of(3 * MiB);
        { std::ofstream(src, std::ios::binary) << content; }
        int calls = 0;
        // The first call lets a block through and the second returns false, with most of the 3 MiB
        // still to copy.
        FsStatus st = put(m, src, dst, [&] { return ++calls < 2; });
        EXPECT_EQ(st.kind, FsErrorKind::Interrupted);
        EXPECT_EQ(st.message, MSG_COPIE_INTERROMPUE);
        EXPECT_EQ(read_file(src), content);
        EXPECT_FALSE(fs::exists(dst));
        EXPECT_FALSE(has_temporary(places.dst_root(m)));
    }
}

TEST(PutInPlace, StopWhilePausedMidCopyRemovesTheTemporary) {
    TempDir dir;
    const std::string content = bytes_of(3 * MiB);
    fs::path src = dir.write("src/film.mkv", content);
    fs::path dst = dir / "dest" / "film.mkv";

    // The caller's own token: paused at the third block until told to stop.
    std::mutex m;
    std::condition_variable cv;
    bool paused = false;
    bool stop = false;
    int calls = 0;
    // Called on the worker's thread from inside the copy, so waiting here holds the copy still
    // with its temporary half written. The mutex guards paused, stop and calls, which both threads
    // use.
    Checkpoint cp = [&] {
        std::unique_lock lock(m);
        if (++calls == 3) {
            paused = true;
            cv.notify_all();
            // The condition guards against a wake-up without cause and against a stop set before
            // the wait begins. Once stop is true the function returns false, which the copy
            // reports as Interrupted.
            cv.wait(lock, [&] { return stop; });
        }
        return !stop;
    };
    FsStatus st;
    std::thread worker([&] { st = _copier_fichier_interruptible(src, dst, cp); });
    {
        std::unique_lock lock(m);
        cv.wait(lock, [&] { return paused; });
        EXPECT_TRUE(has_temporary(dir / "dest"));  // the copy is half done
        stop = true;
        cv.notify_all();
    }
    // The lock above has to be released before this join, because the worker needs the mutex to
    // come out of its wait; holding it here would block both threads for good. st is written by
    // the worker and may be read only after the join.
    worker.join();
    EXPECT_EQ(st.kind, FsErrorKind::Interrupted);
    EXPECT_EQ(read_file(src), content);
    EXPECT_FALSE(fs::exists(dst));
    EXPECT_FALSE(has_temporary(dir.path()));
}

TEST(PutInPlace, WriteFailureAfterSomeBlocksLeavesNothingBehind) {
    for (Mode m : {Mode::Copy, Mode::MoveOtherVolume}) {
        SCOPED_TRACE(mode_name(m));
        Places places;
        fs::path src = places.src_root(m) / "big.iso";
        fs::path dst = places.dst_root(m) / "big.iso";
        const std::string content = bytes_of(3 * MiB);
        { std::ofstream(src, std::ios::binary) << content; }
        TransferFaults faults;
        // Fails the write with index 2, when at least one block is already in the temporary, so
        // there is something to clean up.
        faults.write_block = [](std::size_t i) {
            return i == 2 ? std::make_error_code(std::errc::no_space_on_device) : std::error_code{};
        };
        ScopedTransferFaults seam(faults);
        FsStatus st = put(m, src, dst);
        EXPECT_EQ(st.code, std::errc::no_space_on_device);
        EXPECT_EQ(read_file(src), content);
        EXPECT_FALSE(fs::exists(dst));
        EXPECT_FALSE(has_temporary(places.dst_root(m)));
    }
}

TEST(PutInPlace, LinksOnTheWayAreRefusedAndNothingIsCreatedThroughThem) {
    for (Mode m : {Mode::Copy, Mode::MoveSameVolume}) {
        SCOPED_TRACE(mode_name(m));
        TempDir dir;
        fs::path src = dir.write("src/a.jpg", "photo");
        fs::create_directory(dir / "outside");
        // dest leads to a real folder, so making Images/2024 by path would succeed and land in
        // outside. That outside stays empty shows that the folders on the way are checked before
        // any is made.
        fs::create_directory_symlink(dir / "outside", dir / "dest");
        FsStatus st = put(m, src, dir / "dest" / "Images" / "2024" / "a.jpg");
        EXPECT_EQ(st.message, MSG_CHEMIN_AVEC_LIEN);
        EXPECT_TRUE(fs::is_empty(dir / "outside"));
        EXPECT_EQ(read_file(src), "photo");
    }
}

// A destination folder the process trusted, replaced by a link whose target
// shows the old inode number: the next transfer is refused all the same.
TEST(PutInPlace, TrustedFolderReplacedByALinkIsRefused) {
    for (Mode m : {Mode::Copy, Mode::MoveSameVolume}) {
        SCOPED_TRACE(mode_name(m));
        TempDir dir;
        const fs::path dest = dir / "dest";
        fs::path first = dir.write("src/first.jpg", "first");
        fs::path src = dir.write("src/a.jpg", "photo");
        fs::create_directories(dest);
        fs::create_directory(dir / "outside");
        // This set is shared by the whole process. Clearing it makes sure that trust in dest comes
        // from the transfer just below and not from an earlier round.
        V42_DOSSIERS_SANS_LIEN().clear();
        ASSERT_TRUE(put(m, first, dest / "first.jpg").ok());
        struct stat old {};
        // The folder's own numbers, taken while it is still the real one; the fake below hands
        // them out again.
        ASSERT_EQ(::lstat(dest.c_str(), &old), 0);

        fs::rename(dest, dir / "old-dest");
        fs::create_directory_symlink(dir / "outside", dest);
        // Makes the link report the device and inode of the folder that was there, as can happen
        // when a file system reuses a number. A check that compares these two numbers alone would
        // take the link for the trusted folder.
        ScopedStatutDossierFake reuse([&](const fs::path& p, struct stat& st) {
            if (p == dest) {
                st.st_dev = old.st_dev;
                st.st_ino = old.st_ino;
            }
        });
        FsStatus st = put(m, src, dest / "a.jpg");
        EXPECT_EQ(st.message, MSG_CHEMIN_AVEC_LIEN);
        EXPECT_TRUE(fs::is_empty(dir / "outside"));
        EXPECT_EQ(read_file(src), "photo");
    }
}

TEST(PutInPlace, JunctionAboveTheDestinationIsRefusedBeforeAnyFolderIsMade) {
    for (Mode m : {Mode::Copy, Mode::MoveSameVolume}) {
        SCOPED_TRACE(mode_name(m));
        TempDir dir;
        fs::path src = dir.write("src/a.jpg", "photo");
        fs::create_directory(dir / "tri");
        V42_DOSSIERS_SANS_LIEN().clear();
        OsFake f;
        fs::path junction = dir / "tri";
        // The tag is that of a Windows junction. The fake gives it to an ordinary folder, so the
        // refusal can be tested on a system that has no junctions.
        f.reparse_tag = [junction](const fs::path& p) -> std::optional<std::uint32_t> {
            if (p == junction) {
                return quenza::platform::REPARSE_TAG_MOUNT_POINT;
            }
            return std::nullopt;
        };
        ScopedOsFake fake(f);
        FsStatus st = put(m, src, dir / "tri" / "Images" / "a.jpg");
        EXPECT_EQ(st.message, MSG_CHEMIN_AVEC_LIEN);
        EXPECT_TRUE(fs::is_empty(dir / "tri"));
        EXPECT_EQ(read_file(src), "photo");
    }
}

// Someone who can write the destination swaps one of its folders with a
// link to a folder of theirs, thousands of times a second, while files are
// copied there: each copy goes into the folder made for it, under whichever
// of the two names it has at that moment, and never through the link.
TEST(PutInPlace, AFolderSwappedWithALinkDuringCopiesNeverSendsOneThroughIt) {
    enum class Way { Copy, GroupCopy, MoveOtherVolume };
    const struct {
        const char* name;
        Way way;
    } ways[] = {{"copy", Way::Copy}, {"copy of a group", Way::GroupCopy}, {"move to another volume", Way::MoveOtherVolume}};
    for (const auto& w : ways) {
        SCOPED_TRACE(w.name);
        TwoVolumes volumes;
        // A move needs its source on the other volume. For the two kinds of copy the source lies
        // on the destination's volume, but outside dest.
        const fs::path src_root = w.way == Way::MoveOtherVolume ? volumes.src_root() : volumes.dst_root() / "src";
        const fs::path dest = volumes.dst_root() / "dest";
        const fs::path outside = volumes.dst_root() / "outside";
        const fs::path folder = dest / "Images" / "2024";
        const fs::path link = dest / "Images" / "lien";
        fs::create_directories(folder);
        fs::create_directories(outside);
        fs::create_directories(src_root);
        fs::create_directory_symlink(outside, link);
        // Taken, and the folders made through it, while the names are still quiet, so the guard
        // knows the real folder before the swapping starts.
        auto guard = RootGuard::take(dest);
        ASSERT_TRUE(guard);
        ASSERT_TRUE(guard->make_folders(folder).ok());

        constexpr int kFiles = 150;
        std::vector<fs::path> sources;
        for (int i = 0; i < kFiles; ++i) {
            sources.push_back(src_root / ("f" + std::to_string(i) + ".jpg"));
            std::ofstream(sources.back(), std::ios::binary) << "photo " << i;
        }
        // Puts one file in place by the way under test and returns its status instead of asserting
        // it. During the swapping a refusal is a valid outcome, so the loop only counts successes;
        // the call after the race has to succeed.
        const auto put_one = [&](const fs::path& source) {
            const fs::path target = folder / source.filename();
            FsStatus st;
            if (w.way == Way::Copy) {
                st = _copier_fichier_interruptible(source, target, {}, nullptr, &*guard);
            } else if (w.way == Way::MoveOtherVolume) {
                st = _deplacer_fichier_securise(source, target, "", {}, nullptr, &*guard);
            } else {
                CopieTemporaire c;
                st = _ecrire_copie_temporaire(source, target, {}, nullptr, &*guard, c);
                if (st.ok()) {
                    std::error_code ec;
                    // Reads the temporary back through the copy object. At this moment its path
                    // might lead through the link, so the comparison does not go by path.
                    const auto back = _relire_copie_temporaire(c, {}, ec);
                    EXPECT_EQ(back.value_or(""), digest_of(source));
                    EXPECT_FALSE(_forcer_copies_temporaires({&c}));
                    st = _publier_copie_temporaire(c);
                }
            }
            return st;
        };
        int copied = 0;
        {
            // The inner block ends the swapping before the checks below, which need both names to
            // hold still.
            quenza::test::SwapLoop swap(folder, link);
            ASSERT_TRUE(swap.running());
            for (int i = 0; i < kFiles; ++i) {
                copied += put_one(sources[i]).ok() ? 1 : 0;
            }
        }
        // The message is only built when the check fails, so front() is not called on an empty
        // list.
        EXPECT_TRUE(tree(outside).empty()) << "a copy went through the link: " << tree(outside).front();
        // The folder itself is under one name or the other, the link under
        // the other.
        const fs::path real = fs::is_symlink(folder) ? link : folder;
        ASSERT_FALSE(fs::is_symlink(real));
        int there = 0;
        for (int i = 0; i < kFiles; ++i) {
            const fs::path p = real / sources[i].filename();
            if (fs::exists(p)) {
                ++there;
                EXPECT_EQ(read_file(p), "photo " + std::to_string(i));
            }
            if (w.way == Way::MoveOtherVolume) {
                // Two booleans that differ: the file is at the target or at the source, neither
                // lost nor doubled.
                EXPECT_NE(fs::exists(p), fs::exists(sources[i])) << "the file is in exactly one place";
            } else {
                EXPECT_TRUE(fs::exists(sources[i]));
            }
        }
        // The number of files found equals the number of successes reported, so a refusal left no
        // file behind and a success did not go astray.
        EXPECT_EQ(there, copied);
        EXPECT_FALSE(has_temporary(real));
        // However few the race let through on a loaded machine, the folder
        // back at its name takes the next file.
        if (real != folder) {
            // RENAME_EXCHANGE trades the two names in one step, so the real folder gets its name
            // back with no moment when either name is absent.
            ASSERT_EQ(::renameat2(AT_FDCWD, folder.c_str(), AT_FDCWD, link.c_str(), RENAME_EXCHANGE), 0);
        }
        const fs::path last = src_root / "last.jpg";
        std::ofstream(last, std::ios::binary) << "last photo";
        EXPECT_TRUE(put_one(last).ok());
        EXPECT_EQ(read_file(folder / "last.jpg"), "last photo");
        if (HasFailure()) break;
    }
}

TEST(PutInPlace, DestinationThatIsItselfALink) {
    // A dangling link is refused as a link by both ways. When the link leads to an existing file
    // the two differ: the copy reports AlreadyExists with the path, the move still reports the
    // link.
    const struct {
        const char* name;
        Mode mode;
        bool dangling;
        FsErrorKind kind;
        const char* message;  // null: the destination path
    } cases[] = {
        {"copy_dangling", Mode::Copy, true, FsErrorKind::Other, MSG_DESTINATION_LIEN},
        {"move_dangling", Mode::MoveSameVolume, true, FsErrorKind::Other, MSG_DESTINATION_LIEN},
        {"copy_to_existing_file", Mode::Copy, false, FsErrorKind::AlreadyExists, nullptr},
        {"move_to_existing_file", Mode::MoveSameVolume, false, FsErrorKind::Other, MSG_DESTINATION_LIEN},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        fs::path src = dir.write("src/a.jpg", "photo");
        fs::path target = c.dangling ? dir / "nowhere" : dir.write("kept.jpg", "kept");
        fs::create_directory(dir / "dest");
        fs::create_symlink(target, dir / "dest" / "a.jpg");
        FsStatus st = put(c.mode, src, dir / "dest" / "a.jpg");
        EXPECT_EQ(st.kind, c.kind);
        EXPECT_EQ(st.message, c.message ? std::string(c.message) : (dir / "dest" / "a.jpg").string());
        EXPECT_EQ(read_file(src), "photo");
        // Opening a dangling link for writing can create the file it points to, so the absence of
        // that file shows that nothing was written through it.
        EXPECT_FALSE(fs::exists(dir / "nowhere"));
        if (!c.dangling) {
            EXPECT_EQ(read_file(target), "kept");
        }
    }
}

TEST(PutInPlace, FileWhereAFolderShouldBe) {
    for (Mode m : {Mode::Copy, Mode::MoveSameVolume}) {
        SCOPED_TRACE(mode_name(m));
        TempDir dir;
        fs::path src = dir.write("src/a.jpg", "photo");
        // A plain file holds the name of a folder that is needed, so the folder cannot be made.
        // The file must stay as it is rather than be cleared out of the way.
        dir.write("dest/Images", "a file named like the folder");
        FsStatus st = put(m, src, dir / "dest" / "Images" / "2024" / "a.jpg");
        EXPECT_FALSE(st.ok());
        EXPECT_EQ(read_file(src), "photo");
        EXPECT_EQ(read_file(dir / "dest" / "Images"), "a file named like the folder");
    }
}

TEST(PutInPlace, MissingSourceIsNotFound) {
    for (Mode m : kModes) {
        SCOPED_TRACE(mode_name(m));
        TempDir dir;
        fs::create_directory(dir / "folder");
        // A folder given as the source is answered like a file that is not there, and the message
        // names the source in both cases.
        for (const fs::path& src : {dir / "missing.jpg", dir / "folder"}) {
            FsStatus st = put(m, src, dir / "dest" / "x.jpg");
            EXPECT_EQ(st.kind, FsErrorKind::NotFound);
            EXPECT_EQ(st.message, src.string());
        }
    }
}

// A name the destination cannot hold fails at the final rename and leaves
// nothing behind: the temporary itself is short.
TEST(PutInPlace, NameTooLongForTheDestinationLeavesNothingBehind) {
    for (Mode m : kModes) {
        SCOPED_TRACE(mode_name(m));
        Places places;
        fs::path src = places.src_root(m) / "short.jpg";
        { std::ofstream(src) << "photo"; }
        // 252 + 4 = 256 bytes, one more than the 255 that common Linux file systems allow for a
        // name.
        fs::path dst = places.dst_root(m) / (std::string(252, 'n') + ".jpg");
        FsStatus st = put(m, src, dst);
        EXPECT_EQ(st.code, std::errc::filename_too_long) << st.message;
        EXPECT_EQ(read_file(src), "photo");
        EXPECT_FALSE(has_temporary(places.dst_root(m)));
    }
}

// The source vanishes between the checks and the rename of a move on one
// volume: the failure names the missing file, not the free destination.
TEST(PutInPlace, VanishedSourceIsNamedInTheFailure) {
    TempDir dir;
    fs::path src = dir.write("src/gone.jpg", "photo");
    fs::path dst = dir / "dest" / "gone.jpg";
    TransferFaults faults;
    // Only the rename that starts from the source is disturbed. The system's "no such file" does
    // not say which of the two paths it means, so the code has to find out itself to name the
    // right one.
    faults.before_rename = [&](const fs::path& from, const fs::path&) {
        if (from == src) fs::remove(src);
    };
    ScopedTransferFaults seam(faults);
    FsStatus st = _deplacer_fichier_securise(src, dst, "", {});
    EXPECT_EQ(st.kind, FsErrorKind::NotFound);
    EXPECT_EQ(st.message, src.string());
    EXPECT_FALSE(fs::exists(dst));
}

namespace {

// A file name of exactly `bytes` bytes: ASCII, or 3-byte characters padded
// with accented letters and ASCII, ending in ".jpg" when there is room.
std::string name_of(std::size_t bytes, bool multibyte) {
    const std::string ext = bytes > 8 ? ".jpg" : "";
    std::size_t left = bytes - ext.size();
    std::string s;
    if (!multibyte) {
        s.assign(left, 'n');
    } else {
        // Stops early when a single byte would be left over, which no multibyte character could
        // fill. For 200 bytes, 196 remain after ".jpg": 64 characters of 3 bytes leave 4, and two
        // of 2 bytes fill them. For 255 bytes, 83 characters of 3 bytes leave 2 for one accented
        // letter.
        while (left >= 3 && (left - 3) != 1) {
            s += "\xE6\x96\x87";  // a CJK character
            left -= 3;
        }
        while (left >= 2) {
            s += "\xC3\xA9";  // e acute
            left -= 2;
        }
        // Takes what is left, which is one ASCII letter when only a single byte was asked for and
        // nothing for longer names.
        s.append(left, 'e');
    }
    return s + ext;
}

}  // namespace

// Every name the destination can hold crosses volumes, both ways, copied
// and moved, verified, with no temporary left anywhere.
TEST(PutInPlace, NamesUpTo255BytesCrossVolumes) {
    TwoVolumes two;
    const std::string content = bytes_of(MiB + 11, 5);
    // Numbers a folder pair for each transfer. The two volumes serve the whole test and the same
    // name comes back in several rounds, so without it a later round would meet the files of an
    // earlier one.
    int row = 0;
    for (std::size_t bytes : {1, 3, 150, 200, 240, 255}) {
        for (bool multibyte : {false, true}) {
            // No character of several bytes fits in one byte, so this round would only repeat the
            // ASCII one.
            if (bytes == 1 && multibyte) continue;
            for (bool move : {false, true}) {
                for (bool toward_disk : {true, false}) {
                    const std::string name = name_of(bytes, multibyte);
                    SCOPED_TRACE(std::to_string(bytes) + (multibyte ? " bytes multibyte" : " bytes ascii") +
                                 (move ? " move" : " copy") + (toward_disk ? " toward the disk" : " from the disk"));
                    ASSERT_EQ(name.size(), bytes);
                    ASSERT_TRUE(quenza::is_valid_utf8(name));
                    const fs::path from_root = toward_disk ? two.src_root() : two.dst_root();
                    const fs::path to_root = toward_disk ? two.dst_root() : two.src_root();
                    const fs::path src = from_root / ("in" + std::to_string(row)) / name;
                    const fs::path dst = to_root / ("out" + std::to_string(row)) / name;
                    ++row;
                    fs::create_directories(src.parent_path());
                    { std::ofstream(src, std::ios::binary) << content; }
                    // Taken before the transfer, since a move leaves no source to read afterwards.
                    const std::string hash = digest_of(src);
                    FsStatus st = move ? _deplacer_fichier_securise(src, dst, hash, {})
                                       : _copier_fichier_interruptible(src, dst, {});
                    ASSERT_TRUE(st.ok()) << st.message;
                    EXPECT_EQ(digest_of(dst), hash);
                    EXPECT_EQ(fs::exists(src), !move);
                    EXPECT_FALSE(has_temporary(two.src_root()));
                    EXPECT_FALSE(has_temporary(two.dst_root()));
                }
            }
        }
    }
}

// A process killed at any step of a long-name transfer across volumes: the
// source is whole, and a final name holds either nothing or the whole file.
TEST(PutInPlace, KilledDuringALongNameTransferLosesNothing) {
    const std::string name = name_of(255, true);
    const std::string content = bytes_of(3 * MiB + 5, 9);
    int points = 0;
    for (bool move : {false, true}) {
        // k is the step at which the child dies. It grows until a child gets through without
        // reaching its k-th step, which ends the loop below; 40 is only an upper limit.
        for (int k = 1; k < 40; ++k) {
            SCOPED_TRACE(std::to_string(k) + (move ? " move" : " copy"));
            TwoVolumes two;
            const fs::path src = two.src_root() / name;
            const fs::path dst = two.dst_root() / "Images" / name;
            { std::ofstream(src, std::ios::binary) << content; }
            // The transfer runs in a child so that it can really be killed. SIGKILL lets no
            // destructor or clean-up code run, and the parent then sees on the disk what a killed
            // program would leave.
            const pid_t pid = ::fork();
            ASSERT_NE(pid, -1);
            // The child leaves through _exit, which skips destructors, so it does not remove the
            // folders the parent is about to inspect.
            if (pid == 0) {
                int n = 0;
                // Hooks and checkpoints share this counter, so k runs through blocks, the finished
                // temporary, the rename, the folder sync and the deletion in the order they
                // happen.
                auto maybe_die = [&] {
                    if (++n == k) ::raise(SIGKILL);
                };
                TransferFaults faults;
                faults.write_block = [&](std::size_t) {
                    maybe_die();
                    return std::error_code{};
                };
                faults.temp_complete = [&](const fs::path&, const fs::path&) { maybe_die(); };
                faults.before_rename = [&](const fs::path&, const fs::path&) { maybe_die(); };
                faults.folder_sync = [&](const fs::path&) { maybe_die(); };
                faults.delete_source = [&](const fs::path&) {
                    maybe_die();
                    return std::error_code{};
                };
                ScopedTransferFaults seam(faults);
                FsStatus st = move ? _deplacer_fichier_securise(src, dst, "", [&] { return maybe_die(), true; })
                                   : _copier_fichier_interruptible(src, dst, [&] { return maybe_die(), true; });
                ::_exit(st.ok() ? 0 : 1);
            }
            int status = 0;
            ::waitpid(pid, &status, 0);
            const bool finished = WIFEXITED(status) && WEXITSTATUS(status) == 0;
            // Only two endings are allowed: success, or death by the signal sent on purpose. Exit
            // code 1, a transfer that failed by itself, ends the test.
            ASSERT_TRUE(finished || (WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)) << status;
            if (fs::exists(dst)) {
                EXPECT_EQ(read_file(dst), content) << "a partial file under the final name";
            }
            if (fs::exists(src)) {
                EXPECT_EQ(read_file(src), content);
            } else {
                // Only a move may take the source away, and then the file has to be whole under
                // its final name, which the check above has already compared.
                EXPECT_TRUE(move);
                ASSERT_TRUE(fs::exists(dst)) << "the file was lost";
            }
            if (finished) {
                // Asked only of a child that finished, because a killed one may leave its
                // temporary behind.
                EXPECT_FALSE(has_temporary(two.dst_root()));
                break;
            }
            ++points;
        }
    }
    // Guards the test itself: if the hooks were no longer called, the children would finish at
    // once and the checks above would pass without a single kill.
    EXPECT_GE(points, 15);
}

TEST(Move, SameVolumeIsARenameOfTheSameFile) {
    TempDir dir;
    fs::path src = dir.write("src/a.jpg", "photo");
    set_mtime_ns(src, 1'500'000'000, 42);
    // The inode number tells a rename from a copy: a rename keeps the file itself, a copy would
    // get a new number.
    const auto ino = stat_of(src).st_ino;
    int calls = 0;
    FsStatus st = _deplacer_fichier_securise(src, dir / "dest" / "2017" / "a.jpg", "", [&] { return ++calls, true; });
    ASSERT_TRUE(st.ok()) << st.message;
    EXPECT_FALSE(fs::exists(src));
    EXPECT_EQ(stat_of(dir / "dest" / "2017" / "a.jpg").st_ino, ino);
    EXPECT_EQ(mtime_ns(dir / "dest" / "2017" / "a.jpg"), 1'500'000'000LL * 1'000'000'000LL + 42);
    // No block is copied, so no checkpoint is called and a stop request has no effect on such a
    // move.
    EXPECT_EQ(calls, 0);
}

TEST(Move, OtherVolumeIsVerifiedThenTheSourceGoes) {
    // With a hash the copy is checked against the caller's digest; without one the move has to get
    // its own reference from the source.
    for (bool with_hash : {false, true}) {
        SCOPED_TRACE(with_hash ? "hash_given" : "no_hash");
        TwoVolumes two;
        fs::path src = two.src_root() / "clip.mov";
        const std::string content = bytes_of(2 * MiB + 3);
        { std::ofstream(src, std::ios::binary) << content; }
        ::chmod(src.c_str(), 0444);
        set_mtime_ns(src, 1'400'000'000, 7);
        fs::path dst = two.dst_root() / "Videos" / "clip.mov";
        FsStatus st = _deplacer_fichier_securise(src, dst, with_hash ? digest_of(src) : "", {});
        ASSERT_TRUE(st.ok()) << st.message;
        EXPECT_FALSE(fs::exists(src));
        EXPECT_EQ(read_file(dst), content);
        EXPECT_EQ(mtime_ns(dst), 1'400'000'000LL * 1'000'000'000LL + 7);
        // The source was read-only. That must not stop its deletion, which on POSIX depends on the
        // folder's permissions, and the copy has to end up read-only too.
        EXPECT_EQ(stat_of(dst).st_mode & 0777, 0444u);
        EXPECT_FALSE(has_temporary(two.dst_root()));
    }
}

TEST(Move, RenameThatMeetsAnotherDiskFallsThroughToTheVerifiedCopy) {
    OtherDeviceDir other;
    if (!other.available()) {
        GTEST_SKIP() << "no second device here";
    }
    TempDir dir;
    // The volume test is fooled into "same"; the rename then reports EXDEV.
    OsFake f;
    // One volume number for every path makes the move try a rename first, while the two folders
    // really are on different devices.
    f.volume = [](const fs::path&) -> std::optional<std::uint64_t> { return 1u; };
    ScopedOsFake fake(f);
    fs::path src = other.path() / "a.jpg";
    const std::string content = bytes_of(MiB);
    { std::ofstream(src, std::ios::binary) << content; }
    // The copy's own bytes are corrupted: the check against the source bytes
    // must catch it although no hash was given.
    TransferFaults faults;
    faults.temp_complete = [](const fs::path& temp, const fs::path&) {
        // Opening for reading and writing keeps the content, so only the first byte is overwritten
        // and the size stays the same. Only a comparison of bytes or digests can notice it.
        std::fstream(temp, std::ios::in | std::ios::out | std::ios::binary).put('!');
    };
    ScopedTransferFaults seam(faults);
    FsStatus st = _deplacer_fichier_securise(src, dir / "dest" / "a.jpg", "", {});
    EXPECT_EQ(st.message, MSG_VERIFICATION_ECHOUEE);
    EXPECT_EQ(read_file(src), content);
    EXPECT_FALSE(fs::exists(dir / "dest" / "a.jpg"));
    EXPECT_FALSE(has_temporary(dir.path()));
}

TEST(Move, FailedVerificationKeepsTheSourceAndLeavesNoDestination) {
    const struct {
        const char* name;
        bool corrupt_copy;
        bool give_hash;
        bool wrong_hash;
        int stop_at_call;  // 0: never
    } cases[] = {
        {"corrupted_copy_no_hash", true, false, false, 0},
        {"corrupted_copy_hash_given", true, true, false, 0},
        {"wrong_hash_given", false, true, true, 0},
        // Two checkpoints for the copy of one block, the third starts the
        // check of the temporary.
        {"stop_while_checking", false, false, false, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TwoVolumes two;
        fs::path src = two.src_root() / "a.jpg";
        const std::string content = bytes_of(MiB - 5);
        { std::ofstream(src, std::ios::binary) << content; }
        std::string hash = c.give_hash ? digest_of(src) : "";
        if (c.wrong_hash) {
            // Turns the first hex digit into another one, so the hash has the right form but is
            // sure to be wrong. The string is not empty here, because the row with a wrong hash
            // also gives one.
            hash[0] = hash[0] == '0' ? '1' : '0';
        }
        TransferFaults faults;
        if (c.corrupt_copy) {
            faults.temp_complete = [](const fs::path& temp, const fs::path&) {
                std::fstream(temp, std::ios::in | std::ios::out | std::ios::binary).put('!');
            };
        }
        ScopedTransferFaults seam(faults);
        int calls = 0;
        // With 3, the first two calls return true and the third false. With 0 the left side
        // decides and no call is counted.
        Checkpoint cp = [&] { return c.stop_at_call == 0 || ++calls < c.stop_at_call; };
        fs::path dst = two.dst_root() / "a.jpg";
        FsStatus st = _deplacer_fichier_securise(src, dst, hash, cp);
        // A stop during the check is reported as a failed verification, not as Interrupted: a copy
        // that was not checked to the end counts as unverified.
        EXPECT_EQ(st.message, MSG_VERIFICATION_ECHOUEE);
        EXPECT_EQ(read_file(src), content);
        EXPECT_FALSE(fs::exists(dst));
        EXPECT_FALSE(has_temporary(two.dst_root()));
    }
}

// A power cut must never find the source gone and the new name not yet on
// the disk: the destination folder is synced before the source is deleted.
TEST(Move, OtherVolumeSyncsTheDestinationFolderBeforeTheSourceGoes) {
    TwoVolumes two;
    fs::path src = two.src_root() / "photo.jpg";
    { std::ofstream(src, std::ios::binary) << bytes_of(1000); }
    fs::path dst = two.dst_root() / "Images" / "photo.jpg";
    std::vector<std::string> steps;
    TransferFaults faults;
    // Also records whether the target already has its final name, so one entry shows that the
    // rename came before the sync.
    faults.folder_sync = [&](const fs::path& folder) {
        steps.push_back("sync " + folder.filename().string() + (fs::exists(dst) ? " with file" : " without file"));
    };
    faults.delete_source = [&](const fs::path&) {
        steps.push_back("delete source");
        return std::error_code{};
    };
    ScopedTransferFaults seam(faults);
    FsStatus st = _deplacer_fichier_securise(src, dst, "", {});
    ASSERT_TRUE(st.ok()) << st.message;
    // The exact list fixes the order and the number of steps: rename, one sync of the target's
    // folder, then the deletion.
    EXPECT_EQ(steps, (std::vector<std::string>{"sync Images with file", "delete source"}));
    EXPECT_FALSE(fs::exists(src));
}

TEST(Move, SourceThatCannotBeDeletedStaysBesideACompleteDestination) {
    TwoVolumes two;
    fs::path src = two.src_root() / "held-open.pdf";
    const std::string content = bytes_of(MiB + 1);
    { std::ofstream(src, std::ios::binary) << content; }
    TransferFaults faults;
    faults.delete_source = [](const fs::path&) { return std::make_error_code(std::errc::device_or_resource_busy); };
    ScopedTransferFaults seam(faults);
    fs::path dst = two.dst_root() / "held-open.pdf";
    FsStatus st = _deplacer_fichier_securise(src, dst, "", {});
    // The status is an error although the destination is complete. A caller therefore cannot
    // conclude from a failed move that the target is absent.
    EXPECT_EQ(st.code, std::errc::device_or_resource_busy);
    EXPECT_EQ(read_file(src), content);
    EXPECT_EQ(read_file(dst), content);
    EXPECT_FALSE(has_temporary(two.dst_root()));
}

// A file judged by its bytes (a copy found at both places after a crash,
// a return checked before the filed copy goes, a copy an undo removes) is
// deleted only while it is as judged: bytes another program wrote into it
// since stay with it.
TEST(DeletionOfAJudgedFile, GoesOnlyWhileItIsAsItWasJudged) {
    enum class Change { None, Appended, Rewritten, Touched, Replaced };
    struct Row {
        const char* why;
        Change change;
        FsErrorKind expected;
        const char* left;  // what its name holds after, "" for nothing
    };
    for (const Row& row : {Row{"unchanged", Change::None, FsErrorKind::None, ""},
                           Row{"appended to", Change::Appended, FsErrorKind::SourceChanged, "the copy+"},
                           Row{"rewritten, same size", Change::Rewritten, FsErrorKind::SourceChanged, "THE COPY"},
                           Row{"its time changed", Change::Touched, FsErrorKind::SourceChanged, "the copy"},
                           Row{"another file under its name", Change::Replaced, FsErrorKind::SourceChanged, "other"}}) {
        for (const bool dans_le_dossier : {false, true}) {
            SCOPED_TRACE(std::string(row.why) + (dans_le_dossier ? ", in its folder held open" : ", by its path"));
            TempDir dir;
            const fs::path p = dir.write("D/photo.jpg", "the copy");
            // Taken before the change, this is the state in which the file was judged; both ways
            // of deleting compare against it.
            const struct stat judged = stat_of(p);
            switch (row.change) {
                case Change::None:
                    break;
                case Change::Appended:
                    std::ofstream(p, std::ios::binary | std::ios::app) << "+";
                    break;
                case Change::Rewritten: {
                    // The in flag keeps the file from being emptied on opening. The new text has
                    // the same 8 bytes as the old, so the size gives nothing away.
                    std::ofstream(p, std::ios::binary | std::ios::in) << "THE COPY";
                    // Moves the modification time on by one nanosecond, because a write soon after
                    // the first could carry the same time. The remainder wraps 999,999,999 to 0,
                    // which still differs. UTIME_OMIT leaves the access time alone.
                    struct timespec later[2] = {{0, UTIME_OMIT}, judged.st_mtim};
                    later[1].tv_nsec = (later[1].tv_nsec + 1) % 1'000'000'000;
                    ASSERT_EQ(::utimensat(AT_FDCWD, p.c_str(), later, 0), 0);
                    break;
                }
                case Change::Touched: {
                    const struct timespec later[2] = {{0, UTIME_OMIT}, {judged.st_mtim.tv_sec + 5, 0}};
                    ASSERT_EQ(::utimensat(AT_FDCWD, p.c_str(), later, 0), 0);
                    break;
                }
                case Change::Replaced:
                    // The rename puts a new file under the old name in one step, so the name never
                    // goes away but the inode changes.
                    fs::rename(dir.write("D/other", "other"), p);
                    break;
            }
            FsStatus st;
            if (dans_le_dossier) {
                // The second way of deleting works from a folder already held open. O_DIRECTORY
                // makes the open fail if the path is not a folder.
                const int d = ::open(p.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
                ASSERT_GE(d, 0);
                st = _retirer_copie_dans(d, p, SignatureSource::de_stat(judged));
                ::close(d);
            } else {
                st = _supprimer_si_meme_fichier(p, judged);
            }
            EXPECT_EQ(st.kind, row.expected) << st.message;
            if (*row.left == '\0') {
                EXPECT_FALSE(fs::exists(fs::symlink_status(p)));
            } else {
                EXPECT_EQ(read_file(p), row.left);
            }
            EXPECT_FALSE(has_temporary(dir.path()));
        }
    }
}

TEST(SameVolume, DriveAndVolumeDecide) {
    TempDir dir;
    // None of these paths exists, so the answer cannot depend on the files themselves: a
    // destination is compared before it is made.
    EXPECT_TRUE(_meme_volume(dir / "a", dir / "b" / "c"));
    OsFake f;
    fs::path b = dir / "b";
    f.volume = [b](const fs::path& p) -> std::optional<std::uint64_t> { return p == b ? 2u : 1u; };
    ScopedOsFake fake(f);
    EXPECT_FALSE(_meme_volume(dir / "a", dir / "b"));
    EXPECT_TRUE(_erreur_autre_disque(std::make_error_code(std::errc::cross_device_link)));
    EXPECT_FALSE(_erreur_autre_disque(std::make_error_code(std::errc::file_exists)));
    // No error at all must not be taken for a rename across disks, or a rename that worked would
    // be followed by a copy.
    EXPECT_FALSE(_erreur_autre_disque(std::error_code{}));
}

// A source name that holds a link to another file: nothing is read through
// it and the link itself never moves, whatever the kind of transfer.
TEST(SourceOpenedOnce, ALinkAtTheSourceIsNeverFollowedNorMoved) {
    enum class Kind { Copy, MoveOneVolume, MoveAcrossVolumes };
    for (const Kind kind : {Kind::Copy, Kind::MoveOneVolume, Kind::MoveAcrossVolumes}) {
        SCOPED_TRACE(static_cast<int>(kind));
        TempDir outside;
        const fs::path secret = outside.write("secret.txt", "PRIVATE");
        // Built only for the move across volumes. On a machine without a second device its
        // constructor installs the OS fake, which the other two kinds do not need.
        std::optional<TwoVolumes> two;
        TempDir one;
        fs::path from_root = one.path();
        fs::path to_root = one / "dest";
        if (kind == Kind::MoveAcrossVolumes) {
            two.emplace();
            from_root = two->src_root();
            to_root = two->dst_root();
        }
        const fs::path link = from_root / "photo.jpg";
        fs::create_symlink(secret, link);
        const fs::path dst = to_root / "Images" / "photo.jpg";
        const FsStatus st = kind == Kind::Copy ? _copier_fichier_interruptible(link, dst, {})
                                               : _deplacer_fichier_securise(link, dst, "", {});
        // A link is answered like a source that is not there, so the caller gets no separate kind
        // of error for it.
        EXPECT_EQ(st.kind, FsErrorKind::NotFound) << st.message;
        EXPECT_FALSE(fs::exists(fs::symlink_status(dst)));
        EXPECT_TRUE(fs::is_symlink(link));
        EXPECT_EQ(read_file(secret), "PRIVATE");
    }
}

// A file other than the one the caller decided on (another inode, or the
// same one changed) is refused before anything is written.
TEST(SourceOpenedOnce, AnotherFileThanTheOneDecidedOnIsRefused) {
    TempDir dir;
    const fs::path src = dir.write("a.txt", "decided");
    struct stat st {};
    ASSERT_EQ(::lstat(src.c_str(), &st), 0);
    const SignatureSource decided = SignatureSource::de_stat(st);
    // Another file takes the name.
    const fs::path other = dir.write("b.txt", "another");
    // Trades the two names in one step, so src now leads to another inode. Both texts are 7 bytes
    // long, so the size alone could not tell the files apart.
    ASSERT_EQ(::renameat2(AT_FDCWD, src.c_str(), AT_FDCWD, other.c_str(), RENAME_EXCHANGE), 0);
    for (const bool move : {false, true}) {
        const fs::path dst = dir / "dest" / (move ? "moved.txt" : "copied.txt");
        const FsStatus r = move ? _deplacer_fichier_securise(src, dst, "", {}, &decided)
                                : _copier_fichier_interruptible(src, dst, {}, &decided);
        EXPECT_EQ(r.kind, FsErrorKind::SourceChanged) << r.message;
        EXPECT_FALSE(fs::exists(dst));
    }
    EXPECT_EQ(read_file(src), "another");
    EXPECT_EQ(read_file(other), "decided");
    // Back under its name, it is the file decided on again.
    ASSERT_EQ(::renameat2(AT_FDCWD, src.c_str(), AT_FDCWD, other.c_str(), RENAME_EXCHANGE), 0);
    // The file has been renamed twice since its signature was taken and is accepted all the same,
    // so a change of name alone does not spoil a signature.
    EXPECT_TRUE(_deplacer_fichier_securise(src, dir / "dest" / "moved.txt", "", {}, &decided).ok());
    EXPECT_EQ(read_file(dir / "dest" / "moved.txt"), "decided");
}

// A link swapped in under the source's name (renameat2 RENAME_EXCHANGE) at
// the worst moments of a move: just before the rename on one volume, once
// the cross-volume copy is written, and just before the source is deleted.
// The link keeps a name in the source folder and stays a link, nothing of
// what it points to is copied, and the file itself is never lost.
TEST(SourceOpenedOnce, ALinkSwappedInDuringAMoveIsPutBackAndNeverCopied) {
    enum class At { BeforeRename, TempComplete, DeleteSource };
    for (const At at : {At::BeforeRename, At::TempComplete, At::DeleteSource}) {
        SCOPED_TRACE(static_cast<int>(at));
        TempDir outside;
        const fs::path secret = outside.write("secret.txt", "PRIVATE");
        std::optional<TwoVolumes> two;
        TempDir one;
        fs::path from_root = one.path();
        fs::path to_root = one / "dest";
        // The swap before the rename needs a move on one volume. The other two moments exist only
        // in a move that copies and deletes, so they need two volumes.
        if (at != At::BeforeRename) {
            two.emplace();
            from_root = two->src_root();
            to_root = two->dst_root();
        }
        const fs::path src = from_root / "photo.jpg";
        { std::ofstream(src, std::ios::binary) << "the file"; }
        const fs::path link = from_root / "lien";
        fs::create_symlink(secret, link);
        const fs::path dst = to_root / "Images" / "photo.jpg";
        bool swapped = false;
        auto swap = [&] {
            // A second exchange would undo the first, so the swap happens once however often the
            // hook is called.
            if (swapped) return;
            swapped = true;
            ASSERT_EQ(::renameat2(AT_FDCWD, src.c_str(), AT_FDCWD, link.c_str(), RENAME_EXCHANGE), 0);
        };
        TransferFaults faults;
        if (at == At::BeforeRename) faults.before_rename = [&](const fs::path& from, const fs::path&) {
            if (from == src) swap();
        };
        if (at == At::TempComplete) faults.temp_complete = [&](const fs::path&, const fs::path&) { swap(); };
        // The empty code lets the deletion go ahead, now with a link under the source's name.
        if (at == At::DeleteSource) faults.delete_source = [&](const fs::path&) {
            swap();
            return std::error_code{};
        };
        ScopedTransferFaults seam(faults);
        const FsStatus st = _deplacer_fichier_securise(src, dst, "", {});
        ASSERT_TRUE(swapped);
        EXPECT_FALSE(st.ok());
        EXPECT_TRUE(fs::is_symlink(src)) << "the link is back under the name it had";
        // The exchange gave the file the link's former name, and it has to be intact there.
        EXPECT_EQ(read_file(link), "the file");
        EXPECT_FALSE(fs::is_symlink(fs::symlink_status(dst)));
        if (at == At::DeleteSource) {
            // The verified copy was in place: both files stay, as when a
            // deletion fails.
            EXPECT_EQ(read_file(dst), "the file");
        } else {
            EXPECT_EQ(st.kind, FsErrorKind::SourceChanged) << st.message;
            EXPECT_FALSE(fs::exists(fs::symlink_status(dst)));
        }
        EXPECT_FALSE(has_temporary(from_root));
        EXPECT_FALSE(has_temporary(to_root));
        EXPECT_EQ(read_file(secret), "PRIVATE");
    }
}

// A source opened by its name in its folder held open, then changed before
// its move: its look answers what a new open of its path would, so a move
// of it refuses what a move by its path refuses.
TEST(SourceOpenedInItsFolder, ItsLookAnswersAsANewOpenWould) {
    enum class Change { None, Removed, Replaced, Link, Grown, Touched };
    struct Row {
        const char* why;
        Change change;
        FsErrorKind expected;
    };
    for (const Row& row : {Row{"unchanged", Change::None, FsErrorKind::None},
                           Row{"removed", Change::Removed, FsErrorKind::NotFound},
                           Row{"another file under its name", Change::Replaced, FsErrorKind::SourceChanged},
                           Row{"a link under its name", Change::Link, FsErrorKind::NotFound},
                           Row{"written to", Change::Grown, FsErrorKind::SourceChanged},
                           Row{"its time changed", Change::Touched, FsErrorKind::SourceChanged}}) {
        SCOPED_TRACE(row.why);
        TempDir dir;
        TempDir outside;
        const fs::path secret = outside.write("secret.txt", "PRIVATE");
        const fs::path src = dir.write("lot/a.txt", "decided");
        // Opened once for both rounds, so the second shows that the held folder still finds the
        // file after the entries in it have changed.
        const auto dossier = DossierSource::ouvrir(src.parent_path());
        ASSERT_TRUE(dossier);
        for (const bool lecture : {false, true}) {
            SourceOuverte s;
            ASSERT_TRUE(SourceOuverte::ouvrir_dans(dossier, src, lecture, s).ok());
            EXPECT_EQ(s.lisible(), lecture);
            EXPECT_EQ(s.nom(), "a.txt");
            EXPECT_EQ(s.dossier_fd(), dossier->fd());
            // The state the caller decided on. It must equal the signature made from a separate
            // lstat, so signatures from either source can be compared.
            const SignatureSource decided = s.signature();
            struct stat st {};
            ASSERT_EQ(::lstat(src.c_str(), &st), 0);
            EXPECT_EQ(SignatureSource::de_stat(st), decided);
            const fs::path kept = dir / "kept.txt";
            switch (row.change) {
                case Change::None:
                    break;
                case Change::Removed:
                    fs::rename(src, kept);
                    break;
                case Change::Replaced: {
                    const fs::path other = dir.write("lot/other.txt", "another");
                    // Both texts are 7 bytes long, and the time is now copied as well, so the
                    // inode is what is left to tell the files apart.
                    fs::last_write_time(other, fs::last_write_time(src));
                    fs::rename(src, kept);
                    fs::rename(other, src);
                    break;
                }
                case Change::Link:
                    fs::rename(src, kept);
                    fs::create_symlink(secret, src);
                    break;
                case Change::Grown:
                    std::ofstream(src, std::ios::binary | std::ios::app) << "!";
                    break;
                case Change::Touched:
                    fs::last_write_time(src, fs::last_write_time(src) - std::chrono::hours(1));
                    break;
            }
            // A new open by path with the same expected signature serves as the reference. The
            // look through the held folder has to give the same kind of answer, not just some
            // failure.
            SourceOuverte nouvelle;
            const FsStatus par_chemin = SourceOuverte::ouvrir(src, &decided, false, nouvelle);
            const FsStatus vu = s.revoir(decided);
            EXPECT_EQ(vu.kind, row.expected) << vu.message;
            EXPECT_EQ(vu.kind, par_chemin.kind) << vu.message << " / " << par_chemin.message;
            // The file back under its name for the second round, which
            // opens it again.
            std::error_code ec;
            // A file written to or touched is not restored: the next round takes a fresh signature
            // from it as it stands. Removing src in the link case takes the link only, not the
            // file it leads to.
            if (row.change == Change::Removed || row.change == Change::Replaced || row.change == Change::Link) {
                fs::remove(src, ec);
                fs::rename(kept, src);
            }
        }
        EXPECT_EQ(read_file(secret), "PRIVATE");
    }
}

// A source opened in its folder held open is renamed from that folder by
// its name: a link or another folder put at the folder's path since never
// gives up a file of its own, and the arrival is checked against the file
// opened (another file that took the name goes back to it).
// A move to another volume deletes its source from the folder it was opened
// in: that folder swapped for a link to someone's folder holding a file of
// the same name, once the copy is made, never takes that file, and the
// source is not left beside its copy.
TEST(SourceOpenedInItsFolder, IsDeletedAfterItsCopyFromTheFolderItWasOpenedIn) {
    TwoVolumes volumes;
    TempDir outside;
    const fs::path bait = outside.write("a.txt", "PRIVATE");
    const fs::path src = volumes.src_root() / "lot" / "a.txt";
    fs::create_directories(src.parent_path());
    { std::ofstream(src, std::ios::binary) << "the file"; }
    const fs::path moved_folder = volumes.src_root() / "lot-moved";
    auto racine = RootGuard::take(volumes.dst_root());
    ASSERT_TRUE(racine);
    const fs::path dst = volumes.dst_root() / "Documents" / "a.txt";
    SourceOuverte s;
    // Opened for reading, since a move to another volume has to read the bytes to copy them.
    ASSERT_TRUE(SourceOuverte::ouvrir_dans(DossierSource::ouvrir(src.parent_path()), src, true, s).ok());
    TransferFaults faults;
    faults.delete_source = [&](const fs::path&) {
        // By now the copy is in place and only the deletion is left. After these two steps the
        // source's path leads to the bait, so a deletion by path would take the wrong file.
        fs::rename(src.parent_path(), moved_folder);
        fs::create_directory_symlink(outside.path(), src.parent_path());
        return std::error_code();
    };
    FsStatus st;
    {
        ScopedTransferFaults seam(faults);
        st = _deplacer_fichier_securise(s, dst, "", {}, &*racine, false);
    }
    // The swap does not make the move fail: the source is found in its folder, which has only
    // changed its name.
    ASSERT_TRUE(st.ok()) << st.message;
    EXPECT_EQ(read_file(dst), "the file");
    EXPECT_FALSE(fs::exists(moved_folder / "a.txt")) << "the source stayed beside its copy";
    EXPECT_TRUE(fs::is_empty(moved_folder));
    EXPECT_EQ(read_file(bait), "PRIVATE");
    EXPECT_EQ(tree(outside.path()), std::vector<std::string>{"a.txt"});
}

TEST(SourceOpenedInItsFolder, IsRenamedFromTheFolderItWasOpenedIn) {
    enum class Change { None, FolderSwappedForALink, NameTakenByAnother };
    for (const Change change : {Change::None, Change::FolderSwappedForALink, Change::NameTakenByAnother}) {
        SCOPED_TRACE(static_cast<int>(change));
        TempDir dir;
        TempDir outside;
        const fs::path bait = outside.write("a.txt", "PRIVATE");
        const fs::path src = dir.write("source/lot/a.txt", "the file");
        const fs::path dest_root = dir / "dest";
        fs::create_directories(dest_root);
        auto racine = RootGuard::take(dest_root);
        ASSERT_TRUE(racine);
        const fs::path dst = dest_root / "Documents" / "a.txt";
        ASSERT_TRUE(racine->make_folders(dst.parent_path()).ok());
        SourceOuverte s;
        ASSERT_TRUE(SourceOuverte::ouvrir_dans(DossierSource::ouvrir(src.parent_path()), src, false, s).ok());
        const fs::path moved_folder = dir / "source" / "lot-moved";
        const fs::path other = dir / "source" / "lot" / "other.txt";
        TransferFaults faults;
        // Acts only in the swapped-folder case, right before the rename. From then on the path of
        // the source leads to the bait, while the held folder still leads to the file opened.
        faults.before_rename = [&](const fs::path&, const fs::path&) {
            if (change == Change::FolderSwappedForALink) {
                fs::rename(src.parent_path(), moved_folder);
                fs::create_directory_symlink(outside.path(), src.parent_path());
            }
        };
        // Done after the source was opened and before the move, so the name in the held folder now
        // belongs to a file other than the one opened.
        if (change == Change::NameTakenByAnother) {
            { std::ofstream(other, std::ios::binary) << "another"; }
            ASSERT_EQ(::renameat2(AT_FDCWD, src.c_str(), AT_FDCWD, other.c_str(), RENAME_EXCHANGE), 0);
        }
        ScopedTransferFaults seam(faults);
        ArriveeDeplacement arrivee;
        const FsStatus st = _deplacer_fichier_securise(s, dst, "", {}, &*racine, true, true, &arrivee);
        EXPECT_EQ(read_file(bait), "PRIVATE");
        switch (change) {
            case Change::None:
                ASSERT_TRUE(st.ok()) << st.message;
                EXPECT_EQ(read_file(dst), "the file");
                EXPECT_FALSE(fs::exists(fs::symlink_status(src)));
                EXPECT_TRUE(arrivee.connue);
                // The state reported for the arrival carries the inode of the file opened, which
                // confirms that this very file was renamed.
                EXPECT_EQ(arrivee.etat.st_ino, s.etat().st_ino);
                break;
            case Change::FolderSwappedForALink:
                // The file opened moved from where it was opened; what the
                // link leads to stayed where it is.
                ASSERT_TRUE(st.ok()) << st.message;
                EXPECT_EQ(read_file(dst), "the file");
                EXPECT_FALSE(fs::exists(moved_folder / "a.txt"));
                EXPECT_TRUE(fs::exists(bait));
                break;
            case Change::NameTakenByAnother:
                EXPECT_EQ(st.kind, FsErrorKind::SourceChanged) << st.message;
                EXPECT_FALSE(fs::exists(fs::symlink_status(dst)));
                // The names stay as the exchange left them: the file that took the name is back
                // under it, and the one that was opened keeps the other.
                EXPECT_EQ(read_file(src), "another");
                EXPECT_EQ(read_file(other), "the file");
                break;
        }
    }
}

// Someone who writes the destination too (a shared folder) swaps its folder
// for a link to a place of their own after the folder's last look and before
// the rename. A source opened on the file's volume, by a caller that leaves
// the volume to the move, is renamed through the folder held as one that
// names the volume is: never through the link, never out of the root, and
// never left in the folder renamed away, whose path no longer reaches it.
TEST(SourceOpenedOnce, ADestinationFolderSwappedForALinkBeforeTheRenameNeverTakesTheFileOutOfTheRoot) {
    for (const bool removed : {false, true}) {
        SCOPED_TRACE(removed ? "folder removed" : "folder renamed aside");
        TempDir dir;
        TempDir outside;
        const fs::path src = dir.write("watched/a.txt", "the user's file");
        const fs::path dest_root = dir / "dest";
        fs::create_directories(dest_root);
        auto racine = RootGuard::take(dest_root);
        ASSERT_TRUE(racine);
        const fs::path folder = dest_root / "Documents";
        const fs::path aside = dest_root / "Documents-aside";
        ASSERT_TRUE(racine->make_folders(folder).ok());
        bool swapped = false;
        TransferFaults faults;
        faults.before_rename = [&](const fs::path&, const fs::path&) {
            // Keeps the swap to one time, because a further rename, such as one that brings the
            // file back, could call the hook again.
            if (swapped) return;
            swapped = true;
            if (removed) {
                // fs::remove deletes only an empty folder, which this one still is just before the
                // rename.
                fs::remove(folder);
            } else {
                fs::rename(folder, aside);
            }
            fs::create_directory_symlink(outside.path(), folder);
        };
        SourceOuverte s;
        ASSERT_TRUE(SourceOuverte::ouvrir(src, nullptr, true, s).ok());
        FsStatus st;
        {
            ScopedTransferFaults seam(faults);
            st = _deplacer_fichier_securise(s, folder / "a.txt", "", {}, &*racine);
        }
        ASSERT_TRUE(swapped);
        EXPECT_TRUE(tree(outside.path()).empty()) << "the file went through the link";
        EXPECT_FALSE(st.ok());
        // The file is back under its own name with its bytes, whether the folder was removed or
        // only renamed.
        EXPECT_EQ(read_file(src), "the user's file");
        // This counts in the round that renames the folder aside; in the other round no such
        // folder exists and the check holds by itself.
        EXPECT_FALSE(fs::exists(aside / "a.txt"));
    }
}
