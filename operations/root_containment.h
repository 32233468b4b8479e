#pragma once

// `sorting::_chemin_sous_racine` asked for many files of a few folders, as
// the records of one sort are: the links of the root and of each folder are
// resolved once instead of once per file.

#include "platform/text_hash.h"

#include <filesystem>
#include <optional>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace quenza::operations {

class ContenanceRacine {
public:
    // How a file is told to be a link or not (a link is followed by the
    // full question, so its folder's answer does not hold for it).
    enum class Liens {
        // One status call per file: right even while files come and go.
        par_fichier,
        // Each folder read once and its links noted: right only while no
        // link appears or goes in a folder already read.
        par_dossier,
    };

    explicit ContenanceRacine(std::filesystem::path racine, Liens liens = Liens::par_fichier);

    // Exactly `sorting::_chemin_sous_racine(chemin, racine)` as the disk
    // stands now; a cached folder is not looked at again, so use one object
    // only while the folders stay as they are.
    bool contient(const std::filesystem::path& chemin);
    // The same of a path given as text, made a path only where needed.
    bool contient_texte(const std::string& chemin);

private:
    struct Dossier {
        // Whether the folder lies under the root.
        bool sous_racine = false;
        bool sous_racine_connue = false;
        enum class Lecture { a_faire, faite, absent, illisible };
        Lecture lecture = Lecture::a_faire;
        // Names read as links.
        // Looked up without making a text of the name.
        platform::EnsembleTextes a_demander;
    };

    // `chemin` in `dossier_texte` (its parent as `parent_path` gives it),
    // named `nom`.
    bool pas_un_lien(Dossier& dossier, const std::string& dossier_texte, const std::string& chemin,
                     std::string_view nom);
    bool repondre(const std::string& texte, const std::filesystem::path* chemin);
    // Whether a folder lies under the root, asked once per folder.
    bool dossier_sous_racine(const std::string& dossier);
    // The folder's path with its links resolved as `sorting::_norm` gives
    // it, built from its parent's when its own name is no link; none when
    // that does not hold (the full question then answers).
    std::optional<std::string> resolu(const std::string& dossier);
    // The full question with the root's resolution taken once.
    bool sous_racine_resolue(const std::filesystem::path& chemin) const;

    std::filesystem::path racine_;
    Liens liens_;
    // The root's comparison form with its links resolved; none when it
    // cannot be resolved (nothing is then under it).
    std::optional<std::string> norm_racine_;
    // Folder (as written, absolute and in normal form) -> its resolution,
    // none when it is not told by its names.
    std::unordered_map<std::string, std::optional<std::string>> resolus_;
    // Last component of the root with its links resolved; empty when the
    // root cannot be resolved (every question then goes to the full test).
    std::string nom_racine_;
    // Folder (as written) -> what is known of it.
    std::unordered_map<std::string, Dossier> dossiers_;
    // The folder asked about last and its entry (the map's entries stay
    // where they are); forgotten when the object is copied or moved, as
    // the entry may then be another map's.
    struct Dernier {
        std::string nom;
        Dossier* dossier = nullptr;
        Dernier() = default;
        Dernier(const Dernier&) noexcept {}
        Dernier& operator=(const Dernier&) noexcept {
            nom.clear();
            dossier = nullptr;
            return *this;
        }
    };
    Dernier dernier_;
};

}  // namespace quenza::operations
