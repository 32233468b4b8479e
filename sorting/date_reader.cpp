#include "sorting/date_reader.h"

#include <chrono>
#include <system_error>

namespace quenza::sorting {

namespace fs = std::filesystem;

void init_date_reader() {}

namespace {

SortDate modification_time_or_now(const fs::path& p) noexcept {
    try {
        std::error_code ec;
        auto t = fs::last_write_time(p, ec);
        if (!ec) {
            auto sys = std::chrono::file_clock::to_sys(t);
            auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(sys.time_since_epoch()).count();
            if (auto d = SortDate::from_timestamp_ns(ns)) {
                return *d;
            }
        }
        return SortDate::now();
    } catch (...) {
        return SortDate::now();
    }
}

}  // namespace

SortDate _obtenir_date_reelle_fichier(const fs::path& filepath) { return modification_time_or_now(filepath); }

std::optional<SortDate> _lire_date_mp4(const fs::path&) { return std::nullopt; }
std::optional<SortDate> parser_date_iso(std::string_view) { return std::nullopt; }
std::optional<SortDate> parse_date_pattern(std::string_view, std::string_view) { return std::nullopt; }
std::optional<SortDate> _date_valide(const std::optional<DateLue>&) { return std::nullopt; }
std::optional<SortDate> _parser_texte_date(std::string_view) { return std::nullopt; }
std::optional<SortDate> lire_atomes(std::istream&, std::uint64_t, std::uint64_t, int) { return std::nullopt; }
std::optional<SortDate> lire_matroska_webm(const fs::path&) { return std::nullopt; }
std::optional<SortDate> lire_matroska_webm_octets(std::string_view) { return std::nullopt; }
std::optional<SortDate> lire_avi(const fs::path&) { return std::nullopt; }
std::optional<SortDate> lire_avi_octets(std::string_view) { return std::nullopt; }

}  // namespace quenza::sorting
