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

// What the run records of a file whose transfer is settled.
void conclure(EtatTri& etat, RegistreDetails& registre, Compteurs& compteurs, const FenetreTransferts::Fichier& f,
              const ResultatTransfert& t) {
    const TransfertPrepare& p = f.prepare;
    if (t.issue != IssueTransfert::Confirme) {
        if (f.ecartee_de) {
            // The older file did not arrive: the newer copy goes back so the
            // content keeps a file at its normal place.
            _retablir_copie_existante(etat, f.ecartee_vers, *f.ecartee_de, p.file_hash);
        }
        if (t.issue == IssueTransfert::Erreur) {
            noter_echec(etat, p.filepath, raison(t.erreur));
        }
        return;
    }
    // A copy sent aside straight is recorded at the normal place it was
    // decided for: the older file's arrival moves it aside in the records.
    const fs::path& arrivee = f.normale_ecartee ? *f.normale_ecartee : p.dest_path;
    if (p.file_hash && !p.file_hash->empty()) {
        _maj_contenus(etat, *p.file_hash, arrivee, f.ecartee_de.has_value());
    }
    if (f.ecartee_de) {
        compteurs.doublons_trouves += 1;
        registre.ecarter(*f.ecartee_de, f.ecartee_vers);
        registre.normal(f.cle, p.filepath, p.dest_path, p.dest_path);
    } else if (f.is_duplicate) {
        compteurs.doublons_trouves += 1;
        registre.doublon(p.filepath, p.dest_path);
    } else {
        compteurs.fichiers_ranges += 1;
        noter_normal(registre, f.cle, p.filepath, arrivee, p.file_hash);
    }
}

// Files passed unhashed at their turns, handed back as this file of their
// size changed after its blocks were read: from now on they are known by
// their contents where they arrived, as if hashed at their turns. The window
// is settled first, so each is where it goes. `traites`: the texts of the
// files whose turns are over, by position. False when a stop was asked
// meanwhile.
bool connaitre_passes(OperationRun& run, EtatTri& etat, RegistreDetails& registre, FenetreTransferts& fenetre,
                      const ListeTextes& traites, const std::vector<BoutsContenus::Passe>& passes) {
    fenetre.vider();
    if (run.stop_demande()) {
        return false;
    }
    const HistoriqueTri& historique = etat.historique_deplacement;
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
            _hash_avec_cache(arrivee, &etat.cache, etat.checkpoint, &run.donnees().cache_hashes_modifie);
        if (h && !h->empty() && etat.hashes_vrais.find(*h) == etat.hashes_vrais.end()) {
            _maj_contenus(etat, *h, arrivee, false);
            registre.connaitre_par_final(arrivee);
        }
    }
    return true;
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

