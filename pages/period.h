#pragma once

// The period menu: the index of a chosen label and when the two date boxes
// of the custom period take input. Index 0 all files, 1 less than 30 days,
// 2 less than 90 days, 3 current year, 4 custom date range.

#include <optional>
#include <string>
#include <vector>

namespace quenza::pages {

inline constexpr int PERIODE_TOUS = 0;
inline constexpr int PERIODE_PERSONNALISEE = 4;

// Position of the first label equal to `choix`; none when no label is.
std::optional<int> index_periode(const std::vector<std::string>& libelles, const std::string& choix);

// The date boxes take input only for the custom period, and never while the
// name filter is on.
bool dates_saisissables(int period_idx, bool filtre_nom_actif);

}  // namespace quenza::pages
