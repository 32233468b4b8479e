#include "sorting/destination_index.h"

#include "platform/error_log.h"
#include "platform/os.h"
#include "sorting/duplicates_folders.h"
#include "sorting/protected_paths.h"
#include "sorting/tables.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <set>
#include <utility>

#include <sys/stat.h>

namespace quenza::sorting {

namespace {

using Clock = std::chrono::steady_clock;

// Folders of the system that a destination may hold and that are never
// entered, compared with the lower-cased name.
const std::unordered_set<std::string>& dossiers_systeme() {
    static const std::unordered_set<std::string> s = {"$recycle.bin", "system volume information", "recycler",
                                                      "found.000",    "$windows.~bt",             "$windows.~ws"};
    return s;
}

std::string minuscules(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

bool hex_minuscule(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }

struct Listing {
    std::vector<fs::directory_entry> fichiers;
    std::vector<fs::path> sous_dossiers;
};

class Indexeur {
public:
    Indexeur(const fs::path& racine, const IndexationOptions& options) : racine_(racine), options_(options) {
        noms_doublons_ = _noms_dossiers_doublons();
        for (const auto& lang : LANGUES_DISPONIBLES()) {
            std::string nom = duplicates_folder_name(lang);
            if (!nom.empty()) {
                noms_doublons_.insert(nom);
            }
        }
        for (const auto& dossier : options.fichiers_exclus_de) {
            struct stat st {};
            if (::stat(dossier.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
                exclus_.insert({static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)});
            }
        }
    }

    // Walks top-down, depth-first, each folder before its sub-folders and
    // sub-folders in listing order. `visiter` returns false to stop.
    template <class Visiter>
    bool parcourir(Visiter&& visiter) {
        std::vector<fs::path> pile{racine_};
        while (!pile.empty()) {
            fs::path dossier = std::move(pile.back());
            pile.pop_back();
            auto listing = lister(dossier);
            if (!listing) {
                continue;
            }
            if (!visiter(*listing)) {
                return false;
            }
            for (auto it = listing->sous_dossiers.rbegin(); it != listing->sous_dossiers.rend(); ++it) {
                pile.push_back(std::move(*it));
            }
        }
        return true;
    }

    void signal(std::int64_t scanned, std::int64_t total_connu, bool force = false) {
        if (!options_.progress_callback) {
            return;
        }
        const auto maintenant = Clock::now();
        if (!force && dernier_signal_ && maintenant - *dernier_signal_ < std::chrono::milliseconds(250)) {
            return;
        }
        dernier_signal_ = maintenant;
        options_.progress_callback(scanned, total_connu);
    }

private:
    // Nullopt when the folder cannot be listed, also midway: it is then
    // skipped with everything below it.
    std::optional<Listing> lister(const fs::path& dossier) const {
        Listing out;
        bool sans_fichiers = false;
        if (!exclus_.empty()) {
            struct stat st {};
            sans_fichiers = ::stat(dossier.c_str(), &st) == 0 &&
                            exclus_.count({static_cast<std::uint64_t>(st.st_dev),
                                           static_cast<std::uint64_t>(st.st_ino)}) != 0;
        }
        std::error_code ec;
        fs::directory_iterator it(dossier, ec);
        if (ec) {
            return std::nullopt;
        }
        for (; it != fs::directory_iterator(); it.increment(ec)) {
            const fs::directory_entry& entry = *it;
            const std::string nom = entry.path().filename().string();
            std::error_code ec_type;
            if (entry.is_directory(ec_type)) {
                if (dossiers_systeme().count(minuscules(nom)) != 0 || noms_doublons_.count(nom) != 0 ||
                    _est_dossier_equipe(nom)) {
                    continue;
                }
                // Links and junctions lead out of the destination (or round
                // in a loop): listed, never entered.
                std::error_code ec_lien;
                if (entry.is_symlink(ec_lien) ||
                    TAGS_REPARSE_NON_SUIVIS().count(_attributs_windows_entree(entry).tag_reparse) != 0) {
                    continue;
                }
                out.sous_dossiers.push_back(entry.path());
            } else if (!sans_fichiers && !est_copie_temporaire(nom)) {
                out.fichiers.push_back(entry);
            }
        }
        if (ec) {
            return std::nullopt;
        }
        return out;
    }

    fs::path racine_;
    const IndexationOptions& options_;
    std::set<std::string> noms_doublons_;
    std::set<std::pair<std::uint64_t, std::uint64_t>> exclus_;
    std::optional<Clock::time_point> dernier_signal_;
};

// Only regular files are read: a FIFO or a device would block the sort or
// feed it endless bytes.
bool fichier_ordinaire(const fs::directory_entry& entry) {
    std::error_code ec;
    return entry.is_regular_file(ec);
}

}  // namespace

bool est_copie_temporaire(const std::string& nom) {
    static const std::string marque = ".QUENZA-copy-";
    static const std::string fin = ".tmp";
    const std::size_t suffixe = marque.size() + 32 + fin.size();
    // A leading dot and at least one character of the original name.
    if (nom.size() < suffixe + 2 || nom[0] != '.') {
        return false;
    }
    const std::size_t debut = nom.size() - suffixe;
    if (nom.compare(debut, marque.size(), marque) != 0 || nom.compare(nom.size() - fin.size(), fin.size(), fin) != 0) {
        return false;
    }
    return std::all_of(nom.begin() + static_cast<std::ptrdiff_t>(debut + marque.size()),
                       nom.end() - static_cast<std::ptrdiff_t>(fin.size()), hex_minuscule);
}

IndexationDestination _obtenir_indexation_destination(const fs::path& dossier_destination,
                                                      const IndexationOptions& options) {
    IndexationDestination resultat;
    if (!options.cache) {
        resultat.cache = _charger_cache_hashes();
    }
    HashCache& cache = options.cache ? *options.cache : resultat.cache;
    DestinationIndex index;
    bool cache_mis_a_jour = false;
    Indexeur indexeur(dossier_destination, options);

    auto est_dossier = [&] {
        std::error_code ec;
        return !dossier_destination.empty() && fs::is_directory(dossier_destination, ec);
    };

    // Count pass: one stat per file, so the work pass has a known total.
    std::int64_t total = 0;
    if (est_dossier()) {
        const bool complet = indexeur.parcourir([&](const Listing& listing) {
            if (!continue_at(options.checkpoint)) {
                return false;
            }
            for (const auto& entry : listing.fichiers) {
                std::error_code ec;
                if (!file_status(entry.path(), ec) || !fichier_ordinaire(entry)) {
                    continue;
                }
                ++total;
                indexeur.signal(total, 0);
            }
            return true;
        });
        if (!complet) {
            return resultat;
        }
    }
    if (total > 0) {
        indexeur.signal(0, total, true);
    }

    // Work pass.
    std::int64_t scanned = 0;
    std::unordered_set<std::uint64_t> tailles;
    if (est_dossier()) {
        const bool complet = indexeur.parcourir([&](const Listing& listing) {
            for (const auto& entry : listing.fichiers) {
                if (!continue_at(options.checkpoint)) {
                    return false;
                }
                const fs::path& chemin = entry.path();
                std::error_code ec;
                const auto statut = file_status(chemin, ec);
                if (!statut || !fichier_ordinaire(entry)) {
                    continue;
                }
                // Online-only placeholders are never read: that would
                // download them.
                if ((platform::file_attributes(chemin) & ATTR_CLOUD_EN_LIGNE) != 0) {
                    continue;
                }
                tailles.insert(statut->size);
                if (options.tailles_utiles && options.tailles_utiles->count(statut->size) == 0) {
                    ++scanned;
                    indexeur.signal(scanned, total);
                    continue;
                }
                const std::string cle = chemin.string();
                std::optional<std::string> hash = hash_cache_lookup(cache, cle, *statut);
                if (!hash) {
                    if (options.avant_lecture) {
                        options.avant_lecture(chemin);
                    }
                    std::error_code ec_hash;
                    hash = _calculer_hash_fichier(chemin, options.checkpoint, ec_hash);
                    if (ec_hash) {
                        // One locked or damaged old file must not stop every
                        // sort into this destination: leave it out.
                        log_error("Indexation de la destination : fichier illisible ignoré : " + cle + " (" +
                                  ec_hash.message() + ")");
                        resultat.fichiers_illisibles.push_back(chemin);
                        ++scanned;
                        indexeur.signal(scanned, total);
                        continue;
                    }
                    if (!hash) {
                        // Stopped while reading: never a partial index.
                        return false;
                    }
                    hash_cache_update(cache, cle, *statut, *hash);
                    cache_mis_a_jour = true;
                }
                index[*hash] = chemin.native();
                ++scanned;
                indexeur.signal(scanned, total);
            }
            return true;
        });
        if (!complet) {
            return resultat;
        }
    }
    indexeur.signal(scanned, total, true);
    resultat.tailles_destination = std::move(tailles);

    // Entries of paths that no longer exist, wherever they lie; a cache the
    // caller holds is the caller's to prune and save.
    for (auto it = resultat.cache.begin(); !options.cache && it != resultat.cache.end();) {
        std::error_code ec;
        if (fs::status(fs::path(it->first), ec).type() == fs::file_type::not_found) {
            it = resultat.cache.erase(it);
            cache_mis_a_jour = true;
        } else {
            ++it;
        }
    }
    if (cache_mis_a_jour && !options.cache) {
        _sauvegarder_cache_hashes(resultat.cache);
    }
    resultat.index = std::move(index);
    return resultat;
}

}  // namespace quenza::sorting
