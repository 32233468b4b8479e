#pragma once

// System folders a sort never reads or changes, and the Windows attributes
// of a listed entry. Whether a path lies inside a root folder
// (`_chemin_sous_racine`) is in sorting/paths.h.

#include "sorting/paths.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace quenza::sorting {

namespace fs = std::filesystem;

// One protected folder, in normal form. A folder whose subtree is protected
// also protects everything below it, except the listed sub-folders (where
// the desktop mounts the user's own drives, for instance). "/" protects only
// itself, or nothing at all could ever be sorted.
struct EmplacementProtege {
    std::string chemin;
    bool sous_arbre = true;
    std::vector<std::string> sauf;
};

// The protected set, rebuilt at each call from the environment.
class CheminsProteges {
public:
    // Adds a folder already in normal form; an equal member merges.
    void ajouter(EmplacementProtege emplacement);

    // Exactly a member (the source walk's test: it never enters a member).
    bool est_membre(const std::string& forme_normale) const;
    // A member, or below a member that protects its subtree.
    bool protege(const std::string& forme_normale) const;

    const std::vector<EmplacementProtege>& emplacements() const { return emplacements_; }
    std::size_t size() const { return emplacements_.size(); }

private:
    std::vector<EmplacementProtege> emplacements_;
};

// Folders are compared in their comparison forms, `_norm` (links
// resolved) or `_norm_sans_liens` (how the source walk compares a folder),
// from sorting/paths.h.

// The protected set: the Windows system folders on Windows, the Linux
// system and configuration folders here, and always the program's own data
// folder. Never fails: a candidate that cannot be normalised is left out.
CheminsProteges _chemins_systeme_proteges();

// Whether a folder is protected (a member, or below a member that protects
// its subtree). With `resoudre_liens` false the folder is normalised
// without resolving links, as the source walk does.
bool _emplacement_systeme_protege(const fs::path& dossier, const CheminsProteges& proteges,
                                  bool resoudre_liens = true);

// The 13 Windows candidates as texts, before normalisation, in their fixed
// order; unset or empty ones are skipped. `env` answers an environment
// variable ("" when unset), `profil_defaut` is the home folder used when
// USERPROFILE is unset.
std::vector<std::string> _candidats_systeme_windows(const std::function<std::string(const char*)>& env,
                                                    const std::string& profil_defaut);

// Windows attribute word and reparse tag of a listed entry, taken without
// following a link. (0, 0) when the entry cannot be read any more.
struct AttributsEntree {
    std::uint32_t attributs = 0;
    std::uint32_t tag_reparse = 0;
};
AttributsEntree _attributs_windows_entree(const fs::directory_entry& entry);
// The same from the entry's status already read without following a link.
AttributsEntree _attributs_windows_entree(const fs::directory_entry& entry, const fs::file_status& st);

}  // namespace quenza::sorting
