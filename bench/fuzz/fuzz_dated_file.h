#pragma once

// A date read from a file, as a sort does: the first byte of the input
// picks the file's extension among `extensions`, the rest is the file.

#include "sorting/date_reader.h"

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <span>
#include <string>

namespace quenza::fuzz {

inline int dater_fichier(const std::uint8_t* data, std::size_t size, std::span<const char* const> extensions) {
    if (size == 0) {
        return 0;
    }
    const auto path = std::filesystem::temp_directory_path() /
                      ("quenza-fuzz-" + std::to_string(::getpid()) + extensions[data[0] % extensions.size()]);
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data) + 1, static_cast<std::streamsize>(size - 1));
    }
    (void)sorting::_obtenir_date_reelle_fichier(path);
    std::error_code ec;
    std::filesystem::remove(path, ec);
    return 0;
}

}  // namespace quenza::fuzz
