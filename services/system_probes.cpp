/*
 * Answers questions about the machine and condenses an operation's folders into a small record.
 * The probes ask the platform layer and turn an empty answer or an exception into a neutral value,
 * so callers need no error path of their own. _boite_noire_infos_operation runs _type_disque on
 * both folders, and OperationContext::to_json turns the resulting record into JSON.
 */
#include "services/system_probes.h"

#include "platform/numeric.h"
#include "platform/os.h"

#include <cmath>
#include <filesystem>

namespace quenza::services {

std::optional<std::int64_t> _demarrage_windows() {
    try {
        const std::optional<double> depart = platform::boot_time_s();
        if (!depart || !std::isfinite(*depart)) return std::nullopt;
        const auto secondes = static_cast<std::int64_t>(std::floor(*depart));
        // For example 1000059.7 is floored to 1000059, which holds 16667 whole minutes, so the
        // answer is 1000020.
        return floor_div(secondes, 60) * 60;
    } catch (...) {
        return std::nullopt;
    }
}

std::string _type_disque(std::string_view chemin) {
    if (chemin.empty()) return {};
    try {
        // Decided on the text alone, so a path in this form is answered without asking the system
        // about the drive.
        if (chemin.substr(0, 2) == "\\\\") return "réseau";
        switch (platform::drive_type(std::filesystem::path(std::string(chemin)))) {
            case platform::DriveType::Removable:
                return "amovible";
            case platform::DriveType::Fixed:
                return "fixe";
            case platform::DriveType::Network:
                return "réseau";
            case platform::DriveType::CdRom:
                return "CD/DVD";
            case platform::DriveType::RamDisk:
                return "RAM";
            case platform::DriveType::Unknown:
                break;
        }
    } catch (...) {
    }
    return "inconnu";
}

MemoireMo _memoire_mo() {
    try {
        const auto m = platform::memory_status();
        if (!m) return {};
        constexpr std::uint64_t MIO = 1'048'576;
        // Whole division drops any remainder: 8,589,934,592 bytes give 8192.
        return {static_cast<std::int64_t>(m->total_bytes / MIO), static_cast<std::int64_t>(m->available_bytes / MIO)};
    } catch (...) {
        return {};
    }
}

Json OperationContext::to_json() const {
    Json j = Json::object();
    j["source_disque"] = source_disque;
    j["dest_disque"] = dest_disque;
    j["dest_racine"] = dest_racine;
    j["source_onedrive"] = source_onedrive;
    j["mode"] = mode;
    return j;
}

OperationContext _boite_noire_infos_operation(const sorting::OperationConfig& config) {
    OperationContext c;
    const std::string& source = config.source;
    const std::string& dest = config.destination;
    c.source_disque = _type_disque(source);
    c.dest_disque = _type_disque(dest);
    try {
        // The empty test comes first, so an operation without a destination gives false and makes
        // no query.
        c.dest_racine = !dest.empty() && platform::is_volume_root(std::filesystem::path(dest));
    } catch (...) {
        c.dest_racine = false;
    }
    std::string bas = source;
    // Only A to Z are folded, which is enough to find the ASCII word below in whatever case the
    // path spells it.
    for (char& ch : bas) {
        if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
    }
    c.source_onedrive = bas.find("onedrive") != std::string::npos;
    // A captured operation always has its action: the page refuses to start
    // without one, and the workspace always moves.
    c.mode = config.is_move ? "move" : "copy";
    return c;
}

}  // namespace quenza::services
