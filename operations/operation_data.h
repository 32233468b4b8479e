#pragma once

// What the source walk and the hash-need rule learn during one operation.
// It belongs to the run, not to the application, so no other caller of the
// same routines (automatic sorting) can overwrite it.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace quenza::operations {

using SizeSet = std::unordered_set<std::uint64_t>;

struct DonneesOperation {
    // Online-only cloud files met by the last walk (`_cloud_ignores`).
    std::set<std::string> cloud_ignores;
    // Size of every collected source file, as seen by the walk
    // (`_operation_tailles`); a file whose size could not be read is absent.
    std::unordered_map<std::string, std::uint64_t> operation_tailles;
    // The walk recorded sizes, but a run that holds them in its list's order
    // has let the map above go (`oublier_tailles_par_chemin`).
    bool tailles_oubliees = false;
    // Sizes held by two or more listed files (`_operation_tailles_doublons`).
    SizeSet operation_tailles_doublons;
    // Sizes found in the destination tree; nullopt until it has been walked
    // (`_operation_tailles_destination`).
    std::optional<SizeSet> operation_tailles_destination;
    // The hash cache map now differs from the file it was read from.
    std::atomic<bool> cache_hashes_modifie{false};
    // Files and folders the last walk left in place because their names are
    // not UTF-8 (a folder stands for everything in it), in walk order.
    std::vector<std::filesystem::path> noms_invalides;
};

}  // namespace quenza::operations
