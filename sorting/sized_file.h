#pragma once

// Opening a file for a reader that needs to know how long it is.

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>

#include <sys/stat.h>

namespace quenza::sorting {

struct SizedFile {
    std::ifstream stream;  // binary, at the start of the file
    std::uint64_t size = 0;
};

// The file opened for binary reading with its size; nullopt when it cannot
// be opened, is no regular file or its size cannot be told.
std::optional<SizedFile> open_sized(const std::filesystem::path& p);

// A descriptor reading the file at `path`, its status in `st`; -1 with
// errno set when it cannot be opened or is no regular file (EISDIR for a
// folder, EINVAL for anything else). Never waits on a pipe or a device put
// in the file's place.
int open_regular(const char* path, struct ::stat& st);

}  // namespace quenza::sorting
