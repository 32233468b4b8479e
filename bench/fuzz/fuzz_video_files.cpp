#include "fuzz_dated_file.h"

#include <cstddef>
#include <cstdint>

// Videos read from files, through the same open and size as a sort does:
// the first byte picks the extension (ISO media, Matroska or AVI), the rest
// is the file. No video probe program is reachable here.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static constexpr const char* kExt[] = {".mp4", ".mov", ".3gp", ".mkv", ".webm", ".avi"};
    return quenza::fuzz::dater_fichier(data, size, kExt);
}
