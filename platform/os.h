#pragma once

// The small layer over the operating system. The program was designed for
// Windows; here each call has its Linux meaning, and a fake lets tests drive
// the Windows-only cases (hidden, system and online-only files, junctions,
// other volumes, network drives).

#include "platform/result.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace quenza::platform {

namespace fs = std::filesystem;

// Data folder: LOCALAPPDATA/QUENZA when LOCALAPPDATA is set, else the XDG
// data home (XDG_DATA_HOME, else ~/.local/share) joined with QUENZA.
fs::path app_data_dir();
fs::path log_dir();
// Creates both folders; false when either cannot be made.
bool ensure_app_dirs();
fs::path home_dir();

// USERNAME, else USER, else "".
std::string user_name();

// The computer's network name as the system reports it (the host name);
// empty when it reports none.
std::string computer_name();

// Windows file-attribute word of an entry: on Linux only the hidden bit, for
// a name starting with ".". System and placeholder bits are never set.
std::uint32_t file_attributes(const fs::path& p);
// Reparse tag of an entry: the symbolic-link tag for a symbolic link, 0
// otherwise (Linux has no junctions).
std::uint32_t reparse_tag(const fs::path& p);
// The same for an entry whose type, links not followed, is already known:
// no second look at the disk.
std::uint32_t reparse_tag(const fs::path& p, fs::file_type known);
constexpr std::uint32_t REPARSE_TAG_MOUNT_POINT = 0xA0000003u;
constexpr std::uint32_t REPARSE_TAG_SYMLINK = 0xA000000Cu;

// Creation time in nanoseconds: the birth time where the file system keeps
// one, else the modification time; nullopt when the file cannot be read.
std::optional<std::int64_t> creation_time_ns(const fs::path& p);
// The same of the file open as `fd` (a path descriptor will do): no walk of
// its path.
std::optional<std::int64_t> creation_time_ns(int fd);
// The descriptors this process may hold open (its soft limit); none when
// unlimited or unknown. Caches of open folders and groups of open files
// take a share of it.
std::optional<std::size_t> descriptor_limit();
// Grows this process's table of descriptors to hold `n` (at most its limit)
// in one step, best effort: each growth of a table its threads share waits
// for the kernel's grace period, which a run that keeps thousands of folders
// open would otherwise pay at every doubling, on its own thread.
void grow_descriptor_table(std::size_t n);
// Linux cannot set a birth time: a no-op that reports success.
Status set_creation_time_ns(const fs::path& p, std::int64_t ns);
// The same for the file open as `fd`.
Status set_creation_time_ns(int fd, std::int64_t ns);

// Device number of the nearest existing ancestor of a path.
std::optional<std::uint64_t> volume_id(const fs::path& p);
// True when both paths lie on one volume (unknown counts as different).
bool same_volume(const fs::path& a, const fs::path& b);

// Renames, never replacing an existing target: errc::file_exists when the
// target is there, even when it appears between a check and the call.
std::error_code rename_no_replace(const fs::path& from, const fs::path& to);
// The same between names in folders held open (AT_FDCWD: by the path), so
// that a link put in either folder's place since is never followed.
std::error_code rename_no_replace_at(int from_dir, const fs::path& from, int to_dir, const fs::path& to);

enum class DriveType { Unknown, Removable, Fixed, Network, CdRom, RamDisk };
// Network for the network file systems, their FUSE forms (sshfs, rclone,
// davfs2...) and the shares and servers the desktop's file manager opens
// (the places of gvfs and kio-fuse listed under MountPlace).
DriveType drive_type(const fs::path& p);

// One line of the mount table: what is mounted (a device, "server:/share",
// an rclone remote such as "drive:Documents"), where, and its type.
struct MountEntry {
    std::string source;
    std::string point;
    std::string type;

    bool operator==(const MountEntry&) const = default;
};

