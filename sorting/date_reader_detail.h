#pragma once

// Small byte and text helpers shared by the date readers.

#include "platform/sort_date.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace quenza::sorting {
class RegularFile;
}

namespace quenza::sorting::detail {

// Images up to this size are read whole into memory to be dated.
constexpr std::size_t IMAGE_READ_WHOLE_BYTES = std::size_t{1} << 20;

// Up to `limit` bytes from the start of the file; nullopt when it cannot be
// opened or read. Allocates no more than the file really holds.
std::optional<std::string> read_prefix(const std::filesystem::path& p, std::int64_t limit);
// The same of the file held, from its start whatever was read of it before.
std::optional<std::string> read_prefix(const RegularFile& held, std::int64_t limit);

// The whole file held, read from its start, when it holds at most `limit`
// bytes. Otherwise nullopt, with `larger` set when it is of more bytes (or
// grew while read) and clear when it is not open or cannot be read.
std::optional<std::string> read_whole_up_to(const RegularFile& held, std::size_t limit, bool& larger);

// UTF-8 with every invalid byte sequence dropped.
std::string clean_utf8(std::string_view bytes);
std::string latin1_to_utf8(std::string_view bytes);

bool is_space(char c);
std::string_view trim_spaces(std::string_view s);

// First match of `name\s*=\s*["'](form)` where form is either
// dddd-dd-ddTdd:dd:dd (iso) or dddd:dd:dd dd:dd:dd: the captured value.
std::optional<std::string_view> xmp_attribute(std::string_view s, std::string_view name, bool iso);

// Lower-cased extension of the last path component ("\\" and "/" both
// separate components), dot included; empty when the name has none (a name
// made only of a leading dot run and a suffix, like ".jpg", has none).
std::string lower_extension(const std::filesystem::path& p);

// DateTimeOriginal, then DateTimeDigitized, of the Exif sub-directory, then
// of the main directory, through Exiv2; none for no usable value or an
// image Exiv2 cannot read. The XMP toolkit must have been started. The file
// is opened once, never waiting on a pipe, and read only through that open.
std::optional<quenza::SortDate> exif_date(const std::filesystem::path& p);
// The same of the file held; `bytes` gets what was read of its start (the
// whole of a small image, else the first MAX_XMP_SCAN_BYTES when its APP1
// had to be read), for the caller's XMP scan.
std::optional<quenza::SortDate> exif_date(const RegularFile& held, std::optional<std::string>& bytes);
// The same, of a whole file's bytes.
std::optional<quenza::SortDate> exif_date_of_bytes(std::string_view bytes);

// `_lire_date_mp4` of the file `ouvrir` opens, in the format `nom` tells.
std::optional<quenza::SortDate> video_date(const std::filesystem::path& nom, const std::filesystem::path& ouvrir);

// Local wall-clock time of a POSIX time in microseconds.
std::optional<quenza::SortDate> local_from_unix_micros(std::int64_t us);
// Microseconds from 1970-01-01 of a wall-clock time read as UTC.
std::int64_t unix_micros_of_utc(const quenza::SortDate& d);

}  // namespace quenza::sorting::detail
