#include "platform/os.h"

#include "platform/private_files.h"

#include <QString>
#include <QSysInfo>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <fstream>
#include <iostream>
#include <mutex>
#include <sstream>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <sys/utsname.h>
#include <unistd.h>

#ifndef RENAME_NOREPLACE
#define RENAME_NOREPLACE (1 << 0)
#endif

namespace quenza::platform {

namespace {

std::atomic<const OsFake*> g_fake{nullptr};

const OsFake* fake() { return g_fake.load(std::memory_order_acquire); }

std::string env(const char* name) {
    const char* v = std::getenv(name);
    return v ? std::string(v) : std::string();
}

std::mutex g_box_mutex;
ErrorBoxHandler g_box_handler;

}  // namespace

fs::path home_dir() {
    std::string h = env("HOME");
    if (!h.empty()) {
        return fs::path(h);
    }
    return fs::path("/");
}

fs::path app_data_dir() {
    std::string local = env("LOCALAPPDATA");
    if (!local.empty()) {
        return fs::path(local) / "QUENZA";
    }
    std::string xdg = env("XDG_DATA_HOME");
    if (!xdg.empty() && fs::path(xdg).is_absolute()) {
        return fs::path(xdg) / "QUENZA";
    }
    return home_dir() / ".local" / "share" / "QUENZA";
}

fs::path log_dir() { return app_data_dir() / "logs"; }

bool ensure_app_dirs() {
    // Both private: the logs hold full paths of the user's files.
    (void)create_private_dirs(app_data_dir());
    (void)create_private_dirs(log_dir());
    std::error_code ec;
    return fs::is_directory(log_dir(), ec);
}

std::string user_name() {
    std::string u = env("USERNAME");
    if (u.empty()) {
        u = env("USER");
    }
    return u;
}

std::uint32_t file_attributes(const fs::path& p) {
    if (const OsFake* f = fake(); f && f->attributes) {
        if (auto v = f->attributes(p)) {
            return *v;
        }
    }
    std::string name = p.filename().string();
    return (!name.empty() && name[0] == '.' && name != "." && name != "..") ? 0x2u : 0u;
}

std::uint32_t reparse_tag(const fs::path& p) {
    if (const OsFake* f = fake(); f && f->reparse_tag) {
        if (auto v = f->reparse_tag(p)) {
            return *v;
        }
    }
    struct stat st {};
    if (::lstat(p.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        return REPARSE_TAG_SYMLINK;
    }
    return 0;
}

std::uint32_t reparse_tag(const fs::path& p, fs::file_type known) {
    if (const OsFake* f = fake(); f && f->reparse_tag) {
        if (auto v = f->reparse_tag(p)) {
            return *v;
        }
    }
    return known == fs::file_type::symlink ? REPARSE_TAG_SYMLINK : 0;
}

namespace {

std::optional<std::int64_t> creation_time_at(int dirfd, const char* name, int flags) {
#ifdef STATX_BTIME
    struct statx sx {};
    if (::statx(dirfd, name, flags, STATX_BTIME | STATX_MTIME, &sx) == 0) {
        if (sx.stx_mask & STATX_BTIME) {
            return static_cast<std::int64_t>(sx.stx_btime.tv_sec) * 1'000'000'000LL + sx.stx_btime.tv_nsec;
        }
        return static_cast<std::int64_t>(sx.stx_mtime.tv_sec) * 1'000'000'000LL + sx.stx_mtime.tv_nsec;
    }
    return std::nullopt;
#else
    struct stat st {};
    if (::fstatat(dirfd, name, &st, flags) != 0) {
        return std::nullopt;
    }
    return static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1'000'000'000LL + st.st_mtim.tv_nsec;
#endif
}

}  // namespace

std::optional<std::int64_t> creation_time_ns(const fs::path& p) { return creation_time_at(AT_FDCWD, p.c_str(), 0); }

std::optional<std::size_t> descriptor_limit() {
    struct rlimit lim {};
    if (::getrlimit(RLIMIT_NOFILE, &lim) != 0 || lim.rlim_cur == RLIM_INFINITY) {
        return std::nullopt;
    }
    return static_cast<std::size_t>(lim.rlim_cur);
}

void grow_descriptor_table(std::size_t n) {
    if (const std::optional<std::size_t> limite = descriptor_limit()) {
        n = std::min(n, *limite);
    }
    n = std::min<std::size_t>(n, 1 << 20);
    if (n < 2) {
        return;
    }
    const int fd = ::open("/", O_PATH | O_CLOEXEC);
    if (fd < 0) {
        return;
    }
    // The lowest free descriptor from n - 1 on: the table grows to hold it.
    if (const int haut = ::fcntl(fd, F_DUPFD_CLOEXEC, static_cast<int>(n - 1)); haut >= 0) {
        ::close(haut);
    }
    ::close(fd);
}

std::optional<std::int64_t> creation_time_ns(int fd) {
    if (fd < 0) {
        return std::nullopt;
    }
    return creation_time_at(fd, "", AT_EMPTY_PATH);
}

Status set_creation_time_ns(const fs::path&, std::int64_t) { return Status::success(); }

Status set_creation_time_ns(int, std::int64_t) { return Status::success(); }

std::optional<std::uint64_t> volume_id(const fs::path& p) {
    if (const OsFake* f = fake(); f && f->volume) {
        if (auto v = f->volume(p)) {
            return *v;
        }
    }
    fs::path cur = p;
    for (int guard = 0; guard < 4096; ++guard) {
        struct stat st {};
        if (::stat(cur.c_str(), &st) == 0) {
            return static_cast<std::uint64_t>(st.st_dev);
        }
        if (!cur.has_parent_path() || cur.parent_path() == cur) {
            break;
        }
        cur = cur.parent_path();
    }
    return std::nullopt;
}

bool same_volume(const fs::path& a, const fs::path& b) {
    auto va = volume_id(a);
    auto vb = volume_id(b);
    return va && vb && *va == *vb;
}

std::error_code rename_no_replace(const fs::path& from, const fs::path& to) {
    return rename_no_replace_at(AT_FDCWD, from, AT_FDCWD, to);
}

namespace {

// File systems (by device) seen to number names, not files: a hard link
// there shows another inode. The link is not tried there again: on a share
// it costs three round trips and always ends in the plain rename below.
std::mutex g_liens_numerotes_mutex;
std::vector<dev_t> g_liens_numerotes;

bool liens_numerotes(dev_t dev) {
    std::lock_guard<std::mutex> lock(g_liens_numerotes_mutex);
    return std::find(g_liens_numerotes.begin(), g_liens_numerotes.end(), dev) != g_liens_numerotes.end();
}

void noter_liens_numerotes(dev_t dev) {
    std::lock_guard<std::mutex> lock(g_liens_numerotes_mutex);
    if (std::find(g_liens_numerotes.begin(), g_liens_numerotes.end(), dev) == g_liens_numerotes.end() &&
        g_liens_numerotes.size() < 64) {
        g_liens_numerotes.push_back(dev);
    }
}

// File systems (by device) seen to refuse the no-replace flag, on a rename
// the plain one then made: a share looks the target up before it refuses,
// a round trip per file for nothing. Until one is seen no rename pays the
// look at the source this takes.
std::atomic<bool> g_sans_drapeau_vu{false};
std::mutex g_sans_drapeau_mutex;
std::vector<dev_t> g_sans_drapeau;

bool sans_drapeau(dev_t dev) {
    std::lock_guard<std::mutex> lock(g_sans_drapeau_mutex);
    return std::find(g_sans_drapeau.begin(), g_sans_drapeau.end(), dev) != g_sans_drapeau.end();
}

void noter_sans_drapeau(dev_t dev) {
    std::lock_guard<std::mutex> lock(g_sans_drapeau_mutex);
    if (std::find(g_sans_drapeau.begin(), g_sans_drapeau.end(), dev) == g_sans_drapeau.end() &&
        g_sans_drapeau.size() < 64) {
        g_sans_drapeau.push_back(dev);
        g_sans_drapeau_vu.store(true, std::memory_order_release);
    }
}

// The name's device, inode and type as the kernel holds them: these never
// change for a file, so a share is not asked for its times once more.
// Where statx is refused (an older kernel, a sandbox), fstatat answers.
int identite_du_nom(int dir, const fs::path& nom, struct stat& st) {
    struct statx sx {};
    if (::statx(dir, nom.c_str(), AT_SYMLINK_NOFOLLOW | AT_STATX_DONT_SYNC, STATX_TYPE | STATX_INO, &sx) == 0) {
        st = {};
        st.st_dev = makedev(sx.stx_dev_major, sx.stx_dev_minor);
        st.st_ino = static_cast<ino_t>(sx.stx_ino);
        st.st_mode = sx.stx_mode;
        return 0;
    }
    if (errno != ENOSYS && errno != EPERM) {
        return -1;
    }
    return ::fstatat(dir, nom.c_str(), &st, AT_SYMLINK_NOFOLLOW);
}

}  // namespace

std::error_code rename_no_replace_at(int from_dir, const fs::path& from, int to_dir, const fs::path& to) {
    struct stat st {};
    bool vu = false;
    bool refuse = false;
    if (g_sans_drapeau_vu.load(std::memory_order_acquire)) {
        if (identite_du_nom(from_dir, from, st) != 0) {
            return std::error_code(errno, std::generic_category());
        }
        vu = true;
        refuse = sans_drapeau(st.st_dev);
    }
    if (!refuse) {
        long r = ::syscall(SYS_renameat2, from_dir, from.c_str(), to_dir, to.c_str(), RENAME_NOREPLACE);
        if (r == 0) {
            return {};
        }
        int err = errno;
        if (err != EINVAL && err != ENOSYS && err != ENOTSUP) {
            return std::error_code(err, std::generic_category());
        }
    }
    // The file system has no atomic no-replace rename. A hard link fails
    // when the target exists, so the target is never replaced.
    if (!vu && identite_du_nom(from_dir, from, st) != 0) {
        return std::error_code(errno, std::generic_category());
    }
    // Only a rename made without the flag tells the flag, not this rename,
    // was refused.
    auto fait = [&]() -> std::error_code {
        if (!refuse) {
            noter_sans_drapeau(st.st_dev);
        }
        return {};
    };
    if (!S_ISDIR(st.st_mode) && !liens_numerotes(st.st_dev)) {
        if (::linkat(from_dir, from.c_str(), to_dir, to.c_str(), 0) == 0) {
            // Some file systems (sshfs and other FUSE ones) number names, not
            // files: the new name would show another inode, and every check
            // that the file arrived would then fail. There the link goes and
            // the rename below does the move.
            struct stat linked {};
            const bool lien_vu = ::fstatat(to_dir, to.c_str(), &linked, AT_SYMLINK_NOFOLLOW) == 0;
            if (lien_vu && linked.st_dev == st.st_dev && linked.st_ino == st.st_ino) {
                if (::unlinkat(from_dir, from.c_str(), 0) != 0) {
                    int e = errno;
                    ::unlinkat(to_dir, to.c_str(), 0);
                    return std::error_code(e, std::generic_category());
                }
                return fait();
            }
            if (::unlinkat(to_dir, to.c_str(), 0) != 0) {
                return std::error_code(errno, std::generic_category());
            }
            // Only a name seen to show another inode tells the device
            // numbers names; a look that failed tells nothing.
            if (lien_vu) {
                noter_liens_numerotes(st.st_dev);
            }
        } else {
            int e = errno;
            if (e != EPERM && e != ENOTSUP && e != EOPNOTSUPP) {
                return std::error_code(e, std::generic_category());
            }
        }
    }
    // Last resort for folders, link-less file systems and those above:
    // refuse an existing target; a race in this narrow window is the file
    // system's limit.
    struct stat cible {};
    if (::fstatat(to_dir, to.c_str(), &cible, AT_SYMLINK_NOFOLLOW) == 0) {
        return std::make_error_code(std::errc::file_exists);
    }
    if (::renameat(from_dir, from.c_str(), to_dir, to.c_str()) != 0) {
        return std::error_code(errno, std::generic_category());
    }
    return fait();
}

namespace {

// "\040" and the like: a blank, tab, line feed or backslash in a field.
std::string decode_mount_field(std::string_view field) {
    std::string out;
    for (std::size_t i = 0; i < field.size(); ++i) {
        auto octal = [&](std::size_t k) { return field[k] >= '0' && field[k] <= '7'; };
        if (field[i] == '\\' && i + 3 < field.size() && octal(i + 1) && octal(i + 2) && octal(i + 3)) {
            out += static_cast<char>(((field[i + 1] - '0') << 6) | ((field[i + 2] - '0') << 3) | (field[i + 3] - '0'));
            i += 3;
        } else {
            out += field[i];
        }
    }
    return out;
}

std::string mount_table_text() {
    if (const OsFake* f = fake(); f && f->mount_table) {
        if (auto text = f->mount_table()) {
            return *text;
        }
    }
    std::ifstream in("/proc/self/mounts");
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// A path at a folder or below it, by whole components.
bool at_or_under(const std::string& path, const std::string& folder) {
    return path == folder || (path.compare(0, folder.size(), folder) == 0 &&
                              (folder == "/" || (path.size() > folder.size() && path[folder.size()] == '/')));
}

// The FUSE mounts of the desktop that serve many places under one mount
// point, one folder per place, the folder's name telling its backend.
bool serves_many_places(const std::string& type) { return type == "fuse.gvfsd-fuse" || type == "fuse.kio-fuse"; }

// The backend of a place under such a mount: gvfs names its folders
// "smb-share:server=nas,share=docs", kio-fuse "smb/nas/docs".
std::string backend_of(const MountEntry& m, const std::string& target) {
    if (!serves_many_places(m.type) || target.size() <= m.point.size() + 1) {
        return {};
    }
    const std::string rest = target.substr(m.point == "/" ? 1 : m.point.size() + 1);
    const std::string first = rest.substr(0, rest.find('/'));
    return m.type == "fuse.gvfsd-fuse" ? first.substr(0, first.find(':')) : first;
}

bool one_of(const std::string& v, std::initializer_list<const char*> set) {
    for (const char* s : set) {
        if (v == s) {
            return true;
        }
    }
    return false;
}

std::optional<MountEntry> mount_of(const fs::path& p, std::string* resolved = nullptr) {
    const std::optional<MountPlace> place = mount_place(p, resolved);
    if (!place) {
        return std::nullopt;
    }
    return place->mount;
}

}  // namespace

std::vector<MountEntry> parse_mount_table(std::string_view text) {
    std::vector<MountEntry> out;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) {
            end = text.size();
        }
        const std::string_view line = text.substr(start, end - start);
        start = end + 1;
        std::vector<std::string_view> fields;
        std::size_t i = 0;
        while (i < line.size() && fields.size() < 3) {
            while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
            const std::size_t b = i;
            while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
            if (i > b) fields.push_back(line.substr(b, i - b));
        }
        if (fields.size() < 3) {
            continue;
        }
        MountEntry m{decode_mount_field(fields[0]), decode_mount_field(fields[1]), std::string(fields[2])};
        if (m.point.empty() || m.point.front() != '/') {
            continue;
        }
        while (m.point.size() > 1 && m.point.back() == '/') {
            m.point.pop_back();
        }
        out.push_back(std::move(m));
    }
    return out;
}

std::optional<MountPlace> mount_place(const fs::path& p, std::string* resolved) {
    std::error_code ec;
    fs::path abs = fs::weakly_canonical(fs::absolute(p, ec), ec);
    std::string target = abs.string();
    // "/media/usb/" and "/media/usb" are the same folder.
    while (target.size() > 1 && target.back() == '/') {
        target.pop_back();
    }
    if (resolved) {
        *resolved = target;
    }
    std::optional<MountEntry> best;
    for (MountEntry& m : parse_mount_table(mount_table_text())) {
        // The later of two mounts at one point hides the earlier.
        if (at_or_under(target, m.point) && (!best || m.point.size() >= best->point.size())) {
            best = std::move(m);
        }
    }
    if (!best) {
        return std::nullopt;
    }
    MountPlace place{*best, backend_of(*best, target)};
    return place;
}

namespace {

// One line of /proc/self/mountinfo: "id parent major:minor root point ...".
struct MountInfo {
    std::string device;
    std::string root;
    std::string point;
};

std::optional<std::vector<MountInfo>> read_mount_info() {
    std::ifstream in("/proc/self/mountinfo");
    if (!in) {
        return std::nullopt;
    }
    std::vector<MountInfo> out;
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string id, parent;
        MountInfo m;
        if (!(fields >> id >> parent >> m.device >> m.root >> m.point)) {
            continue;
        }
        m.root = decode_mount_field(m.root);
        m.point = decode_mount_field(m.point);
        if (!m.root.empty() && m.root.front() == '/' && !m.point.empty() && m.point.front() == '/') {
            out.push_back(std::move(m));
        }
    }
    return out;
}

std::optional<std::string> resolved_folder(const fs::path& p) {
    std::error_code ec;
    const fs::path abs = fs::absolute(p, ec);
    if (ec) {
        return std::nullopt;
    }
    std::string target = fs::canonical(abs, ec).string();
    if (ec || target.empty() || target.front() != '/') {
        return std::nullopt;
    }
    return target;
}

std::optional<FolderOnDevice> folder_in(const std::vector<MountInfo>& mounts, const std::string& target) {
    // The mount that holds the path is the longest point it lies under, the
    // later line of two at one point (it hides the earlier).
    const MountInfo* best = nullptr;
    for (const MountInfo& m : mounts) {
        if (at_or_under(target, m.point) && (!best || m.point.size() >= best->point.size())) {
            best = &m;
        }
    }
    if (!best) {
        return std::nullopt;
    }
    const std::string rest = best->point == "/" ? target.substr(1)
                                                : target.substr(std::min(best->point.size() + 1, target.size()));
    std::string inside = best->root;
    if (!rest.empty()) {
        if (inside.back() != '/') {
            inside.push_back('/');
        }
        inside += rest;
    }
    return FolderOnDevice{best->device, inside};
}

}  // namespace

