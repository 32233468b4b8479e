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

// One simulation, from the walk of the sources to the posted result. The
// phases run in this order, each ending the run (its end posted) when it
// returns false: walk the sources, index the destination, read the ends of
// the files of a shared size, prepare the records, then each file in turn
// (its place, as a file of its own or as a duplicate), then write the hash
// cache and post the forecast. Each phase leaves its state in the members
// for the next.
class Simulation {
public:
    Simulation(const std::shared_ptr<OperationRun>& run, const UiPoster& poster, Language lang,
               const FinsOperation& fins)
        : run_(run), lang_(lang), fins_(fins), poster_(poster) {}

    void mener();

private:
    // --- the run's phases ---
    bool parcourir();
    bool indexer_destination();
    bool lire_bouts();
    void preparer_registre();
    bool decider();
    void consigner();

    // --- one file's phases ---
    void decider_fichier(std::size_t position, std::int64_t idx, const std::string& texte,
                         HachageAnticipe& avance);
    void connaitre_passes(const std::vector<BoutsContenus::Passe>& passes);

    // --- what the phases share ---
    const std::string& cle_de(const fs::path& filepath);

    // --- the run's state ---
    const std::shared_ptr<OperationRun>& run_;
    const Language lang_;
    const FinsOperation& fins_;
    const UiPoster& poster_;
    std::shared_ptr<const sorting::OperationConfig> snapshot_;
    const sorting::OperationConfig* config_ = nullptr;
    fs::path racine_;
    // Held as texts for the rest of the run: a path object per file
    // would cost several times the text.
    std::vector<std::string> fichiers_a_traiter_;
    std::int64_t total_files_ = 0;
    DonneesOperation* donnees_ = nullptr;
    // Each file's recorded size is needed several times: looked up once.
    std::vector<TailleEnregistree> tailles_;
    std::optional<ContenusConnus> hashes_vrais_;
    sorting::HashCache cache_hashes_;
    sorting::Checkpoint checkpoint_;
    // Files of a shared size whose first and last blocks meet no other's
    // are not read in full at their turns.
    std::optional<BoutsContenus> bouts_;
    std::int64_t fichiers_valides_ = 0;
    std::int64_t doublons_ = 0;
    std::int64_t erreurs_ = 0;
    std::vector<EchecFichier> echecs_;
    RegistreDetails registre_;
    std::shared_ptr<sorting::MagasinChemins> chemins_;
    double poids_fait_ = 0.0;
    double poids_courant_ = 0.0;
    std::optional<ProgressionFichiers> progression_;
    // A run fills a few hundred folders: each one is built and keyed once.
    std::optional<sorting::DossiersDestination> dossiers_;
    std::vector<std::optional<std::string>> cles_;
};

void Simulation::mener() {
    if (!parcourir() || !indexer_destination() || !lire_bouts()) {
        return;
    }
    preparer_registre();
    if (!decider()) {
        poster_arret(poster_, fins_);
        return;
    }
    consigner();
}

// --- the run's phases ---

// The walk of the sources: false when it ends the run (a stop, or nothing
// to forecast).
bool Simulation::parcourir() {
    _poster_debut_simulation(poster_, lang_);
    snapshot_ = run_->operation_snapshot();
    if (!snapshot_) {
        throw std::logic_error("simulation sans configuration");
    }
    config_ = snapshot_.get();
    racine_ = fs::path(config_->destination);
    fichiers_a_traiter_ =
        _charger_textes_source(*config_, *run_, _progress_source(poster_, lang_), _progress_dates(poster_, lang_));
    if (run_->stop_demande()) {
        poster_arret(poster_, fins_);
        return false;
    }
    total_files_ = static_cast<std::int64_t>(fichiers_a_traiter_.size());
    if (total_files_ == 0) {
        ResultatOperation vide;
        vide.is_simulation = true;
        _signaler_noms_invalides(run_->donnees(), vide, false);
        poster_fin(poster_, fins_, std::move(vide));
        return false;
    }
    return true;
}