// The lines of a table in the form of /proc/self/mounts, the octal escapes
// ("\040" for a blank) decoded and trailing slashes of the point dropped;
// a line of fewer than three fields or a relative point is skipped.
std::vector<MountEntry> parse_mount_table(std::string_view text);

// Where a path lies: the mount that holds it (the longest mount point it
// lies under, the later line of two at one point; the path made absolute
// and resolved first), and for the desktop's FUSE mounts that serve many
// places under one point, the backend of the place: the name of gvfs's
// folder up to its ":" ("smb-share", "sftp", "google-drive", "onedrive",
// "mtp"...), or kio-fuse's first folder ("smb", "sftp", "gdrive"...).
struct MountPlace {
    MountEntry mount;
    std::string backend;
};
std::optional<MountPlace> mount_place(const fs::path& p, std::string* resolved = nullptr);

// The folders a walk of a path goes through, each as the folder it is
// inside its own file system: the device of the mount that holds it and the
// path from that file system's root (a bind mount of /data/sub at /mnt/b
// gives "/data/sub" for /mnt/b). The path's own folder comes first, then
// the folder of every mount below it. Two paths on one device reach one
// folder, or one inside the other, when these paths do, whatever mounts or
// links lead to them. Nullopt when the path cannot be resolved or the mount
// information cannot be read.
struct FolderOnDevice {
    std::string device;  // "major:minor"
    std::string path;
};
std::optional<std::vector<FolderOnDevice>> folders_reached(const fs::path& p);

struct MemoryStatus {
    std::uint64_t total_bytes = 0;
    std::uint64_t available_bytes = 0;
    int load_percent = 0;
};
std::optional<MemoryStatus> memory_status();
// Milliseconds since the machine started.
std::optional<std::uint64_t> uptime_ms();
// When the machine last started, in seconds since 1970 with a fraction: the
// real-time clock less the time since the start, suspended time included
// (so a change of the system clock shifts it).
std::optional<double> boot_time_s();
// True when the folder is the root of its volume (a mount point), the
// meaning a drive root such as "D:\" has here.
bool is_volume_root(const fs::path& p);

// The system's identification, never the machine's name: the system name
// and its release ("Linux 6.1.0-18-amd64"), and the one-line description of
// the installed system ("Debian GNU/Linux 12 (bookworm) 6.1.0-18-amd64").
std::string os_name();
std::string os_description();

// Shows a native error box: the installed handler (a Qt message box once the
// application exists), else standard error.
using ErrorBoxHandler = std::function<void(const std::string& title, const std::string& text)>;
void set_error_box_handler(ErrorBoxHandler handler);
void show_error_box(const std::string& title, const std::string& text);

// Folders the program never sorts from or into: the Windows set (empty here)
// plus the Linux system folders, the user's configuration folders and the
// program's own data folder.
std::vector<fs::path> protected_system_locations();

// Overrides used by tests; an empty function or nullopt result keeps the
// real answer.
struct OsFake {
    std::function<std::optional<std::uint32_t>(const fs::path&)> attributes;
    std::function<std::optional<std::uint32_t>(const fs::path&)> reparse_tag;
    std::function<std::optional<std::uint64_t>(const fs::path&)> volume;
    std::function<std::optional<DriveType>(const fs::path&)> drive_type;
    // For these two a set function's answer stands, nullopt included: a
    // machine that cannot tell.
    std::function<std::optional<double>()> boot_time;
    std::function<std::optional<MemoryStatus>()> memory;
    // The text of the mount table, in place of /proc/self/mounts.
    std::function<std::optional<std::string>()> mount_table;
};

// Installs a fake for its lifetime. Not nested; install before starting
// threads that use it.
class ScopedOsFake {
public:
    explicit ScopedOsFake(OsFake fake);
    ~ScopedOsFake();
    ScopedOsFake(const ScopedOsFake&) = delete;
    ScopedOsFake& operator=(const ScopedOsFake&) = delete;

private:
    OsFake fake_;
};

}  // namespace quenza::platform
