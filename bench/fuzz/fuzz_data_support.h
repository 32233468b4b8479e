#pragma once

// A scratch data folder per fuzz process, emptied before each input: the
// readers below set damaged files aside beside themselves, and what one
// input left must not be read with the next.

#include "fuzz_team_support.h"

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace quenza::fuzz {

// <tmp>/quenza-fuzz-<pid>/data/QUENZA, the program's data folder for the
// whole run (XDG_DATA_HOME points at its parent).
inline const fs::path& data_folder() {
    static const fs::path data = [] {
        const fs::path base = shared_folder().parent_path() / "data";
        ::unsetenv("LOCALAPPDATA");
        ::setenv("XDG_DATA_HOME", base.c_str(), 1);
        return base / "QUENZA";
    }();
    return data;
}

// A few user files the records may name by relative paths, laid anew in the
// scratch folder (the working folder from the first call on): "src/a.jpg"
// and "dst/2020/a.jpg" hold the same bytes ("abc"), "src/b.jpg" and
// "dst/b.jpg" other ones, and "dst/2020" holds a copy temporary.
inline void lay_user_files() {
    static const fs::path root = [] {
        const fs::path r = shared_folder().parent_path() / "files";
        fs::create_directories(r);
        if (::chdir(r.c_str()) != 0) std::abort();
        return r;
    }();
    std::error_code ec;
    fs::remove_all(root / "src", ec);
    fs::remove_all(root / "dst", ec);
    fs::create_directories(root / "src");
    fs::create_directories(root / "dst" / "2020");
    const auto put = [](const fs::path& p, const std::string& text) {
        put_file(p, reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
    };
    put(root / "src" / "a.jpg", "abc");
    put(root / "dst" / "2020" / "a.jpg", "abc");
    put(root / "src" / "b.jpg", "xyz");
    put(root / "dst" / "b.jpg", "uvw");
    put(root / "dst" / "2020" / ".a.jpg.QUENZA-copy-0123456789abcdef0123456789abcdef.tmp", "ab");
}

// The data folder as a fresh empty folder (its log folder included).
inline const fs::path& fresh_data_folder() {
    const fs::path& data = data_folder();
    std::error_code ec;
    fs::remove_all(data, ec);
    fs::create_directories(data / "logs");
    return data;
}

}  // namespace quenza::fuzz
