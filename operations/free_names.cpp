#include "operations/free_names.h"

#include "sorting/settings.h"

#include <QUuid>

#include <system_error>

namespace quenza::operations {

std::pair<std::string, std::string> _separer_nom_extension(const std::string& nom_fichier) {
    const auto dot = nom_fichier.rfind('.');
    if (dot == std::string::npos) {
        return {nom_fichier, {}};
    }
    if (nom_fichier.find_first_not_of('.') >= dot) {
        return {nom_fichier, {}};
    }
    return {nom_fichier.substr(0, dot), nom_fichier.substr(dot)};
}

bool _chemin_pris(const fs::path& chemin) {
    std::error_code ec;
    const auto st = fs::symlink_status(chemin, ec);
    if (ec) {
        return false;
    }
    return st.type() != fs::file_type::not_found && st.type() != fs::file_type::none;
}

fs::path _obtenir_chemin_unique(const fs::path& dossier, const std::string& nom_fichier) {
    const auto [base, extension] = _separer_nom_extension(nom_fichier);
    fs::path candidat = dossier / nom_fichier;
    for (int compteur = 1; _chemin_pris(candidat); ++compteur) {
        if (compteur > MAX_UNIQUE_NAME_COLLISIONS) {
            do {
                const std::string hex = QUuid::createUuid().toString(QUuid::Id128).toStdString();
                candidat = dossier / (base + "_" + hex + extension);
            } while (_chemin_pris(candidat));
            return candidat;
        }
        candidat = dossier / (base + "_" + std::to_string(compteur) + extension);
    }
    return candidat;
}

}  // namespace quenza::operations
