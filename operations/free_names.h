#pragma once

// Free file names: a sort never writes over an entry, so each file is given
// its own name when free, else the first free numbered variant, and after
// MAX_UNIQUE_NAME_COLLISIONS variants a random one.

#include <filesystem>
#include <string>
#include <utility>

namespace quenza::operations {

namespace fs = std::filesystem;

// Base and extension of a name. The extension starts at the last dot and
// keeps it, unless only dots come before that dot (".gitignore",
// "..config"): then the whole name is the base.
std::pair<std::string, std::string> _separer_nom_extension(const std::string& nom_fichier);

// True when the folder holds an entry of that name of any kind, a dangling
// link included; an error of the test counts as free.
bool _chemin_pris(const fs::path& chemin);

// `dossier` joined with `nom_fichier` when free, else base_1 ... base_1000,
// else base_<32 hex digits of a random UUID> until one is free. Creates
// nothing; the name is free only at the moment of its last test.
fs::path _obtenir_chemin_unique(const fs::path& dossier, const std::string& nom_fichier);

}  // namespace quenza::operations
