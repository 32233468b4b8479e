#include "operations/sort_worker.h"

#include "operations/atomic_json.h"
#include "operations/content_ends.h"
#include "operations/duplicates.h"
#include "operations/free_names.h"
#include "operations/hash_ahead.h"
#include "operations/hash_need.h"
#include "operations/journalled_transfer.h"
#include "operations/source_enumeration.h"
#include "operations/transfer_window.h"
#include "operations/undo_entry_text.h"
#include "operations/undo_history.h"
#include "operations/worker_ends.h"
#include "platform/blanks.h"
#include "platform/error_log.h"
#include "sorting/date_order.h"
#include "sorting/destination.h"
#include "sorting/destination_index.h"
#include "sorting/duplicates_folders.h"
#include "sorting/paths.h"
#include "sorting/settings.h"

#include "platform/os.h"
#include "platform/text_hash.h"

#include <algorithm>
#include <future>
#include <memory>
#include <stdexcept>
#include <system_error>
#include <typeinfo>
#include <unordered_map>
#include <utility>

#include <sys/stat.h>

namespace quenza::operations {

namespace {

std::string raison(const sorting::FsStatus& st) {
    switch (st.kind) {
        case sorting::FsErrorKind::NotFound:
            return "fichier introuvable : " + st.message;
        case sorting::FsErrorKind::AlreadyExists:
            return "destination déjà occupée : " + st.message;
        case sorting::FsErrorKind::PermissionDenied:
            return "accès refusé : " + st.message;
        default:
            return st.message.empty() ? st.code.message() : st.message;
    }
}

void poster_arret(const UiPoster& poster, const FinsOperation& fins, std::optional<std::string> operation_id) {
    poster._poster_ui(0, [fins, operation_id] {
        if (fins.fin_operation_arret) {
            fins.fin_operation_arret(false, operation_id);
        }
    });
}

// A root gone mid-run ends it as a stop does, with the reason told; a
// caller with no end of its own for it gets the stop end.
void poster_injoignable(const UiPoster& poster, const FinsOperation& fins, std::optional<std::string> operation_id,
                        RacinePerdue racine) {
    const RacineInjoignable quelle =
        racine == RacinePerdue::Source ? RacineInjoignable::Source : RacineInjoignable::Destination;
    poster._poster_ui(0, [fins, operation_id, quelle] {
        if (fins.fin_operation_injoignable) {
            fins.fin_operation_injoignable(quelle, operation_id);
        } else if (fins.fin_operation_arret) {
            fins.fin_operation_arret(false, operation_id);
        }
    });
}

// The operation id a stop end may name: only a sort that journalled
// something has a history line of its own to mark.
std::optional<std::string> id_journalise(const EtatTri& etat) {
    if (etat.historique_deplacement.empty()) {
        return std::nullopt;
    }
    return etat.operation_id;
}

struct Compteurs {
    std::int64_t fichiers_ranges = 0;
    std::int64_t doublons_trouves = 0;
};

// A file at its normal place. Only a file of known content can be met
// again as a duplicate and moved aside: the others are not kept findable.
void noter_normal(RegistreDetails& registre, const std::string& cle, const fs::path& src, const fs::path& dest,
                  const std::optional<std::string>& hash) {
    if (hash && !hash->empty()) {
        registre.normal(cle, src, dest, dest);
    } else {
        registre.normal(cle, src, dest);
    }
}

// The folder part of an absolute path's text, as `parent_path` gives it
// ("/" for a file at the top).
std::string_view dossier_de(const std::string& chemin) {
    const std::size_t coupe = chemin.rfind('/');
    return coupe == 0 ? std::string_view(chemin).substr(0, 1) : std::string_view(chemin).substr(0, coupe);
}

// The folders of the source held open for the run, by path, so that its
// files are opened and renamed by their names alone. Bounded as the
// destination's folders are: never more than a quarter of the process's
// descriptors; a folder beyond it is reached by its path, as before.
class DossiersSources {
public:
    DossiersSources() {
        const std::optional<std::size_t> limite = platform::descriptor_limit();
        max_ = limite ? std::min<std::size_t>(4096, *limite / 4) : 4096;
    }
    // Null when the folder cannot be held (the file then goes by its path).
    std::shared_ptr<const sorting::DossierSource> dossier(std::string_view chemin) {
        if (const auto it = ouverts_.find(chemin); it != ouverts_.end()) {
            return it->second;
        }
        if (ouverts_.size() >= max_) {
            return nullptr;
        }
        auto d = sorting::DossierSource::ouvrir(fs::path(chemin));
        if (d) {
            ouverts_.emplace(std::string(chemin), d);
        }
        return d;
    }

private:
    std::size_t max_ = 0;
    platform::TableParTexte<std::shared_ptr<const sorting::DossierSource>> ouverts_;
};

// A move that may join a group opens its source once, at its begin, in its
// folder held: every later look at it goes through that descriptor or that
// folder. Opened for reading when its turn is expected to read one byte of
// it, else as a path descriptor. Left closed when it cannot be opened so
// (a link, a file gone, a read refused...): the file then goes by its path
// all along, as before.
sorting::SourceOuverte ouvrir_au_debut(DossiersSources& dossiers, const fs::path& filepath, bool lecture) {
    sorting::SourceOuverte ouverte;
    std::optional<fs::path> fait;
    const fs::path& abs = sorting::chemin_absolu(filepath, fait);
    if (abs.empty() || !abs.has_filename()) {
        return ouverte;
    }
    auto dossier = dossiers.dossier(dossier_de(abs.native()));
    if (!dossier) {
        return ouverte;
    }
    sorting::FsStatus st = sorting::SourceOuverte::ouvrir_dans(dossier, abs, lecture, ouverte);
    if (!st && lecture && st.kind != sorting::FsErrorKind::NotFound) {
        // Not readable now (no right to read, a lease): the read goes by its
        // path, which says so; the move itself needs no right to read.
        st = sorting::SourceOuverte::ouvrir_dans(std::move(dossier), abs, false, ouverte);
    }
    if (!st) {
        ouverte = sorting::SourceOuverte();
    }
    return ouverte;
}


// Files may share a window only when no transfer can touch the other
// root's tree: the source and the destination, links resolved, lie apart.
bool racines_disjointes(const sorting::OperationConfig& config) {
    const auto source = sorting::_norm(fs::path(config.source));
    const auto destination = sorting::_norm(fs::path(config.destination));
    return source && destination && !sorting::sous_ou_egal(*source, *destination) &&
           !sorting::sous_ou_egal(*destination, *source);
}

const sorting::OperationConfig& exiger(const std::shared_ptr<const sorting::OperationConfig>& snapshot) {
    if (!snapshot) {
        throw std::logic_error("tri sans configuration");
    }
    return *snapshot;
}

// One file's turn, handed from phase to phase. Lives within the file's
// guard: its source, if held open, is closed before a failure is counted.
struct FichierEnCours {
    FichierEnCours(const fs::path& filepath_, TailleEnregistree taille_, std::int64_t index_, HashAvance* avance_,
                   const DateAvance* date_avance_)
        : filepath(filepath_), taille(taille_), index(index_), avance(avance_), date_avance(date_avance_) {}

