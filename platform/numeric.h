#pragma once

#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>

namespace quenza {

// Rounds half to even, as every rounding of the program does (2.5 -> 2).
inline double round_half_even(double x) { return std::nearbyint(x); }
inline std::int64_t round_half_even_int(double x) { return static_cast<std::int64_t>(std::nearbyint(x)); }

// Division and remainder rounding toward minus infinity (-7 / 2 == -4).
inline std::int64_t floor_div(std::int64_t a, std::int64_t b) {
    std::int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) {
        --q;
    }
    return q;
}
inline std::int64_t floor_mod(std::int64_t a, std::int64_t b) { return a - floor_div(a, b) * b; }

// Length of a UTF-8 text in code points.
std::size_t utf8_length(std::string_view text);
// Its first `n` code points, never a piece of one.
std::string utf8_prefix(std::string_view text, std::size_t n);

// True when the bytes are well-formed UTF-8.
bool is_valid_utf8(std::string_view text);

// The text with every byte that is not part of a well-formed UTF-8 sequence
// written as "\xHH" (upper-case hex), so that a name no text can hold can
// still be shown and logged; well-formed text comes back unchanged.
std::string escape_invalid_utf8(std::string_view text);

}  // namespace quenza
