#pragma once

// A scratch shared folder per fuzz process, and writing one input into it.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace quenza::fuzz {

namespace fs = std::filesystem;

// <tmp>/quenza-fuzz-<pid>/Partage, made once, removed at exit.
inline const fs::path& shared_folder() {
    static const fs::path root = [] {
        const fs::path r = fs::temp_directory_path() / ("quenza-fuzz-" + std::to_string(::getpid()));
        fs::create_directories(r / "Partage" / "QUENZA_Equipe" / "postes");
        std::atexit([] {
            std::error_code ec;
            fs::remove_all(fs::temp_directory_path() / ("quenza-fuzz-" + std::to_string(::getpid())), ec);
        });
        return r;
    }();
    static const fs::path shared = root / "Partage";
    return shared;
}

// Replaces `file` with exactly these bytes.
inline void put_file(const fs::path& file, const std::uint8_t* data, std::size_t size) {
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) std::abort();
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::write(fd, data + done, size - done);
        if (n <= 0) std::abort();
        done += static_cast<std::size_t>(n);
    }
    ::close(fd);
}

}  // namespace quenza::fuzz
