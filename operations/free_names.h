#pragma once

// Free file names: a sort never writes over an entry, so each file is given
// its own name when free, else the first free numbered variant, and after
// MAX_UNIQUE_NAME_COLLISIONS variants a random one. A variant never grows
// past what the file system takes for one name: its stem gives way.

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>

namespace quenza::operations {

namespace fs = std::filesystem;

// Bytes of one name on the file systems the program writes to.
inline constexpr std::size_t NOM_OCTETS_MAX = 255;

// Base and extension of a name. The extension starts at the last dot and
// keeps it, unless only dots come before that dot (".gitignore",
// "..config"): then the whole name is the base.
std::pair<std::string, std::string> _separer_nom_extension(const std::string& nom_fichier);

// True when the folder holds an entry of that name of any kind, a dangling
// link included; an error of the test counts as free.
bool _chemin_pris(const fs::path& chemin);

// base + suffixe + extension in at most NOM_OCTETS_MAX bytes: the base is
// cut at its end, never inside a UTF-8 sequence; the suffix and the
// extension stay whole. An extension that leaves no room for the suffix is
// no real one and is cut as part of the base.
std::string _nom_avec_suffixe(const std::string& base, const std::string& suffixe, const std::string& extension);

// `dossier` joined with `nom_fichier` when free, else base_1 ... base_1000,
// else base_<32 hex digits of a random UUID> until one is free, each
// shortened by _nom_avec_suffixe. Creates nothing; the name is free only at
// the moment of its last test.
fs::path _obtenir_chemin_unique(const fs::path& dossier, const std::string& nom_fichier);
// The same, a name `reserve` answers true for counting as taken too (the
// names that files not yet in place are about to take).
fs::path _obtenir_chemin_unique(const fs::path& dossier, const std::string& nom_fichier,
                                const std::function<bool(const fs::path&)>& reserve);
// The same, each name tried in the folder held open as `dossier_fd` (that
// very folder, reached once), not by walking its path again for every name:
// the folder a rename through that descriptor puts the file in. -1 goes by
// the path.
fs::path _obtenir_chemin_unique(const fs::path& dossier, const std::string& nom_fichier,
                                const std::function<bool(const fs::path&)>& reserve, int dossier_fd);
// The same, a name `a_regarder` answers false for known free without a look
// in the folder (one made by the run, where it was put nothing of that
// name): on a share each look is a round trip.
fs::path _obtenir_chemin_unique(const fs::path& dossier, const std::string& nom_fichier,
                                const std::function<bool(const fs::path&)>& reserve, int dossier_fd,
                                const std::function<bool(const std::string&)>& a_regarder);

}  // namespace quenza::operations
