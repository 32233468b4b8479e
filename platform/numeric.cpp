/*
 * Counts, cuts, checks and escapes UTF-8 text held as bytes. Counting and cutting only look for
 * bytes that begin a code point and do not check the text; the check and the escaping share one
 * strict decoder, which answers 0 where no well-formed sequence stands.
 */
#include "platform/numeric.h"

#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace quenza {

std::size_t utf8_length(std::string_view text) {
    std::size_t n = 0;
    for (unsigned char c : text) {
        // Continuation bytes have the form 10xxxxxx and are not counted: C3 A9 is one code point.
        if ((c & 0xC0) != 0x80) {
            ++n;
        }
    }
    return n;
}

std::string utf8_prefix(std::string_view text, std::size_t n) {
    std::size_t vus = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
            // Cuts where code point n + 1 begins. For C3 A9 61 and n = 1 that is index 2, so both
            // bytes of the first are kept.
            if (vus == n) return std::string(text.substr(0, i));
            ++vus;
        }
    }
    return std::string(text);
}

namespace {

// Length of the well-formed UTF-8 sequence at `i`, 0 when the bytes there
// are not one.
std::size_t sequence_length(std::string_view s, std::size_t i) {
    const std::size_t n = s.size();
    unsigned char c = static_cast<unsigned char>(s[i]);
    std::size_t len;
    std::uint32_t cp;
    if (c < 0x80) {
        return 1;
    } else if ((c & 0xE0) == 0xC0) {
        len = 2;
        cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
        len = 3;
        cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
        len = 4;
        cp = c & 0x07;
    } else {
        return 0;
    }
    if (i + len > n) {
        return 0;
    }
    for (std::size_t k = 1; k < len; ++k) {
        unsigned char cc = static_cast<unsigned char>(s[i + k]);
        if ((cc & 0xC0) != 0x80) {
            return 0;
        }
        // Each continuation byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
        cp = (cp << 6) | (cc & 0x3F);
    }
    // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
    if ((len == 2 && cp < 0x80) || (len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000) ||
        (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) {
        return 0;
    }
    return len;
}

}  // namespace

bool is_valid_utf8(std::string_view s) {
    for (std::size_t i = 0; i < s.size();) {
        // ASCII, most of a path, is passed over 16 bytes or a word at a time.
#if defined(__SSE2__)
        if (i + 16 <= s.size() &&
            _mm_movemask_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s.data() + i))) == 0) {
            i += 16;
            continue;
        }
#endif
        if (i + 8 <= s.size()) {
            std::uint64_t mot;
            // Copied rather than read through a cast pointer, as the position may not be aligned
            // for a 64-bit read.
            std::memcpy(&mot, s.data() + i, 8);
            // An ASCII byte has its top bit clear, so zero means all eight are ASCII, whatever the
            // byte order.
            if ((mot & 0x8080808080808080u) == 0) {
                i += 8;
                continue;
            }
        }
        // Takes one sequence, ASCII near the end included; the loop then tries whole blocks again
        // from the new position.
        const std::size_t len = sequence_length(s, i);
        if (len == 0) {
            return false;
        }
        i += len;
    }
    return true;
}

std::string escape_invalid_utf8(std::string_view s) {
    static const char* digits = "0123456789ABCDEF";
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size();) {
        const std::size_t len = sequence_length(s, i);
        if (len == 0) {
            const auto c = static_cast<unsigned char>(s[i]);
            out += "\\x";
            out += digits[c >> 4];
            out += digits[c & 0x0F];
            // Moves one byte, so good text after a broken sequence is kept: E2 82 41 gives
            // "\xE2\x82A".
            ++i;
            continue;
        }
        out.append(s, i, len);
        i += len;
    }
    return out;
}

}  // namespace quenza
