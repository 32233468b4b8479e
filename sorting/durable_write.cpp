/*
 * Replaces a data file through a temporary beside it, and moves a damaged one aside under a
 * stamped name. A write passes through a check of the target, the exclusive creation of the
 * temporary, the producer's bytes, fsync, close, rename and a sync of the folder, in that order.
 * Until the rename the target is untouched, so an earlier failure only has to remove the
 * temporary. Before opening, writing, syncing and renaming, a shared hook pointer is consulted,
 * through which a test can make that step fail.
 */
#include "sorting/durable_write.h"

#include "platform/os.h"
#include "sorting/posix_io.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <openssl/rand.h>
#include <random>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace quenza::sorting {

namespace {

// Borrowed from the living ScopedDurableWriteFault, never owned. The release store and acquire
// load let a thread that sees the pointer also see the finished function behind it.
std::atomic<const DurableWriteFault*> g_fault{nullptr};

std::error_code injected(DurableWriteStep step, const fs::path& temp) {
    const DurableWriteFault* f = g_fault.load(std::memory_order_acquire);
    if (f && *f) {
        return (*f)(step, temp);
    }
    return {};
}

// Reads errno, so it must run before another call can overwrite it.
std::error_code last_error() { return std::error_code(errno, std::generic_category()); }

}  // namespace

fs::path writer_temp_path(const fs::path& target) {
    unsigned char b[8];
    // When OpenSSL gives no random bytes, the system's random device fills the buffer instead, so
    // a name is still produced.
    if (RAND_bytes(b, sizeof b) != 1) {
        std::random_device rd;
        for (auto& x : b) {
            x = static_cast<unsigned char>(rd());
        }
    }
    static const char digits[] = "0123456789abcdef";
    std::string suffix(".");
    suffix.append(std::to_string(static_cast<long long>(::getpid()))).push_back('.');
    for (unsigned char x : b) {
        suffix.push_back(digits[x >> 4]);
        suffix.push_back(digits[x & 0x0f]);
    }
    suffix.append(".tmp");
    fs::path temp = target;
    temp += suffix;
    return temp;
}

std::optional<WriterTemp> parse_writer_temp(const fs::path& temp) {
    const std::string name = temp.filename().string();
    constexpr std::size_t hex_len = 16;
    constexpr std::string_view ext = ".tmp";
    // At least "x." + pid digit + "." + hex + ".tmp".
    if (name.size() < 2 + 1 + 1 + hex_len + ext.size() || name.compare(name.size() - ext.size(), ext.size(), ext) != 0) {
        return std::nullopt;
    }
    // The name is read from its end, because the target's own name may contain dots. For
    // "a.b.42.0123456789abcdef.tmp", 27 characters long, the hex part starts at 7, the dot before
    // it is at 6, and the next dot back is at 3, leaving pid 42 and target "a.b".
    const std::size_t hex_at = name.size() - ext.size() - hex_len;
    if (name[hex_at - 1] != '.') {
        return std::nullopt;
    }
    for (std::size_t i = hex_at; i < hex_at + hex_len; ++i) {
        const char c = name[i];
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) {
            return std::nullopt;
        }
    }
    const std::size_t pid_end = hex_at - 1;
    const std::size_t dot = name.rfind('.', pid_end - 1);
    // Refuses an empty target name, an empty pid and one of more than 18 digits; 18 digits always
    // fit in a long long, so the sum below cannot overflow.
    if (dot == std::string::npos || dot == 0 || dot + 1 == pid_end || pid_end - dot - 1 > 18) {
        return std::nullopt;
    }
    long long pid = 0;
    for (std::size_t i = dot + 1; i < pid_end; ++i) {
        if (name[i] < '0' || name[i] > '9') {
            return std::nullopt;
        }
        pid = pid * 10 + (name[i] - '0');
    }
    return WriterTemp{temp.parent_path() / name.substr(0, dot), pid};
}

std::error_code sync_folder(const fs::path& folder) {
    // A bare file name has an empty parent path, which means the current folder.
    int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return last_error();
    }
    const std::error_code ec = sync_folder_fd(fd);
    ::close(fd);
    return ec;
}

std::error_code sync_folder_fd(int fd) {
    // EINVAL, EROFS and ENOTSUP mean that this folder cannot be synced, which counts as success;
    // an I/O error is still reported.
    if (::fsync(fd) != 0 && errno != EINVAL && errno != EROFS && errno != ENOTSUP) {
        return last_error();
    }
    return {};
}

std::error_code write_file_durably(const fs::path& target, std::string_view bytes, DurableWriteMode mode) {
    return write_file_durably(target, [bytes](const DurableWriteSink& sink) { return sink(bytes); }, mode);
}

