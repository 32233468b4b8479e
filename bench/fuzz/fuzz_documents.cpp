#include "sorting/date_reader.h"

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

// Images, zip documents, PDF and mail go through files; the first byte
// picks the extension, so one corpus covers every family but video.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static constexpr const char* kExt[] = {".jpg", ".tif", ".png", ".heic", ".webp", ".docx",
                                           ".odt", ".epub", ".pdf", ".eml"};
    static const bool ready = [] {
        quenza::sorting::init_date_reader();
        return true;
    }();
    (void)ready;
    if (size == 0) {
        return 0;
    }
    auto path = std::filesystem::temp_directory_path() /
                ("quenza-fuzz-" + std::to_string(::getpid()) + kExt[data[0] % 10]);
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data) + 1, static_cast<std::streamsize>(size - 1));
    }
    (void)quenza::sorting::_obtenir_date_reelle_fichier(path);
    std::error_code ec;
    std::filesystem::remove(path, ec);
    return 0;
}
