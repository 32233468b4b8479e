#include "operations/undo_cleanup.h"

#include <QString>

#include <algorithm>
#include <optional>
#include <set>
#include <system_error>

namespace quenza::operations {

namespace fs = std::filesystem;

namespace {

#ifdef _WIN32
constexpr char SEP = '\\';
#else
constexpr char SEP = '/';
#endif

// The common folder of absolute paths (or of relative ones); nullopt for a
// mix of the two or paths on different drives.
std::optional<fs::path> dossier_commun(const std::vector<fs::path>& dossiers) {
    if (dossiers.empty()) {
        return std::nullopt;
    }
    const fs::path& premier = dossiers.front();
    std::vector<fs::path> commun(premier.begin(), premier.end());
    for (const fs::path& d : dossiers) {
        if (d.is_absolute() != premier.is_absolute() || d.root_name() != premier.root_name()) {
            return std::nullopt;
        }
        std::vector<fs::path> parts(d.begin(), d.end());
        std::size_t n = 0;
        while (n < commun.size() && n < parts.size() && cle_chemin(commun[n].string()) == cle_chemin(parts[n].string())) {
            ++n;
        }
        commun.resize(n);
    }
    if (commun.empty()) {
        return std::nullopt;
    }
    fs::path out;
    for (const fs::path& p : commun) {
        out /= p;
    }
    return out;
}

std::size_t profondeur(const std::string& chemin) {
    return static_cast<std::size_t>(std::count(chemin.begin(), chemin.end(), SEP));
}

}  // namespace

std::string normaliser_chemin(const std::string& chemin) {
    if (chemin.empty()) {
        return {};
    }
    std::string s = chemin;
#ifdef _WIN32
    std::replace(s.begin(), s.end(), '/', '\\');
#endif
    fs::path p = fs::path(s).lexically_normal();
    std::string out = p.string();
    // "a/b/" normalises to "a/b/": the trailing separator goes, a root stays.
    while (out.size() > 1 && out.back() == SEP && fs::path(out) != fs::path(out).root_path()) {
        out.pop_back();
    }
    return out;
}

std::string cle_chemin(const std::string& chemin) {
    const std::string n = normaliser_chemin(chemin);
#ifdef _WIN32
    return QString::fromStdString(n).toLower().toStdString();
#else
    return n;
#endif
}

bool strictement_sous(const std::string& chemin, const std::string& racine) {
    const std::string c = cle_chemin(chemin);
    std::string r = cle_chemin(racine);
    if (c.empty() || r.empty()) {
        return false;
    }
    if (r.back() != SEP) {
        r.push_back(SEP);
    }
    return c.size() > r.size() && c.compare(0, r.size(), r) == 0;
}

void _nettoyer_dossiers_vides_destination(const std::vector<std::string>& destinations_restaurees,
                                          const std::string& racine_destination) {
    _nettoyer_dossiers_vides_destination(
        destinations_restaurees.size(), [&](std::size_t i) { return destinations_restaurees[i]; }, racine_destination);
}

void _nettoyer_dossiers_vides_destination(std::size_t count, const std::function<std::string(std::size_t)>& destination,
                                          const std::string& racine_destination) {
    // Each destination is read again where it is needed rather than kept:
    // an undo may have put back a great many files.
    auto normale = [&](std::size_t i) {
        const std::string d = destination(i);
        return d.empty() ? std::string() : normaliser_chemin(d);
    };
    bool aucune = true;
    for (std::size_t i = 0; i < count && aucune; ++i) {
        aucune = destination(i).empty();
    }
    if (aucune) {
        return;
    }

    std::string racine;
    if (!racine_destination.empty()) {
        racine = normaliser_chemin(racine_destination);
    } else {
        std::vector<fs::path> parents;
        for (std::size_t i = 0; i < count; ++i) {
            if (std::string d = normale(i); !d.empty()) {
                parents.push_back(fs::path(d).parent_path());
            }
        }
        std::optional<fs::path> commun = dossier_commun(parents);
        if (!commun) {
            return;
        }
        racine = normaliser_chemin(commun->string());
    }
    const std::string cle_racine = cle_chemin(racine);
    // strictement_sous(d, racine) with the root's form made once.
    std::string prefixe = cle_racine;
    if (!prefixe.empty() && prefixe.back() != SEP) {
        prefixe.push_back(SEP);
    }
    const auto sous_racine = [&prefixe](const std::string& d) {
        const std::string c = cle_chemin(d);
        return !c.empty() && !prefixe.empty() && c.size() > prefixe.size() && c.compare(0, prefixe.size(), prefixe) == 0;
    };

    std::set<std::string> a_tester;
    for (std::size_t i = 0; i < count; ++i) {
        const std::string d = normale(i);
        // Only paths below the root: a destination spelled through another
        // path of the tree would otherwise climb out of it.
        if (d.empty() || !sous_racine(d)) {
            continue;
        }
        std::string courant = normaliser_chemin(fs::path(d).parent_path().string());
        while (!courant.empty()) {
            if (cle_chemin(courant) == cle_racine) {
                break;
            }
            // A folder met before was climbed from then, up to the same end.
            if (!a_tester.insert(courant).second) {
                break;
            }
            std::string parent = normaliser_chemin(fs::path(courant).parent_path().string());
            if (parent == courant) {
                break;
            }
            courant = parent;
        }
    }

    std::vector<std::string> ordre(a_tester.begin(), a_tester.end());
    std::stable_sort(ordre.begin(), ordre.end(),
                     [](const std::string& a, const std::string& b) { return profondeur(a) > profondeur(b); });
    for (const std::string& dossier : ordre) {
        std::error_code ec;
        // A link to a folder is never a folder of ours to remove.
        const fs::file_status st = fs::symlink_status(dossier, ec);
        if (ec || !fs::is_directory(st)) {
            continue;
        }
        fs::directory_iterator it(dossier, ec);
        if (ec || it != fs::directory_iterator()) {
            continue;
        }
        fs::remove(dossier, ec);
    }
}

}  // namespace quenza::operations
