#include "fuzz_dated_file.h"

#include <cstddef>
#include <cstdint>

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
    return quenza::fuzz::dater_fichier(data, size, kExt);
}
