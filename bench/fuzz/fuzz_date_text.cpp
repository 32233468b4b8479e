/*
 * Runs the same text through three date parsers and drops their results.
 */
#include "sorting/date_reader.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

// The first byte picks the pattern; the rest is the date text.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace quenza::sorting;
    if (size == 0) {
        return 0;
    }
    static constexpr const char* kPatterns[] = {"%Y:%m:%d %H:%M:%S", "%Y-%m-%dT%H:%M", "%a %b %d %H:%M:%S %Y",
                                                "%Y/%m/%d", "%Y%m%d%H%M%S"};
    // The empty input has returned above, so size - 1 cannot wrap; a lone selector byte gives an
    // empty text.
    std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
    (void)parse_date_pattern(text, kPatterns[data[0] % 5]);
    (void)parser_date_iso(text);
    (void)_parser_texte_date(text);
    return 0;
}
