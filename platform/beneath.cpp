#include "platform/beneath.h"

#include <atomic>
#include <cerrno>
#include <linux/openat2.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace quenza::platform {

namespace {

// Cleared once the kernel is seen to lack openat2 (or a filter refuses it),
// and while a test asks for the walk.
std::atomic<bool> g_openat2{true};
std::atomic<int> g_walk_asked{0};

// Every name of `relative` is a plain name.
bool names_are_plain(std::string_view relative) {
    if (relative.empty() || relative.find('\0') != std::string_view::npos) {
        return false;
    }
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = relative.find('/', start);
        const std::string_view name = relative.substr(start, end == std::string_view::npos ? end : end - start);
        if (name.empty() || name == "." || name == "..") {
            return false;
        }
        if (end == std::string_view::npos) {
            return true;
        }
        start = end + 1;
    }
}

// openat2, or -2 when the walk must answer instead.
int by_kernel(int dir, const std::string& relative, int flags, mode_t mode) {
#ifdef SYS_openat2
    if (!g_openat2.load(std::memory_order_relaxed) || g_walk_asked.load(std::memory_order_relaxed) != 0) {
        return -2;
    }
    struct open_how how {};
    how.flags = static_cast<unsigned long long>(flags);
    how.mode = (flags & (O_CREAT | O_TMPFILE)) != 0 ? mode : 0;
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
    // A rename elsewhere on the file system during the lookup makes the
    // kernel ask again rather than guess.
    for (int attempt = 0; attempt < 8; ++attempt) {
        const long fd = ::syscall(SYS_openat2, dir, relative.c_str(), &how, sizeof(how));
        if (fd >= 0) {
            return static_cast<int>(fd);
        }
        if (errno == EAGAIN || errno == EINTR) {
            continue;
        }
        if (errno == ENOSYS || errno == E2BIG) {
            g_openat2.store(false, std::memory_order_relaxed);
            return -2;
        }
        if (errno == EPERM) {
            // A sandbox's filter refusing the call, or this open refused on
            // its own: the walk answers this one either way, and the kernel
            // is given up only if it refuses a look at the folder itself.
            struct open_how probe {};
            probe.flags = O_PATH | O_DIRECTORY | O_CLOEXEC;
            probe.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS;
            const long p = ::syscall(SYS_openat2, dir, ".", &probe, sizeof(probe));
            if (p >= 0) {
                ::close(static_cast<int>(p));
            } else if (errno == EPERM) {
                g_openat2.store(false, std::memory_order_relaxed);
            }
            return -2;
        }
        return -1;
    }
    return -2;
#else
    (void)dir;
    (void)relative;
    (void)flags;
    (void)mode;
    return -2;
#endif
}

// One folder at a time from `dir`, each opened without following a link.
int by_walk(int dir, std::string_view relative, int flags, mode_t mode) {
    int at = ::fcntl(dir, F_DUPFD_CLOEXEC, 0);
    if (at < 0) {
        return -1;
    }
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = relative.find('/', start);
        const std::string name(relative.substr(start, end == std::string_view::npos ? end : end - start));
        const bool last = end == std::string_view::npos;
        const int next = last ? ::openat(at, name.c_str(), flags, mode)
                              : ::openat(at, name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        int err = errno;
        // A link in a folder's place reads as "not a folder" through
        // O_NOFOLLOW | O_DIRECTORY: told as the link it is.
        if (next < 0 && err == ENOTDIR) {
            struct stat st {};
            if (::fstatat(at, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode)) {
                err = ELOOP;
            }
        }
        ::close(at);
        if (next < 0) {
            errno = err;
            return -1;
        }
        if (last) {
            return next;
        }
        at = next;
        start = end + 1;
    }
}

}  // namespace

int open_beneath(int dir, std::string_view relative, int flags, mode_t mode) {
    if (!names_are_plain(relative)) {
        errno = EINVAL;
        return -1;
    }
    flags |= O_NOFOLLOW | O_CLOEXEC;
    const std::string text(relative);
    const int fd = by_kernel(dir, text, flags, mode);
    if (fd >= 0 || (fd == -1 && errno != ENOTDIR)) {
        return fd;
    }
    // The walk tells a link in a folder's place from a file there, which
    // the kernel's lookup reports alike as "not a folder".
    return by_walk(dir, relative, flags, mode);
}

int open_parent_beneath(int dir, std::string_view relative, std::string& last, int flags) {
    if (!names_are_plain(relative)) {
        errno = EINVAL;
        return -1;
    }
    const std::size_t cut = relative.rfind('/');
    last.assign(cut == std::string_view::npos ? relative : relative.substr(cut + 1));
    flags |= O_DIRECTORY;
    if (cut == std::string_view::npos) {
        // The folder itself: a descriptor of its own, opened as asked.
        if ((flags & O_PATH) != 0) {
            return ::fcntl(dir, F_DUPFD_CLOEXEC, 0);
        }
        return ::openat(dir, ".", (flags & ~O_NOFOLLOW) | O_CLOEXEC);
    }
    return open_beneath(dir, relative.substr(0, cut), flags);
}

int stat_beneath(int dir, std::string_view relative, struct ::stat& st) {
    std::string last;
    const int parent = open_parent_beneath(dir, relative, last, O_PATH);
    if (parent < 0) {
        return -1;
    }
    const int r = ::fstatat(parent, last.c_str(), &st, AT_SYMLINK_NOFOLLOW);
    const int err = errno;
    ::close(parent);
    errno = err;
    return r;
}

ScopedWalkBeneath::ScopedWalkBeneath() { g_walk_asked.fetch_add(1, std::memory_order_relaxed); }
ScopedWalkBeneath::~ScopedWalkBeneath() { g_walk_asked.fetch_sub(1, std::memory_order_relaxed); }

}  // namespace quenza::platform
