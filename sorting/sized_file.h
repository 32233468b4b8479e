#pragma once

// Opening a file for a reader that needs to know how long it is.

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>

namespace quenza::sorting {

struct SizedFile {
    std::ifstream stream;  // binary, at the start of the file
    std::uint64_t size = 0;
};

// The file opened for binary reading with its size; nullopt when it cannot
// be opened or its size cannot be told.
std::optional<SizedFile> open_sized(const std::filesystem::path& p);

}  // namespace quenza::sorting
