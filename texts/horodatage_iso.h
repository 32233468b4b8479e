#pragma once

// A time stamp as the program and its team files write it, read back for
// showing: no state, no widget, never a failure.

#include <QDate>
#include <QTime>

#include <optional>
#include <string>
#include <string_view>

namespace quenza::texts {

// A calendar date "YYYY-MM-DD", optionally "T" or a space and
// "HH:MM[:SS[.fraction]]", optionally "Z" or an offset "+HH:MM" / "-HHMM".
struct HorodatageIso {
    QDate date;
    QTime heure;           // midnight for a date alone
    double fraction = 0.0;  // of a second, beyond `heure`
    bool avec_decalage = false;
};
std::optional<HorodatageIso> lire_horodatage(std::string_view iso);

// "%d/%m/%Y %H:%M" of the stamp (seconds dropped, an offset ignored, a date
// alone at 00:00); an unreadable one is given back unchanged.
std::string _ent_date_lisible(std::string_view iso);

}  // namespace quenza::texts
