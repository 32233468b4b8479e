#include "sorting/root_guard.h"

#include "sorting/paths.h"

#include <cerrno>
#include <fcntl.h>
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
    : root_(std::move(root)), fd_(fd), dev_(dev), ino_(ino) {}

RootGuard::RootGuard(RootGuard&& other) noexcept
    : root_(std::move(other.root_)), fd_(std::exchange(other.fd_, -1)), dev_(other.dev_), ino_(other.ino_) {}

RootGuard& RootGuard::operator=(RootGuard&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) {
            ::close(fd_);
        }
        root_ = std::move(other.root_);
        fd_ = std::exchange(other.fd_, -1);
        dev_ = other.dev_;
        ino_ = other.ino_;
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

FsStatus RootGuard::make_folders(const fs::path& folder) const {
    if (FsStatus st = check(); !st) {
        return st;
    }
    const std::string target = normaliser_chemin(chemin_absolu(folder).string());
    const std::string base = root_.string();
    if (!sous_ou_egal(cle_chemin(target), cle_chemin(base))) {
        return FsStatus::failure(FsErrorKind::Other, folder.string(),
                                 std::make_error_code(std::errc::invalid_argument));
    }
    const fs::path relative = fs::path(target).lexically_relative(fs::path(base));
    Fd dir(::dup(fd_));
    if (dir.get() < 0) {
        return unreachable(errno, root_);
    }
    for (const fs::path& part : relative) {
        const std::string name = part.string();
        if (name.empty() || name == ".") {
            continue;
        }
        if (::mkdirat(dir.get(), name.c_str(), 0777) != 0 && errno != EEXIST) {
            return from_errno(errno, folder);
        }
        // O_NOFOLLOW: a link in the place of a folder is refused, never
        // followed out of the root.
        const int next = ::openat(dir.get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (next < 0) {
            return from_errno(errno, folder);
        }
        dir.reset(next);
    }
    // Made through the descriptor: the path must still reach it.
    return check();
}

}  // namespace quenza::sorting
