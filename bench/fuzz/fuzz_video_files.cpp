#include "sorting/date_reader.h"

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

// Videos read from files, through the same open and size as a sort does:
// the first byte picks the extension (ISO media, Matroska or AVI), the rest
// is the file. No video probe program is reachable here.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static constexpr const char* kExt[] = {".mp4", ".mov", ".3gp", ".mkv", ".webm", ".avi"};
    if (size == 0) {
        return 0;
    }
    auto path = std::filesystem::temp_directory_path() /
                ("quenza-fuzz-" + std::to_string(::getpid()) + kExt[data[0] % 6]);
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data) + 1, static_cast<std::streamsize>(size - 1));
    }
    (void)quenza::sorting::_obtenir_date_reelle_fichier(path);
    std::error_code ec;
    std::filesystem::remove(path, ec);
    return 0;
}
