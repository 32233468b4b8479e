#include "operations/free_names.h"

#include "sorting/settings.h"

#include <QUuid>

#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>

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

namespace {

// The length of the first `n` bytes of `texte`, moved back to the start of
// the UTF-8 sequence it would cut.
std::size_t coupe_utf8(const std::string& texte, std::size_t n) {
    if (n >= texte.size()) {
        return texte.size();
    }
    while (n > 0 && (static_cast<unsigned char>(texte[n]) & 0xC0) == 0x80) {
        --n;
    }
    return n;
}

}  // namespace

std::string _nom_avec_suffixe(const std::string& base, const std::string& suffixe, const std::string& extension) {
    if (suffixe.size() + extension.size() < NOM_OCTETS_MAX) {
        const std::size_t place = NOM_OCTETS_MAX - suffixe.size() - extension.size();
        return base.substr(0, coupe_utf8(base, place)) + suffixe + extension;
    }
    const std::string entier = base + extension;
    const std::size_t place = NOM_OCTETS_MAX > suffixe.size() ? NOM_OCTETS_MAX - suffixe.size() : 0;
    return entier.substr(0, coupe_utf8(entier, place)) + suffixe;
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
    return _obtenir_chemin_unique(dossier, nom_fichier, nullptr);
}

fs::path _obtenir_chemin_unique(const fs::path& dossier, const std::string& nom_fichier,
                                const std::function<bool(const fs::path&)>& reserve) {
    return _obtenir_chemin_unique(dossier, nom_fichier, reserve, -1);
}

fs::path _obtenir_chemin_unique(const fs::path& dossier, const std::string& nom_fichier,
                                const std::function<bool(const fs::path&)>& reserve, int dossier_fd) {
    return _obtenir_chemin_unique(dossier, nom_fichier, reserve, dossier_fd, nullptr);
}

fs::path _obtenir_chemin_unique(const fs::path& dossier, const std::string& nom_fichier,
                                const std::function<bool(const fs::path&)>& reserve, int dossier_fd,
                                const std::function<bool(const std::string&)>& a_regarder) {
    // Any entry of the name, a dangling link included; an error of the
    // test counts as free, as for `_chemin_pris`.
    // The name is tried as it is: no path is taken apart for it.
    const auto present = [dossier_fd, &a_regarder](const fs::path& p, const std::string& nom) {
        if (a_regarder && !a_regarder(nom)) {
            return false;
        }
        if (dossier_fd < 0) {
            return _chemin_pris(p);
        }
        struct stat st {};
        return ::fstatat(dossier_fd, nom.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
    };
    std::string nom = nom_fichier;
    fs::path candidat = dossier / nom;
    const auto pris = [&] { return (reserve && reserve(candidat)) || present(candidat, nom); };
    if (!pris()) {
        return candidat;
    }
    // Named pair members, not a structured binding: the lambda below takes
    // them by reference, which clang before 16 refuses for a binding.
    const std::pair<std::string, std::string> separes = _separer_nom_extension(nom_fichier);
    const std::string& base = separes.first;
    const std::string& extension = separes.second;
    const auto essayer = [&](const std::string& variante) {
        nom = _nom_avec_suffixe(base, std::string(1, '_').append(variante), extension);
        candidat = dossier / nom;
        return !pris();
    };
    for (int compteur = 1; compteur <= MAX_UNIQUE_NAME_COLLISIONS; ++compteur) {
        if (essayer(std::to_string(compteur))) {
            return candidat;
        }
    }
    while (!essayer(QUuid::createUuid().toString(QUuid::Id128).toStdString())) {
    }
    return candidat;
}

}  // namespace quenza::operations
