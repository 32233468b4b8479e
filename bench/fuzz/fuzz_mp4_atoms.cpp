/*
 * Walks the atoms of the whole input, from offset 0 to its size, over an in-memory stream.
 */
#include "sorting/date_reader.h"

#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    (void)quenza::sorting::lire_atomes(in, 0, size, 0);
    return 0;
}
