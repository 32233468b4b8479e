#include "operations/undo_cleanup.h"

#include "sorting/paths.h"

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

std::size_t profondeur(const std::string& chemin) {
    return static_cast<std::size_t>(std::count(chemin.begin(), chemin.end(), SEP));
}

}  // namespace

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
        return d.empty() ? std::string() : sorting::normaliser_chemin(d);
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
        racine = sorting::normaliser_chemin(racine_destination);
    } else {
        std::vector<fs::path> parents;
        for (std::size_t i = 0; i < count; ++i) {
            if (std::string d = normale(i); !d.empty()) {
                parents.push_back(fs::path(d).parent_path());
            }
        }
        std::optional<fs::path> commun = sorting::dossier_commun(parents);
        if (!commun) {
            return;
        }
        racine = sorting::normaliser_chemin(commun->string());
    }
    const std::string cle_racine = sorting::cle_chemin(racine);
    // strictement_sous(d, racine) with the root's form made once.
    const auto sous_racine = [&cle_racine](const std::string& d) {
        const std::string c = sorting::cle_chemin(d);
        return !c.empty() && !cle_racine.empty() && c != cle_racine && sorting::sous_ou_egal(c, cle_racine);
    };

    std::set<std::string> a_tester;
    for (std::size_t i = 0; i < count; ++i) {
        const std::string d = normale(i);
        // Only paths below the root: a destination spelled through another
        // path of the tree would otherwise climb out of it.
        if (d.empty() || !sous_racine(d)) {
            continue;
        }
        std::string courant = sorting::normaliser_chemin(fs::path(d).parent_path().string());
        while (!courant.empty()) {
            if (sorting::cle_chemin(courant) == cle_racine) {
                break;
            }
            // A folder met before was climbed from then, up to the same end.
            if (!a_tester.insert(courant).second) {
                break;
            }
            std::string parent = sorting::normaliser_chemin(fs::path(courant).parent_path().string());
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
