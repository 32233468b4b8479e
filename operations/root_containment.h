#pragma once

// `sorting::_chemin_sous_racine` asked for many files of a few folders, as
// the records of one sort are: the links of the root and of each folder are
// resolved once instead of once per file.

#include <filesystem>
#include <string>
#include <unordered_map>

namespace quenza::operations {

class ContenanceRacine {
public:
    explicit ContenanceRacine(std::filesystem::path racine);

    // Exactly `sorting::_chemin_sous_racine(chemin, racine)` as the disk
    // stands now; a cached folder is not looked at again, so use one object
    // only while the folders stay as they are.
    bool contient(const std::filesystem::path& chemin);

private:
    std::filesystem::path racine_;
    // Last component of the root with its links resolved; empty when the
    // root cannot be resolved (every question then goes to the full test).
    std::string nom_racine_;
    // Folder (as written) -> whether it lies under the root.
    std::unordered_map<std::string, bool> dossiers_;
};

}  // namespace quenza::operations
