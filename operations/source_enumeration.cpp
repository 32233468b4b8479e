#include "operations/source_enumeration.h"

#include "platform/error_log.h"
#include "platform/numeric.h"
#include "sorting/category.h"
#include "sorting/date_order.h"
#include "sorting/source_filter.h"
#include "sorting/tables.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quenza::operations {

namespace {

bool nom_valide(const fs::path& p) { return is_valid_utf8(p.filename().native()); }

struct Parcours {
    const sorting::OperationConfig& config;
    OperationRun& run;
    const ProgressCallback& progress;
    const sorting::CheminsProteges& protegees;
    std::unordered_map<std::string, std::uint64_t>& tailles;
};

// The files are kept as their texts: a path object per file would cost
// several times as much.
struct ResultatPasse {
    std::vector<std::string> fichiers;
    std::int64_t count = 0;
};

// The collect pass also gives the exact count: the files it keeps are
// looked at once more only for their sizes.
enum class Passe { Rapide, Collecte };

// The entry's own type (links not followed) as the listing gave it: no call
// to the file system unless the listing did not say.
fs::file_status statut_liste(const fs::directory_entry& entry, std::error_code& ec) {
    if (entry.is_symlink(ec)) {
        return fs::file_status(fs::file_type::symlink);
    }
    if (!ec && entry.is_directory(ec)) {
        return fs::file_status(fs::file_type::directory);
    }
    if (!ec && entry.is_regular_file(ec)) {
        return fs::file_status(fs::file_type::regular);
    }
    return fs::file_status(ec ? fs::file_type::none : fs::file_type::unknown);
}

// The walk lists a folder's files one after the other: the folder is opened
// once and each of its files looked at by its name there, as `lstat` of the
// whole path would (links followed but in the last part).
class DossierDesTailles {
public:
    DossierDesTailles() = default;
    DossierDesTailles(const DossierDesTailles&) = delete;
    DossierDesTailles& operator=(const DossierDesTailles&) = delete;
    ~DossierDesTailles() { fermer(); }

