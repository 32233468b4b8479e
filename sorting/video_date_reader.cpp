/*
 * Finds the date a video carries in its own metadata. video_date opens the file once, asks the
 * memo, and otherwise lets date_of_held pick a reader by extension: an atom walk for ISO files, an
 * element walk for Matroska, a tag search for AVI. When that reader finds nothing, or the
 * extension is in no set, ffprobe is run on the same held file. The Matroska and AVI readers see
 * only a bounded prefix, while the atom walk seeks through a stream of the file. Candidates pass
 * through _parser_texte_date or _date_valide before they are returned, and video_date turns
 * exceptions into "no date".
 */
#include "sorting/date_reader.h"
#include "sorting/date_reader_detail.h"
#include "sorting/memo_dates_video.h"
#include "sorting/settings.h"
#include "sorting/sized_file.h"

#include "platform/numeric.h"

#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <array>
#include <cstring>
#include <fstream>
#include <limits>
#include <set>
#include <string>

#include <fcntl.h>
#include <unistd.h>

namespace quenza::sorting {

namespace fs = std::filesystem;

namespace {

using detail::is_space;

// Keys are lower case with their dot, to match what detail::lower_extension is asked for in
// video_date. An extension found in none of the three sets goes straight to the probe.
const std::set<std::string, std::less<>> kIsoExtensions = {".mp4", ".mov", ".m4v", ".3gp", ".3g2", ".f4v"};
const std::set<std::string, std::less<>> kMatroskaExtensions = {".mkv", ".mk3d", ".webm", ".mka"};
const std::set<std::string, std::less<>> kAviExtensions = {".avi", ".divx", ".xvid"};

// Big-endian value of n bytes, n at most 8 or the top bytes are shifted out. The bytes 00 00 01 02
// give 1 * 256 + 2 = 258.
std::uint64_t be(const unsigned char* b, int n) {
    std::uint64_t v = 0;
    for (int i = 0; i < n; ++i) {
        v = (v << 8) | b[i];
    }
    return v;
}

// Compares four raw bytes, so t may point into a header buffer that has no terminator.
bool is_type(const char* t, const char* name) { return std::memcmp(t, name, 4) == 0; }

// Sets `got` on every path and leaves the stream just after the bytes read; lire_atomes relies on
// that position to go on with a plain f.read.
bool read_exact(std::istream& f, std::uint64_t pos, char* buf, std::size_t n, std::size_t& got) {
    // An earlier short read leaves the fail and eof bits set, and seekg would then refuse to move.
    f.clear();
    // Offsets come from sizes declared in the file; one above the streamoff range would turn
    // negative in the cast below.
    if (pos > static_cast<std::uint64_t>(std::numeric_limits<std::streamoff>::max())) {
        got = 0;
        return false;
    }
    f.seekg(static_cast<std::streamoff>(pos));
    if (!f) {
        got = 0;
        return false;
    }
    f.read(buf, static_cast<std::streamsize>(n));
    got = static_cast<std::size_t>(f.gcount());
    return got == n;
}

// ASCII only and independent of the locale, so bytes of multi-byte characters pass through
// unchanged.
char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Only the text is folded, so `key` must already be lower case.
bool starts_with_nocase(std::string_view s, std::size_t i, std::string_view key) {
    if (i + key.size() > s.size()) {
        return false;
    }
    for (std::size_t k = 0; k < key.size(); ++k) {
        if (lower(s[i + k]) != key[k]) {
            return false;
        }
    }
    return true;
}

bool digit(std::string_view s, std::size_t i) { return i < s.size() && s[i] >= '0' && s[i] <= '9'; }

bool digits(std::string_view s, std::size_t i, std::size_t n) {
    for (std::size_t k = 0; k < n; ++k) {
        if (!digit(s, i + k)) {
            return false;
        }
    }
    return true;
}

bool date_sep(std::string_view s, std::size_t i) { return i < s.size() && (s[i] == '-' || s[i] == '/' || s[i] == ':'); }

// The captured date of one metadata match at s[i] (after the key), or
// nothing; `end` is where the match ends.
std::optional<std::string_view> metadata_value(std::string_view s, std::size_t i, std::size_t& end) {
    while (i < s.size() && is_space(s[i])) {
        ++i;
    }
    // The separator is required: it is what tells "date=2021-07-04" from the word "date" in
    // running text, or from the start of "date_recorded".
    if (i >= s.size() || (s[i] != '=' && s[i] != ':')) {
        return std::nullopt;
    }
    ++i;
    while (i < s.size() && is_space(s[i])) {
        ++i;
    }
    std::size_t start = i;
    // Fixed layout of ten characters: in "2021-07-04" the separators sit at offsets 4 and 7. The
    // digit helpers check bounds, so a cut-off date simply fails to match.
    if (!(digits(s, i, 4) && date_sep(s, i + 4) && digits(s, i + 5, 2) && date_sep(s, i + 7) && digits(s, i + 8, 2))) {
        return std::nullopt;
    }
    i += 10;
    // Optional time of day, seconds and zone; each part is taken only whole.
    if (i < s.size() && (s[i] == 'T' || s[i] == 't' || s[i] == ' ') && digits(s, i + 1, 2) && s.size() > i + 3 &&
        s[i + 3] == ':' && digits(s, i + 4, 2)) {
        // Six characters cover the "T12:34" part. Seconds, then a zone, may extend it further.
        i += 6;
        if (i < s.size() && s[i] == ':' && digits(s, i + 1, 2)) {
            i += 3;
        }
        if (i < s.size() && (s[i] == 'Z' || s[i] == 'z')) {
            i += 1;
        } else if (i < s.size() && (s[i] == '+' || s[i] == '-') && digits(s, i + 1, 2)) {
            // "+02:00" takes six characters and "+0200" five. A bare "+02" fits neither, so the
            // match ends before the sign.
            if (s.size() > i + 3 && s[i + 3] == ':' && digits(s, i + 4, 2)) {
                i += 6;
            } else if (digits(s, i + 3, 2)) {
                i += 5;
            }
        }
    }
    // For "=2021-07-04T12:34:56Z" the match starts at 1, grows by 10, 6, 3 and 1, and ends at 21.
    end = i;
    return s.substr(start, i - start);
}

// Every non-overlapping match of the metadata date keys, in text order; the
// first one that parses to a plausible date wins.
std::optional<SortDate> scan_metadata_text(std::string_view s) {
    // A key may match at any byte, even inside a longer word. Where "date" also begins
    // "date_recorded", metadata_value rejects the shorter key at the underscore, so the order of
    // the two does not change the result.
    static constexpr std::array<std::string_view, 4> kKeys = {"creation_time", "com.apple.quicktime.creationdate",
                                                              "date_recorded", "date"};
    std::size_t pos = 0;
    while (pos < s.size()) {
        bool matched = false;
        for (std::string_view key : kKeys) {
            if (!starts_with_nocase(s, pos, key)) {
                continue;
            }
            std::size_t end = 0;
            if (auto v = metadata_value(s, pos + key.size(), end)) {
                if (auto d = _parser_texte_date(*v)) {
                    return d;
                }
                // The text was shaped like a date but did not parse, for instance month 13. The
                // scan resumes after it instead of finding keys inside it.
                pos = end;
                matched = true;
                break;
            }
        }
        if (!matched) {
            ++pos;
        }
    }
    return std::nullopt;
}

// 1904-01-01 00:00:00 UTC plus `secs`, or nothing past the year 9999.
std::optional<SortDate> mac_epoch_plus(std::uint64_t secs) {
    static const SortDate kEpoch = *SortDate::from_parts(1904, 1, 1);
    // A 64-bit count read from a file can be close to 2^64. Capping it before the multiplication
    // by a million keeps that product within int64.
    static const std::uint64_t kMax =
        static_cast<std::uint64_t>((SortDate::max().micros_since_epoch() - kEpoch.micros_since_epoch()) / 1'000'000LL);
    if (secs > kMax) {
        return std::nullopt;
    }
    return kEpoch.add_micros(static_cast<std::int64_t>(secs) * 1'000'000LL);
}

// ---- Matroska / WebM ----

constexpr std::uint32_t kEbmlHeader = 0x1A45DFA3;
// IDs are written with their length marker bits, since read_element keeps them. 0x4461 starts with
// the bits 01, which makes it a two-byte ID.
constexpr std::uint32_t kSegment = 0x18538067;
constexpr std::uint32_t kInfo = 0x1549A966;
constexpr std::uint32_t kDateUtc = 0x4461;

// `data` counts from the start of the view given to read_element, which is why callers shorten the
// view at its end and never at its front. `size` means nothing when unknown_size is set.
struct Element {
    std::uint32_t id = 0;
    std::size_t data = 0;   // offset of the payload
    std::uint64_t size = 0;
    bool unknown_size = false;
};

// Reads the element header at pos; false when it is cut off or invalid.
bool read_element(std::string_view b, std::size_t pos, Element& e) {
    auto byte = [&](std::size_t i) { return static_cast<unsigned char>(b[i]); };
    if (pos >= b.size()) {
        return false;
    }
    unsigned char first = byte(pos);
    // The leading zero bits of the first byte give the length. 0x1A is 00011010, with three zeros
    // before the first one, so that ID has 4 bytes. More than three zeros is invalid.
    int id_len = first >= 0x80 ? 1 : first >= 0x40 ? 2 : first >= 0x20 ? 3 : first >= 0x10 ? 4 : 0;
    // The >= also demands one byte after the ID, because the first size byte is read without a
    // further check.
    if (id_len == 0 || pos + id_len >= b.size()) {
        return false;
    }
    e.id = 0;
    for (int i = 0; i < id_len; ++i) {
        e.id = (e.id << 8) | byte(pos + i);
    }
    std::size_t sp = pos + id_len;
    unsigned char s0 = byte(sp);
    int size_len = 0;
    for (int i = 0; i < 8; ++i) {
        if (s0 & (0x80 >> i)) {
            size_len = i + 1;
            break;
        }
    }
    if (size_len == 0 || sp + size_len > b.size()) {
        return false;
    }
    // The marker bit is removed from the size, unlike the ID. 0x88 is a one-byte size of 8; 0x40
    // 0x02 is a two-byte size of 2.
    std::uint64_t v = s0 & (0xFF >> size_len);
    // A size whose value bits are all ones means "unknown", as in the single byte 0xFF. The
    // following bytes must be 0xFF too for the flag to hold.
    bool all_ones = v == (0xFFu >> size_len);
    for (int i = 1; i < size_len; ++i) {
        v = (v << 8) | byte(sp + i);
        all_ones = all_ones && byte(sp + i) == 0xFF;
    }
    e.size = v;
    e.unknown_size = all_ones;
    e.data = sp + size_len;
    return true;
}

// End of an element's payload inside [.., limit]; nothing when its size
// is unknown or runs past the limit.
std::optional<std::size_t> element_end(const Element& e, std::size_t limit) {
    // Comparing with limit - e.data avoids the overflow that e.data + e.size could cause. It needs
    // e.data <= limit, which holds because the callers parse the header from a view ending at that
    // limit.
    if (e.unknown_size || e.size > limit - e.data) {
        return std::nullopt;
    }
    return e.data + static_cast<std::size_t>(e.size);
}

// Looks among the direct children in [pos, end) for the first DateUTC that gives a valid date; a
// rejected one does not stop the walk.
std::optional<SortDate> date_from_info(std::string_view b, std::size_t pos, std::size_t end) {
    static const SortDate kEpoch2001 = *SortDate::from_parts(2001, 1, 1);
    Element e;
    while (pos < end && read_element(b.substr(0, end), pos, e)) {
        if (e.id == kDateUtc && e.size == 8 && !e.unknown_size) {
            if (e.data + 8 > end) {
                return std::nullopt;
            }
            // The payload is a signed count of nanoseconds from 2001-01-01, so dates before 2001
            // are negative. Zero is treated as not filled in.
            auto value = static_cast<std::int64_t>(be(reinterpret_cast<const unsigned char*>(b.data() + e.data), 8));
            if (value != 0) {
                // Rounds down for negative values too: -1500 ns becomes -2 µs, where plain
                // division would give -1.
                std::int64_t us = floor_div(value, 1000LL);
                // The bounds keep 2001 plus `us` between zero and SortDate::max() on the
                // micros_since_epoch scale, and are tested before the addition is made.
                std::int64_t lo = -kEpoch2001.micros_since_epoch();
                std::int64_t hi = SortDate::max().micros_since_epoch() - kEpoch2001.micros_since_epoch();
                if (us >= lo && us <= hi) {
                    if (auto d = _date_valide(DateLue{kEpoch2001.add_micros(us), 0})) {
                        return d;
                    }
                }
            }
        }
        auto next = element_end(e, end);
        // Without a known end there is no way to find the next sibling, so the walk stops here.
        if (!next) {
            return std::nullopt;
        }
        pos = *next;
    }
    return std::nullopt;
}

// An Info element of unknown size, or cut by the end of the data, is still searched up to `end`.
// After that, or after another such element, the walk cannot continue and the caller is left
// without a date.
std::optional<SortDate> date_from_segment(std::string_view b, std::size_t pos, std::size_t end) {
    Element e;
    while (pos < end && read_element(b.substr(0, end), pos, e)) {
        auto next = element_end(e, end);
        if (e.id == kInfo) {
            if (auto d = date_from_info(b, e.data, next.value_or(end))) {
                return d;
            }
        }
        if (!next) {
            return std::nullopt;
        }
        pos = *next;
    }
    return std::nullopt;
}

// ---- External probe ----

struct FdCloser {
    // Owned descriptor; -1 means there is nothing to close.
    int fd = -1;
    ~FdCloser() {
        if (fd >= 0) {
            ::close(fd);
        }
    }
};

// The probe reads the very file held: it is handed a copy of the descriptor
// and the name /proc/self/fd/N of its own, so that a file or a link put at
// the path since the check is never what it reads.
std::optional<SortDate> probe_date(const RegularFile& held) {
    QString exe = QStandardPaths::findExecutable(QStringLiteral("ffprobe"));
    if (exe.isEmpty()) {
        return std::nullopt;
    }
    QProcess proc;
    QString target;
    // Lives until the function returns, so the duplicate stays open while the probe runs and is
    // closed on each way out.
    FdCloser passed;
    const fs::path name = held.reopen_name();
    if (name.native().starts_with("/proc/self/fd/")) {
        // At 3 or above: clear of the standard streams the child is given.
        passed.fd = ::fcntl(held.fd(), F_DUPFD_CLOEXEC, 3);
        if (passed.fd < 0) {
            return std::nullopt;
        }
        target = QStringLiteral("/proc/self/fd/") + QString::number(passed.fd);
        // Kept open across the exec in the child alone.
        proc.setChildProcessModifier([fd = passed.fd] { ::fcntl(fd, F_SETFD, 0); });
    } else {
        std::error_code ec;
        fs::path abs = fs::absolute(name, ec);
        // An absolute path is never taken for an option; a name that is not
        // UTF-8 could not reach the probe unchanged.
        if (ec || !abs.is_absolute() || !quenza::is_valid_utf8(abs.native())) {
            return std::nullopt;
        }
        target = QString::fromStdString(abs.native());
    }
    proc.setProgram(exe);
    // This output format prints the bare tag values, one to a line, without keys or section marks,
    // so each line can go straight to _parser_texte_date.
    proc.setArguments({QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-show_entries"),
                       QStringLiteral("format_tags=creation_time,date,date_recorded,encoded_date"),
                       QStringLiteral("-of"), QStringLiteral("default=noprint_wrappers=1:nokey=1"), target});
    // With an empty standard input the probe cannot sit waiting for typed commands.
    proc.setStandardInputFile(QProcess::nullDevice());
    proc.start();
    // False means either a timeout or a probe that never started. Only a running one is killed,
    // and the unlimited wait then makes sure it has ended before proc is destroyed.
    if (!proc.waitForFinished(3000)) {
        if (proc.state() != QProcess::NotRunning) {
            proc.kill();
            proc.waitForFinished(-1);
        }
        return std::nullopt;
    }
    QByteArray out = proc.readAllStandardOutput();
    std::string text = detail::clean_utf8(std::string_view(out.constData(), static_cast<std::size_t>(out.size())));
    std::size_t start = 0;
    // The <= lets an empty last line through once; the search then finds no line break and the
    // loop ends.
    while (start <= text.size()) {
        std::size_t nl = text.find_first_of("\r\n", start);
        std::string_view line = std::string_view(text).substr(start, nl == std::string::npos ? std::string::npos : nl - start);
        if (auto d = _parser_texte_date(line)) {
            return d;
        }
        if (nl == std::string::npos) {
            break;
        }
        // A CR LF pair counts as one break. In "2021-07-04\r\n" the break is at 10 and the next
        // line starts at 12.
        start = nl + ((text[nl] == '\r' && nl + 1 < text.size() && text[nl + 1] == '\n') ? 2 : 1);
    }
    return std::nullopt;
}

}  // namespace

// Walks the atoms in the byte range [debut, fin) and goes into containers by calling itself, with
// the first valid date ending the search. A damaged header ends only the current level: the caller
// carries on with the next sibling.
std::optional<SortDate> lire_atomes(std::istream& f, std::uint64_t debut, std::uint64_t fin, int depth) {
    // Nesting is set by the file, so this bound is what limits the recursion and the stack it
    // uses.
    if (depth > MAX_MP4_ATOM_DEPTH) {
        return std::nullopt;
    }
    std::uint64_t pos = debut;
    // fin >= 8 is tested first because fin - 8 is unsigned and would wrap to a huge number on a
    // shorter range.
    while (fin >= 8 && pos <= fin - 8) {
        unsigned char head[16];
        std::size_t got = 0;
        if (!read_exact(f, pos, reinterpret_cast<char*>(head), 8, got)) {
            break;
        }
        std::uint64_t size = be(head, 4);
        const char* type = reinterpret_cast<const char*>(head + 4);
        std::uint64_t header = 8;
        // Size 1 announces a 64-bit size in the next 8 bytes, read from where read_exact left the
        // stream. Size 0 means the atom runs to the end of this level.
        if (size == 1) {
            f.read(reinterpret_cast<char*>(head + 8), 8);
            if (f.gcount() != 8) {
                break;
            }
            size = be(head + 8, 8);
            header = 16;
        } else if (size == 0) {
            size = fin - pos;
        }
        // A size below the header would keep the walk from moving forward properly, and one past
        // `fin` would reach outside the parent.
        if (size < header || size > fin - pos) {
            break;
        }
        std::uint64_t payload_start = pos + header;
        std::uint64_t payload_end = pos + size;

        if (is_type(type, "mvhd")) {
            // Read whatever the declared size: a header cut off by the end
            // of the file ends this level.
            unsigned char vf[4];
            if (!read_exact(f, payload_start, reinterpret_cast<char*>(vf), 4, got)) {
                return std::nullopt;
            }
            // The four bytes in vf are a version and three flag bytes. Version 1 stores the
            // creation time in 8 bytes, other versions are read as 4.
            int n = vf[0] == 1 ? 8 : 4;
            unsigned char ct[8];
            f.read(reinterpret_cast<char*>(ct), n);
            if (f.gcount() != n) {
                return std::nullopt;
            }
            std::uint64_t secs = be(ct, n);
            // Zero means the time was not set; the walk goes on, since a later atom may hold a
            // date.
            if (secs != 0) {
                if (auto utc = mac_epoch_plus(secs)) {
                    if (auto d = _date_valide(DateLue{*utc, 0})) {
                        return d;
                    }
                }
            }
        }
        // These atoms are scanned as plain text before any descent, with the read capped at
        // MAX_VIDEO_METADATA_SCAN_BYTES so that a huge declared size cannot ask for as much
        // memory.
        if (is_type(type, "ilst") || is_type(type, "udta") || is_type(type, "meta")) {
            auto n = static_cast<std::size_t>(
                std::min<std::uint64_t>(payload_end - payload_start, MAX_VIDEO_METADATA_SCAN_BYTES));
            std::string buf(n, '\0');
            read_exact(f, payload_start, buf.data(), n, got);
            buf.resize(got);
            if (auto d = scan_metadata_text(detail::clean_utf8(buf))) {
                return d;
            }
        }
        static constexpr std::array<const char*, 9> kContainers = {"moov", "trak", "mdia", "minf", "stbl",
                                                                   "edts", "dinf", "udta", "meta"};
        bool container = std::any_of(kContainers.begin(), kContainers.end(),
                                     [&](const char* c) { return is_type(type, c); });
        if (container) {
            // The payload of "meta" begins with four version and flag bytes; its children start
            // after them.
            std::uint64_t child = payload_start + (is_type(type, "meta") ? 4 : 0);
            if (child < payload_end) {
                if (auto d = lire_atomes(f, child, payload_end, depth + 1)) {
                    return d;
                }
            }
        }
        // `size` is at least 8 and at most fin - pos, so the loop moves forward and the sum cannot
        // wrap.
        pos += size;
    }
    return std::nullopt;
}

namespace {

// The date `read` finds in the first MAX_VIDEO_METADATA_SCAN_BYTES bytes of
// the file held; none when they cannot be read.
std::optional<SortDate> prefix_date(const RegularFile& held, std::optional<SortDate> (*read)(std::string_view)) {
    try {
        auto prefix = detail::read_prefix(held, MAX_VIDEO_METADATA_SCAN_BYTES);
        if (!prefix) {
            return std::nullopt;
        }
        return read(*prefix);
    } catch (...) {
        return std::nullopt;
    }
}

}  // namespace

std::optional<SortDate> lire_matroska_webm_octets(std::string_view b) {
    // Walk the element tree down to Segment > Info > DateUTC: a raw byte
    // search would take dates out of media data.
    Element e;
    if (!read_element(b, 0, e) || e.id != kEbmlHeader) {
        return std::nullopt;
    }
    // Starts again from 0: the header element has an end of its own, and stepping over it leads to
    // the segment.
    std::size_t pos = 0;
    while (pos < b.size() && read_element(b, pos, e)) {
        auto next = element_end(e, b.size());
        if (e.id == kSegment) {
            // A segment is usually larger than the prefix held in `b`, so its end is clipped to
            // the data available.
            if (auto d = date_from_segment(b, e.data, next.value_or(b.size()))) {
                return d;
            }
        }
        if (!next) {
            return std::nullopt;
        }
        pos = *next;
    }
    return std::nullopt;
}

std::optional<SortDate> lire_matroska_webm(const fs::path& filepath_local) {
    const RegularFile held(filepath_local);
    return prefix_date(held, lire_matroska_webm_octets);
}

// Searches the raw bytes for a tag followed by a 4-byte little-endian length and the text. Every
// IDIT is tried before the first ICRD, whatever their order in the file.
std::optional<SortDate> lire_avi_octets(std::string_view b) {
    for (std::string_view tag : {std::string_view("IDIT"), std::string_view("ICRD")}) {
        std::size_t pos = b.find(tag);
        while (pos != std::string_view::npos) {
            if (pos + 8 <= b.size()) {
                auto length = static_cast<std::uint32_t>(static_cast<unsigned char>(b[pos + 4])) |
                              static_cast<std::uint32_t>(static_cast<unsigned char>(b[pos + 5])) << 8 |
                              static_cast<std::uint32_t>(static_cast<unsigned char>(b[pos + 6])) << 16 |
                              static_cast<std::uint32_t>(static_cast<unsigned char>(b[pos + 7])) << 24;
                // A tag may turn up by chance inside media data; a length outside 1 to 64 rules
                // most such hits out. Length bytes 1A 00 00 00 give 26.
                if (length > 0 && length <= 64) {
                    std::string_view raw = b.substr(pos + 8, length);
                    raw = raw.substr(0, raw.find('\0'));
                    std::string text(detail::trim_spaces(detail::latin1_to_utf8(raw)));
                    auto d = _parser_texte_date(text);
                    if (!d) {
                        // The first pattern fits text such as "Sun Jul 04 12:34:56 2021".
                        for (const char* fmt : {"%a %b %d %H:%M:%S %Y", "%Y-%m-%d"}) {
                            auto r = parse_date_pattern(text, fmt);
                            // The second field stays empty here, whereas the mvhd and DateUTC
                            // readers, whose times are in UTC, pass 0.
                            d = _date_valide(r ? std::optional<DateLue>(DateLue{*r, std::nullopt}) : std::nullopt);
                            if (d) {
                                break;
                            }
                        }
                    }
                    if (d) {
                        return d;
                    }
                }
            }
            pos = b.find(tag, pos + 4);
        }
    }
    return std::nullopt;
}

std::optional<SortDate> lire_avi(const fs::path& filepath_local) {
    const RegularFile held(filepath_local);
    return prefix_date(held, lire_avi_octets);
}

namespace {

// The date of the video held, read as its extension `ext` tells.
std::optional<SortDate> date_of_held(const RegularFile& held, const std::string& ext) {
    if (kIsoExtensions.count(ext)) {
        auto file = open_sized(held);
        if (!file) {
            return std::nullopt;
        }
        auto d = lire_atomes(file->stream, 0, file->size, 0);
        if (d) {
            return d;
        }
        // After a real read error the probe is not tried; a stream that merely reached its end
        // still goes on to it.
        if (file->stream.bad()) {
            return std::nullopt;
        }
    } else if (kMatroskaExtensions.count(ext)) {
        if (auto d = prefix_date(held, lire_matroska_webm_octets)) {
            return d;
        }
    } else if (kAviExtensions.count(ext)) {
        if (auto d = prefix_date(held, lire_avi_octets)) {
            return d;
        }
    }
    return probe_date(held);
}

}  // namespace

std::optional<SortDate> _lire_date_mp4(const fs::path& filepath) { return detail::video_date(filepath, filepath); }

// `nom` supplies only the extension, `ouvrir` is the path opened, so a file stored under another
// name is still read as its own kind.
std::optional<SortDate> detail::video_date(const fs::path& nom, const fs::path& ouvrir) {
    try {
        // Opened once: the container's reader and the probe read this very
        // file, whatever its path holds a moment later. What is no regular
        // file has no date to read.
        const RegularFile held(ouvrir);
        if (!held.is_open()) {
            return std::nullopt;
        }
        const std::string ext = detail::lower_extension(nom);
        MemoDatesVideo* memo = MemoDatesVideo::installe();
        if (memo) {
            // Two levels: an empty outer value means nothing was noted, while a noted "no date" is
            // returned as such. Noting empty results too spares a dateless file another run of the
            // probe.
            if (auto lue = memo->trouver(held.status(), ext)) {
                return *lue;
            }
        }
        const std::optional<SortDate> d = date_of_held(held, ext);
        if (memo) {
            memo->noter(held.status(), ext, d);
        }
        return d;
    } catch (...) {
        return std::nullopt;
    }
}

}  // namespace quenza::sorting