namespace {

// A target that exists must be a regular file: a link is never replaced
// (what it points at would silently stop being the data file), nor a folder
// or a device.
std::error_code check_target(const fs::path& target, DurableWriteMode mode) {
    struct stat st {};
    // lstat looks at the link itself, so even a dangling link is seen as something standing there.
    // Only ENOENT counts as a free name.
    if (::lstat(target.c_str(), &st) != 0) {
        return errno == ENOENT ? std::error_code{} : last_error();
    }
    if (mode == DurableWriteMode::NoReplace) {
        return std::make_error_code(std::errc::file_exists);
    }
    if (S_ISLNK(st.st_mode)) {
        return std::make_error_code(std::errc::too_many_symbolic_link_levels);
    }
    if (S_ISDIR(st.st_mode)) {
        return std::make_error_code(std::errc::is_a_directory);
    }
    if (!S_ISREG(st.st_mode)) {
        return std::make_error_code(std::errc::invalid_argument);
    }
    return {};
}

// Opens a temporary of our own: a fresh file at a fresh unpredictable name,
// never something already there, never through a link.
int open_temp(const fs::path& target, fs::path& temp, std::error_code& ec) {
    constexpr int attempts = 8;
    for (int i = 0; i < attempts; ++i) {
        temp = writer_temp_path(target);
        // Asked again for each new name; an injected error ends the attempts at once, even if it
        // says the file exists.
        if ((ec = injected(DurableWriteStep::Open, temp))) {
            return -1;
        }
        const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd >= 0) {
            ec.clear();
            return fd;
        }
        ec = last_error();
        // Only a taken name is worth another try; a missing parent or a refused permission would
        // fail the same way under any name.
        if (errno != EEXIST) {
            break;
        }
    }
    return -1;
}

}  // namespace

std::error_code write_file_durably(const fs::path& target,
                                   const std::function<std::error_code(const DurableWriteSink& sink)>& produce,
                                   DurableWriteMode mode) {
    if (auto ec = check_target(target, mode)) {
        return ec;
    }
    fs::path temp;
    std::error_code open_error;
    const int fd = open_temp(target, temp, open_error);
    if (fd < 0) {
        // Nothing was created by us (a folder in the way, a missing parent,
        // names taken).
        return open_error;
    }
    // Only ever our own file: it was created by the open above.
    auto fail = [&](std::error_code ec) {
        ::unlink(temp.c_str());
        return ec;
    };

    std::error_code ec = injected(DurableWriteStep::Write, temp);
    if (!ec) {
        const DurableWriteSink sink = [fd](std::string_view bytes) {
            return write_full(fd, bytes) ? std::error_code{} : last_error();
        };
        try {
            ec = produce(sink);
        } catch (...) {
            // The descriptor and the temporary must not outlive a throwing producer.
            ::close(fd);
            // Called only for its removal of the temporary; the exception itself carries the
            // error.
            fail({});
            throw;
        }
    }
    if (!ec) {
        ec = injected(DurableWriteStep::Sync, temp);
    }
    // The bytes must reach the device before the rename, or a crash could leave the new name on
    // incomplete content.
    if (!ec && ::fsync(fd) != 0) {
        ec = last_error();
    }
    // The close runs even after an error, so the descriptor never leaks, but its own error counts
    // only when none came before.
    if (::close(fd) != 0 && !ec) {
        ec = last_error();
    }
    if (ec) {
        return fail(ec);
    }

    if (auto inj = injected(DurableWriteStep::Rename, temp)) {
        return fail(inj);
    }
    if (mode == DurableWriteMode::NoReplace) {
        // The target may have appeared since check_target, so the rename itself has to refuse.
        if (auto r = platform::rename_no_replace(temp, target)) {
            return fail(r);
        }
    } else if (::rename(temp.c_str(), target.c_str()) != 0) {
        // rename() replaces a link put at the target meanwhile, never
        // writes through it.
        return fail(last_error());
    }
    sync_folder(target.parent_path());
    return {};
}

Result<fs::path> move_aside_damaged(const fs::path& file, const SortDate& when) {
    struct stat st {};
    if (::lstat(file.c_str(), &st) != 0) {
        return Result<fs::path>::failure(last_error().message());
    }
    if (!S_ISREG(st.st_mode)) {
        return Result<fs::path>::failure(S_ISLNK(st.st_mode) ? "a link, left in place" : "not a file, left in place");
    }
    char stamp[32];
    // 5 March 2024 at 07:08:09 gives "20240305-070809".
    std::snprintf(stamp, sizeof stamp, "%04d%02d%02d-%02d%02d%02d", when.year(), when.month(), when.day(), when.hour(),
                  when.minute(), when.second());
    const std::string base = file.filename().string() + ".endommage-" + stamp;
    for (int n = 1; n <= 100; ++n) {
        // The first try has no number, then come "-2" to "-100". Trying the rename itself, rather
        // than testing for the name first, leaves no gap in which another file could take it.
        const fs::path aside = file.parent_path() / (n == 1 ? base : base + "-" + std::to_string(n));
        const std::error_code ec = platform::rename_no_replace(file, aside);
        if (!ec) {
            sync_folder(file.parent_path());
            return Result<fs::path>::success(aside);
        }
        if (ec != std::errc::file_exists) {
            return Result<fs::path>::failure(ec.message());
        }
    }
    return Result<fs::path>::failure(std::make_error_code(std::errc::file_exists).message());
}

Result<fs::path> move_aside_damaged(const fs::path& file) { return move_aside_damaged(file, SortDate::now()); }

ScopedDurableWriteFault::ScopedDurableWriteFault(DurableWriteFault fault) : fault_(std::move(fault)) {
    // The hook is reached through the address of this member, so the object must stay alive and in
    // place while writes run.
    g_fault.store(&fault_, std::memory_order_release);
}

ScopedDurableWriteFault::~ScopedDurableWriteFault() { g_fault.store(nullptr, std::memory_order_release); }

}  // namespace quenza::sorting