// The destination's contents, narrowed to the sizes the sources have.
bool Simulation::indexer_destination() {
    donnees_ = &run_->donnees();
    DonneesOperation& donnees = *donnees_;
    tailles_ = tailles_enregistrees(fichiers_a_traiter_, donnees);
    const std::optional<SizeSet> tailles_sources = preparer_tailles_enregistrees(donnees, tailles_);
    oublier_tailles_par_chemin(donnees);

    sorting::IndexationOptions options;
    options.lang = config_->lang;
    const ProgressCallback destination_cb = _progress_destination(poster_, lang_);
    options.progress_callback = [destination_cb](std::int64_t n, std::int64_t total) { destination_cb(n, total); };
    options.tailles_utiles = tailles_sources;
    options.checkpoint = run_->checkpoint();
    sorting::IndexationDestination indexation = sorting::_obtenir_indexation_destination(racine_, options);
    if (run_->stop_demande() || indexation.arretee()) {
        poster_arret(poster_, fins_);
        return false;
    }
    donnees.operation_tailles_destination = indexation.tailles_destination;
    hashes_vrais_.emplace(std::move(*indexation.index), fichiers_a_traiter_);
    cache_hashes_ = std::move(indexation.cache);
    checkpoint_ = run_->checkpoint();
    return true;
}

// The first and last blocks of the files of a shared size.
bool Simulation::lire_bouts() {
    donnees_->cache_hashes_modifie.store(false);
    bouts_.emplace(fichiers_a_traiter_, tailles_, *donnees_, cache_hashes_, checkpoint_, fils_hachage_anticipe());
    if (run_->stop_demande()) {
        poster_arret(poster_, fins_);
        return false;
    }
    return true;
}

// The records, the progress by weight and the destination's folders.
void Simulation::preparer_registre() {
    // At most one record per file but for copies already in the destination.
    registre_.reserver(fichiers_a_traiter_.size());
    // The records and the list of the run's files keep each path once.
    chemins_ = std::make_shared<sorting::MagasinChemins>();
    registre_.partager_magasin(chemins_);

    double poids_total = 0.0;
    for (std::size_t i = 0; i < tailles_.size(); ++i) {
        poids_total += bouts_->poids(i, tailles_[i], *donnees_);
    }
    if (poids_total == 0.0) {
        poids_total = 1.0;
    }
    progression_.emplace(poster_, poids_total, [lang = lang_, total_files = total_files_](std::int64_t i) {
        return _message_simulation(lang, i, total_files);
    });
    dossiers_.emplace(racine_, config_, *run_, config_->lang);
}

// Every file in turn, dated, hashed and placed; false when a stop cut the
// walk short.
bool Simulation::decider() {
    // Each file's date is needed only until its folder is known: it goes
    // at the end of its turn, so the dates and the records of the files
    // are never all held at once.
    const std::shared_ptr<sorting::DateCache> dates = run_->operation_date_cache();
    // Only `_empreinte_utile` writes the cache here, each file's key at its
    // turn; videos also have their date read ahead for the duplicate
    // tie-break. The pool's threads are joined when this phase is left,
    // before any end is posted.
    const DonneesOperation& lues = *donnees_;
    HachageAnticipe avance(
        fichiers_a_traiter_,
        [&lues, &tailles = tailles_, &bouts = *bouts_](std::size_t i, const fs::path&) {
            return bouts.complet_prevu(i, tailles[i], lues);
        },
        cache_hashes_, *run_, HachageAnticipe::Ecritures::AuTourSeulement,
        HachageAnticipe::DateVoulue(_date_video_lue));
    std::int64_t idx = 0;
    for (const std::string& texte : fichiers_a_traiter_) {
        const sorting::OubliDate oubli{dates.get(), texte};
        ++idx;
        if (!run_->controle_point()) {
            return false;
        }
        decider_fichier(static_cast<std::size_t>(idx - 1), idx, texte, avance);
    }
    return true;
}

// The hash cache as the run left it, and the forecast posted.
void Simulation::consigner() {
    if (donnees_->cache_hashes_modifie.load()) {
        sorting::_sauvegarder_cache_hashes(cache_hashes_);
    }
    ResultatOperation resultat;
    resultat.fichiers_valides = fichiers_valides_;
    resultat.doublons = doublons_;
    resultat.repartition = registre_.repartition();
    resultat.is_simulation = true;
    resultat.erreurs = erreurs_;
    resultat.details =
        SortResultDetails{registre_.prendre_details(), ListeTextes(std::move(fichiers_a_traiter_), chemins_), {}};
    resultat.echecs = std::move(echecs_);
    // A forecast touches nothing: it shows such names, it logs nothing.
    _signaler_noms_invalides(*donnees_, resultat, false);
    poster_fin(poster_, fins_, std::move(resultat));
}

// --- one file's phases ---

