#pragma once

// Opening a file for a reader that needs to know how long it is.

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>

#include <sys/stat.h>

namespace quenza::sorting {

struct SizedFile {
    std::ifstream stream;  // binary, at the start of the file
    std::uint64_t size = 0;
};

// A descriptor reading the file at `path`, its status in `st`; -1 with
// errno set when it cannot be opened or is no regular file (EISDIR for a
// folder, EINVAL for anything else). Never waits on a pipe or a device put
// in the file's place.
int open_regular(const char* path, struct ::stat& st, int flags = 0);
// The same for the entry `name` of the folder open as `dir`, which `path`
// names (for the test seam below).
int open_regular_at(int dir, const char* name, const char* path, struct ::stat& st, int flags = 0);

// A regular file held open by `open_regular`, for readers that must read
// the very file checked, whatever its path holds a moment later.
class RegularFile {
public:
    explicit RegularFile(const std::filesystem::path& p);
    ~RegularFile();
    RegularFile(const RegularFile&) = delete;
    RegularFile& operator=(const RegularFile&) = delete;

    bool is_open() const { return fd_ >= 0; }
    int fd() const { return fd_; }
    const struct ::stat& status() const { return st_; }
    // A name that opens this file again, not what its path holds now
    // (/proc/self/fd/N), for a library that opens by name; the path itself
    // where there is no /proc.
    std::filesystem::path reopen_name() const;
    // Hands the descriptor over to whoever closes it from now on.
    int release();

private:
    std::filesystem::path path_;
    struct ::stat st_ {};  // before fd_: filled by the open
    int fd_ = -1;
};

// A name that opens again the file a descriptor reads (/proc/self/fd/N),
// whatever the path it was opened by holds now; empty where there is no
// such name.
std::filesystem::path descriptor_name(int fd);

// The file opened for binary reading with its size; nullopt when it cannot
// be opened, is no regular file or its size cannot be told.
std::optional<SizedFile> open_sized(const std::filesystem::path& p);
// The same of a file held: the stream reads that very file.
std::optional<SizedFile> open_sized(const RegularFile& held);

// Test seam: while alive, `after` is called with the path once
// `open_regular` has opened and checked a file, before it returns.
class ScopedAfterRegularOpen {
public:
    explicit ScopedAfterRegularOpen(std::function<void(const char*)> after);
    ~ScopedAfterRegularOpen();
    ScopedAfterRegularOpen(const ScopedAfterRegularOpen&) = delete;
    ScopedAfterRegularOpen& operator=(const ScopedAfterRegularOpen&) = delete;
};

}  // namespace quenza::sorting