std::optional<std::vector<FolderOnDevice>> folders_reached(const fs::path& p) {
    const auto target = resolved_folder(p);
    const auto mounts = target ? read_mount_info() : std::nullopt;
    if (!mounts) {
        return std::nullopt;
    }
    const auto self = folder_in(*mounts, *target);
    if (!self) {
        return std::nullopt;
    }
    std::vector<FolderOnDevice> out{*self};
    for (const MountInfo& m : *mounts) {
        if (m.point != *target && at_or_under(m.point, *target)) {
            out.push_back(FolderOnDevice{m.device, m.root});
        }
    }
    return out;
}

DriveType drive_type(const fs::path& p) {
    if (const OsFake* f = fake(); f && f->drive_type) {
        if (auto v = f->drive_type(p)) {
            return *v;
        }
    }
    const std::optional<MountPlace> place = mount_place(p);
    const std::string best_type = place ? place->mount.type : std::string();
    if (best_type.empty()) {
        return DriveType::Unknown;
    }
    if (one_of(best_type, {"nfs", "nfs4", "cifs", "smb3", "smbfs", "fuse.sshfs", "sshfs", "afs", "9p", "fuse.rclone",
                           "davfs", "fuse.davfs2", "ncpfs", "glusterfs", "fuse.glusterfs", "ceph", "fuse.ceph",
                           "fuse.curlftpfs", "fuse.smbnetfs", "fuse.s3fs"})) {
        return DriveType::Network;
    }
    // A share or a server opened from the file manager; a phone, a camera
    // or an archive shown the same way stays local.
    if (best_type == "fuse.gvfsd-fuse" &&
        one_of(place->backend, {"smb-share", "smb-server", "sftp", "ftp", "ftps", "dav", "davs", "afp-volume",
                                "afp-server", "nfs", "network"})) {
        return DriveType::Network;
    }
    if (best_type == "fuse.kio-fuse" &&
        one_of(place->backend, {"smb", "sftp", "fish", "ftp", "ftps", "webdav", "webdavs", "nfs"})) {
        return DriveType::Network;
    }
    if (best_type == "tmpfs" || best_type == "ramfs") {
        return DriveType::RamDisk;
    }
    if (best_type == "iso9660" || best_type == "udf") {
        return DriveType::CdRom;
    }
    return DriveType::Fixed;
}

