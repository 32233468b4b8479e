#pragma once

// The user's first name, last name and e-mail, kept on this computer only
// in profile.json of the data folder.

#include "operations/atomic_json.h"
#include "platform/json.h"
#include "texts/language.h"

#include <filesystem>
#include <string>
#include <string_view>

namespace quenza::app {

struct LocalProfile {
    std::string first_name;
    std::string last_name;
    std::string email;

    bool operator==(const LocalProfile&) const = default;
    // {"first_name", "last_name", "email"} in that order.
    Json to_json() const;
};

// Leading and trailing white space removed (Unicode white space included).
std::string strip_text(std::string_view text);

// Fills `profil` from the file, field by field: a member that is missing or
// null reads as empty, a string is trimmed, another value is taken as its
// JSON text. A missing file leaves `profil` as it is. A damaged one (not
// JSON, not an object, a folder in its place) leaves it as it is too, and is
// moved aside, logged and reported for the user once: what it held is never
// replaced by the next save. What was met is returned, for that save.
// Never throws.
operations::DataFileLoad _charger_profil_local(const std::filesystem::path& fichier, LocalProfile& profil);

// Writes the profile atomically (fresh temporary, fsync, rename). False
// when it could not be saved: the old file is left whole and no temporary
// stays behind. A file `chargement` found damaged and could not move aside
// is moved aside first; while it cannot be, nothing is written over it and
// the result is false. Never throws, so no caller (the close sequence above
// all) can be stopped by a failed save.
bool _sauvegarder_profil_local(const std::filesystem::path& fichier, const LocalProfile& profil,
                               operations::DataFileLoad* chargement = nullptr);

// The sidebar name: the non-empty names among first and last, one per line;
// with neither, the design text "profile_empty" of `lang`.
std::string _profil_nom_affiche(const LocalProfile& profil, texts::Language lang);

}  // namespace quenza::app
