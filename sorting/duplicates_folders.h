#pragma once

// The duplicates folder of a destination, every name such a folder has ever
// had, and the removal of the sub-folders a move left empty.

#include <filesystem>
#include <set>
#include <string>

namespace quenza::sorting {

namespace fs = std::filesystem;

// A fresh set: the per-language names and the legacy names (ten in all).
std::set<std::string> _noms_dossiers_doublons();

// The duplicates folder under a destination root: the folder of `lang`
// (any letter case; "" for French), unless only a folder named in another
// language already exists there, which is then reused so one destination
// never spreads its duplicates over two folders. Legacy names are never
// chosen. Nothing is created here.
fs::path _dossier_doublons(const fs::path& racine_destination, const std::string& lang = {});

// Removes the empty sub-folders of `dossier`, deepest first, so a chain of
// empty folders goes in one call. `dossier` itself always stays. Never
// enters or removes what a source walk leaves alone: links and junctions,
// hidden and system folders, never-walked and protected folders, folders
// whose names are not text. Errors are ignored folder by folder.
void _nettoyer_dossiers_vides(const fs::path& dossier);

}  // namespace quenza::sorting