    const fs::path& filepath;
    TailleEnregistree taille;
    std::int64_t index;
    HashAvance* avance;
    const DateAvance* date_avance;
    bool same_volume_move = false;
    bool joint_au_groupe = false;
    sorting::SourceOuverte ouverte;
    Empreinte empreinte;
    DecisionDoublon decision;
    // The size of the window's newer copy this file displaces, when it does.
    std::optional<std::int64_t> taille_ecartee;
};

// A settled transfer as its record reads it.
struct Arrivee {
    const std::string& cle;
    const fs::path& source;
    const fs::path& destination;
    // Where its content is known from now on.
    const fs::path& contenu;
    const std::optional<std::string>& hash;
    bool doublon;
    // The newer copy it displaced, if any, and where that copy went.
    const fs::path* ecartee_de;
    const fs::path& ecartee_vers;
};

// One sort, from the walk of its source to its end posted. The phases run
// in this order, each ending the run (its end posted) when it returns
// false: walk, date, index the destination, hold the roots, prepare the
// loop, then each file in turn (open, hash, decide, file it through the
// window or alone, record), then settle the window and write the records.
// The members are declared in the order the run makes them, so that they
// go in the reverse order, last made first.
class TriEnCours {
public:
    TriEnCours(OperationRun& run, const UiPoster& poster, Language lang, const FinsOperation& fins)
        : run_(run), poster_(poster), lang_(std::move(lang)), fins_(fins), snapshot_(run.operation_snapshot()),
          config_(exiger(snapshot_)) {}

    void mener() {
        std::vector<std::string> trouves = parcourir();
        if (!dater(trouves) || !indexer() || !tenir_racines()) {
            return;
        }
        preparer_etat();
        if (!preparer_contenus()) {
            return;
        }
        preparer_boucle();
        if (!trier_les_fichiers() || !finir_boucle()) {
            return;
        }
        enregistrer_le_tri();
    }

private:
    // --- the run's phases ---

    // Walks the source. Held as texts for the rest of the run: a path object
    // per file would cost several times the text.
    std::vector<std::string> parcourir() {
        // The hash cache's file is read (and its paths gone are looked for)
        // while the source is walked and dated: the index needs it only
        // then. Either end of the run waits for the reading first (it is
        // joined before any end is posted). That thread first grows the
        // descriptor table for the folders the run holds open (source and
        // destination, a share of the limit each, and the window's files),
        // so that this one never waits for it.
        cache_lu_ = std::async(std::launch::async | std::launch::deferred, [] {
            platform::grow_descriptor_table(2 * 4096 + 512);
            return sorting::lire_cache_depart();
        });
        return _enumerer_textes_source(config_, run_, _progress_count(poster_, lang_));
    }

    void attendre_cache() {
        if (cache_lu_.valid()) {
            cache_lu_.wait();
        }
    }

    // Orders the files walked by their dates, oldest first, and looks up
    // each one's recorded size. False when the run ended here.
    bool dater(std::vector<std::string>& trouves) {
        _poster_debut_dates(poster_, lang_, static_cast<std::int64_t>(trouves.size()));
        const ProgressCallback dates = _progress_dates(poster_, lang_);
        const sorting::DatingProgress dates_cb = [&dates](std::size_t n, std::size_t total) {
            dates(static_cast<std::int64_t>(n), static_cast<std::int64_t>(total));
        };
        auto ordonnee = sorting::_trier_fichiers_par_date_ancienne(std::move(trouves), run_, dates_cb, &config_);
        // The walk's list is not needed beside the ordered one.
        std::vector<std::string>().swap(trouves);
        if (run_.stop_demande() || !ordonnee) {
            attendre_cache();
            poster_arret(poster_, fins_, std::nullopt);
            return false;
        }
        fichiers_a_traiter_ = std::move(*ordonnee);
        ordonnee.reset();
        // Each file's recorded size, looked up once for the whole run.
        tailles_ = tailles_enregistrees(fichiers_a_traiter_, run_.donnees());
        tailles_sources_ = preparer_tailles_enregistrees(run_.donnees(), tailles_);
        oublier_tailles_par_chemin(run_.donnees());

        // Counted before the index: nothing to sort needs no walk of the
        // destination, and a stop then cannot pass for an empty run.
        nombre_total_ = static_cast<std::int64_t>(fichiers_a_traiter_.size());
        if (nombre_total_ == 0) {
            attendre_cache();
            ResultatOperation vide;
            vide.is_simulation = false;
            _signaler_noms_invalides(run_.donnees(), vide, true);
            poster_fin(poster_, fins_, std::move(vide));
            return false;
        }
        return true;
    }

