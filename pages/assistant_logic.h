#pragma once

// The assistant's rules that need no widget: the mascot preference file,
// the tip rotation and the bubble's place beside the mascot.

#include "operations/atomic_json.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace quenza::pages {

// The preference in "mascotte.json": its "visible" member by its truth;
// shown when the file is missing, unreadable, not an object or has no such
// member. A damaged file (not JSON, not an object, a folder in its place)
// is moved aside (operations::read_data_file), so that the next save cannot
// silently replace it; `lu` says what was met.
struct PreferenceMascotte {
    bool visible = true;
    operations::DataFileLoad lu;
};
PreferenceMascotte masc_charger_preference(const std::filesystem::path& fichier);
bool masc_lire_preference(const std::filesystem::path& fichier);
// Writes {"visible": true|false} atomically (temporary, sync, rename), so a
// crash never leaves a half-written file. False when it failed.
bool masc_ecrire_preference(const std::filesystem::path& fichier, bool visible);

// One tip step: the tip shown is counter modulo the number of tips and the
// counter becomes that index plus one. With no tip at all nothing is shown
// (index none) and the counter stays.
struct ConseilChoisi {
    std::optional<std::size_t> index;
    std::int64_t compteur = 0;
};
ConseilChoisi masc_choisir_conseil(std::int64_t compteur, std::size_t nombre);

// Where the bubble's bottom-left corner goes, in design pixels, given the
// mascot zone's bottom-right corner mapped into the window (Qt logical
// pixels) and the interface factor; none when the zone is unknown, in which
// case the bubble sits 300 px from the left and 24 px above the bottom.
struct PlacementBulle {
    bool relatif = false;  // true: relx 0, rely 1, x 300, y -24
    std::int64_t x = 300;
    std::int64_t y = -24;
    static constexpr int LARGEUR = 390;
};
PlacementBulle masc_placement(std::optional<std::pair<int, int>> coin_zone, double k);

}  // namespace quenza::pages
