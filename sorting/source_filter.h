#pragma once

// Which source files a sort leaves out: name filter, system files, minimum
// size and period.

#include "platform/sort_date.h"
#include "sorting/operation_config.h"
#include "sorting/operation_context.h"

#include <filesystem>
#include <optional>
#include <string_view>

namespace quenza::sorting {

// A day written "%Y-%m-%d": four-digit year, month and day with or without
// a leading zero, a day that exists, nothing else; that day at 00:00:00.
std::optional<SortDate> lire_jour(std::string_view text);

// The reference instants a period is judged against.
struct PeriodBounds {
    SortDate now;
    std::optional<SortDate> debut;  // custom start, that day at 00:00:00
    std::optional<SortDate> fin;    // custom end, that day at 23:59:59
};

// Bounds of the custom period. `strict`: a non-empty text that does not
// read as a day throws std::invalid_argument (the page refuses such texts
// before an operation, so one reaching here is a caller's fault); otherwise
// the texts are trimmed and a bound that does not read is left open.
PeriodBounds period_bounds(SortDate now, std::string_view date_debut, std::string_view date_fin, bool strict);

// True when the date lies in the period (bounds inclusive): 0 all, 1 the
// last 30 days, 2 the last 90 days, 3 this calendar year, 4 the custom
// range; any other index keeps every date.
bool date_dans_periode(int period_idx, const SortDate& date, const PeriodBounds& bounds);

// True when the file is left out of the sort. `config` null: the running
// operation's snapshot, else the start-up settings (no filter). With
// `ignorer_periode` the period is not tested and the file is not dated.
bool _est_fichier_exclu(const std::filesystem::path& filepath, const OperationConfig* config, OperationContext& ctx,
                        bool ignorer_periode = false);

}  // namespace quenza::sorting
