/*
 * Turns date texts into checked SortDate values and gives the date readers their small file, UTF-8
 * and time helpers. A text from a video goes through _parser_texte_date: the ISO 8601 reader
 * first, then fixed patterns, both ending in _date_valide, which applies the zone and the year
 * range. Document text goes through parser_date_iso instead, which uses patterns alone and applies
 * neither. Both pattern routes meet in parse_date_pattern, where a recursive matcher fills the
 * fields and SortDate::from_parts has the last word on whether they make a date. Failure is told
 * by an empty optional, and the only value kept between calls is a constant epoch.
 */
#include "sorting/date_reader.h"
#include "platform/blanks.h"
#include "sorting/date_reader_detail.h"
#include "sorting/posix_io.h"
#include "sorting/sized_file.h"

#include "platform/numeric.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <ctime>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace quenza::sorting {

namespace fs = std::filesystem;

namespace detail {

namespace {

// Up to `n` bytes from the start of the file through a descriptor just
// opened, fewer when it ends before; nullopt on a read error.
std::optional<std::string> read_start(int fd, std::size_t n) {
    // The buffer is sized by n before anything is read, so callers must bound n first. The resize
    // below cuts off the zero bytes that no read filled.
    std::string bytes(n, '\0');
    const ssize_t got = read_full(fd, reinterpret_cast<unsigned char*>(bytes.data()), n);
    if (got < 0) {
        return std::nullopt;
    }
    bytes.resize(static_cast<std::size_t>(got));
    return bytes;
}

}  // namespace

std::optional<std::string> read_prefix(const RegularFile& held, std::int64_t limit) {
    // A descriptor has one read position, so the rewind makes the result independent of earlier
    // reads. It also means that this call moves the position for whoever reads the held file next,
    // and that a file that cannot seek gives nullopt.
    if (!held.is_open() || ::lseek(held.fd(), 0, SEEK_SET) != 0) {
        return std::nullopt;
    }
    // The inner max keeps the upper bound at zero or more, since std::clamp needs its low bound
    // not above its high one. A 5000-byte file with limit 1000 asks for 1000 bytes, a 300-byte
    // file asks for 300, and a negative limit asks for none.
    const std::int64_t want = std::clamp<std::int64_t>(held.status().st_size, 0, std::max<std::int64_t>(limit, 0));
    return read_start(held.fd(), static_cast<std::size_t>(want));
}

std::optional<std::string> read_prefix(const fs::path& p, std::int64_t limit) {
    const RegularFile held(p);
    // No test of the open is needed here, as the overload returns nullopt when the file held is
    // not open.
    return read_prefix(held, limit);
}

std::optional<std::string> read_whole_up_to(const RegularFile& held, std::size_t limit, bool& larger) {
    larger = false;
    if (!held.is_open()) {
        return std::nullopt;
    }
    // A negative size is raised to zero before the cast, because as an unsigned number it would
    // become huge and be reported as larger than the limit.
    const auto size = static_cast<std::uint64_t>(std::max<off_t>(held.status().st_size, 0));
    if (size > limit) {
        larger = true;
        return std::nullopt;
    }
    // One byte more than the size told: a file grown since is not whole.
    auto bytes = read_start(held.fd(), static_cast<std::size_t>(size) + 1);
    // With a size of 100, 101 bytes are asked for: getting 101 proves that the file grew, so it is
    // reported as larger even when the new size would still fit the limit. A read error leaves
    // larger clear, which lets the caller tell the two nullopt cases apart.
    if (bytes && bytes->size() > size) {
        larger = true;
        return std::nullopt;
    }
    return bytes;
}

// Decodes each sequence to its code point only to judge it; what is kept is copied byte for byte
// from the input, so the output is never longer than the input.
std::string clean_utf8(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    const auto* b = reinterpret_cast<const unsigned char*>(s.data());
    std::size_t n = s.size();
    std::size_t i = 0;
    while (i < n) {
        unsigned char c = b[i];
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
            ++i;
            continue;
        }
        std::size_t len = 0;
        std::uint32_t cp = 0;
        // Lead bytes C0 and C1 could only start an overlong form of an ASCII character, and those
        // above F4 pass the last code point. They and stray continuation bytes leave len at 0,
        // which marks them invalid below.
        if (c >= 0xC2 && c <= 0xDF) {
            len = 2;
            cp = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            len = 3;
            cp = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            len = 4;
            cp = c & 0x07;
        }
        // The length test comes before any continuation byte is read, so a character cut by the
        // end of the text is dropped and not read past the end.
        bool ok = len != 0 && i + len <= n;
        for (std::size_t k = 1; ok && k < len; ++k) {
            if ((b[i + k] & 0xC0) != 0x80) {
                ok = false;
            } else {
                // Each continuation byte adds six bits. E2 82 AC starts at 2, becomes 0x82, then
                // 0x20AC, the euro sign.
                cp = (cp << 6) | (b[i + k] & 0x3F);
            }
        }
        // The bit layout alone lets through forms that UTF-8 forbids: E0 80 80 is an overlong
        // zero, ED A0 80 gives the surrogate D800, and F4 90 80 80 gives 110000, above the last
        // code point.
        if (ok && ((len == 3 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) ||
                   (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)))) {
            ok = false;
        }
        if (ok) {
            out.append(s.substr(i, len));
            i += len;
        } else {
            // Dropping one byte at a time gives the same text as dropping the
            // longest invalid run: stray continuation bytes are invalid too.
            ++i;
        }
    }
    return out;
}