    // Indexes the destination's contents. False when the run ended here.
    bool indexer() {
        sorting::IndexationOptions options;
        options.lang = config_.lang;
        const ProgressCallback index_cb = _progress_index(poster_, lang_);
        options.progress_callback = [index_cb](std::int64_t n, std::int64_t total) { index_cb(n, total); };
        // The sizes serve the indexing only: not held again for the run.
        options.tailles_utiles = std::move(tailles_sources_);
        options.checkpoint = run_.checkpoint();
        options.cache_lu = [this] { return cache_lu_.get(); };
        indexation_ = sorting::_obtenir_indexation_destination(fs::path(config_.destination), options);
        if (indexation_.arretee()) {
            poster_arret(poster_, fins_, std::nullopt);
            return false;
        }
        options.tailles_utiles.reset();
        run_.donnees().operation_tailles_destination = std::move(indexation_.tailles_destination);
        return true;
    }

    // Holds both roots from here: a share that goes away leaves an empty
    // folder at its mount point, which must never be filled. A destination
    // the user named that is not there yet is made now, as a sort always
    // did; from here on the root itself is never made. False when the run
    // ended here.
    bool tenir_racines() {
        etat_.config = config_;
        {
            std::error_code ec;
            if (!fs::exists(fs::symlink_status(fs::path(config_.destination), ec))) {
                fs::create_directories(fs::path(config_.destination), ec);
            }
        }
        etat_.racine_destination = sorting::RootGuard::take(fs::path(config_.destination));
        etat_.racine_source = sorting::RootGuard::take(fs::path(config_.source));
        etat_.destination_distante =
            platform::drive_type(fs::path(config_.destination)) == platform::DriveType::Network;
        if (!etat_.racine_destination || !etat_.racine_source) {
            poster_injoignable(poster_, fins_, std::nullopt,
                               etat_.racine_destination ? RacinePerdue::Source : RacinePerdue::Destination);
            return false;
        }
        return true;
    }

    void preparer_etat() {
        etat_.operation_id = new_uuid_hex();
        etat_.operation_input_count = nombre_total_;
        etat_.checkpoint = run_.checkpoint();
        OperationRun* ctx = &run_;
        etat_.date_creation = [ctx](const fs::path& p) { return _date_creation_fichier(p, *ctx); };
        // Where the run's creation times are the file system's own (not a
        // run made to give others, as a test's), a source opened already
        // has its time read through its descriptor: what its path gives.
        if (typeid(*ctx) == typeid(OperationRun)) {
            etat_.date_creation_ouverte = [](int fd) { return platform::creation_time_ns(fd).value_or(0); };
        }
        etat_.hashes_vrais = std::move(*indexation_.index);
        etat_.cache = std::move(indexation_.cache);
        // One store of paths for every record of the run: a file's source and
        // destination are kept once, whatever records name them.
        chemins_ = std::make_shared<sorting::MagasinChemins>();
        etat_.historique_deplacement.partager_magasin(chemins_);
        etat_.origines_copie.partager_magasin(chemins_);
        etat_.dates_origine.partager_magasin(chemins_);
        etat_.hashes_vrais.partager_magasin(chemins_);
    }

    // What the loop will know of the files' contents before their turns.
    // False when the run ended here.
    bool preparer_contenus() {
        verification_globale_ =
            !(config_.is_move && sorting::_meme_volume(fs::path(config_.source), fs::path(config_.destination)));
        // A move within one volume is not verified: files of a shared size
        // whose first and last blocks meet no other's are not read in full
        // at their turns. A verified transfer needs every hash.
        if (!verification_globale_) {
            bouts_.emplace(fichiers_a_traiter_, tailles_, run_.donnees(), etat_.cache, etat_.checkpoint,
                           fils_hachage_anticipe());
            if (run_.stop_demande()) {
                poster_arret(poster_, fins_, std::nullopt);
                return false;
            }
        }
        return true;
    }

    double poids_de(std::size_t i) {
        return bouts_ ? bouts_->poids(i, tailles_[i], run_.donnees())
                      : _poids_progression(tailles_[i], verification_globale_, run_.donnees());
    }

