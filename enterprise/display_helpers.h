#pragma once

// Short texts of the enterprise pages: how long ago a time stamp was, a
// time stamp as day/month/year and time, and a long path cut in its middle.
// No state, no widget, never a failure: what cannot be read gives a plain
// fallback text.

#include "platform/json.h"

#include <QDate>
#include <QDateTime>
#include <QTime>

#include <optional>
#include <string>
#include <string_view>

namespace quenza::enterprise {

// A time stamp as the program and its team files write it: a calendar date
// "YYYY-MM-DD", optionally "T" or a space and "HH:MM[:SS[.fraction]]",
// optionally "Z" or an offset "+HH:MM" / "-HHMM".
struct HorodatageIso {
    QDate date;
    QTime heure;           // midnight for a date alone
    double fraction = 0.0;  // of a second, beyond `heure`
    bool avec_decalage = false;
};
std::optional<HorodatageIso> lire_horodatage(std::string_view iso);

// How long ago `iso` was, from the local wall-clock time `maintenant`, in the
// texts of `txt` ("team_now" under 90 s, also for a stamp in the future;
// "team_min", "team_hours", "team_days" with {n} rounded down). Both times
// are wall-clock times: no time-zone or daylight-saving shift is applied.
// Empty for an unreadable stamp or one that carries an offset.
std::string _ent_quand(std::string_view iso, const Json& txt, const QDateTime& maintenant);
std::string _ent_quand(std::string_view iso, const Json& txt);

// "%d/%m/%Y %H:%M" of the stamp (seconds dropped, an offset ignored, a date
// alone at 00:00); an unreadable one is given back unchanged.
std::string _ent_date_lisible(std::string_view iso);

// The path unchanged when it has at most `n` characters (code points);
// otherwise its first 28, " … " and its last n - 31, exactly `n` in all.
// Below 32 there is no room for both ends: the first `n` characters.
std::string _ent_chemin_court(std::string_view chemin, int n = 78);

}  // namespace quenza::enterprise