std::optional<MemoryStatus> memory_status() {
    if (const OsFake* f = fake(); f && f->memory) {
        return f->memory();
    }
    std::ifstream in("/proc/meminfo");
    if (!in) {
        return std::nullopt;
    }
    MemoryStatus m;
    std::string key;
    std::uint64_t value;
    std::string unit;
    while (in >> key >> value) {
        std::getline(in, unit);
        if (key == "MemTotal:") {
            m.total_bytes = value * 1024;
        } else if (key == "MemAvailable:") {
            m.available_bytes = value * 1024;
        }
    }
    if (m.total_bytes == 0) {
        return std::nullopt;
    }
    m.load_percent = static_cast<int>(100 - (m.available_bytes * 100) / m.total_bytes);
    return m;
}

std::optional<std::uint64_t> uptime_ms() {
    std::ifstream in("/proc/uptime");
    double secs = 0;
    if (!(in >> secs)) {
        return std::nullopt;
    }
    return static_cast<std::uint64_t>(secs * 1000.0);
}

std::optional<double> boot_time_s() {
    if (const OsFake* f = fake(); f && f->boot_time) {
        return f->boot_time();
    }
    struct timespec now {};
    struct timespec since {};
    if (::clock_gettime(CLOCK_REALTIME, &now) != 0 || ::clock_gettime(CLOCK_BOOTTIME, &since) != 0) {
        return std::nullopt;
    }
    return (static_cast<double>(now.tv_sec) - static_cast<double>(since.tv_sec)) +
           (static_cast<double>(now.tv_nsec) - static_cast<double>(since.tv_nsec)) / 1e9;
}