    void preparer_boucle() {
        double poids_total = 0.0;
        for (std::size_t i = 0; i < tailles_.size(); ++i) {
            poids_total += poids_de(i);
        }
        if (poids_total == 0.0) {
            poids_total = 1.0;
        }
        progression_.emplace(poster_, poids_total, [lang = lang_, nombre_total = nombre_total_](std::int64_t i) {
            return _message_tri(lang, i, nombre_total);
        });

        // The files the loop will read in full are hashed ahead, and the
        // videos among them, which may meet a duplicate, have their date
        // read ahead for its tie-break; either is used only while its file's
        // status is unchanged. The threads are joined before any end is
        // posted.
        const DonneesOperation& lues = run_.donnees();
        avance_.emplace(
            fichiers_a_traiter_,
            [this, &lues](std::size_t i, const fs::path&) {
                return bouts_ ? bouts_->complet_prevu(i, tailles_[i], lues)
                              : _hachage_complet_prevu(tailles_[i], verification_globale_, lues);
            },
            etat_.cache, run_, HachageAnticipe::Ecritures::Quelconques, HachageAnticipe::DateVoulue(_date_video_lue));

        // The record the run's end replaces is read whole first, to keep a
        // damaged one: that is done beside the loop, and the end finds it
        // known sound unless it changed since. Joined at every end.
        details_lus_ = std::async(std::launch::async | std::launch::deferred, [] {
            try {
                garder_details_endommages();
            } catch (...) {
                // The end reads it again itself.
            }
        });

        registre_.partager_magasin(chemins_);
        // A move whose roots lie on two volumes copies on the copy threads
        // in groups, as a copy sort does, each source removed once its group
        // is in place.
        fenetre_.emplace(
            etat_, [this](const FenetreTransferts::Fichier& f, const ResultatTransfert& t) { conclure(f, t); },
            FenetreTransferts::fils_copie_defaut(), 0, config_.is_move && verification_globale_);
        etat_.avant_echec = [this] { fenetre_->vider(); };
        fenetre_->racines_perdues_avec([this] { return _racine_perdue(etat_) != RacinePerdue::Aucune; });
        groupes_permis_ = racines_disjointes(config_);
        dossiers_sources_.emplace();
        racine_destination_ = fs::path(config_.destination);
        // Each folder of the run built once, as the forecast builds them.
        dossiers_destination_.emplace(racine_destination_, &etat_.config, run_, etat_.config.lang);
        // Each file's date is needed only until its folder is decided: it
        // goes at the end of its turn (a file of the window is decided
        // already), so the dates are never all held beside the records.
        dates_tri_ = run_.operation_date_cache();
        // Every file the run set out to process, for its result, kept by the
        // run's store, where its records name it already: the list's own text
        // of a file goes once its turn is over (the hashing pool only reads
        // the files ahead of the loop).
        fichiers_traites_ = ListeTextes(std::vector<std::string>(), chemins_);
    }

    void tour_fini(std::string& texte) {
        fichiers_traites_.push_back(texte);
        std::string().swap(texte);
    }

    // Each file in turn. False when the run ended here.
    bool trier_les_fichiers() {
        for (std::string& texte : fichiers_a_traiter_) {
            if (index_ > 0) {
                tour_fini(fichiers_a_traiter_[static_cast<std::size_t>(index_ - 1)]);
            }
            const sorting::OubliDate oubli{dates_tri_.get(), texte};
            ++index_;
            // A pause waits here with the window's moves not yet made; a
            // stop leaves them unmoved (each move's own checkpoint, in the
            // window, sees it too).
            if (!run_.controle_point()) {
                fenetre_->vider();
                avance_.reset();
                finir_arrete();
                return false;
            }
            const std::size_t position = static_cast<std::size_t>(index_ - 1);
            const TailleEnregistree taille = tailles_[position];
            const double poids = poids_de(position);
            run_._noter_fichier_en_cours(texte);
            const fs::path filepath(texte);
            // While the file is read for its hash the bar moves with the
            // read; the per-file post, after the read, counts it whole.
            progression_->fichier(poids_fait_, poids, index_);
            HashAvance* en_avance =
                avance_->prendre(position, [&progression = *progression_](std::uint64_t lus) {
                    progression.octets_lus(lus);
                });
            poids_fait_ += poids;
            const std::int64_t erreurs_avant = etat_.erreurs;
            const std::uint64_t groupes_avant = fenetre_->groupes_regles();
            const std::size_t fiches_avant = etat_.historique_deplacement.size();
            trier_un_fichier(filepath, taille, en_avance, avance_->date_prise());
            // A file passed unhashed keeps its record's position, where its
            // content is looked for if a file of its size changes later.
            if (bouts_ && bouts_->seul_de_ses_bouts(position)) {
                const std::size_t fiches = etat_.historique_deplacement.size();
                if (fiches > fiches_avant && fiches - 1 < BoutsContenus::SANS_NOTE &&
                    etat_.historique_deplacement.source_est(fiches - 1, texte)) {
                    bouts_->noter_passe(position, static_cast<std::uint32_t>(fiches - 1));
                }
            }
            // A failure may be the root gone, and a group read its files
            // and filed them well before the last of them was put in place:
            // then nothing more is begun.
            if ((etat_.erreurs != erreurs_avant || fenetre_->groupes_regles() != groupes_avant) &&
                finir_si_racine_perdue()) {
                return false;
            }
        }
        if (index_ > 0) {
            tour_fini(fichiers_a_traiter_[static_cast<std::size_t>(index_ - 1)]);
        }
        return true;
    }

    // Settles the window's last transfers. False when the run ended here.
    bool finir_boucle() {
        fenetre_->vider();
        if ((etat_.erreurs != 0 || fenetre_->groupes_regles() != 0) && finir_si_racine_perdue()) {
            return false;
        }
        etat_.avant_echec = nullptr;
        avance_.reset();
        bouts_.reset();
        if (fenetre_->arretee()) {
            // A stop seen before the last moves: what was filed stays filed
            // and journalled, as for a stop between two files.
            finir_arrete();
            return false;
        }
        return true;
    }

