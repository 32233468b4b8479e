/*
 * Judges source files for a sort and reads the two day texts of the custom period.
 * `_est_fichier_exclu` tests name, system lists, size and period in that order and stops at the
 * first that rejects, so the costlier steps (a stat, then dating the file) run only for files the
 * text tests kept. For the custom period the texts pass through `lire_jour` and become the
 * inclusive bounds that `date_dans_periode` compares with.
 */
#include "sorting/source_filter.h"

#include "sorting/category.h"
#include "sorting/sort_date_rules.h"
#include "sorting/tables.h"

#include <sys/stat.h>

#include <stdexcept>
#include <string>

namespace quenza::sorting {

namespace {

constexpr std::int64_t DAY_US = 86'400'000'000LL;

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Reads 1..max_digits digits at pos; advances pos.
std::optional<int> read_number(std::string_view text, std::size_t& pos, std::size_t min_digits,
                               std::size_t max_digits) {
    std::size_t start = pos;
    int value = 0;
    while (pos < text.size() && pos - start < max_digits && is_digit(text[pos])) {
        value = value * 10 + (text[pos] - '0');
        ++pos;
    }
    // `pos` stays where the digits ended even on a refusal; `lire_jour` gives up then, so it is
    // not put back.
    if (pos - start < min_digits) return std::nullopt;
    return value;
}

std::string_view trim(std::string_view text) {
    const char* ws = " \t\n\r\f\v";
    const auto first = text.find_first_not_of(ws);
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(ws);
    return text.substr(first, last - first + 1);
}

std::optional<SortDate> read_bound(std::string_view text, bool strict, bool end_of_day) {
    if (!strict) text = trim(text);
    if (text.empty()) return std::nullopt;
    auto day = lire_jour(text);
    if (!day) {
        if (strict) throw std::invalid_argument("date du filtre illisible : " + std::string(text));
        return std::nullopt;
    }
    // From 00:00:00, 86,400,000,000 less 1,000,000 microseconds leads to 23:59:59 of the same day.
    if (end_of_day) return day->add_micros(DAY_US - 1'000'000LL);
    return day;
}

bool size_below(const std::filesystem::path& filepath, std::int64_t threshold) {
    struct stat st {};
    // A file whose status cannot be read counts as too small, so it is left out once a minimum
    // size is set.
    if (::stat(filepath.c_str(), &st) != 0) return true;
    return static_cast<std::int64_t>(st.st_size) < threshold;
}

}  // namespace

std::optional<SortDate> lire_jour(std::string_view text) {
    std::size_t pos = 0;
    const auto year = read_number(text, pos, 4, 4);
    if (!year || pos >= text.size() || text[pos] != '-') return std::nullopt;
    ++pos;
    const auto month = read_number(text, pos, 1, 2);
    if (!month || pos >= text.size() || text[pos] != '-') return std::nullopt;
    ++pos;
    const auto day = read_number(text, pos, 1, 2);
    // "2024-3-7" ends with `pos` at 8, its length. "2024-03-071" stops at 10 of 11 after two day
    // digits and is refused.
    if (!day || pos != text.size()) return std::nullopt;
    return SortDate::from_parts(*year, *month, *day);
}

PeriodBounds period_bounds(SortDate now, std::string_view date_debut, std::string_view date_fin, bool strict) {
    PeriodBounds b;
    b.now = now;
    b.debut = read_bound(date_debut, strict, false);
    b.fin = read_bound(date_fin, strict, true);
    return b;
}

bool date_dans_periode(int period_idx, const SortDate& date, const PeriodBounds& bounds) {
    switch (period_idx) {
        case 1: return date >= bounds.now.add_days(-30);
        case 2: return date >= bounds.now.add_days(-90);
        case 3: return date.year() == bounds.now.year();
        case 4: return (!bounds.debut || date >= *bounds.debut) && (!bounds.fin || date <= *bounds.fin);
        default: return true;
    }
}

bool _est_fichier_exclu(const std::filesystem::path& filepath, const OperationConfig* config, OperationContext& ctx,
                        bool ignorer_periode) {
    const auto cfg = resolve_rule_config(config, ctx);

    const std::string nom = lower_text(filepath.filename().native());
    const std::string ext = extension_of_name(nom);

    if (cfg->filter_name_enabled) {
        const std::string query = lower_text(trim(cfg->filter_name_query));
        // A query of blanks alone filters nothing.
        if (!query.empty()) {
            // Any mode but "contains" asks for a name that starts with the query; a name shorter
            // than it fails and is left out.
            if (cfg->filter_name_mode == "contains") {
                if (nom.find(query) == std::string::npos) return true;
            } else if (nom.compare(0, query.size(), query) != 0) {
                return true;
            }
        }
    }

    if (cfg->ignore_sys) {
        if (!nom.empty() && nom.front() == '.') return true;
        if (IGNORED_SYS_FILES().count(nom)) return true;
        if (IGNORED_SYS_EXTS().count(ext)) return true;
    }

    // With 100 KB the limit is 102,400 bytes, and a file of exactly that size is kept. Zero or
    // less skips the stat.
    const std::int64_t threshold = cfg->min_size_kb * 1024;
    if (threshold > 0 && size_below(filepath, threshold)) return true;

    if (cfg->period_idx != 0 && !ignorer_periode) {
        // A file whose status cannot be read carries the minimum date, which lies outside periods
        // 1 and 2 but passes a custom range with no start.
        const SortDate date = _obtenir_date_operation(filepath, cfg.get(), ctx);
        // The custom bounds are read only for the custom period.
        const PeriodBounds bounds = cfg->period_idx == 4
                                        ? period_bounds(SortDate::now(), cfg->date_debut, cfg->date_fin, true)
                                        : PeriodBounds{SortDate::now(), std::nullopt, std::nullopt};
        if (!date_dans_periode(cfg->period_idx, date, bounds)) return true;
    }
    return false;
}

}  // namespace quenza::sorting
