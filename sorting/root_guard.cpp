#include "sorting/root_guard.h"

#include "platform/os.h"
#include "platform/text_hash.h"
#include "sorting/paths.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <mutex>
#include <string>
#include <unordered_map>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace quenza::sorting {

namespace {

FsStatus unreachable(int err, const fs::path& root) {
    return FsStatus::failure(FsErrorKind::Unreachable, root.string(),
                             std::error_code(err ? err : ENOENT, std::generic_category()));
}

FsStatus from_errno(int err, const fs::path& p) {
    if (is_unreachable_error(err)) {
        return unreachable(err, p);
    }
    if (err == ELOOP || err == ENOTDIR) {
        return FsStatus::failure(FsErrorKind::Other, MSG_CHEMIN_AVEC_LIEN, std::error_code(err, std::generic_category()));
    }
    return FsStatus::from_os(std::error_code(err, std::generic_category()), p.string());
}

class Fd {
public:
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }
    int release() { return std::exchange(fd_, -1); }
    void reset(int fd) {
        if (fd_ >= 0) {
            ::close(fd_);
        }
        fd_ = fd;
    }

private:
    int fd_;
};

}  // namespace

struct RootGuard::Dossiers {
    // Enough for every category, year and month folder of a large sort; a
    // folder beyond it is walked each time, as before it was kept. Never more
    // than a quarter of the process's descriptors (a desktop session often
    // allows 1,024), so the copies, the journal and the caches still open.
    // Read when a folder is added, not per file.
    static std::size_t max() {
        const std::optional<std::size_t> limite = platform::descriptor_limit();
        return limite ? std::min<std::size_t>(4096, *limite / 4) : 4096;
    }
    std::mutex mutex;
    // Looked up by a folder's text, with no string made of it.
    platform::TableParTexte<int> ouverts;
    // Descriptors replaced since they were handed out: another thread may
    // still be renaming through one, so they close with the guard, never
    // under it (a number closed and reused would lead elsewhere).
    std::vector<int> retires;
    ~Dossiers() {
        for (const auto& [chemin, fd] : ouverts) {
            ::close(fd);
        }
        for (const int fd : retires) {
            ::close(fd);
        }
    }
};

bool is_unreachable_error(int err) {
    switch (err) {
        case ENOENT:
        case ENOTCONN:
        case EIO:
        case ENODEV:
        case ENXIO:
        case ESTALE:
        case ETIMEDOUT:
        case EHOSTDOWN:
        case EHOSTUNREACH:
        case ENETDOWN:
        case ENETUNREACH:
        case ECONNABORTED:
        case ECONNRESET:
        case EREMOTEIO:
            return true;
        default:
            return false;
    }
}

RootGuard::RootGuard(fs::path root, int fd, dev_t dev, ino_t ino)
    : root_(std::move(root)), fd_(fd), dev_(dev), ino_(ino), dossiers_(std::make_unique<Dossiers>()) {}

RootGuard::RootGuard(RootGuard&& other) noexcept
    : root_(std::move(other.root_)),
      fd_(std::exchange(other.fd_, -1)),
      dev_(other.dev_),
      ino_(other.ino_),
      dossiers_(std::move(other.dossiers_)) {}

RootGuard& RootGuard::operator=(RootGuard&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) {
            ::close(fd_);
        }
        root_ = std::move(other.root_);
        fd_ = std::exchange(other.fd_, -1);
        dev_ = other.dev_;
        ino_ = other.ino_;
        dossiers_ = std::move(other.dossiers_);
    }
    return *this;
}

RootGuard::~RootGuard() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

std::optional<RootGuard> RootGuard::take(const fs::path& root, FsStatus* why) {
    const fs::path abs = chemin_absolu(root);
    const int fd = abs.empty() ? -1 : ::open(abs.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        if (why) {
            *why = abs.empty() ? unreachable(ENOENT, root) : from_errno(errno, root);
        }
        return std::nullopt;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        const int err = errno;
        ::close(fd);
        if (why) {
            *why = from_errno(err, root);
        }
        return std::nullopt;
    }
    return RootGuard(fs::path(normaliser_chemin(abs.string())), fd, st.st_dev, st.st_ino);
}