    // Every line is written: the journal is closed before its compaction
    // deletes it, and every copy is durable before the run ends.
    void enregistrer_le_tri() {
        fermer_journal();
        if (config_.is_move && config_.clean_empty) {
            sorting::_nettoyer_dossiers_vides(fs::path(config_.source));
        }
        // The cache is saved while the records are written out, neither
        // waiting on the other's flushes; the save ends before the run's end
        // is posted. What only the loop needed goes before the records are
        // written out.
        std::future<void> cache_sauve =
            std::async(std::launch::async | std::launch::deferred,
                       [cache = std::move(etat_.cache)] { sorting::_sauvegarder_cache_hashes(cache); });
        sorting::HashCache().swap(etat_.cache);
        sorting::DestinationIndex().swap(etat_.hashes_vrais);
        decltype(etat_.origines_copie)().swap(etat_.origines_copie);
        decltype(etat_.dates_origine)().swap(etat_.dates_origine);
        if (!etat_.historique_deplacement.empty()) {
            ecrire_historique();
        }

        cache_sauve.wait();

        ResultatOperation resultat;
        resultat.fichiers_valides = compteurs_.fichiers_ranges;
        resultat.doublons = compteurs_.doublons_trouves;
        resultat.repartition = registre_.repartition();
        resultat.is_simulation = false;
        resultat.erreurs = etat_.erreurs;
        std::vector<std::string>().swap(fichiers_a_traiter_);
        resultat.details = SortResultDetails{registre_.prendre_details(), std::move(fichiers_traites_), {}};
        resultat.echecs = std::move(etat_.echecs);
        _signaler_noms_invalides(run_.donnees(), resultat, true);
        poster_fin(poster_, fins_, std::move(resultat));
    }

    // Folds the run's records into the undo details and writes the history
    // summary.
    void ecrire_historique() {
        etat_.historique_deplacement.nombre_doublons(compteurs_.doublons_trouves);
        // The records are written out one at a time, each made text only
        // while it is written: a run never holds its whole history as
        // text beside the records.
        const auto& fiches = etat_.historique_deplacement;
        std::vector<bool> est_fiche(fiches.size());
        std::vector<std::string> operations;
        std::vector<std::size_t> operation_de(fiches.size());
        // The records of a run share a few operation ids: each is
        // normalised once, as normalize_operation_id reads it.
        const std::string* id_precedent = nullptr;
        for (std::size_t i = 0; i < fiches.size(); ++i) {
            // What is_file_entry reads of the record's JSON (its size
            // is always there).
            const std::string& id = fiches.operation_id(i);
            est_fiche[i] = !id.empty() && fiches.chemins_non_vides(i);
            if (id_precedent == nullptr || *id_precedent != id) {
                std::string op(sans_blancs(id));
                if (operations.empty() || operations.back() != op) {
                    operations.push_back(std::move(op));
                }
                id_precedent = &id;
            }
            operation_de[i] = operations.size() - 1;
        }
        HistoriqueTri::Lue lue;
        ListeACompacter liste;
        liste.taille = fiches.size();
        liste.est_fiche = [&](std::size_t i) { return static_cast<bool>(est_fiche[i]); };
        liste.operation = [&](std::size_t i) { return operations[operation_de[i]]; };
        liste.texte = [&](std::size_t i, std::string& out) {
            fiches.lire(i, lue);
            return texte_element_entree(lue.vue(), out);
        };
        details_lus_.wait();
        if (!compacter_journal_undo(liste)) {
            etat_.erreurs += 1;
        }
        // The summary reads the records through the same views.
        const auto fiche = [&](std::size_t i) -> const VueEntree& {
            fiches.lire(i, lue);
            return lue.vue();
        };
        if (!ecrire_resume_fiches(fiches.size(), fiche)) {
            etat_.erreurs += 1;
        }
    }

    // --- the run's ends before its last file ---

    // What was filed stays filed and journalled; the end of a stopped sort
    // and the next start read the journal.
    void fermer_journal() {
        _retirer_temporaires_en_suspens(etat_);
        _synchroniser_copies(etat_);
        etat_.journal.close();
    }

    void finir_arrete() {
        fermer_journal();
        poster_arret(poster_, fins_, id_journalise(etat_));
    }

    // What was filed stays filed and journalled, for the undo.
    bool finir_si_racine_perdue() {
        const RacinePerdue perdue = _racine_perdue(etat_);
        if (perdue == RacinePerdue::Aucune) {
            return false;
        }
        // Nothing more goes into a root gone: the moves not yet made
        // stay where they are.
        fenetre_->abandonner();
        etat_.avant_echec = nullptr;
        avance_.reset();
        fermer_journal();
        log_error(std::string("Tri arrêté : ") + (perdue == RacinePerdue::Source ? "source" : "destination") +
                  " injoignable");
        poster_injoignable(poster_, fins_, id_journalise(etat_), perdue);
        return true;
    }

    // --- one file's phases ---

    // One file of the loop, from the volume test to its record (the per-file
    // guard: a file-system failure counts the file and the run goes on). A
    // move on the destination's volume or a copy joins the window and is
    // settled with it; anything else settles the window, then runs alone.
    void trier_un_fichier(const fs::path& filepath, TailleEnregistree taille, HashAvance* avance,
                          const DateAvance* date_avance) {
        try {
            FichierEnCours f{filepath, taille, index_, avance, date_avance};
            ouvrir(f);
            if (!hacher(f) || !decider(f)) {
                return;
            }
            ranger(f);
        } catch (const std::system_error& e) {
            // filesystem_error included: an OS failure of this file only.
            noter_echec(etat_, filepath, e.what());
        }
    }

    // Whether a file's folder is on the destination's volume, asked once
    // per folder of the source.
    bool sur_le_volume(const fs::path& filepath) {
        const std::string& texte = filepath.native();
        const std::string_view dossier = texte.find('/') == std::string::npos ? std::string_view() : dossier_de(texte);
        if (auto it = volumes_.find(dossier); it != volumes_.end()) {
            return it->second;
        }
        const bool meme = sorting::_meme_volume(filepath, racine_destination_);
        if (volumes_.size() < 65536) {
            volumes_.emplace(std::string(dossier), meme);
        }
        return meme;
    }

