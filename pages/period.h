#pragma once

// When the two date boxes of the custom period take input. Index 0 all files, 1 less than 30 days,
// 2 less than 90 days, 3 current year, 4 custom date range.

namespace quenza::pages {

inline constexpr int PERIODE_TOUS = 0;
inline constexpr int PERIODE_PERSONNALISEE = 4;

// The date boxes take input only for the custom period, and never while the
// name filter is on.
bool dates_saisissables(int period_idx, bool filtre_nom_actif);

}  // namespace quenza::pages
