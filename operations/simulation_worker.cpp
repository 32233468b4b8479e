#include "operations/simulation_worker.h"

#include "operations/content_ends.h"
#include "operations/duplicates.h"
#include "operations/hash_ahead.h"
#include "operations/hash_need.h"
#include "operations/source_enumeration.h"
#include "operations/worker_ends.h"
#include "platform/error_log.h"
#include "platform/numeric.h"
#include "sorting/destination.h"
#include "sorting/destination_index.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <unordered_map>

namespace quenza::operations {

namespace {

void poster_arret(const UiPoster& poster, const FinsOperation& fins) {
    poster._poster_ui(0, [fins] {
        if (fins.fin_operation_arret) {
            fins.fin_operation_arret(true, std::nullopt);
        }
    });
}

// A SHA-256 as its 32 bytes; nullopt for any text but 64 lower-case hex
// digits.
using Condensat = std::array<unsigned char, 32>;
std::optional<Condensat> condensat(const std::string& hex) {
    if (hex.size() != 64) {
        return std::nullopt;
    }
    const auto chiffre = [](char c) -> int {
        if (c >= '0' && c <= '9') {
            return c - '0';
        }
        if (c >= 'a' && c <= 'f') {
            return c - 'a' + 10;
        }
        return -1;
    };
    Condensat d{};
    for (std::size_t i = 0; i < d.size(); ++i) {
        const int haut = chiffre(hex[2 * i]);
        const int bas = chiffre(hex[2 * i + 1]);
        if (haut < 0 || bas < 0) {
            return std::nullopt;
        }
        d[i] = static_cast<unsigned char>(haut * 16 + bas);
    }
    return d;
}

struct HachageCondensat {
    std::size_t operator()(const Condensat& d) const noexcept {
        std::size_t h = 0;
        std::memcpy(&h, d.data(), sizeof h);  // the digest's bytes are already uniform
        return h;
    }
};

// The content already met by the run: the destination's index, then the
// run's own files by their position in its list (a digest and a number
// instead of two texts per file). A content of the run's files is looked up
// there first; the two never disagree, as the run's entry for a content
// replaces the destination's.
class ContenusConnus {
public:
    ContenusConnus(sorting::DestinationIndex destination, const std::vector<std::string>& fichiers)
        : destination_(std::move(destination)), fichiers_(fichiers) {}

    // The file known with that content, if any.
    std::optional<std::string> trouver(const std::string& hash) const {
        if (const auto d = condensat(hash)) {
            if (const auto it = sources_.find(*d); it != sources_.end()) {
                return fichiers_[it->second];
            }
        }
        if (const auto it = destination_.find(hash); it != destination_.end()) {
            return it->second;
        }
        return std::nullopt;
    }