    // Where the file may go, and its source opened once when it may join a
    // group of moves.
    void ouvrir(FichierEnCours& f) {
        f.same_volume_move = etat_.config.is_move && sur_le_volume(f.filepath);
        // A window of moves made as copies takes the moves to another
        // volume; one of moves, those on one volume.
        f.joint_au_groupe =
            !etat_.config.is_move || (fenetre_->par_copie() ? !f.same_volume_move : f.same_volume_move);
        if (f.same_volume_move && groupes_permis_ && !fenetre_->par_copie()) {
            // For reading when its turn is to read one byte of it: neither
            // passed by its blocks nor read in full.
            const std::size_t rang = static_cast<std::size_t>(f.index - 1);
            const bool lecture = !(bouts_ && bouts_->seul_de_ses_bouts(rang)) &&
                                 !_hachage_complet_prevu(f.taille, false, run_.donnees());
            f.ouverte = ouvrir_au_debut(*dossiers_sources_, f.filepath, lecture);
        }
    }

    // The file's content, as far as its turn needs it. False when its turn
    // ends here.
    bool hacher(FichierEnCours& f) {
        const struct ::stat* vu_ouvert = f.ouverte.ouverte() ? &f.ouverte.etat() : nullptr;
        const int fd_lecture = f.ouverte.ouverte() && f.ouverte.lisible() ? f.ouverte.fd() : -1;
        ProgressionFichiers& progression = *progression_;
        if (bouts_) {
            BoutsContenus::Tour tour =
                bouts_->tour(static_cast<std::size_t>(f.index - 1), f.filepath, f.taille, etat_.cache, run_.donnees(),
                             progression.compter_blocs(etat_.checkpoint), f.avance, !f.same_volume_move, vu_ouvert,
                             fd_lecture);
            // A stop asked while the window is settled ends the run before
            // this file is begun.
            if (!tour.a_hacher.empty() && !connaitre_passes(tour.a_hacher)) {
                return false;
            }
            f.empreinte = std::move(tour.empreinte);
        } else if (vu_ouvert) {
            f.empreinte = _empreinte_vue(f.filepath, vu_ouvert, f.taille, etat_.cache, !f.same_volume_move,
                                         run_.donnees(), progression.compter_blocs(etat_.checkpoint), f.avance,
                                         fd_lecture);
        } else {
            f.empreinte = _empreinte_utile(f.filepath, f.taille, etat_.cache, !f.same_volume_move, run_.donnees(),
                                           progression.compter_blocs(etat_.checkpoint), f.avance);
        }
        if (!f.empreinte.lisible) {
            fenetre_->vider();
            etat_.erreurs += 1;
            log_error("Fichier non range (illisible) : " + log_name(f.filepath));
            etat_.echecs.push_back({f.filepath, "fichier illisible ou disparu"});
            return false;
        }
        if (_poster_fichier(f.index, nombre_total_)) {
            progression.poster(poids_fait_, f.index);
        }
        return true;
    }

    // Files passed unhashed at their turns, handed back as this file of their
    // size changed after its blocks were read: from now on they are known by
    // their contents where they arrived, as if hashed at their turns. The
    // window is settled first, so each is where it goes. False when a stop
    // was asked meanwhile.
    bool connaitre_passes(const std::vector<BoutsContenus::Passe>& passes) {
        fenetre_->vider();
        if (run_.stop_demande()) {
            return false;
        }
        const HistoriqueTri& historique = etat_.historique_deplacement;
        const ListeTextes& traites = fichiers_traites_;
        for (const BoutsContenus::Passe& passe : passes) {
            // The note is its record's position; a record taken out since, or a
            // move not made, leaves it unknown, as a file not in place is.
            const std::size_t r = passe.note;
            if (passe.note == BoutsContenus::SANS_NOTE || r >= historique.size() || passe.position >= traites.size() ||
                historique.statut(r) != UndoEntryStatus::Committed || !historique.source_est(r, traites[passe.position])) {
                continue;
            }
            const fs::path arrivee(historique.destination(r));
            const std::optional<std::string> h =
                _hash_avec_cache(arrivee, &etat_.cache, etat_.checkpoint, &run_.donnees().cache_hashes_modifie);
            if (h && !h->empty() && etat_.hashes_vrais.find(*h) == etat_.hashes_vrais.end()) {
                _maj_contenus(etat_, *h, arrivee, false);
                registre_.connaitre_par_final(arrivee);
            }
        }
        return true;
    }

    // Settles the window before this file's decision needs it in place. A
    // stop asked meanwhile ends the run before this file is begun, as it
    // would have between two files.
    bool regler_fenetre() {
        fenetre_->vider();
        return !run_.stop_demande();
    }

    // Whether the file is a duplicate, and where it goes. False when its
    // turn ends here.
    bool decider(FichierEnCours& f) {
        const sorting::OperationConfig& config = etat_.config;
        const std::optional<std::string>& file_hash = f.empreinte.hash;
        // The same content in the window: a file of it that goes to its
        // normal place stands for the file there, judged by its source as it
        // is still there (the times it had before its move). An incoming
        // file older than it joins the group with its move aside, settled
        // once it has arrived (a move across volumes needs it in place
        // first). A window whose files of that content are all duplicates
        // changes nothing of the decision on disk.
        bool dans_fenetre = false;
        if (file_hash) {
            if (const FenetreTransferts::Fichier* w = fenetre_->place_normale(*file_hash)) {
                const TransfertPrepare& wp = w->prepare;
                const bool plus_ancien =
                    config.is_move && etat_.date_creation
                        ? _entrant_plus_ancien_doublon(f.filepath, wp.filepath, wp.avant, run_, f.date_avance, true)
                        : _entrant_plus_ancien_doublon(f.filepath, wp.filepath, run_, f.date_avance, true);
                if (plus_ancien && groupes_permis_ &&
                    (!config.is_move || (f.same_volume_move && !fenetre_->par_copie()))) {
                    DecisionDoublon& d = f.decision;
                    d.is_duplicate = true;
                    d.existing_duplicate_path = wp.dest_path;
                    d.remplacer_copie_plus_recente = true;
                    d.dossier_cible = dossiers_destination_->dossier(f.filepath).chemin;
                    dans_fenetre = true;
                    f.taille_ecartee = wp.signature.size;
                } else if (plus_ancien) {
                    if (!regler_fenetre()) {
                        return false;
                    }
                } else {
                    DecisionDoublon& d = f.decision;
                    d.is_duplicate = true;
                    d.existing_duplicate_path = wp.dest_path;
                    d.dossier_cible = sorting::_dossier_doublons(racine_destination_, config.lang);
                    dans_fenetre = true;
                }
            }
        }
        if (!dans_fenetre) {
            f.decision = _decision_doublon(etat_, f.filepath, file_hash, run_, f.date_avance, *dossiers_destination_,
                                           racine_destination_);
        }
        return true;
    }