    int lstat(const std::string& chemin, struct stat& sb) {
        const std::size_t fin = chemin.rfind('/');
        if (fin == std::string::npos || fin + 1 == chemin.size()) {
            return ::lstat(chemin.c_str(), &sb);
        }
        const std::string_view parent(chemin.data(), fin == 0 ? 1 : fin);
        if (!ouvert_ || parent != parent_) {
            fermer();
            parent_.assign(parent);
            fd_ = ::open(parent_.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
            ouvert_ = true;
        }
        if (fd_ < 0) {
            return ::lstat(chemin.c_str(), &sb);
        }
        return ::fstatat(fd_, chemin.c_str() + fin + 1, &sb, AT_SYMLINK_NOFOLLOW);
    }

private:
    void fermer() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
        fd_ = -1;
        ouvert_ = false;
    }
    std::string parent_;
    int fd_ = -1;
    bool ouvert_ = false;
};

fs::file_type type_de(mode_t mode) {
    if (S_ISREG(mode)) {
        return fs::file_type::regular;
    }
    if (S_ISDIR(mode)) {
        return fs::file_type::directory;
    }
    if (S_ISLNK(mode)) {
        return fs::file_type::symlink;
    }
    return fs::file_type::unknown;
}

// Any file-system error while one entry is handled passes over that entry.
bool erreur_systeme(const std::exception& e) {
    return dynamic_cast<const std::system_error*>(&e) != nullptr ||
           dynamic_cast<const fs::filesystem_error*>(&e) != nullptr;
}

ResultatPasse parcourir(const Parcours& p, Passe passe, std::int64_t denom) {
    ResultatPasse r;
    const bool collecte = passe == Passe::Collecte;
    // With a period the count pass dates every candidate: a pool does it
    // once the walk has listed them, since a video's date may wait seconds
    // for the external probe.
    const bool dater_apres = collecte && p.config.period_idx != 0;
    std::vector<std::string> a_dater;
    std::vector<fs::path> pile{fs::path(p.config.source)};
    while (!pile.empty()) {
        if (!p.run.controle_point()) {
            return r;
        }
        const fs::path dossier = std::move(pile.back());
        pile.pop_back();
        std::error_code ec;
        fs::directory_iterator it(dossier, ec);
        if (ec) {
            continue;  // a folder that cannot be listed is passed over
        }
        for (; it != fs::directory_iterator(); it.increment(ec)) {
            if (ec) {
                break;
            }
            if (!p.run.controle_point()) {
                break;
            }
            const fs::directory_entry& entry = *it;
            try {
                std::error_code sec;
                fs::file_status st = statut_liste(entry, sec);
                if (sec) {
                    continue;
                }
                if (fs::is_directory(st)) {
                    if (_parcours_ignorer_dossier(entry, st, p.config, p.protegees)) {
                        continue;
                    }
                    if (!nom_valide(entry.path())) {
                        if (collecte) {
                            p.run.donnees().noms_invalides.push_back(entry.path());
                        }
                        continue;
                    }
                    pile.push_back(entry.path());
                    continue;
                }
                if (!fs::is_regular_file(st)) {
                    continue;  // links and special files are counted nowhere
                }
                if (_parcours_ignorer_fichier(entry, st, p.config, p.run.donnees().cloud_ignores)) {
                    continue;
                }
                if (!nom_valide(entry.path())) {
                    // The rules cannot read such a name; only a hidden file,
                    // which they would leave out anyway, goes unreported.
                    const bool cache = entry.path().filename().native().starts_with('.');
                    if (collecte && !(p.config.ignore_sys && cache)) {
                        p.run.donnees().noms_invalides.push_back(entry.path());
                    }
                    continue;
                }
                const fs::path& full_p = entry.path();
                if (!sorting::_categorie_est_incluse(full_p, &p.config, p.run)) {
                    continue;
                }
                if (passe == Passe::Rapide) {
                    if (!sorting::_est_fichier_exclu(full_p, &p.config, p.run, true)) {
                        ++r.count;
                    }
                    continue;
                }
                if (dater_apres) {
                    if (!sorting::_est_fichier_exclu(full_p, &p.config, p.run, true)) {
                        a_dater.push_back(full_p.native());
                    }
                    continue;
                }
                if (sorting::_est_fichier_exclu(full_p, &p.config, p.run)) {
                    continue;
                }
                ++r.count;
                r.fichiers.push_back(full_p.native());
            } catch (const std::exception& e) {
                if (!erreur_systeme(e)) {
                    throw;
                }
            }
        }
    }
    if (dater_apres) {
        sorting::DatingProgress progres;
        if (p.progress && denom != 0) {
            progres = [&p, denom](std::size_t n, std::size_t) {
                const auto examine = static_cast<std::int64_t>(n);
                if (examine % 20 == 0 || examine == denom) {
                    p.progress(examine, denom);
                }
            };
        }
        // After a stop only the files dated so far are counted.
        const std::size_t dates = sorting::_dater_fichiers_operation(a_dater, p.run, progres, &p.config);
        a_dater.resize(dates);
        for (std::string& texte : a_dater) {
            try {
                if (!sorting::_est_fichier_exclu(fs::path(texte), &p.config, p.run)) {
                    ++r.count;
                    r.fichiers.push_back(std::move(texte));
                }
            } catch (const std::exception& e) {
                if (!erreur_systeme(e)) {
                    throw;
                }
            }
        }
    }
    return r;
}

}  // namespace

