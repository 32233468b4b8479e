/*
 * Opens files for reading only when they are regular, and lets later readers reach that same file
 * through its descriptor where /proc allows it. The opens end in open_regular_at; RegularFile owns
 * the descriptor, and open_sized puts a stream on the file and measures it. A process-wide
 * callback, when set, runs after each successful open.
 */
#include "sorting/sized_file.h"

#include <atomic>
#include <cerrno>
#include <mutex>
#include <string>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quenza::sorting {

namespace {

std::atomic<bool> g_after_set{false};
std::mutex g_after_mutex;
std::function<void(const char*)> g_after;

bool have_proc_fds() {
    static const bool have = ::access("/proc/self/fd", X_OK) == 0;
    return have;
}

}  // namespace

int open_regular(const char* path, struct ::stat& st, int flags) {
    return open_regular_at(AT_FDCWD, path, path, st, flags);
}

int open_regular_at(int dir, const char* name, const char* path, struct ::stat& st, int flags) {
    // Without O_NONBLOCK, opening a FIFO that nobody writes to would wait here, before fstat could
    // tell its type.
    const int fd = ::openat(dir, name, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | flags);
    if (fd < 0) {
        return -1;
    }
    int why = 0;
    if (::fstat(fd, &st) != 0) {
        why = errno;
    } else if (!S_ISREG(st.st_mode)) {
        why = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
    }
    if (why != 0) {
        ::close(fd);
        // Set after the close, which may change errno itself.
        errno = why;
        return -1;
    }
    if (g_after_set.load(std::memory_order_acquire)) {
        std::function<void(const char*)> after;
        {
            std::lock_guard<std::mutex> lock(g_after_mutex);
            // Copied here and called outside the lock, so the callback may itself set or clear the
            // hook without a deadlock.
            after = g_after;
        }
        if (after) {
            after(path);
        }
    }
    return fd;
}

RegularFile::RegularFile(const std::filesystem::path& p) : path_(p), fd_(open_regular(p.c_str(), st_)) {}

RegularFile::~RegularFile() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

std::filesystem::path RegularFile::reopen_name() const {
    if (fd_ < 0 || !have_proc_fds()) {
        return path_;
    }
    // This name reaches the held file even after a rename or removal, but only while fd_ stays
    // open.
    return "/proc/self/fd/" + std::to_string(fd_);
}

std::filesystem::path descriptor_name(int fd) {
    if (fd < 0 || !have_proc_fds()) {
        return {};
    }
    return "/proc/self/fd/" + std::to_string(fd);
}

// The caller now closes the descriptor; the -1 left behind keeps the destructor from closing it
// too.
int RegularFile::release() { return std::exchange(fd_, -1); }

ScopedAfterRegularOpen::ScopedAfterRegularOpen(std::function<void(const char*)> after) {
    std::lock_guard<std::mutex> lock(g_after_mutex);
    g_after = std::move(after);
    g_after_set.store(true, std::memory_order_release);
}

ScopedAfterRegularOpen::~ScopedAfterRegularOpen() {
    std::lock_guard<std::mutex> lock(g_after_mutex);
    g_after_set.store(false, std::memory_order_release);
    g_after = nullptr;
}

std::optional<SizedFile> open_sized(const std::filesystem::path& p) {
    // The stream reads the very file opened here, through its descriptor.
    const RegularFile held(p);
    // The stream opens a descriptor of its own, so it goes on working once `held` is closed on
    // return.
    return open_sized(held);
}

std::optional<SizedFile> open_sized(const RegularFile& held) {
    if (!held.is_open()) {
        return std::nullopt;
    }
    SizedFile file;
    file.stream.open(held.reopen_name(), std::ios::binary);
    if (!file.stream) {
        return std::nullopt;
    }
    file.stream.seekg(0, std::ios::end);
    // -1 when the seek or the tell failed; an empty file gives 0 and is accepted.
    const std::streamoff size = file.stream.tellg();
    if (size < 0) {
        return std::nullopt;
    }
    file.stream.seekg(0, std::ios::beg);
    file.size = static_cast<std::uint64_t>(size);
    return file;
}

}  // namespace quenza::sorting