    // The file's folder and name, then its transfer: in the window, or
    // alone with the window settled first.
    void ranger(FichierEnCours& f) {
        const sorting::OperationConfig& config = etat_.config;
        const DecisionDoublon& d = f.decision;
        // A file whose newer copy is to move aside joins too (a copy's own
        // newer copy of the window was settled above). So does a move
        // across volumes made as a copy: the newer copy's line is forced
        // with the group's, and it goes aside as the file's copy takes its
        // name.
        const bool groupe = groupes_permis_ && f.joint_au_groupe &&
                            !(config.is_move && !f.same_volume_move && d.remplacer_copie_plus_recente &&
                              !fenetre_->par_copie());
        // Any other move across volumes that displaces a copy cannot join:
        // its two lines are forced by the window's sync, the window settled
        // first, instead of one more.
        const bool apres_fenetre = groupes_permis_ && config.is_move && d.remplacer_copie_plus_recente && !groupe;
        if (!groupe && !apres_fenetre && !fenetre_->vide() && !regler_fenetre()) {
            return;
        }
        const auto cle = cle_groupe(d.dossier_cible, racine_destination_);
        if (!cle) {
            noter_echec(etat_, f.filepath, "dossier cible hors de la destination : " + d.dossier_cible.string());
            return;
        }
        if (sorting::FsStatus st = _creer_dossier_tri(etat_, d.dossier_cible); !st) {
            noter_echec(etat_, f.filepath, raison(st));
            return;
        }
        // Chosen before the existing copy moves away: the incoming file never
        // takes a name that was in use a moment ago. A name a file of the
        // window is about to take counts as taken.
        FenetreTransferts& fenetre = *fenetre_;
        fs::path dest_path = _chemin_libre_du_tri(etat_, d.dossier_cible, f.filepath.filename().string(),
                                                  [&fenetre](const fs::path& p) { return fenetre.reserve(p); });
        if (groupe) {
            joindre_au_groupe(f, *cle, std::move(dest_path));
        } else {
            transferer_seul(f, *cle, dest_path, apres_fenetre);
        }
    }

    // The file joins the window, its transfer prepared; the window settles
    // it with its group.
    void joindre_au_groupe(FichierEnCours& f, const std::string& cle, fs::path&& dest_path) {
        const DecisionDoublon& d = f.decision;
        const std::optional<std::string>& file_hash = f.empreinte.hash;
        FenetreTransferts& fenetre = *fenetre_;
        FenetreTransferts::Fichier w;
        if (d.remplacer_copie_plus_recente) {
            const auto reserve = [&fenetre](const fs::path& p) { return fenetre.reserve(p); };
            // A newer copy still pending in the window moves aside at
            // this file's turn, once it has arrived, under a name chosen
            // now. One on disk is one more entry of the group, its line
            // forced with the group's: a sync per copy moved aside would
            // cost more than the group's copies.
            ResultatDeplacement r = _choisir_ecart(etat_, *d.existing_duplicate_path, reserve);
            if (r.issue == IssueTransfert::Confirme) {
                if (f.taille_ecartee) {
                    w.ecart_apres_arrivee = f.taille_ecartee;
                } else {
                    std::size_t position = 0;
                    r.issue = _journaliser_ecart(etat_, *d.existing_duplicate_path, r.existing_moved_to_duplicate,
                                                 file_hash, std::nullopt, false, position, r.erreur);
                    w.ecart = position;
                }
            }
            if (r.issue == IssueTransfert::Erreur) {
                noter_echec(etat_, f.filepath, raison(r.erreur));
            }
            if (r.issue != IssueTransfert::Confirme) {
                return;
            }
            w.ecartee_de = *d.existing_duplicate_path;
            w.ecartee_vers = r.existing_moved_to_duplicate;
        }
        TransfertPrepare& p = w.prepare;
        p.source = std::move(f.ouverte);
        const ResultatTransfert r = _preparer_transfert(etat_, f.filepath, std::move(dest_path), file_hash, false, p);
        if (r.issue != IssueTransfert::Confirme && w.ecartee_de && w.ecart) {
            // Never moved: its record goes (whatever the window settled
            // meanwhile to count this failure in order).
            _oublier_ecart(etat_, *w.ecartee_de, w.ecartee_vers);
        }
        if (r.issue == IssueTransfert::Erreur) {
            noter_echec(etat_, f.filepath, raison(r.erreur));
        }
        if (r.issue != IssueTransfert::Confirme) {
            return;
        }
        if (etat_.config.is_move) {
            p.meme_volume = f.same_volume_move;
        }
        w.cle = cle;
        // An older file goes to the normal place: later files of its
        // content are judged against it.
        w.is_duplicate = d.is_duplicate && !d.remplacer_copie_plus_recente;
        fenetre.ajouter(std::move(w));
    }