FsStatus RootGuard::check() const {
    struct stat held {};
    if (::fstat(fd_, &held) != 0) {
        return unreachable(errno, root_);
    }
    // A network client may answer fstat and stat from its cache for a while
    // after the connection is cut; statfs always asks the file system.
    struct statfs volume {};
    if (::fstatfs(fd_, &volume) != 0) {
        return unreachable(errno, root_);
    }
    struct stat now {};
    if (::stat(root_.c_str(), &now) != 0) {
        return unreachable(errno, root_);
    }
    // The same path on another device or inode is a folder made in the
    // place of the one taken: a mount point left behind, or a folder
    // renamed away and re-created.
    if (now.st_dev != dev_ || now.st_ino != ino_ || !S_ISDIR(now.st_mode)) {
        return unreachable(ENODEV, root_);
    }
    return FsStatus::success();
}

bool RootGuard::holds(const fs::path& folder) const {
    if (!dossiers_) {
        return false;
    }
    std::lock_guard<std::mutex> lock(dossiers_->mutex);
    return dossiers_->ouverts.count(folder.native()) != 0;
}

int RootGuard::held_fd(const fs::path& folder) const {
    if (!dossiers_) {
        return -1;
    }
    std::lock_guard<std::mutex> lock(dossiers_->mutex);
    const auto it = dossiers_->ouverts.find(folder.native());
    return it == dossiers_->ouverts.end() ? -1 : it->second;
}

FsStatus RootGuard::make_folders(const fs::path& folder) const {
    // Whoever goes on by the path has the path walked again each time: a
    // link put in a folder's place since is refused, never followed.
    FsStatus why;
    (void)walk(folder, why, true);
    return why;
}

int RootGuard::folder_fd(const fs::path& folder, FsStatus& why, bool check_root, bool look_at_folder) const {
    return tenir(folder.native(), &folder, why, check_root, look_at_folder, nullptr);
}

int RootGuard::folder_fd_of_text(std::string_view folder, FsStatus& why, bool check_root, bool look_at_folder) const {
    return tenir(folder, nullptr, why, check_root, look_at_folder, nullptr);
}

int RootGuard::open_folder(const fs::path& folder, FsStatus& why) const {
    int libre = -1;
    const int held = tenir(folder.native(), &folder, why, true, true, &libre);
    if (held < 0) {
        return libre;
    }
    const int own = ::fcntl(held, F_DUPFD_CLOEXEC, 0);
    if (own < 0) {
        why = from_errno(errno, folder);
    }
    return own;
}

int RootGuard::tenir(std::string_view texte, const fs::path* folder, FsStatus& why, bool check_root, bool look_at_folder,
                     int* libre) const {
    why = check_root ? check() : FsStatus::success();
    if (!why) {
        return -1;
    }
    if (dossiers_) {
        std::lock_guard<std::mutex> lock(dossiers_->mutex);
        if (auto it = dossiers_->ouverts.find(texte); it != dossiers_->ouverts.end()) {
            // Reached through the descriptor before, the root checked just
            // now: nothing to make, nothing to walk, unless the folder was
            // removed since (then it is made again).
            struct stat st {};
            if (!look_at_folder || (::fstat(it->second, &st) == 0 && st.st_nlink > 0)) {
                return it->second;
            }
            dossiers_->retires.push_back(it->second);
            dossiers_->ouverts.erase(it);
        }
    }
    // A folder to walk to: the root is checked first, whatever was asked.
    if (!check_root && !(why = check())) {
        return -1;
    }
    // Its caller goes by the descriptor, never the path: the walk may start
    // from a folder held already, as the descriptor of that one would be
    // used itself.
    if (!folder) {
        return walk(fs::path(texte), why, false, true, libre);
    }
    return walk(*folder, why, false, true, libre);
}