bool is_volume_root(const fs::path& p) {
    if (p.empty()) {
        return false;
    }
    std::string resolved;
    const std::optional<MountEntry> mount = mount_of(p, &resolved);
    return mount && mount->point == resolved;
}

std::string computer_name() { return QSysInfo::machineHostName().toStdString(); }

std::string os_name() {
    struct utsname u {};
    if (::uname(&u) != 0) {
        return {};
    }
    return std::string(u.sysname) + " " + u.release;
}

std::string os_description() {
    const QString nom = QSysInfo::prettyProductName();
    const QString noyau = QSysInfo::kernelVersion();
    return (nom + QStringLiteral(" ") + noyau).trimmed().toStdString();
}

void set_error_box_handler(ErrorBoxHandler handler) {
    std::lock_guard lock(g_box_mutex);
    g_box_handler = std::move(handler);
}

void show_error_box(const std::string& title, const std::string& text) {
    ErrorBoxHandler h;
    {
        std::lock_guard lock(g_box_mutex);
        h = g_box_handler;
    }
    if (h) {
        h(title, text);
        return;
    }
    std::cerr << title << "\n\n" << text << std::endl;
}

std::vector<fs::path> protected_system_locations() {
    std::vector<fs::path> out;
    for (const char* p : {"/", "/bin", "/boot", "/dev", "/etc", "/lib", "/lib32", "/lib64", "/libx32", "/proc", "/run",
                          "/sbin", "/sys", "/usr", "/var"}) {
        out.emplace_back(p);
    }
    fs::path home = home_dir();
    if (home != fs::path("/")) {
        out.push_back(home / ".config");
        out.push_back(home / ".local");
        out.push_back(home / ".cache");
    }
    out.push_back(app_data_dir());
    return out;
}

ScopedOsFake::ScopedOsFake(OsFake fake) : fake_(std::move(fake)) { g_fake.store(&fake_, std::memory_order_release); }

ScopedOsFake::~ScopedOsFake() { g_fake.store(nullptr, std::memory_order_release); }

}  // namespace quenza::platform