    // From now on the file at `position` is the one known with that content.
    void noter(const std::string& hash, std::size_t position) {
        if (const auto d = condensat(hash); d && position <= UINT32_MAX) {
            sources_.insert_or_assign(*d, static_cast<std::uint32_t>(position));
            destination_.erase(hash);
        } else {
            destination_.insert_or_assign(hash, fichiers_[position]);
        }
    }

private:
    sorting::DestinationIndex destination_;
    const std::vector<std::string>& fichiers_;
    std::unordered_map<Condensat, std::uint32_t, HachageCondensat> sources_;
};

}  // namespace

void _worker_simulation(const std::shared_ptr<OperationRun>& run, Language lang,
                        const FinsOperation& fins) {
    const UiPoster poster = run->poster();
    run->_noter_fichier_en_cours(std::nullopt, true);
    try {
        _poster_debut_simulation(poster, lang);
        const auto snapshot = run->operation_snapshot();
        if (!snapshot) {
            throw std::logic_error("simulation sans configuration");
        }
        const sorting::OperationConfig& config = *snapshot;
        const fs::path racine(config.destination);

        // Held as texts for the rest of the run: a path object per file
        // would cost several times the text.
        std::vector<std::string> fichiers_a_traiter =
            _charger_textes_source(config, *run, _progress_source(poster, lang), _progress_dates(poster, lang));
        if (run->stop_demande()) {
            poster_arret(poster, fins);
            return;
        }
        const auto total_files = static_cast<std::int64_t>(fichiers_a_traiter.size());
        if (total_files == 0) {
            ResultatOperation vide;
            vide.is_simulation = true;
            _signaler_noms_invalides(run->donnees(), vide, false);
            poster_fin(poster, fins, std::move(vide));
            return;
        }
        DonneesOperation& donnees = run->donnees();
        // Each file's recorded size is needed several times: looked up once.
        const std::vector<TailleEnregistree> tailles = tailles_enregistrees(fichiers_a_traiter, donnees);
        const std::optional<SizeSet> tailles_sources = preparer_tailles_enregistrees(donnees, tailles);
        oublier_tailles_par_chemin(donnees);

        sorting::IndexationOptions options;
        options.lang = config.lang;
        const ProgressCallback destination_cb = _progress_destination(poster, lang);
        options.progress_callback = [destination_cb](std::int64_t n, std::int64_t total) { destination_cb(n, total); };
        options.tailles_utiles = tailles_sources;
        options.checkpoint = run->checkpoint();
        sorting::IndexationDestination indexation = sorting::_obtenir_indexation_destination(racine, options);
        if (run->stop_demande() || indexation.arretee()) {
            poster_arret(poster, fins);
            return;
        }
        donnees.operation_tailles_destination = indexation.tailles_destination;
        ContenusConnus hashes_vrais(std::move(*indexation.index), fichiers_a_traiter);
        sorting::HashCache cache_hashes = std::move(indexation.cache);
        const sorting::Checkpoint checkpoint = run->checkpoint();

        donnees.cache_hashes_modifie.store(false);
        // Files of a shared size whose first and last blocks meet no other's
        // are not read in full at their turns.
        BoutsContenus bouts(fichiers_a_traiter, tailles, donnees, cache_hashes, checkpoint,
                            fils_hachage_anticipe());
        if (run->stop_demande()) {
            poster_arret(poster, fins);
            return;
        }
        std::int64_t fichiers_valides = 0;
        std::int64_t doublons = 0;
        std::int64_t erreurs = 0;
        std::vector<EchecFichier> echecs;
        RegistreDetails registre;
        // At most one record per file but for copies already in the destination.
        registre.reserver(fichiers_a_traiter.size());
        // The records and the list of the run's files keep each path once.
        const auto chemins = std::make_shared<sorting::MagasinChemins>();
        registre.partager_magasin(chemins);

        double poids_total = 0.0;
        for (std::size_t i = 0; i < tailles.size(); ++i) {
            poids_total += bouts.poids(i, tailles[i], donnees);
        }
        if (poids_total == 0.0) {
            poids_total = 1.0;
        }
        double poids_fait = 0.0;
        double poids_courant = 0.0;
        ProgressionFichiers progression(poster, poids_total, [lang, total_files](std::int64_t i) {
            return _message_simulation(lang, i, total_files);
        });

        // A run fills a few hundred folders: each one is built and keyed once.
        sorting::DossiersDestination dossiers(racine, &config, *run, config.lang);
        std::vector<std::optional<std::string>> cles;
        auto cle_de = [&](const fs::path& filepath) -> const std::string& {
            const sorting::DossiersDestination::Dossier& dossier = dossiers.dossier(filepath);
            if (dossier.numero == cles.size()) {
                cles.push_back(cle_groupe(dossier.chemin, racine));
            }
            const std::optional<std::string>& cle = cles[dossier.numero];
            if (!cle) {
                // The sort refuses such a folder; so does its forecast.
                throw std::runtime_error("dossier cible hors de la destination : " + dossier.chemin.string());
            }
            return *cle;
        };

        // Each file's date is needed only until its folder is known: it goes
        // at the end of its turn, so the dates and the records of the files
        // are never all held at once.
        const std::shared_ptr<sorting::DateCache> dates = run->operation_date_cache();
        bool arretee = false;
        {
            // Only `_empreinte_utile` writes the cache here, each file's key
            // at its turn; videos also have their date read ahead for the
            // duplicate tie-break. The pool's threads are joined when the
            // block is left, before any end is posted.
            const DonneesOperation& lues = donnees;
            HachageAnticipe avance(
                fichiers_a_traiter,
                [&lues, &tailles, &bouts](std::size_t i, const fs::path&) {
                    return bouts.complet_prevu(i, tailles[i], lues);
                },
                cache_hashes, *run, HachageAnticipe::Ecritures::AuTourSeulement,
                HachageAnticipe::DateVoulue(_date_video_lue));
            std::int64_t idx = 0;
            for (const std::string& texte : fichiers_a_traiter) {
                const sorting::OubliDate oubli{dates.get(), texte};
                ++idx;
                if (!run->controle_point()) {
                    arretee = true;
                    break;
                }
                const std::size_t position = static_cast<std::size_t>(idx - 1);
                // A file's weight is done once its turn is over: the post
                // comes before its read, which moves the bar itself.
                poids_fait += poids_courant;
                poids_courant = bouts.poids(position, tailles[position], donnees);
                run->_noter_fichier_en_cours(texte);
                const fs::path filepath(texte);
                if (_poster_fichier(idx, total_files)) {
                    progression.poster(poids_fait, idx);
                }
                progression.fichier(poids_fait, poids_courant, idx);
                HashAvance* en_avance =
                    avance.prendre(position, [&progression](std::uint64_t lus) { progression.octets_lus(lus); });
                BoutsContenus::Tour tour = bouts.tour(position, filepath, tailles[position], cache_hashes, donnees,
                                                      progression.compter_blocs(checkpoint), en_avance);
                // Files passed unhashed that this one may copy: known from
                // now on by their contents, as if hashed at their turns.
                for (const BoutsContenus::Passe& passe : tour.a_hacher) {
                    const std::optional<std::string> h =
                        _hash_avec_cache(fs::path(fichiers_a_traiter[passe.position]), &cache_hashes, checkpoint,
                                         &donnees.cache_hashes_modifie);
                    if (h && !hashes_vrais.trouver(*h)) {
                        hashes_vrais.noter(*h, passe.position);
                        if (passe.note != BoutsContenus::SANS_NOTE) {
                            registre.connaitre_par_source(passe.note);
                        }
                    }
                }
                const Empreinte& e = tour.empreinte;
                if (!e.lisible) {
                    erreurs += 1;
                    echecs.push_back({filepath, "fichier illisible ou disparu"});
                    continue;
                }
                if (e.hash) {
                    if (const std::optional<std::string> connu = hashes_vrais.trouver(*e.hash)) {
                        const fs::path existing_path(*connu);
                        doublons += 1;
                        // A known copy whose name is not text stays, as the sort leaves it.
                        if (is_valid_utf8(existing_path.native()) &&
                            _entrant_plus_ancien_doublon(filepath, existing_path, *run, avance.date_prise(), true)) {
                            // The incoming file would take the normal place and
                            // the known one would go aside, as the sort does it.
                            registre.ecarter(existing_path, std::nullopt);
                            hashes_vrais.noter(*e.hash, position);
                            registre.normal(cle_de(filepath), filepath, std::nullopt, filepath);
                        } else {
                            registre.doublon(filepath, std::nullopt);
                        }
                        continue;
                    }
                    hashes_vrais.noter(*e.hash, position);
                    fichiers_valides += 1;
                    registre.normal(cle_de(filepath), filepath, std::nullopt, filepath);
                    continue;
                }
                // Not hashed: no later file can name this one as its copy,
                // unless it is hashed later on (its number is kept for that).
                fichiers_valides += 1;
                const std::size_t numero = registre.normal(cle_de(filepath), filepath, std::nullopt);
                if (bouts.seul_de_ses_bouts(position) && numero < BoutsContenus::SANS_NOTE) {
                    bouts.noter_passe(position, static_cast<std::uint32_t>(numero));
                }
            }
        }
        if (arretee) {
            poster_arret(poster, fins);
            return;
        }

        if (donnees.cache_hashes_modifie.load()) {
            sorting::_sauvegarder_cache_hashes(cache_hashes);
        }
        ResultatOperation resultat;
        resultat.fichiers_valides = fichiers_valides;
        resultat.doublons = doublons;
        resultat.repartition = registre.repartition();
        resultat.is_simulation = true;
        resultat.erreurs = erreurs;
        resultat.details =
            SortResultDetails{registre.prendre_details(), ListeTextes(std::move(fichiers_a_traiter), chemins), {}};
        resultat.echecs = std::move(echecs);
        // A forecast touches nothing: it shows such names, it logs nothing.
        _signaler_noms_invalides(donnees, resultat, false);
        poster_fin(poster, fins, std::move(resultat));
    } catch (...) {
        poster_erreur_en_cours(poster, fins, "Erreur inattendue dans le worker de simulation");
    }
}

}  // namespace quenza::operations