// One file's turn: its place, as a file of its own or as a duplicate.
void Simulation::decider_fichier(std::size_t position, std::int64_t idx, const std::string& texte,
                                 HachageAnticipe& avance) {
    DonneesOperation& donnees = *donnees_;
    ProgressionFichiers& progression = *progression_;
    // A file's weight is done once its turn is over: the post comes before
    // its read, which moves the bar itself.
    poids_fait_ += poids_courant_;
    poids_courant_ = bouts_->poids(position, tailles_[position], donnees);
    run_->_noter_fichier_en_cours(texte);
    const fs::path filepath(texte);
    if (_poster_fichier(idx, total_files_)) {
        progression.poster(poids_fait_, idx);
    }
    progression.fichier(poids_fait_, poids_courant_, idx);
    HashAvance* en_avance =
        avance.prendre(position, [&progression](std::uint64_t lus) { progression.octets_lus(lus); });
    BoutsContenus::Tour tour = bouts_->tour(position, filepath, tailles_[position], cache_hashes_, donnees,
                                            progression.compter_blocs(checkpoint_), en_avance);
    connaitre_passes(tour.a_hacher);
    const Empreinte& e = tour.empreinte;
    if (!e.lisible) {
        erreurs_ += 1;
        echecs_.push_back({filepath, "fichier illisible ou disparu"});
        return;
    }
    if (e.hash) {
        if (const std::optional<std::string> connu = hashes_vrais_->trouver(*e.hash)) {
            const fs::path existing_path(*connu);
            doublons_ += 1;
            // A known copy whose name is not text stays, as the sort leaves it.
            if (is_valid_utf8(existing_path.native()) &&
                _entrant_plus_ancien_doublon(filepath, existing_path, *run_, avance.date_prise(), true)) {
                // The incoming file would take the normal place and the
                // known one would go aside, as the sort does it.
                registre_.ecarter(existing_path, std::nullopt);
                hashes_vrais_->noter(*e.hash, position);
                registre_.normal(cle_de(filepath), filepath, std::nullopt, filepath);
            } else {
                registre_.doublon(filepath, std::nullopt);
            }
            return;
        }
        hashes_vrais_->noter(*e.hash, position);
        fichiers_valides_ += 1;
        registre_.normal(cle_de(filepath), filepath, std::nullopt, filepath);
        return;
    }
    // Not hashed: no later file can name this one as its copy, unless it is
    // hashed later on (its number is kept for that).
    fichiers_valides_ += 1;
    const std::size_t numero = registre_.normal(cle_de(filepath), filepath, std::nullopt);
    if (bouts_->seul_de_ses_bouts(position) && numero < BoutsContenus::SANS_NOTE) {
        bouts_->noter_passe(position, static_cast<std::uint32_t>(numero));
    }
}

// Files passed unhashed that this one may copy: known from now on by their
// contents, as if hashed at their turns.
void Simulation::connaitre_passes(const std::vector<BoutsContenus::Passe>& passes) {
    for (const BoutsContenus::Passe& passe : passes) {
        const std::optional<std::string> h =
            _hash_avec_cache(fs::path(fichiers_a_traiter_[passe.position]), &cache_hashes_, checkpoint_,
                             &donnees_->cache_hashes_modifie);
        if (h && !hashes_vrais_->trouver(*h)) {
            hashes_vrais_->noter(*h, passe.position);
            if (passe.note != BoutsContenus::SANS_NOTE) {
                registre_.connaitre_par_source(passe.note);
            }
        }
    }
}

// --- what the phases share ---

// The folder key of a file's destination folder.
const std::string& Simulation::cle_de(const fs::path& filepath) {
    const sorting::DossiersDestination::Dossier& dossier = dossiers_->dossier(filepath);
    if (dossier.numero == cles_.size()) {
        cles_.push_back(cle_groupe(dossier.chemin, racine_));
    }
    const std::optional<std::string>& cle = cles_[dossier.numero];
    if (!cle) {
        // The sort refuses such a folder; so does its forecast.
        throw std::runtime_error("dossier cible hors de la destination : " + dossier.chemin.string());
    }
    return *cle;
}

}  // namespace

void _worker_simulation(const std::shared_ptr<OperationRun>& run, Language lang,
                        const FinsOperation& fins) {
    const UiPoster poster = run->poster();
    run->_noter_fichier_en_cours(std::nullopt, true);
    try {
        Simulation(run, poster, lang, fins).mener();
    } catch (...) {
        poster_erreur_en_cours(poster, fins, "Erreur inattendue dans le worker de simulation");
    }
}

}  // namespace quenza::operations
