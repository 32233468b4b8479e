/*
 * Reads and writes the mascot's visibility, and turns a tip counter or a zone corner into plain
 * values, keeping nothing between calls.
 */
#include "pages/assistant_logic.h"

#include "platform/json.h"
#include "sorting/durable_write.h"

#include <algorithm>
#include <system_error>

namespace quenza::pages {

PreferenceMascotte masc_charger_preference(const std::filesystem::path& fichier) {
    PreferenceMascotte p;
    p.lu = operations::read_data_file(fichier, Json::value_t::object);
    if (p.lu.read) {
        auto it = p.lu.read.value.find("visible");
        p.visible = it == p.lu.read.value.end() || json_truthy(*it);
    }
    return p;
}

bool masc_lire_preference(const std::filesystem::path& fichier) { return masc_charger_preference(fichier).visible; }

bool masc_ecrire_preference(const std::filesystem::path& fichier, bool visible) {
    std::error_code ec;
    std::filesystem::create_directories(fichier.parent_path(), ec);
    if (ec) return false;
    // The same bytes the file has always held, now replaced in one step.
    const std::string_view bytes = visible ? R"({"visible": true})" : R"({"visible": false})";
    return !sorting::write_file_durably(fichier, bytes);
}

ConseilChoisi masc_choisir_conseil(std::int64_t compteur, std::size_t nombre) {
    if (nombre == 0) return {std::nullopt, compteur};
    const auto n = static_cast<std::int64_t>(nombre);
    // The remainder keeps the counter's sign, so a negative one needs n added: with 5 tips, -2
    // becomes index 3 and the next counter 4. Index 4 returns 5, which wraps to 0 next time.
    std::int64_t i = compteur % n;
    if (i < 0) i += n;
    return {static_cast<std::size_t>(i), i + 1};
}

PlacementBulle masc_placement(std::optional<std::pair<int, int>> coin_zone, double k) {
    PlacementBulle p;
    if (!coin_zone) {
        p.relatif = true;
        return p;
    }
    // The floor keeps a zero or negative factor out of the divisions; corner (300, 200) at factor
    // 2 gives x 164 and y 100.
    const double kk = std::max(0.1, k);
    p.x = static_cast<std::int64_t>(coin_zone->first / kk) + 14;
    p.y = static_cast<std::int64_t>(coin_zone->second / kk);
    return p;
}

}  // namespace quenza::pages