namespace {

// `attributs` is asked only once the name and protected-place tests pass.
template <typename Attributs>
bool ignorer_dossier(const fs::directory_entry& entry, const Attributs& attributs,
                     const sorting::OperationConfig& config, const sorting::CheminsProteges& protegees) {
    const std::string nom = sorting::lower_text(entry.path().filename().string());
    if (NOMS_DOSSIERS_JAMAIS_PARCOURUS().count(nom) != 0 || _est_dossier_equipe(nom)) {
        return true;
    }
    if (const auto norme = sorting::_norm_sans_liens(entry.path()); norme && protegees.est_membre(*norme)) {
        return true;
    }
    const sorting::AttributsEntree attrs = attributs();
    if (TAGS_REPARSE_NON_SUIVIS().count(attrs.tag_reparse) != 0) {
        return true;
    }
    if (config.ignore_sys &&
        (nom.starts_with(".") || (attrs.attributs & (ATTR_WINDOWS_CACHE | ATTR_WINDOWS_SYSTEME)) != 0)) {
        return true;
    }
    return false;
}

bool ignorer_fichier(const fs::directory_entry& entry, const sorting::AttributsEntree& attrs,
                     const sorting::OperationConfig& config, std::set<std::string>& cloud_ignores) {
    if ((attrs.attributs & ATTR_CLOUD_EN_LIGNE) != 0) {
        // Recorded whatever its category, name or date: reading it would
        // make the cloud client download it. A name that is not text cannot
        // be listed for the user, and is passed over all the same.
        if (nom_valide(entry.path())) {
            cloud_ignores.insert(entry.path().string());
        }
        return true;
    }
    return config.ignore_sys && (attrs.attributs & (ATTR_WINDOWS_CACHE | ATTR_WINDOWS_SYSTEME)) != 0;
}

}  // namespace

bool _parcours_ignorer_dossier(const fs::directory_entry& entry, const sorting::OperationConfig& config,
                               const sorting::CheminsProteges& protegees) {
    return ignorer_dossier(entry, [&] { return sorting::_attributs_windows_entree(entry); }, config, protegees);
}

bool _parcours_ignorer_dossier(const fs::directory_entry& entry, const fs::file_status& st,
                               const sorting::OperationConfig& config, const sorting::CheminsProteges& protegees) {
    return ignorer_dossier(entry, [&] { return sorting::_attributs_windows_entree(entry, st); }, config, protegees);
}

bool _parcours_ignorer_fichier(const fs::directory_entry& entry, const sorting::OperationConfig& config,
                               std::set<std::string>& cloud_ignores) {
    return ignorer_fichier(entry, sorting::_attributs_windows_entree(entry), config, cloud_ignores);
}

bool _parcours_ignorer_fichier(const fs::directory_entry& entry, const fs::file_status& st,
                               const sorting::OperationConfig& config, std::set<std::string>& cloud_ignores) {
    return ignorer_fichier(entry, sorting::_attributs_windows_entree(entry, st), config, cloud_ignores);
}

std::vector<fs::path> _enumerer_fichiers_source(const sorting::OperationConfig& config, OperationRun& run,
                                                const ProgressCallback& progress_callback) {
    std::vector<std::string> textes = _enumerer_textes_source(config, run, progress_callback);
    std::vector<fs::path> fichiers;
    fichiers.reserve(textes.size());
    for (std::string& t : textes) {
        fichiers.emplace_back(std::move(t));
    }
    return fichiers;
}