int RootGuard::walk(const fs::path& folder, FsStatus& why, bool check_root, bool depuis_tenu, int* libre) const {
    if (check_root && !(why = check())) {
        return -1;
    }
    const std::string target = normaliser_chemin(chemin_absolu(folder).string());
    const std::string base = root_.string();
    if (!sous_ou_egal(cle_chemin(target), cle_chemin(base))) {
        why = FsStatus::failure(FsErrorKind::Other, folder.string(), std::make_error_code(std::errc::invalid_argument));
        return -1;
    }
    const fs::path relative = fs::path(target).lexically_relative(fs::path(base));
    std::vector<std::string> parts;
    for (const fs::path& part : relative) {
        if (std::string name = part.string(); !name.empty() && name != ".") {
            parts.push_back(std::move(name));
        }
    }
    // The deepest folder on the way held already (by the path as written
    // from the root), and the names left below it.
    std::size_t debut = 0;
    Fd dir(-1);
    std::vector<std::string> prefixes;
    if (depuis_tenu && dossiers_ && !parts.empty()) {
        std::string p = base;
        for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
            if (p.empty() || p.back() != '/') {
                p.push_back('/');
            }
            p += parts[i];
            prefixes.push_back(p);
        }
        std::lock_guard<std::mutex> lock(dossiers_->mutex);
        for (std::size_t i = prefixes.size(); i > 0; --i) {
            if (auto it = dossiers_->ouverts.find(prefixes[i - 1]); it != dossiers_->ouverts.end()) {
                if (const int d = ::dup(it->second); d >= 0) {
                    dir.reset(d);
                    debut = i;
                }
                break;
            }
        }
    }
    // The folders on the way below the start, kept too so that their other
    // folders are made from them: (index in `prefixes`, descriptor).
    std::vector<std::pair<std::size_t, int>> en_route;
    const auto lacher_en_route = [&en_route] {
        for (const auto& [i, fd] : en_route) {
            ::close(fd);
        }
        en_route.clear();
    };
    // From a held folder that has gone since, the walk starts again from
    // the root.
    for (int essai = 0; essai < 2; ++essai) {
        if (dir.get() < 0) {
            dir.reset(::dup(fd_));
            debut = 0;
            if (dir.get() < 0) {
                why = unreachable(errno, root_);
                return -1;
            }
        }
        const bool depuis_racine = debut == 0;
        int err = 0;
        for (std::size_t i = debut; i < parts.size() && err == 0; ++i) {
            const std::string& name = parts[i];
            if (::mkdirat(dir.get(), name.c_str(), 0777) != 0 && errno != EEXIST) {
                err = errno;
                break;
            }
            // O_NOFOLLOW: a link in the place of a folder is refused, never
            // followed out of the root.
            const int next = ::openat(dir.get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (next < 0) {
                err = errno;
                break;
            }
            dir.reset(next);
            if (i < prefixes.size()) {
                if (const int d = ::dup(next); d >= 0) {
                    en_route.emplace_back(i, d);
                }
            }
        }
        if (err == 0) {
            break;
        }
        lacher_en_route();
        if (depuis_racine) {
            why = from_errno(err, folder);
            return -1;
        }
        dir.reset(-1);
    }
    // Made through the descriptor: the path must still reach it.
    why = check();
    if (!why || !dossiers_) {
        lacher_en_route();
        return -1;
    }
    std::lock_guard<std::mutex> lock(dossiers_->mutex);
    for (const auto& [i, fd] : en_route) {
        if (dossiers_->ouverts.size() < Dossiers::max() && dossiers_->ouverts.emplace(prefixes[i], fd).second) {
            continue;
        }
        ::close(fd);
    }
    en_route.clear();
    if (auto it = dossiers_->ouverts.find(folder.native()); it != dossiers_->ouverts.end()) {
        // Held already: the folder the path reaches now is the one kept
        // (another folder made in its place since replaces it).
        struct stat held {};
        struct stat now {};
        if (::fstat(it->second, &held) == 0 && ::fstat(dir.get(), &now) == 0 && held.st_dev == now.st_dev &&
            held.st_ino == now.st_ino) {
            return it->second;
        }
        dossiers_->retires.push_back(it->second);
        it->second = dir.release();
        return it->second;
    }
    if (dossiers_->ouverts.size() >= Dossiers::max()) {
        if (libre) {
            *libre = dir.release();
        }
        return -1;
    }
    const int fd = dir.release();
    dossiers_->ouverts.emplace(folder.native(), fd);
    return fd;
}

}  // namespace quenza::sorting
