#pragma once

// The real date of a file, read from its own content (photo capture time,
// video creation time, document creation date, mail date header), with the
// file's modification time when the content states none.
//
// Every function here is safe to call from several threads at once, keeps
// no state between calls and never throws. Reads are bounded by the
// MAX_* limits of settings.h whatever sizes a file claims.

#include "platform/sort_date.h"

#include <cstdint>
#include <filesystem>
#include <istream>
#include <optional>
#include <string_view>

namespace quenza::sorting {

// One-time set-up of the image metadata library (its XMP toolkit is not
// thread-safe to initialise, and HEIC/AVIF reading is switched on here).
// Call it on the main thread before any worker dates a file; later calls do
// nothing. The readers call it themselves as a last resort.
void init_date_reader();

// Best date the content states; otherwise the modification time (links
// followed) in local time; otherwise the current local time. Never throws.
quenza::SortDate _obtenir_date_reelle_fichier(const std::filesystem::path& filepath);

// The same of the file read by `fd`, a descriptor held since `filepath`
// named it: the name tells the format, and every byte and time is read
// from the file held, whatever the path holds by now.
quenza::SortDate _obtenir_date_reelle_fichier(const std::filesystem::path& filepath, int fd);

// Creation date carried by a video container (ISO media atoms, Matroska/WebM,
// AVI), else the external probe when one is on PATH; nullopt when no
// plausible date was found. Dates stored in UTC come back in local time.
std::optional<quenza::SortDate> _lire_date_mp4(const std::filesystem::path& filepath);

// Whether the real-date reader of this file may start the external probe
// (a video), judged from its name alone.
bool date_reelle_peut_sonder(const std::filesystem::path& filepath);

// Document date text: a final "Z", lower-case "z", the fraction and a
// positive offset are dropped (no conversion), then "%Y-%m-%dT%H:%M:%S",
// "%Y-%m-%dT%H:%M" (text with a "T"), "%Y-%m-%d %H:%M:%S", "%Y-%m-%d %H:%M".
std::optional<quenza::SortDate> parser_date_iso(std::string_view date_str);

// Strict date-text matcher shared by every reader: "%Y" exactly four
// digits; "%m %d %H %M %S" one or two digits within range; "%a"/"%b" English
// three-letter names in any case; a space matches a run of white space;
// other characters match themselves; the whole text must be consumed and the
// values must make a real calendar date.
std::optional<quenza::SortDate> parse_date_pattern(std::string_view text, std::string_view pattern);

// A date read from a video text: the wall-clock time written and, when the
// text carried one, its offset from UTC in seconds.
struct DateLue {
    quenza::SortDate heure;
    std::optional<int> decalage_secondes;
};

// Zoned dates are turned into local time; then only years from 1990 to the
// current local year + 1 pass.
std::optional<quenza::SortDate> _date_valide(const std::optional<DateLue>& dt);

// One date text of a video (metadata match, AVI chunk, probe line).
std::optional<quenza::SortDate> _parser_texte_date(std::string_view value);

// Walks the ISO media atoms of f between debut (included) and fin
// (excluded); depth 0 is the top level.
std::optional<quenza::SortDate> lire_atomes(std::istream& f, std::uint64_t debut, std::uint64_t fin, int depth = 0);

// DateUTC of Segment > Info in a Matroska/WebM file, from its first
// MAX_VIDEO_METADATA_SCAN_BYTES bytes.
std::optional<quenza::SortDate> lire_matroska_webm(const std::filesystem::path& filepath_local);
std::optional<quenza::SortDate> lire_matroska_webm_octets(std::string_view prefix);

// IDIT, then ICRD, chunk of an AVI file, from its first
// MAX_VIDEO_METADATA_SCAN_BYTES bytes.
std::optional<quenza::SortDate> lire_avi(const std::filesystem::path& filepath_local);
std::optional<quenza::SortDate> lire_avi_octets(std::string_view prefix);

}  // namespace quenza::sorting