    // The file's transfer on its own, and its record.
    void transferer_seul(FichierEnCours& f, const std::string& cle, const fs::path& dest_path, bool apres_fenetre) {
        const DecisionDoublon& d = f.decision;
        const std::optional<std::string>& file_hash = f.empreinte.hash;
        fs::path deplacee;
        ResultatTransfert t;
        if (d.remplacer_copie_plus_recente) {
            FenetreTransferts& fenetre = *fenetre_;
            const auto reserve = [&fenetre](const fs::path& p) { return fenetre.reserve(p); };
            const auto forcer = [&] {
                const bool force = fenetre.regler_en_forcant();
                return run_.stop_demande() ? Forcage::Arret : force ? Forcage::Fait : Forcage::Echec;
            };
            const ResultatRemplacement rr =
                apres_fenetre ? _remplacer_copie_existante(etat_, *d.existing_duplicate_path, f.filepath, dest_path,
                                                           file_hash, reserve, forcer)
                              : _remplacer_copie_existante(etat_, *d.existing_duplicate_path, f.filepath, dest_path,
                                                           file_hash);
            const ResultatDeplacement& r = rr.copie;
            if (r.issue == IssueTransfert::Erreur) {
                noter_echec(etat_, f.filepath, raison(r.erreur));
                return;
            }
            if (r.issue == IssueTransfert::Ignore) {
                return;
            }
            deplacee = r.existing_moved_to_duplicate;
            t = rr.entrant;
        } else {
            t = _transfert_journalise(etat_, f.filepath, dest_path, file_hash);
        }
        const fs::path* ecartee_de = d.remplacer_copie_plus_recente ? &*d.existing_duplicate_path : nullptr;
        enregistrer(t, {cle, f.filepath, dest_path, dest_path, file_hash, d.is_duplicate, ecartee_de, deplacee});
    }

    // What the run records of a file of the window once its transfer is
    // settled. A copy sent aside straight is recorded at the normal place it
    // was decided for: the older file's arrival moves it aside in the
    // records.
    void conclure(const FenetreTransferts::Fichier& f, const ResultatTransfert& t) {
        const TransfertPrepare& p = f.prepare;
        const fs::path& contenu = f.normale_ecartee ? *f.normale_ecartee : p.dest_path;
        const fs::path* ecartee_de = f.ecartee_de ? &*f.ecartee_de : nullptr;
        enregistrer(t, {f.cle, p.filepath, p.dest_path, contenu, p.file_hash, f.is_duplicate, ecartee_de,
                        f.ecartee_vers});
    }

    // What the run records of a file whose transfer is settled, alone or
    // with its group.
    void enregistrer(const ResultatTransfert& t, const Arrivee& a) {
        if (t.issue != IssueTransfert::Confirme) {
            if (a.ecartee_de) {
                // The older file did not arrive: the newer copy goes back so
                // the content keeps a file at its normal place.
                _retablir_copie_existante(etat_, a.ecartee_vers, *a.ecartee_de, a.hash);
            }
            if (t.issue == IssueTransfert::Erreur) {
                noter_echec(etat_, a.source, raison(t.erreur));
            }
            return;
        }
        if (a.hash && !a.hash->empty()) {
            _maj_contenus(etat_, *a.hash, a.contenu, a.ecartee_de != nullptr);
        }
        if (a.ecartee_de) {
            compteurs_.doublons_trouves += 1;
            registre_.ecarter(*a.ecartee_de, a.ecartee_vers);
            registre_.normal(a.cle, a.source, a.destination, a.destination);
        } else if (a.doublon) {
            compteurs_.doublons_trouves += 1;
            registre_.doublon(a.source, a.destination);
        } else {
            compteurs_.fichiers_ranges += 1;
            noter_normal(registre_, a.cle, a.source, a.contenu, a.hash);
        }
    }

    // --- the run's state, in the order it is made ---

    OperationRun& run_;
    const UiPoster& poster_;
    const Language lang_;
    const FinsOperation& fins_;
    const std::shared_ptr<const sorting::OperationConfig> snapshot_;
    const sorting::OperationConfig& config_;
    std::future<sorting::CacheDepart> cache_lu_;
    std::vector<std::string> fichiers_a_traiter_;
    std::vector<TailleEnregistree> tailles_;
    std::optional<SizeSet> tailles_sources_;
    std::int64_t nombre_total_ = 0;
    sorting::IndexationDestination indexation_;
    EtatTri etat_;
    std::shared_ptr<sorting::MagasinChemins> chemins_;
    bool verification_globale_ = false;
    std::optional<BoutsContenus> bouts_;
    double poids_fait_ = 0.0;
    std::optional<ProgressionFichiers> progression_;
    std::optional<HachageAnticipe> avance_;
    std::future<void> details_lus_;
    RegistreDetails registre_;
    Compteurs compteurs_;
    std::optional<FenetreTransferts> fenetre_;
    bool groupes_permis_ = false;
    platform::TableParTexte<bool> volumes_;
    std::optional<DossiersSources> dossiers_sources_;
    fs::path racine_destination_;
    std::optional<sorting::DossiersDestination> dossiers_destination_;
    std::shared_ptr<sorting::DateCache> dates_tri_;
    std::int64_t index_ = 0;
    ListeTextes fichiers_traites_;
};

}  // namespace

void _worker_tri(const std::shared_ptr<OperationRun>& run, Language lang, const FinsOperation& fins) {
    const UiPoster poster = run->poster();
    run->_noter_fichier_en_cours(std::nullopt, true);
    try {
        TriEnCours tri(*run, poster, std::move(lang), fins);
        tri.mener();
    } catch (...) {
        poster_erreur_en_cours(poster, fins, "Erreur inattendue dans le worker du tri");
    }
}

}  // namespace quenza::operations
