#pragma once

// Short texts of the enterprise pages: how long ago a time stamp was, a
// time stamp as day/month/year and time, and a long path cut in its middle.
// No state, no widget, never a failure: what cannot be read gives a plain
// fallback text.

#include "platform/json.h"
#include "texts/horodatage_iso.h"

#include <QDateTime>

#include <optional>
#include <string>
#include <string_view>

namespace quenza::enterprise {

// Time stamps as the team files write them (read below the widgets too).
using texts::HorodatageIso;
using texts::lire_horodatage;
using texts::_ent_date_lisible;

// How long ago `iso` was, from the local wall-clock time `maintenant`, in the
// texts of `txt` ("team_now" under 90 s, also for a stamp in the future;
// "team_min", "team_hours", "team_days" with {n} rounded down). Both times
// are wall-clock times: no time-zone or daylight-saving shift is applied.
// Empty for an unreadable stamp or one that carries an offset.
std::string _ent_quand(std::string_view iso, const Json& txt, const QDateTime& maintenant);
std::string _ent_quand(std::string_view iso, const Json& txt);

// The path unchanged when it has at most `n` characters (code points);
// otherwise its first 28, " … " and its last n - 31, exactly `n` in all.
// Below 32 there is no room for both ends: the first `n` characters.
std::string _ent_chemin_court(std::string_view chemin, int n = 78);

}  // namespace quenza::enterprise