// One file of the loop, from the volume test to its record (the per-file
// guard: a file-system failure counts the file and the run goes on). A
// move on the destination's volume or a copy joins the window and is
// settled with it; anything else settles the window, then runs alone.
void trier_un_fichier(OperationRun& run, EtatTri& etat, RegistreDetails& registre, Compteurs& compteurs,
                      FenetreTransferts& fenetre, bool groupes_permis, const fs::path& filepath,
                      TailleEnregistree taille, std::int64_t index,
                      std::int64_t nombre_total, ProgressionFichiers& progression, double poids_fait,
                      HashAvance* avance, const DateAvance* date_avance,
                      platform::TableParTexte<bool>& volumes, DossiersSources& dossiers, BoutsContenus* bouts,
                      const ListeTextes& traites, const fs::path& racine,
                      sorting::DossiersDestination& dossiers_destination) {
    const sorting::OperationConfig& config = etat.config;
    try {
        // Whether a file's folder is on the destination's volume, asked once
        // per folder of the source.
        const auto sur_le_volume = [&] {
            const std::string& texte = filepath.native();
            const std::string_view dossier =
                texte.find('/') == std::string::npos ? std::string_view() : dossier_de(texte);
            if (auto it = volumes.find(dossier); it != volumes.end()) {
                return it->second;
            }
            const bool meme = sorting::_meme_volume(filepath, racine);
            if (volumes.size() < 65536) {
                volumes.emplace(std::string(dossier), meme);
            }
            return meme;
        };
        const bool same_volume_move = config.is_move && sur_le_volume();
        // A window of moves made as copies takes the moves to another
        // volume; one of moves, those on one volume.
        const bool joint_au_groupe = !config.is_move || (fenetre.par_copie() ? !same_volume_move : same_volume_move);
        const std::size_t rang = static_cast<std::size_t>(index - 1);
        sorting::SourceOuverte ouverte;
        if (same_volume_move && groupes_permis && !fenetre.par_copie()) {
            // For reading when its turn is to read one byte of it: neither
            // passed by its blocks nor read in full.
            const bool lecture = !(bouts && bouts->seul_de_ses_bouts(rang)) &&
                                 !_hachage_complet_prevu(taille, false, run.donnees());
            ouverte = ouvrir_au_debut(dossiers, filepath, lecture);
        }
        const struct ::stat* vu_ouvert = ouverte.ouverte() ? &ouverte.etat() : nullptr;
        const int fd_lecture = ouverte.ouverte() && ouverte.lisible() ? ouverte.fd() : -1;
        Empreinte empreinte;
        if (bouts) {
            BoutsContenus::Tour tour = bouts->tour(rang, filepath, taille, etat.cache, run.donnees(),
                                                   progression.compter_blocs(etat.checkpoint), avance,
                                                   !same_volume_move, vu_ouvert, fd_lecture);
            // A stop asked while the window is settled ends the run before
            // this file is begun.
            if (!tour.a_hacher.empty() && !connaitre_passes(run, etat, registre, fenetre, traites, tour.a_hacher)) {
                return;
            }
            empreinte = std::move(tour.empreinte);
        } else if (vu_ouvert) {
            empreinte = _empreinte_vue(filepath, vu_ouvert, taille, etat.cache, !same_volume_move, run.donnees(),
                                       progression.compter_blocs(etat.checkpoint), avance, fd_lecture);
        } else {
            empreinte = _empreinte_utile(filepath, taille, etat.cache, !same_volume_move, run.donnees(),
                                         progression.compter_blocs(etat.checkpoint), avance);
        }
        if (!empreinte.lisible) {
            fenetre.vider();
            etat.erreurs += 1;
            log_error("Fichier non range (illisible) : " + log_name(filepath));
            etat.echecs.push_back({filepath, "fichier illisible ou disparu"});
            return;
        }
        if (_poster_fichier(index, nombre_total)) {
            progression.poster(poids_fait, index);
        }
        const std::optional<std::string>& file_hash = empreinte.hash;
        // Settles the window before this file's decision needs it in place.
        // A stop asked meanwhile ends the run before this file is begun, as
        // it would have between two files.
        const auto regler_avant = [&] {
            fenetre.vider();
            return !run.stop_demande();
        };
        // The same content in the window: a file of it that goes to its
        // normal place stands for the file there, judged by its source as it
        // is still there (the times it had before its move). An incoming
        // file older than it joins the group with its move aside, settled
        // once it has arrived (a move across volumes needs it in place
        // first). A window whose files of that content are all duplicates
        // changes nothing of the decision on disk.
        std::optional<DecisionDoublon> dans_fenetre;
        std::optional<std::int64_t> taille_ecartee;
        if (file_hash) {
            if (const FenetreTransferts::Fichier* w = fenetre.place_normale(*file_hash)) {
                const TransfertPrepare& wp = w->prepare;
                const bool plus_ancien =
                    config.is_move && etat.date_creation
                        ? _entrant_plus_ancien_doublon(filepath, wp.filepath, wp.avant, run, date_avance, true)
                        : _entrant_plus_ancien_doublon(filepath, wp.filepath, run, date_avance, true);
                if (plus_ancien && groupes_permis && (!config.is_move || (same_volume_move && !fenetre.par_copie()))) {
                    DecisionDoublon d;
                    d.is_duplicate = true;
                    d.existing_duplicate_path = wp.dest_path;
                    d.remplacer_copie_plus_recente = true;
                    d.dossier_cible = dossiers_destination.dossier(filepath).chemin;
                    dans_fenetre = std::move(d);
                    taille_ecartee = wp.signature.size;
                } else if (plus_ancien) {
                    if (!regler_avant()) {
                        return;
                    }
                } else {
                    DecisionDoublon d;
                    d.is_duplicate = true;
                    d.existing_duplicate_path = wp.dest_path;
                    d.dossier_cible = sorting::_dossier_doublons(racine, config.lang);
                    dans_fenetre = std::move(d);
                }
            }
        }

        const DecisionDoublon d =
            dans_fenetre ? std::move(*dans_fenetre)
                         : _decision_doublon(etat, filepath, file_hash, run, date_avance, dossiers_destination, racine);
        // A file whose newer copy is to move aside joins too (a copy's own
        // newer copy of the window was settled above).
        const bool groupe = groupes_permis && joint_au_groupe &&
                            !(config.is_move && !same_volume_move && d.remplacer_copie_plus_recente);
        // A move across volumes that displaces a copy cannot join: its two
        // lines are forced by the window's sync, the window settled first,
        // instead of one more.
        const bool apres_fenetre = groupes_permis && config.is_move && d.remplacer_copie_plus_recente && !groupe;
        if (!groupe && !apres_fenetre && !fenetre.vide() && !regler_avant()) {
            return;
        }
        const auto cle = cle_groupe(d.dossier_cible, racine);
        if (!cle) {
            noter_echec(etat, filepath, "dossier cible hors de la destination : " + d.dossier_cible.string());
            return;
        }
        if (sorting::FsStatus st = _creer_dossier_tri(etat, d.dossier_cible); !st) {
            noter_echec(etat, filepath, raison(st));
            return;
        }
        // Chosen before the existing copy moves away: the incoming file never
        // takes a name that was in use a moment ago. A name a file of the
        // window is about to take counts as taken.
        // Names are tried in the folder held open for the file, where it
        // goes: no walk of the whole path per name.
        const int dossier_fd = etat.racine_destination ? etat.racine_destination->held_fd(d.dossier_cible) : -1;
        fs::path dest_path = _obtenir_chemin_unique(
            d.dossier_cible, filepath.filename().string(), [&fenetre](const fs::path& p) { return fenetre.reserve(p); },
            dossier_fd);

        if (groupe) {
            FenetreTransferts::Fichier f;
            if (d.remplacer_copie_plus_recente) {
                const auto reserve = [&fenetre](const fs::path& p) { return fenetre.reserve(p); };
                // A newer copy still pending in the window moves aside at
                // this file's turn, once it has arrived, under a name chosen
                // now. One on disk is one more entry of the group, its line
                // forced with the group's: a sync per copy moved aside would
                // cost more than the group's copies.
                ResultatDeplacement r = _choisir_ecart(etat, *d.existing_duplicate_path, reserve);
                if (r.issue == IssueTransfert::Confirme) {
                    if (taille_ecartee) {
                        f.ecart_apres_arrivee = taille_ecartee;
                    } else {
                        std::size_t position = 0;
                        r.issue = _journaliser_ecart(etat, *d.existing_duplicate_path, r.existing_moved_to_duplicate,
                                                     file_hash, std::nullopt, false, position, r.erreur);
                        f.ecart = position;
                    }
                }
                if (r.issue == IssueTransfert::Erreur) {
                    noter_echec(etat, filepath, raison(r.erreur));
                }
                if (r.issue != IssueTransfert::Confirme) {
                    return;
                }
                f.ecartee_de = *d.existing_duplicate_path;
                f.ecartee_vers = r.existing_moved_to_duplicate;
            }
            TransfertPrepare& p = f.prepare;
            p.source = std::move(ouverte);
            const ResultatTransfert r = _preparer_transfert(etat, filepath, std::move(dest_path), file_hash, false, p);
            if (r.issue != IssueTransfert::Confirme && f.ecartee_de && f.ecart) {
                // Never moved: its record goes (whatever the window settled
                // meanwhile to count this failure in order).
                _oublier_ecart(etat, *f.ecartee_de, f.ecartee_vers);
            }
            if (r.issue == IssueTransfert::Erreur) {
                noter_echec(etat, filepath, raison(r.erreur));
            }
            if (r.issue != IssueTransfert::Confirme) {
                return;
            }
            if (config.is_move) {
                p.meme_volume = same_volume_move;
            }
            f.cle = *cle;
            // An older file goes to the normal place: later files of its
            // content are judged against it.
            f.is_duplicate = d.is_duplicate && !d.remplacer_copie_plus_recente;
            fenetre.ajouter(std::move(f));
            return;
        }

        fs::path deplacee;
        ResultatTransfert t;
        if (d.remplacer_copie_plus_recente) {
            const auto reserve = [&fenetre](const fs::path& p) { return fenetre.reserve(p); };
            const auto forcer = [&] {
                const bool force = fenetre.regler_en_forcant();
                return run.stop_demande() ? Forcage::Arret : force ? Forcage::Fait : Forcage::Echec;
            };
            const ResultatRemplacement rr =
                apres_fenetre ? _remplacer_copie_existante(etat, *d.existing_duplicate_path, filepath, dest_path,
                                                           file_hash, reserve, forcer)
                              : _remplacer_copie_existante(etat, *d.existing_duplicate_path, filepath, dest_path,
                                                           file_hash);
            const ResultatDeplacement& r = rr.copie;
            if (r.issue == IssueTransfert::Erreur) {
                noter_echec(etat, filepath, raison(r.erreur));
                return;
            }
            if (r.issue == IssueTransfert::Ignore) {
                return;
            }
            deplacee = r.existing_moved_to_duplicate;
            t = rr.entrant;
        } else {
            t = _transfert_journalise(etat, filepath, dest_path, file_hash);
        }
        if (t.issue != IssueTransfert::Confirme) {
            if (d.remplacer_copie_plus_recente) {
                // The older file did not arrive: the newer copy goes back so
                // the content keeps a file at its normal place.
                _retablir_copie_existante(etat, deplacee, *d.existing_duplicate_path, file_hash);
            }
            if (t.issue == IssueTransfert::Erreur) {
                noter_echec(etat, filepath, raison(t.erreur));
            }
            return;
        }

        if (file_hash && !file_hash->empty()) {
            _maj_contenus(etat, *file_hash, dest_path, d.remplacer_copie_plus_recente);
        }
        if (d.remplacer_copie_plus_recente) {
            compteurs.doublons_trouves += 1;
            registre.ecarter(*d.existing_duplicate_path, deplacee);
            registre.normal(*cle, filepath, dest_path, dest_path);
        } else if (d.is_duplicate) {
            compteurs.doublons_trouves += 1;
            registre.doublon(filepath, dest_path);
        } else {
            compteurs.fichiers_ranges += 1;
            noter_normal(registre, *cle, filepath, dest_path, file_hash);
        }
    } catch (const std::system_error& e) {
        // filesystem_error included: an OS failure of this file only.
        noter_echec(etat, filepath, e.what());
    }
}

