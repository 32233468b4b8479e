/*
 * Hands the raw input to the AVI reader as a view, without a file or a copy.
 */
#include "sorting/date_reader.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    (void)quenza::sorting::lire_avi_octets(std::string_view(reinterpret_cast<const char*>(data), size));
    return 0;
}