std::string latin1_to_utf8(std::string_view s) {
    std::string out;
    // Each Latin-1 byte gives at most two UTF-8 bytes, so this reservation covers the worst case.
    out.reserve(s.size() * 2);
    for (char ch : s) {
        auto c = static_cast<unsigned char>(ch);
        if (c < 0x80) {
            out.push_back(ch);
        } else {
            // Latin-1 values are the code points themselves, so two bytes always suffice. E9 is
            // split into C3 (its top two bits) and A9 (its low six).
            out.push_back(static_cast<char>(0xC0 | (c >> 6)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    return out;
}

bool is_space(char c) { return est_blanc(c); }

// First match of `name\s*=\s*["'](form)` where form is either
// dddd-dd-ddTdd:dd:dd (iso) or dddd:dd:dd dd:dd:dd.
std::optional<std::string_view> xmp_attribute(std::string_view s, std::string_view name, bool iso) {
    static constexpr std::string_view kIso = "dddd-dd-ddTdd:dd:dd";
    static constexpr std::string_view kExif = "dddd:dd:dd dd:dd:dd";
    std::string_view form = iso ? kIso : kExif;
    // A name that is not followed by a well-formed value does not end the search, which goes on
    // one byte after that name's start. A mention of the name in other text therefore cannot hide
    // a real attribute further on.
    for (std::size_t pos = s.find(name); pos != std::string_view::npos; pos = s.find(name, pos + 1)) {
        std::size_t i = pos + name.size();
        while (i < s.size() && is_space(s[i])) {
            ++i;
        }
        if (i >= s.size() || s[i] != '=') {
            continue;
        }
        ++i;
        while (i < s.size() && is_space(s[i])) {
            ++i;
        }
        if (i >= s.size() || (s[i] != '"' && s[i] != '\'')) {
            continue;
        }
        ++i;
        // Tested before the form is compared, so the loop below can index without a bound check.
        // The closing quote is not required: a fraction or a zone after the seconds is left out of
        // the result.
        if (i + form.size() > s.size()) {
            continue;
        }
        bool ok = true;
        for (std::size_t k = 0; k < form.size() && ok; ++k) {
            char c = s[i + k];
            ok = form[k] == 'd' ? (c >= '0' && c <= '9') : c == form[k];
        }
        if (ok) {
            // The view points into s, so the caller must keep that text alive while using it.
            return s.substr(i, form.size());
        }
    }
    return std::nullopt;
}

std::string_view trim_spaces(std::string_view s) { return sans_blancs(s); }

std::string lower_extension(const fs::path& p) {
    const std::string& native = p.native();
    std::size_t sep = native.find_last_of("/\\");
    std::string_view name = sep == std::string::npos ? std::string_view(native)
                                                     : std::string_view(native).substr(sep + 1);
    std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos) {
        return {};
    }
    std::string_view before = name.substr(0, dot);
    // A name whose only characters before the last dot are dots has no extension: ".jpg" and
    // "..jpg" give an empty text, while "a.tar.GZ" gives ".gz".
    if (before.find_first_not_of('.') == std::string_view::npos) {
        return {};
    }
    std::string ext(name.substr(dot));
    for (char& c : ext) {
        // Only ASCII letters are folded, whatever the locale, so bytes of a UTF-8 name pass
        // unchanged.
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return ext;
}

std::optional<SortDate> local_from_unix_micros(std::int64_t us) {
    // Rounding down, not towards zero, keeps the fraction positive for times before 1970: -1
    // microsecond is second -1 with 999999 microseconds.
    std::int64_t secs = floor_div(us, 1'000'000LL);
    auto frac = static_cast<int>(floor_mod(us, 1'000'000LL));
    std::time_t t = static_cast<std::time_t>(secs);
    std::tm tm{};
    if (!localtime_r(&t, &tm)) {
        return std::nullopt;
    }
    // struct tm counts years from 1900 and months from 0. A leap second, which tm can give as 60,
    // is held at 59, the highest second the parsers here accept as well.
    return SortDate::from_parts(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min,
                                std::min(tm.tm_sec, 59), frac);
}

std::int64_t unix_micros_of_utc(const SortDate& d) {
    // Computed at the first call and then only read; C++ makes that first set-up safe between
    // threads. Subtracting it moves the count from SortDate's own epoch to 1970.
    static const std::int64_t kEpoch = SortDate::from_parts(1970, 1, 1)->micros_since_epoch();
    return d.micros_since_epoch() - kEpoch;
}

}  // namespace detail

namespace {

using detail::is_space;

bool is_digit(char c) { return c >= '0' && c <= '9'; }

char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

constexpr std::array<const char*, 7> kDayNames = {"mon", "tue", "wed", "thu", "fri", "sat", "sun"};
constexpr std::array<const char*, 12> kMonthNames = {"jan", "feb", "mar", "apr", "may", "jun",
                                                     "jul", "aug", "sep", "oct", "nov", "dec"};

// The defaults stand for whatever a pattern does not name, so "%Y-%m-%d" gives midnight.
struct Fields {
    int year = 1900, month = 1, day = 1, hour = 0, minute = 0, second = 0;
};

// Backtracking over the one-or-two-digit choice keeps "%m%d"-like patterns
// exact; our patterns are short, so the search stays tiny.
bool match_from(std::string_view t, std::size_t ti, std::string_view p, std::size_t pi, Fields& f) {
    // The pattern is used up: this is a match only when the text is too, which is what refuses
    // trailing characters.
    if (pi == p.size()) {
        return ti == t.size();
    }
    char pc = p[pi];
    if (pc == ' ') {
        // A run of spaces in the pattern counts as one and takes the whole run of white space in
        // the text, which must hold at least one blank.
        std::size_t pj = pi;
        while (pj < p.size() && p[pj] == ' ') {
            ++pj;
        }
        if (ti >= t.size() || !is_space(t[ti])) {
            return false;
        }
        std::size_t tj = ti;
        while (tj < t.size() && is_space(t[tj])) {
            ++tj;
        }
        return match_from(t, tj, p, pj, f);
    }
    // Any character but a percent sign matches itself, and so does a percent sign that ends the
    // pattern, which also keeps the read of the next character in bounds.
    if (pc != '%' || pi + 1 >= p.size()) {
        return ti < t.size() && t[ti] == pc && match_from(t, ti + 1, p, pi + 1, f);
    }
    char d = p[pi + 1];
    std::size_t next = pi + 2;
    auto field = [&](int lo, int hi, int& out) {
        // Two digits are tried before one. With "%m%d", the text "131" cannot be month 13, so it
        // is read as month 1, day 31; "111" is read as month 11, day 1.
        for (std::size_t len : {std::size_t{2}, std::size_t{1}}) {
            if (ti + len > t.size()) {
                continue;
            }
            bool digits = true;
            int v = 0;
            for (std::size_t k = 0; k < len; ++k) {
                digits = digits && is_digit(t[ti + k]);
                v = v * 10 + (t[ti + k] - '0');
            }
            if (!digits || v < lo || v > hi) {
                continue;
            }
            // The rest of the pattern is matched before this reading is accepted. When it fails,
            // the old value goes back before the shorter reading is tried, so a dropped branch
            // leaves nothing in the field.
            int saved = out;
            out = v;
            if (match_from(t, ti + len, p, next, f)) {
                return true;
            }
            out = saved;
        }
        return false;
    };
    auto name = [&](const auto& names, int* out) {
        if (ti + 3 > t.size()) {
            return false;
        }
        for (std::size_t k = 0; k < names.size(); ++k) {
            const char* n = names[k];
            if (lower(t[ti]) == n[0] && lower(t[ti + 1]) == n[1] && lower(t[ti + 2]) == n[2]) {
                int saved = out ? *out : 0;
                // Day names come with no target: they must be spelled right, but are not compared
                // with the date.
                if (out) {
                    *out = static_cast<int>(k) + 1;
                }
                if (match_from(t, ti + 3, p, next, f)) {
                    return true;
                }
                if (out) {
                    *out = saved;
                }
            }
        }
        return false;
    };
    switch (d) {
        case 'Y': {
            if (ti + 4 > t.size()) {
                return false;
            }
            int v = 0;
            for (std::size_t k = 0; k < 4; ++k) {
                if (!is_digit(t[ti + k])) {
                    return false;
                }
                v = v * 10 + (t[ti + k] - '0');
            }
            f.year = v;
            return match_from(t, ti + 4, p, next, f);
        }
        case 'm': return field(1, 12, f.month);
        case 'd': return field(1, 31, f.day);
        case 'H': return field(0, 23, f.hour);
        case 'M': return field(0, 59, f.minute);
        case 'S': return field(0, 59, f.second);
        case 'a': return name(kDayNames, nullptr);
        case 'b': return name(kMonthNames, &f.month);
        case '%': return ti < t.size() && t[ti] == '%' && match_from(t, ti + 1, p, next, f);
        default: return false;
    }
}

// Digits at s[i, i+n), or -1.
int digits_at(std::string_view s, std::size_t i, std::size_t n) {
    // Reports a text that is too short as -1, like a non-digit, so callers can ask for fixed
    // positions without testing the length first.
    if (i + n > s.size()) {
        return -1;
    }
    int v = 0;
    for (std::size_t k = 0; k < n; ++k) {
        if (!is_digit(s[i + k])) {
            return -1;
        }
        v = v * 10 + (s[i + k] - '0');
    }
    return v;
}

// Length in bytes of the UTF-8 character starting at s[i].
std::size_t char_len(std::string_view s, std::size_t i) {
    auto c = static_cast<unsigned char>(s[i]);
    std::size_t len = c < 0x80 ? 1 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
    // The cap keeps an incomplete character at the end of the text from taking the index past it.
    return std::min(len, s.size() - i);
}

// hh[:mm[:ss]] or hh[mm[ss]], seconds with an optional fraction. Returns the
// bytes consumed, 0 when nothing matches.
std::size_t read_clock(std::string_view s, std::size_t i, int& h, int& m, int& sec, int& us, bool fraction) {
    std::size_t start = i;
    // Only the digits are checked here, not their ranges, so "99:99" is consumed in full. The
    // caller must test the hours, minutes and seconds.
    h = digits_at(s, i, 2);
    m = 0;
    sec = 0;
    us = 0;
    if (h < 0) {
        return 0;
    }
    i += 2;
    // The first separator fixes the style for the rest: "10:20:30" and "102030" both pass, but
    // "10:2030" stops after "10:20" and leaves "30", which parse_iso8601 then refuses.
    bool extended = i < s.size() && s[i] == ':';
    std::size_t step = extended ? 1 : 0;
    if (i + step < s.size() && (extended || is_digit(s[i]))) {
        int mm = digits_at(s, i + step, 2);
        if (mm < 0) {
            return 0;
        }
        m = mm;
        i += step + 2;
        bool more = extended ? (i < s.size() && s[i] == ':') : (i < s.size() && is_digit(s[i]));
        if (more) {
            int ss = digits_at(s, i + step, 2);
            if (ss < 0) {
                return 0;
            }
            sec = ss;
            i += step + 2;
            if (i < s.size() && (s[i] == '.' || s[i] == ',')) {
                std::size_t j = i + 1;
                int count = 0;
                int v = 0;
                while (j < s.size() && is_digit(s[j])) {
                    // Digits after the sixth are consumed but not kept, since the result is in
                    // microseconds: ".1234567" gives 123456. The loop below fills short fractions,
                    // so ".5" gives 500000.
                    if (count < 6) {
                        v = v * 10 + (s[j] - '0');
                    }
                    ++count;
                    ++j;
                }
                if (count == 0) {
                    return 0;
                }
                // For an offset the fraction is still consumed, so that the text can end properly,
                // but its value is not kept.
                if (fraction) {
                    for (int k = count; k < 6; ++k) {
                        v *= 10;
                    }
                    us = v;
                }
                i = j;
            }
        }
    }
    return i - start;
}

// Calendar date, optional time of day, optional UTC offset; the whole text
// must be consumed.
std::optional<DateLue> parse_iso8601(std::string_view s) {
    int y = digits_at(s, 0, 4);
    if (y < 0) {
        return std::nullopt;
    }
    std::size_t i = 4;
    int mo, d;
    // A dash after the year selects "2024-01-31"; otherwise the eight digits "20240131" are
    // expected. The two forms cannot be mixed, and a year alone or a year and month are refused.
    if (i < s.size() && s[i] == '-') {
        mo = digits_at(s, 5, 2);
        if (mo < 0 || s.size() < 8 || s[7] != '-') {
            return std::nullopt;
        }
        d = digits_at(s, 8, 2);
        i = 10;
    } else {
        mo = digits_at(s, 4, 2);
        d = digits_at(s, 6, 2);
        i = 8;
    }
    if (mo < 0 || d < 0) {
        return std::nullopt;
    }
    int h = 0, mi = 0, sec = 0, us = 0;
    std::optional<int> offset;
    if (i < s.size()) {
        // The separator may be of several bytes, so a whole UTF-8 character is skipped. Once it is
        // there a time must follow: "2024-01-31T" is refused.
        i += char_len(s, i);  // any one separator
        std::size_t used = read_clock(s, i, h, mi, sec, us, true);
        if (used == 0) {
            return std::nullopt;
        }
        i += used;
        if (i < s.size()) {
            if (s[i] != '+' && s[i] != '-') {
                return std::nullopt;
            }
            int sign = s[i] == '-' ? -1 : 1;
            int oh, om, os, ous;
            std::size_t u = read_clock(s, i + 1, oh, om, os, ous, false);
            if (u == 0 || oh > 23 || om > 59 || os > 59) {
                return std::nullopt;
            }
            i += 1 + u;
            // Seconds east of UTC, negative to the west: "+02:00" gives 7200 and "-05:30" gives
            // -19800. With no offset in the text the optional stays empty, which _date_valide
            // takes as a time already local.
            offset = sign * (oh * 3600 + om * 60 + os);
        }
    }
    // The ranges left open by read_clock are checked here, along with the end of the text. Whether
    // the day exists in its month is left to from_parts.
    if (i != s.size() || h > 23 || mi > 59 || sec > 59) {
        return std::nullopt;
    }
    auto dt = SortDate::from_parts(y, mo, d, h, mi, sec, us);
    if (!dt) {
        return std::nullopt;
    }
    return DateLue{*dt, offset};
}

// First n code points of s.
std::string_view first_chars(std::string_view s, std::size_t n) {
    std::size_t i = 0;
    for (std::size_t k = 0; k < n && i < s.size(); ++k) {
        i += char_len(s, i);
    }
    return s.substr(0, i);
}

}  // namespace

std::optional<SortDate> parse_date_pattern(std::string_view text, std::string_view pattern) {
    Fields f;
    if (!match_from(text, 0, pattern, 0, f)) {
        return std::nullopt;
    }
    // The matcher accepts any day up to 31, so 30 February gets this far and is refused here.
    return SortDate::from_parts(f.year, f.month, f.day, f.hour, f.minute, f.second);
}

std::optional<SortDate> parser_date_iso(std::string_view date_str) {
    std::string_view v = detail::trim_spaces(date_str);
    if (v.empty()) {
        return std::nullopt;
    }
    if (v.back() == 'Z') {
        v.remove_suffix(1);
    }
    std::string s;
    s.reserve(v.size());
    for (char c : v) {
        if (c != 'z') {
            s.push_back(c);
        }
    }
    // A fraction stands before any offset, so cutting at the dot removes both: "10:20:30.5+02:00"
    // becomes "10:20:30". The cut at the plus sign serves texts that have no fraction.
    if (auto dot = s.find('.'); dot != std::string::npos) {
        s.resize(dot);
    }
    if (auto plus = s.find('+'); plus != std::string::npos) {
        s.resize(plus);
    }
    if (s.find('T') != std::string::npos) {
        // The longer pattern and the shorter one cannot both match, since the whole text must be
        // consumed.
        for (const char* fmt : {"%Y-%m-%dT%H:%M:%S", "%Y-%m-%dT%H:%M"}) {
            if (auto d = parse_date_pattern(s, fmt)) {
                return d;
            }
        }
    }
    for (const char* fmt : {"%Y-%m-%d %H:%M:%S", "%Y-%m-%d %H:%M"}) {
        if (auto d = parse_date_pattern(s, fmt)) {
            return d;
        }
    }
    return std::nullopt;
}

std::optional<SortDate> _date_valide(const std::optional<DateLue>& dt) {
    if (!dt) {
        return std::nullopt;
    }
    std::optional<SortDate> d = dt->heure;
    if (dt->decalage_secondes) {
        // Zoned: shown in local time like every other sort date.
        d = detail::local_from_unix_micros(detail::unix_micros_of_utc(dt->heure) -
                                           static_cast<std::int64_t>(*dt->decalage_secondes) * 1'000'000LL);
        if (!d) {
            return std::nullopt;
        }
    }
    // The year is tested after the conversion, so a date close to New Year is judged by its local
    // year: 1990-01-01 00:30 UTC is refused where local time is still in 1989.
    int y = d->year();
    if (y >= 1990 && y <= SortDate::now().year() + 1) {
        return d;
    }
    return std::nullopt;
}

std::optional<SortDate> _parser_texte_date(std::string_view value) {
    std::string_view v = detail::trim_spaces(value);
    while (!v.empty() && v.front() == '\0') {
        v.remove_prefix(1);
    }
    while (!v.empty() && v.back() == '\0') {
        v.remove_suffix(1);
    }
    if (v.empty()) {
        return std::nullopt;
    }
    std::string text;
    text.reserve(v.size() + 8);
    for (char c : v) {
        // parse_iso8601 knows only numeric offsets, so the UTC mark is spelled as one. The
        // reservation above leaves room for it.
        if (c == 'Z') {
            text += "+00:00";
        } else {
            text.push_back(c);
        }
    }
    std::string with_t = text;
    std::replace(with_t.begin(), with_t.end(), ' ', 'T');
    for (const std::string* cand : {&text, &with_t}) {
        if (auto iso = parse_iso8601(*cand)) {
            // A text that reads as ISO is settled here: when its year is out of range the answer
            // is nullopt, and the patterns below are not tried.
            return _date_valide(iso);
        }
    }
    // A full date and time such as "2024:01:31 10:20:30" has 19 characters. Cutting there lets the
    // patterns, which must consume the whole text, accept one followed by a fraction or other
    // words.
    std::string_view head = first_chars(text, 19);
    for (const char* fmt :
         {"%Y:%m:%d %H:%M:%S", "%Y-%m-%d %H:%M:%S", "%Y-%m-%d %H:%M", "%Y/%m/%d %H:%M:%S", "%Y/%m/%d", "%Y-%m-%d"}) {
        if (auto d = parse_date_pattern(head, fmt)) {
            // The patterns read no zone, so the time is passed on as written and only its year is
            // checked.
            return _date_valide(DateLue{*d, std::nullopt});
        }
    }
    return std::nullopt;
}

}  // namespace quenza::sorting