std::vector<std::string> _enumerer_textes_source(const sorting::OperationConfig& config, OperationRun& run,
                                                 const ProgressCallback& progress_callback) {
    const sorting::CheminsProteges protegees = sorting::_chemins_systeme_proteges();
    std::unordered_map<std::string, std::uint64_t> tailles;
    run.donnees().cloud_ignores.clear();
    run.donnees().noms_invalides.clear();
    // A source at or under the team's shared folder would sort the team's
    // own files: nothing there is collected.
    for (const fs::path& partie : fs::path(config.source)) {
        if (_est_dossier_equipe(partie.string())) {
            if (progress_callback) {
                progress_callback(0, 0);
            }
            return {};
        }
    }
    // A root whose path is not text could name no file in the journal:
    // nothing is walked, and the root is listed as a name not text.
    for (const std::string* racine : {&config.source, &config.destination}) {
        if (!is_valid_utf8(*racine)) {
            run.donnees().noms_invalides.emplace_back(*racine);
            if (progress_callback) {
                progress_callback(0, 0);
            }
            return {};
        }
    }
    const bool periode = config.period_idx != 0;
    const Parcours p{config, run, progress_callback, protegees, tailles};

    std::int64_t denom = 0;
    if (progress_callback && periode) {
        denom = parcourir(p, Passe::Rapide, 0).count;
    }
    ResultatPasse collecte = parcourir(p, Passe::Collecte, denom);
    const std::int64_t total = collecte.count;
    if (progress_callback) {
        progress_callback(0, total);
    }
    // Each kept file's own status, links not followed, gives its size; one
    // that is no longer a regular file is left out.
    tailles.reserve(static_cast<std::size_t>(total));
    std::vector<std::string>& fichiers = collecte.fichiers;
    std::size_t gardes = 0;
    std::int64_t count = 0;
    DossierDesTailles dossier;
    for (std::size_t i = 0; i < fichiers.size(); ++i) {
        if (!run.controle_point()) {
            break;
        }
        struct stat sb {};
        if (dossier.lstat(fichiers[i], sb) != 0 || type_de(sb.st_mode) != fs::file_type::regular) {
            continue;
        }
        tailles[fichiers[i]] = static_cast<std::uint64_t>(sb.st_size);
        if (gardes != i) {
            fichiers[gardes] = std::move(fichiers[i]);
        }
        ++gardes;
        ++count;
        if (progress_callback && (count % 100 == 0 || count == total)) {
            progress_callback(count, total);
        }
    }
    fichiers.erase(fichiers.begin() + static_cast<std::ptrdiff_t>(gardes), fichiers.end());
    run.donnees().operation_tailles = std::move(tailles);
    run.donnees().tailles_oubliees = false;
    if (progress_callback) {
        progress_callback(count, total);
    }
    return std::move(fichiers);
}

void _signaler_noms_invalides(const DonneesOperation& donnees, ResultatOperation& resultat, bool journaliser) {
    if (donnees.noms_invalides.empty()) {
        return;
    }
    if (!resultat.details) {
        resultat.details.emplace();
    }
    for (const fs::path& p : donnees.noms_invalides) {
        std::string texte = escape_invalid_utf8(p.native());
        if (journaliser) {
            std::error_code ec;
            if (fs::is_directory(fs::symlink_status(p, ec))) {
                log_error("Dossier non parcouru : " + log_name(texte) +
                          " -> nom illisible (pas en UTF-8), laissé en place avec son contenu");
            } else {
                log_error("Fichier non range : " + log_name(texte) + " -> nom illisible (pas en UTF-8), laissé en place");
            }
        }
        resultat.details->noms_illisibles.push_back(std::move(texte));
        resultat.erreurs += 1;
    }
}

std::vector<fs::path> _charger_fichiers_source(const sorting::OperationConfig& config, OperationRun& run,
                                               const ProgressCallback& progress_callback,
                                               const ProgressCallback& date_progress_callback) {
    std::vector<std::string> textes = _charger_textes_source(config, run, progress_callback, date_progress_callback);
    std::vector<fs::path> fichiers;
    fichiers.reserve(textes.size());
    for (std::string& t : textes) {
        fichiers.emplace_back(std::move(t));
    }
    return fichiers;
}

std::vector<std::string> _charger_textes_source(const sorting::OperationConfig& config, OperationRun& run,
                                                const ProgressCallback& progress_callback,
                                                const ProgressCallback& date_progress_callback) {
    std::vector<std::string> liste = _enumerer_textes_source(config, run, progress_callback);
    if (run.stop_demande()) {
        return liste;
    }
    sorting::DatingProgress dates;
    if (date_progress_callback) {
        dates = [&date_progress_callback](std::size_t n, std::size_t total) {
            date_progress_callback(static_cast<std::int64_t>(n), static_cast<std::int64_t>(total));
        };
    }
    auto ordonnee = sorting::_trier_fichiers_par_date_ancienne(std::move(liste), run, dates, &config);
    std::vector<std::string>().swap(liste);
    // A stop during the dating: nothing to process.
    return ordonnee ? std::move(*ordonnee) : std::vector<std::string>{};
}

std::vector<std::string> textes_chemins(std::vector<fs::path>&& chemins) {
    std::vector<std::string> textes;
    textes.reserve(chemins.size());
    for (fs::path& chemin : chemins) {
        textes.push_back(chemin.native());
        chemin = fs::path();
    }
    std::vector<fs::path>().swap(chemins);
    return textes;
}

}  // namespace quenza::operations