// Files may share a window only when no transfer can touch the other
// root's tree: the source and the destination, links resolved, lie apart.
bool racines_disjointes(const sorting::OperationConfig& config) {
    const auto source = sorting::_norm(fs::path(config.source));
    const auto destination = sorting::_norm(fs::path(config.destination));
    return source && destination && !sorting::sous_ou_egal(*source, *destination) &&
           !sorting::sous_ou_egal(*destination, *source);
}

}  // namespace

void _worker_tri(const std::shared_ptr<OperationRun>& run, Language lang, const FinsOperation& fins) {
    const UiPoster poster = run->poster();
    run->_noter_fichier_en_cours(std::nullopt, true);
    try {
        const auto snapshot = run->operation_snapshot();
        if (!snapshot) {
            throw std::logic_error("tri sans configuration");
        }
        const sorting::OperationConfig& config = *snapshot;
        // The hash cache's file is read (and its paths gone are looked for)
        // while the source is walked and dated: the index needs it only
        // then. Either end of the run waits for the reading first (it is
        // joined before any end is posted). That thread first grows the
        // descriptor table for the folders the run holds open (source and
        // destination, a share of the limit each, and the window's files),
        // so that this one never waits for it.
        std::future<sorting::CacheDepart> cache_lu = std::async(std::launch::async | std::launch::deferred, [] {
            platform::grow_descriptor_table(2 * 4096 + 512);
            return sorting::lire_cache_depart();
        });
        const auto attendre_cache = [&cache_lu] {
            if (cache_lu.valid()) {
                cache_lu.wait();
            }
        };

        // Held as texts for the rest of the run: a path object per file
        // would cost several times the text.
        std::vector<std::string> trouves = _enumerer_textes_source(config, *run, _progress_count(poster, lang));
        _poster_debut_dates(poster, lang, static_cast<std::int64_t>(trouves.size()));
        const ProgressCallback dates = _progress_dates(poster, lang);
        const sorting::DatingProgress dates_cb = [&dates](std::size_t n, std::size_t total) {
            dates(static_cast<std::int64_t>(n), static_cast<std::int64_t>(total));
        };
        auto ordonnee = sorting::_trier_fichiers_par_date_ancienne(std::move(trouves), *run, dates_cb, &config);
        // The walk's list is not needed beside the ordered one.
        std::vector<std::string>().swap(trouves);
        if (run->stop_demande() || !ordonnee) {
            attendre_cache();
            poster_arret(poster, fins, std::nullopt);
            return;
        }
        std::vector<std::string> fichiers_a_traiter = std::move(*ordonnee);
        ordonnee.reset();
        // Each file's recorded size, looked up once for the whole run.
        const std::vector<TailleEnregistree> tailles = tailles_enregistrees(fichiers_a_traiter, run->donnees());
        std::optional<SizeSet> tailles_sources = preparer_tailles_enregistrees(run->donnees(), tailles);
        oublier_tailles_par_chemin(run->donnees());

        // Counted before the index: nothing to sort needs no walk of the
        // destination, and a stop then cannot pass for an empty run.
        const auto nombre_total = static_cast<std::int64_t>(fichiers_a_traiter.size());
        if (nombre_total == 0) {
            attendre_cache();
            ResultatOperation vide;
            vide.is_simulation = false;
            _signaler_noms_invalides(run->donnees(), vide, true);
            poster_fin(poster, fins, std::move(vide));
            return;
        }

        sorting::IndexationOptions options;
        options.lang = config.lang;
        const ProgressCallback index_cb = _progress_index(poster, lang);
        options.progress_callback = [index_cb](std::int64_t n, std::int64_t total) { index_cb(n, total); };
        // The sizes serve the indexing only: not held again for the run.
        options.tailles_utiles = std::move(tailles_sources);
        options.checkpoint = run->checkpoint();
        options.cache_lu = [&cache_lu] { return cache_lu.get(); };
        sorting::IndexationDestination indexation =
            sorting::_obtenir_indexation_destination(fs::path(config.destination), options);
        if (indexation.arretee()) {
            poster_arret(poster, fins, std::nullopt);
            return;
        }
        options.tailles_utiles.reset();
        run->donnees().operation_tailles_destination = std::move(indexation.tailles_destination);

        EtatTri etat;
        etat.config = config;
        // The roots are held from here: a share that goes away leaves an
        // empty folder at its mount point, which must never be filled.
        // A destination the user named that is not there yet is made now, as
        // a sort always did; from here on the root itself is never made.
        {
            std::error_code ec;
            if (!fs::exists(fs::symlink_status(fs::path(config.destination), ec))) {
                fs::create_directories(fs::path(config.destination), ec);
            }
        }
        etat.racine_destination = sorting::RootGuard::take(fs::path(config.destination));
        etat.racine_source = sorting::RootGuard::take(fs::path(config.source));
        if (!etat.racine_destination || !etat.racine_source) {
            poster_injoignable(poster, fins, std::nullopt,
                               etat.racine_destination ? RacinePerdue::Source : RacinePerdue::Destination);
            return;
        }
        etat.operation_id = new_uuid_hex();
        etat.operation_input_count = nombre_total;
        etat.checkpoint = run->checkpoint();
        OperationRun* ctx = run.get();
        etat.date_creation = [ctx](const fs::path& p) { return _date_creation_fichier(p, *ctx); };
        // Where the run's creation times are the file system's own (not a
        // run made to give others, as a test's), a source opened already
        // has its time read through its descriptor: what its path gives.
        if (typeid(*ctx) == typeid(OperationRun)) {
            etat.date_creation_ouverte = [](int fd) { return platform::creation_time_ns(fd).value_or(0); };
        }
        etat.hashes_vrais = std::move(*indexation.index);
        etat.cache = std::move(indexation.cache);
        // One store of paths for every record of the run: a file's source and
        // destination are kept once, whatever records name them.
        const auto chemins = std::make_shared<sorting::MagasinChemins>();
        etat.historique_deplacement.partager_magasin(chemins);
        etat.origines_copie.partager_magasin(chemins);
        etat.dates_origine.partager_magasin(chemins);
        etat.hashes_vrais.partager_magasin(chemins);

        const bool verification_globale =
            !(config.is_move && sorting::_meme_volume(fs::path(config.source), fs::path(config.destination)));
        // A move within one volume is not verified: files of a shared size
        // whose first and last blocks meet no other's are not read in full
        // at their turns. A verified transfer needs every hash.
        std::optional<BoutsContenus> bouts;
        if (!verification_globale) {
            bouts.emplace(fichiers_a_traiter, tailles, run->donnees(), etat.cache, etat.checkpoint,
                          fils_hachage_anticipe());
            if (run->stop_demande()) {
                poster_arret(poster, fins, std::nullopt);
                return;
            }
        }
        const auto poids_de = [&](std::size_t i) {
            return bouts ? bouts->poids(i, tailles[i], run->donnees())
                         : _poids_progression(tailles[i], verification_globale, run->donnees());
        };
        double poids_total = 0.0;
        for (std::size_t i = 0; i < tailles.size(); ++i) {
            poids_total += poids_de(i);
        }
        if (poids_total == 0.0) {
            poids_total = 1.0;
        }
        double poids_fait = 0.0;
        ProgressionFichiers progression(poster, poids_total, [lang, nombre_total](std::int64_t i) {
            return _message_tri(lang, i, nombre_total);
        });

        // The files the loop will read in full are hashed ahead, and the
        // videos among them, which may meet a duplicate, have their date
        // read ahead for its tie-break; either is used only while its file's
        // status is unchanged. The threads are joined before any end is
        // posted.
        const DonneesOperation& lues = run->donnees();
        std::optional<HachageAnticipe> avance;
        avance.emplace(
            fichiers_a_traiter,
            [&](std::size_t i, const fs::path&) {
                return bouts ? bouts->complet_prevu(i, tailles[i], lues)
                             : _hachage_complet_prevu(tailles[i], verification_globale, lues);
            },
            etat.cache, *run, HachageAnticipe::Ecritures::Quelconques, HachageAnticipe::DateVoulue(_date_video_lue));

        // The record the run's end replaces is read whole first, to keep a
        // damaged one: that is done beside the loop, and the end finds it
        // known sound unless it changed since. Joined at every end.
        std::future<void> details_lus = std::async(std::launch::async | std::launch::deferred, [] {
            try {
                garder_details_endommages();
            } catch (...) {
                // The end reads it again itself.
            }
        });

        RegistreDetails registre;
        registre.partager_magasin(chemins);
        Compteurs compteurs;
        // A move whose roots lie on two volumes copies on the copy threads
        // in groups, as a copy sort does, each source removed once its group
        // is in place.
        FenetreTransferts fenetre(
            etat, [&](const FenetreTransferts::Fichier& f, const ResultatTransfert& t) { conclure(etat, registre, compteurs, f, t); },
            FenetreTransferts::fils_copie_defaut(), 0, config.is_move && verification_globale);
        etat.avant_echec = [&fenetre] { fenetre.vider(); };
        fenetre.racines_perdues_avec([&etat] { return _racine_perdue(etat) != RacinePerdue::Aucune; });
        const bool groupes_permis = racines_disjointes(config);
        // What was filed stays filed and journalled, for the undo.
        const auto finir_si_racine_perdue = [&] {
            const RacinePerdue perdue = _racine_perdue(etat);
            if (perdue == RacinePerdue::Aucune) {
                return false;
            }
            // Nothing more goes into a root gone: the moves not yet made
            // stay where they are.
            fenetre.abandonner();
            etat.avant_echec = nullptr;
            avance.reset();
            _retirer_temporaires_en_suspens(etat);
            _synchroniser_copies(etat);
            etat.journal.close();
            log_error(std::string("Tri arrêté : ") +
                      (perdue == RacinePerdue::Source ? "source" : "destination") + " injoignable");
            poster_injoignable(poster, fins, id_journalise(etat), perdue);
            return true;
        };
        platform::TableParTexte<bool> volumes;
        DossiersSources dossiers_sources;
        const fs::path racine_destination(config.destination);
        // Each folder of the run built once, as the forecast builds them.
        sorting::DossiersDestination dossiers_destination(racine_destination, &etat.config, *run, etat.config.lang);
        // Each file's date is needed only until its folder is decided: it
        // goes at the end of its turn (a file of the window is decided
        // already), so the dates are never all held beside the records.
        const std::shared_ptr<sorting::DateCache> dates_tri = run->operation_date_cache();
        std::int64_t index = 0;
        // Every file the run set out to process, for its result, kept by the
        // run's store, where its records name it already: the list's own text
        // of a file goes once its turn is over (the hashing pool only reads
        // the files ahead of the loop).
        ListeTextes fichiers_traites(std::vector<std::string>(), chemins);
        const auto tour_fini = [&](std::string& texte) {
            fichiers_traites.push_back(texte);
            std::string().swap(texte);
        };
        for (std::string& texte : fichiers_a_traiter) {
            if (index > 0) {
                tour_fini(fichiers_a_traiter[static_cast<std::size_t>(index - 1)]);
            }
            const sorting::OubliDate oubli{dates_tri.get(), texte};
            ++index;
            // A pause waits here with the window's moves not yet made; a
            // stop leaves them unmoved (each move's own checkpoint, in the
            // window, sees it too).
            if (!run->controle_point()) {
                fenetre.vider();
                avance.reset();
                // What was filed stays filed and journalled; the end of a
                // stopped sort and the next start read the journal.
                _retirer_temporaires_en_suspens(etat);
                _synchroniser_copies(etat);
                etat.journal.close();
                poster_arret(poster, fins, id_journalise(etat));
                return;
            }
            const std::size_t position = static_cast<std::size_t>(index - 1);
            const TailleEnregistree taille = tailles[position];
            const double poids = poids_de(position);
            run->_noter_fichier_en_cours(texte);
            const fs::path filepath(texte);
            // While the file is read for its hash the bar moves with the
            // read; the per-file post, after the read, counts it whole.
            progression.fichier(poids_fait, poids, index);
            HashAvance* en_avance = avance->prendre(static_cast<std::size_t>(index - 1), [&progression](std::uint64_t lus) {
                progression.octets_lus(lus);
            });
            poids_fait += poids;
            const std::int64_t erreurs_avant = etat.erreurs;
            const std::uint64_t groupes_avant = fenetre.groupes_regles();
            const std::size_t fiches_avant = etat.historique_deplacement.size();
            trier_un_fichier(*run, etat, registre, compteurs, fenetre, groupes_permis, filepath, taille, index,
                             nombre_total, progression, poids_fait, en_avance, avance->date_prise(), volumes,
                             dossiers_sources, bouts ? &*bouts : nullptr, fichiers_traites, racine_destination,
                             dossiers_destination);
            // A file passed unhashed keeps its record's position, where its
            // content is looked for if a file of its size changes later.
            if (bouts && bouts->seul_de_ses_bouts(position)) {
                const std::size_t fiches = etat.historique_deplacement.size();
                if (fiches > fiches_avant && fiches - 1 < BoutsContenus::SANS_NOTE &&
                    etat.historique_deplacement.source_est(fiches - 1, texte)) {
                    bouts->noter_passe(position, static_cast<std::uint32_t>(fiches - 1));
                }
            }
            // A failure may be the root gone, and a group read its files
            // and filed them well before the last of them was put in place:
            // then nothing more is begun.
            if ((etat.erreurs != erreurs_avant || fenetre.groupes_regles() != groupes_avant) &&
                finir_si_racine_perdue()) {
                return;
            }
        }
        if (index > 0) {
            tour_fini(fichiers_a_traiter[static_cast<std::size_t>(index - 1)]);
        }
        fenetre.vider();
        if ((etat.erreurs != 0 || fenetre.groupes_regles() != 0) && finir_si_racine_perdue()) {
            return;
        }
        etat.avant_echec = nullptr;
        avance.reset();
        bouts.reset();
        if (fenetre.arretee()) {
            // A stop seen before the last moves: what was filed stays filed
            // and journalled, as for a stop between two files.
            _retirer_temporaires_en_suspens(etat);
            _synchroniser_copies(etat);
            etat.journal.close();
            poster_arret(poster, fins, id_journalise(etat));
            return;
        }

        // Every line is written: the journal is closed before its compaction
        // deletes it, and every copy is durable before the run ends.
        _retirer_temporaires_en_suspens(etat);
        _synchroniser_copies(etat);
        etat.journal.close();
        if (config.is_move && config.clean_empty) {
            sorting::_nettoyer_dossiers_vides(fs::path(config.source));
        }
        // The cache is saved while the records are written out, neither
        // waiting on the other's flushes; the save ends before the run's end
        // is posted. What only the loop needed goes before the records are
        // written out.
        std::future<void> cache_sauve =
            std::async(std::launch::async | std::launch::deferred,
                       [cache = std::move(etat.cache)] { sorting::_sauvegarder_cache_hashes(cache); });
        sorting::HashCache().swap(etat.cache);
        sorting::DestinationIndex().swap(etat.hashes_vrais);
        decltype(etat.origines_copie)().swap(etat.origines_copie);
        decltype(etat.dates_origine)().swap(etat.dates_origine);
        if (!etat.historique_deplacement.empty()) {
            etat.historique_deplacement.nombre_doublons(compteurs.doublons_trouves);
            // The records are written out one at a time, each made text only
            // while it is written: a run never holds its whole history as
            // text beside the records.
            const auto& fiches = etat.historique_deplacement;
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
            details_lus.wait();
            if (!compacter_journal_undo(liste)) {
                etat.erreurs += 1;
            }
            // The summary reads the records through the same views.
            const auto fiche = [&](std::size_t i) -> const VueEntree& {
                fiches.lire(i, lue);
                return lue.vue();
            };
            if (!ecrire_resume_fiches(fiches.size(), fiche)) {
                etat.erreurs += 1;
            }
        }

        cache_sauve.wait();

        ResultatOperation resultat;
        resultat.fichiers_valides = compteurs.fichiers_ranges;
        resultat.doublons = compteurs.doublons_trouves;
        resultat.repartition = registre.repartition();
        resultat.is_simulation = false;
        resultat.erreurs = etat.erreurs;
        std::vector<std::string>().swap(fichiers_a_traiter);
        resultat.details = SortResultDetails{registre.prendre_details(), std::move(fichiers_traites), {}};
        resultat.echecs = std::move(etat.echecs);
        _signaler_noms_invalides(run->donnees(), resultat, true);
        poster_fin(poster, fins, std::move(resultat));
    } catch (...) {
        poster_erreur_en_cours(poster, fins, "Erreur inattendue dans le worker du tri");
    }
}

}  // namespace quenza::operations
