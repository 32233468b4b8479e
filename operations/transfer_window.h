#pragma once

// The files of a sort whose "pending" lines are written and whose transfers
// are not yet settled, settled in groups: one forced write per group, no
// file moved nor copy named before its line is on the disk, results and
// lines in the walk's order. What a group is, when lines are forced and the
// window is flushed, and what runs on which thread: transfer_window.md. The
// copy side (the copy threads, and the settling of a group of copies or of
// moves made as copies) is in transfer_window_copies.cpp.

#include "operations/journalled_transfer.h"
#include "platform/text_hash.h"

#include <sys/types.h>

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <unordered_set>
#include <utility>
#include <vector>

namespace quenza::operations {

namespace fs = std::filesystem;

// The letter-case folded key of a destination path, under which the window
// holds the names it is about to take. Each folder is folded once for the
// files that go into it (a run's files go into few folders), and folding is
// the same part by part.
class ClesReservees {
public:
    std::string cle(const std::string& chemin);
    // The whole text folded at once.
    static std::string plier(std::string_view texte);

private:
    // Folders folded so far, a bounded number.
    static constexpr std::size_t DOSSIERS_MAX = 4096;
    platform::TableParTexte<std::string> dossiers_;
};

class FenetreTransferts {
public:
    // Moves per group; copies per group at most, and the bytes a group of
    // copies holds in temporaries at most (a file larger alone makes its
    // group). A group of copies pays one flush of the whole file system, so
    // small files make larger groups; each copy of a group keeps its
    // temporary open until the group is settled, so never more than an
    // eighth of the process's descriptors (and never fewer than a group of
    // moves).
    static constexpr std::size_t GROUPE_DEPLACEMENTS = 64;
    static constexpr std::size_t GROUPE_COPIES = 1024;
    static constexpr std::int64_t GROUPE_OCTETS_COPIES = 256LL << 20;
    // Threads a group of copies takes its names on, side by side, on a share.
    static constexpr unsigned FILS_DE_NOMMAGE = 8;

    struct Fichier {
        TransfertPrepare prepare;
        // Its group key and whether it goes to the duplicates folder.
        std::string cle;
        bool is_duplicate = false;
        // Set by the window: the journal's opening its line went to, and the
        // names it holds while in the window (letter case folded).
        std::uint64_t ouverture = 0;
        std::vector<std::string> reservees;
        // The newer copy this older file's arrival moves aside (from, to):
        // the run confirms the displacement once the file is in place, or
        // puts the copy back. Both names count as taken while the file is
        // in the window. When the copy is a file of the group, its record
        // and line are made at the file's turn, once it has arrived, the
        // line forced alone, then it moves aside (`ecart_apres_arrivee`, its
        // size). When it was on disk as the file joined, it is settled by
        // the window just before the file, its record at `ecart`, its line
        // forced with the group's (a copy group's once, beside its copies'
        // bytes).
        std::optional<fs::path> ecartee_de;
        fs::path ecartee_vers;
        std::optional<std::size_t> ecart;
        std::optional<std::int64_t> ecart_apres_arrivee;
        // A newer copy of the group whose line was still kept back when
        // this file joined goes to the duplicates folder straight from its
        // source instead (`ecart_direct` here; on the copy, the normal place
        // it was decided for, `normale_ecartee`): no line between two
        // renames. Once the copy has arrived this file moves even past a
        // stop, as the second half of one move; if it does not arrive, the
        // copy is put back at its normal place.
        bool ecart_direct = false;
        std::optional<fs::path> normale_ecartee;
    };
    // What the run records of a settled file (its result, in walk order).
    using Conclusion = std::function<void(const Fichier&, const ResultatTransfert&)>;

    // `fils_copie` threads copy (0: each copy is made when settled, on the
    // sort's thread). Holds at most `groupe` files (0: a group of its kind,
    // `groupe_defaut`). With `deplacements_par_copie`, a move sort's window
    // takes moves to another volume, made as copies then removals (moves on
    // one volume then never join it).
    FenetreTransferts(EtatTri& etat, Conclusion conclure, std::size_t fils_copie = fils_copie_defaut(),
                      std::size_t groupe = 0, bool deplacements_par_copie = false);
    // Joins the copy threads; settles nothing (a run ending on an
    // unexpected error leaves its unsettled lines to the next start).
    ~FenetreTransferts();
    FenetreTransferts(const FenetreTransferts&) = delete;
    FenetreTransferts& operator=(const FenetreTransferts&) = delete;

    bool vide() const { return fichiers_.empty() && en_vol_.empty(); }
    // Its files are copies, or moves made as copies: a move on one volume
    // does not join.
    bool par_copie() const { return copies_; }
    std::size_t taille() const { return fichiers_.size(); }
    // A file of the window has this content.
    bool contient_hash(const std::string& hash) const;
    // The file of the window with this content that goes to its normal
    // place, if one: the latest, since a later one takes that place only
    // from an earlier one it moves aside. A group being renamed that holds
    // this content is concluded first.
    const Fichier* place_normale(const std::string& hash);
    // A file of the window goes to this path (letter case ignored, so a
    // file system that ignores it is never asked for a name twice). A group
    // being renamed that holds this name is concluded first, so the name is
    // then asked of the disk.
    bool reserve(const fs::path& destination);
    // Asked once a group renamed on its own thread is concluded: true when
    // a root is gone, and then no file moves any more.
    void racines_perdues_avec(std::function<bool()> perdues) { racines_perdues_ = std::move(perdues); }

    // A prepared file joins: a copy begins at once on a copy thread; a
    // move waits for its group's sync. A full window settles first.
    void ajouter(Fichier fichier);
    // Settles every file, in order. A move is renamed only once its own
    // checkpoint, just before, lets it: a pause waits there, and a stop
    // leaves it and the rest of its group unmoved and listed as not sorted.
    void vider();
    // Ends the window with no move made, as a stop before its renames does
    // (a root gone: nothing more goes into it). Copies are settled as by
    // `vider`.
    void abandonner();
    // Settles the window as `vider` does and answers whether every journal
    // line written so far is forced to the disk: by the window's own sync,
    // or by one made here when the window had no move to settle. False when
    // they are not (a sync failed, or a stop came before the window's).
    // Lets a transfer that cannot join the window have its lines forced by
    // the window's sync instead of one more.
    bool regler_en_forcant();
    // A stop left moves of the window unmoved: the run ends as stopped.
    bool arretee() const { return arretee_; }
    // Groups settled so far: the run looks at its roots after each.
    std::uint64_t groupes_regles() const { return groupes_regles_; }

    // Copy threads of a run: min(4, processor count), 2 when unknown.
    static std::size_t fils_copie_defaut();
    // Files per group: GROUPE_DEPLACEMENTS for moves; for copies
    // GROUPE_COPIES, or an eighth of the descriptor limit when that is less;
    // half that for moves made as copies, which hold their sources open too.
    static std::size_t groupe_defaut(bool copies, bool deplacements_par_copie = false);

private:
    struct Copie {
        fs::path source;
        fs::path destination;
        sorting::SignatureSource signature;
        std::optional<CopieFaite> faite;
        // A move: its copy, and whether it is checked against the source's
        // bytes as read (no hash was known).
        std::optional<sorting::CopieDeplacee> deplacee;
        bool hacher_source = false;
        // Its line could not be written: no copy is made.
        bool refusee = false;
    };
    // What a copy thread makes of `c`.
    void copier(Copie& c) const;

    // Settles the first `n` files; `synchro`: the outcome of the sync begun
    // for them when they were sealed, else one is made here.
    void vider_deplacements(std::size_t n, std::optional<bool> synchro);
    // What the thread did of a group.
    struct Vol {
        std::vector<DeplacementFait> faits;
        // The thread renamed the files before `coupe`; the rest are
        // settled here, or left when it saw a stop (`arret`) or was told
        // to end (`laisse`).
        std::size_t coupe = 0;
        bool arret = false;
        bool laisse = false;
    };
    // Settles `groupe`, taken out of the window, in its order; with `vol`,
    // from what the thread did.
    void regler_groupe(std::deque<Fichier>& groupe, std::optional<bool> synchro, const Vol* vol);
    // The group's one sync before any of its files moves; false when its
    // lines are not all on the disk, and then no file of it moves
    // (`retirer_groupe`: their records go, each listed as not sorted).
    bool forcer_groupe(std::deque<Fichier>& groupe, std::optional<bool> synchro);
    void retirer_groupe(std::deque<Fichier>& groupe);
    // Files from `i` on, left by a stop: a file whose newer copy went aside
    // straight still ends that move.
    void laisser_depuis(std::deque<Fichier>& groupe, std::size_t i);
    void sceller();
    // `en_vol`: the group may be renamed on its own thread.
    void regler_scelles(bool en_vol);
    // The first `n` files out of the window and its questions.
    std::deque<Fichier> prendre(std::size_t n);
    // Lists each file as not moved.
    void laisser(std::deque<Fichier>& groupe);
    void laisser_fichier(Fichier& f);
    // The group renamed on its own thread.
    bool peut_voler(std::size_t n, bool durable) const;
    void envoler(std::size_t n);
    // Waits for that group and concludes it; `annuler`: no rename begins
    // any more.
    void conclure_vol(bool annuler = false);
    void renommer();
    void conclure_arrivee(Fichier& f, const std::function<ResultatTransfert()>& transfert);
    bool arrivee(const std::string& destination) const;
    // A file that goes aside straight from its source for `f`, sent there
    // if its line is still kept back.
    void ecarter_directement(Fichier& f);
    // A folder made for a file that now goes elsewhere is removed, while
    // empty and no other file of the window goes there.
    void liberer_dossier(const fs::path& dossier);
    // `f` moves its newer copy aside straight and that copy has arrived.
    bool lie_a_son_ecart(const Fichier& f) const;
    void vider_copies();
    // The group's copies, once the threads are done with them.
    std::deque<Copie> recueillir_copies();
    // One flush for the group's bytes, the lines of the moves aside of
    // newer copies on disk forced meanwhile: whether those lines are on
    // the disk.
    bool forcer_copies(const std::deque<Fichier>& groupe, std::deque<Copie>& faites);
    // The root looked at once for the group's copies: when it is lost, each
    // copy fails, its temporary dropped.
    void voir_racine(std::deque<Copie>& faites) const;
    // A group of copies taking its names, in three passes: the copies that
    // displace nothing first (`publiees`), then the lines of the moves
    // aside of the group's own newer copies, forced together (`lot`, and
    // `echecs` where a line failed), then the rest in order, each after its
    // checkpoint (`stoppee` once one said stop).
    struct CopiesEnReglement {
        CopiesEnReglement(std::deque<Fichier>& g, std::deque<Copie>& f, bool durables);
        std::deque<Fichier>& groupe;
        std::deque<Copie>& faites;
        const bool ecarts_durables;
        bool stoppee = false;
        std::vector<std::optional<ResultatTransfert>> publiees;
        std::unordered_set<std::string> arrivees_du_groupe;
        std::vector<std::optional<ResultatTransfert>> echecs;
        std::vector<bool> du_lot;
        std::vector<std::size_t> lot;
    };
    bool peut_publier(CopiesEnReglement& r);
    void publier_sans_ecart(CopiesEnReglement& r);
    // On a share, the names the group's copies that displace nothing take
    // side by side, by index in the group up to the first copy a stop
    // reached (a copy that will not take its name has none); empty
    // elsewhere, where they are taken one after the other.
    std::vector<std::optional<sorting::FsStatus>> nommer_ensemble(CopiesEnReglement& r,
                                                                  sorting::PublicationsDuGroupe& publications);
    void journaliser_ecarts_du_groupe(CopiesEnReglement& r);
    void conclure_copies(CopiesEnReglement& r);
    // A copy of the last pass: its move aside first, when it has one.
    void regler_copie(CopiesEnReglement& r, std::size_t i);
    // The rest of `vider_copies` for moves made as copies; `durable`: the
    // sync of their lines said yes. Once their lines are on the disk, each
    // copy takes its name, each folder named in is forced once, then each
    // source goes and its move is confirmed.
    void regler_deplacements_copies(std::deque<Fichier>& groupe, std::deque<Copie>& faites, bool durable);
    // Every line of `groupe` went to the journal open now.
    bool au_journal_ouvert(const std::deque<Fichier>& groupe) const;
    // Their lines may not be on the disk: no file of the group moves.
    void retirer_deplacements_copies(std::deque<Fichier>& groupe, std::deque<Copie>& faites);
    // A folder the group's copies were named in, by the folder itself: a
    // copy that followed a folder moved meanwhile sits in another one than
    // its path's first copy, and is forced there (`force`: how it went).
    struct DossierForce {
        dev_t dev;
        ino_t ino;
        fs::path chemin;
        int fd;
        std::error_code force;
    };
    // A group of moves made as copies being settled: each file's outcome
    // once known (none yet for a copy named and waiting for its source to
    // go), the folders named in and each file's among them, and whether a
    // stop was seen (or the window is being abandoned).
    struct DeplacementsEnReglement {
        DeplacementsEnReglement(std::deque<Fichier>& g, std::deque<Copie>& f, bool abandon);
        std::deque<Fichier>& groupe;
        std::deque<Copie>& faites;
        bool stoppee;
        std::vector<std::optional<ResultatTransfert>> issues;
        std::vector<DossierForce> dossiers;
        std::vector<std::size_t> dossier_de;
    };
    // Each copy takes its name after its own checkpoint, in order, and its
    // folder is noted (`noter_dossier`).
    void publier_deplacements(DeplacementsEnReglement& r);
    // The same on a share: the names taken side by side (see
    // nommer_ensemble).
    void publier_deplacements_ensemble(DeplacementsEnReglement& r);
    // The copy's checkpoint: false, its temporary dropped and its outcome
    // noted, once a stop was seen.
    bool peut_nommer_deplacement(DeplacementsEnReglement& r, std::size_t i);
    // The newer copy the file displaces goes aside just before its copy
    // takes its name: false, its temporary dropped and its outcome noted,
    // when it could not (the newer copy stays, the source too).
    bool ecarter_avant_nom(DeplacementsEnReglement& r, std::size_t i);
    // Its name taken (any thread: it touches only its own copy).
    ResultatTransfert nommer_copie(DeplacementsEnReglement& r, std::size_t i) const;
    // Its outcome noted: true when it has its name, else its temporary is
    // dropped.
    bool nommer_deplacement(DeplacementsEnReglement& r, std::size_t i, ResultatTransfert nommee);
    void noter_dossier(DeplacementsEnReglement& r, std::size_t i);
    // One flush per folder named in, before any source goes.
    void forcer_dossiers(DeplacementsEnReglement& r);
    // Each named copy's source goes, its folder forced, and its move is
    // confirmed.
    void retirer_sources(DeplacementsEnReglement& r);
    // The results, in the group's order.
    void conclure_deplacements(DeplacementsEnReglement& r);
    IssueTransfert regler(const Fichier& f, const std::function<ResultatTransfert()>& transfert);
    // The move aside `f` needs before it moves; false when `f` has been
    // concluded instead (it stays where it is).
    bool ecarter_avant(Fichier& f);
    // The same in steps for a copy of the window that `f` moves aside once
    // it arrived: its line and record, then (`finir_ecart`) the move aside,
    // once the line is forced or not (`force`).
    enum class LigneEcart { Aucune, Echec, Ecrite };
    struct EcartEnAttente {
        std::uint64_t ouverture = 0;
        std::size_t position = 0;
    };
    // While a group of moves is settled, an older file whose newer copy
    // arrived in the window has that copy's line forced alone on the
    // journal's thread (`attendu`) while the plain moves after it are made
    // (`avances`: they touch neither file nor name of it). `rattraper`
    // concludes the older file once the forcing ends, then those moves:
    // every record, line and result keeps the group's order.
    struct EcartEnCours {
        std::optional<std::size_t> attendu;
        EcartEnAttente attente;
        bool refusee = false;
        std::vector<std::pair<std::size_t, DeplacementFait>> avances;
    };
    void rattraper(std::deque<Fichier>& groupe, EcartEnCours& en_cours);
    LigneEcart ecrire_ligne_ecart(Fichier& f, EcartEnAttente& attente);
    bool finir_ecart(Fichier& f, const EcartEnAttente& attente, bool force);
    // The move aside of `f.ecart`, whose line is forced.
    bool ecarter_journalise(Fichier& f);
    void travailler();
    std::string cle_reservee(const fs::path& destination) const { return cles_.cle(destination.native()); }

    EtatTri& etat_;
    Conclusion conclure_;
    const bool copies_;
    const bool deplacements_;
    const std::size_t capacite_;
    bool en_reglement_ = false;
    bool arretee_ = false;
    // Moves made as copies being abandoned: none takes its name.
    bool abandon_ = false;
    // The outcome of the sync of the last settling of moves, when one ran.
    std::optional<bool> synchro_;
    std::int64_t octets_ = 0;
    std::uint64_t groupes_regles_ = 0;

    std::deque<Fichier> fichiers_;
    // Moves: the first files of the window, sealed, whose sync is under way
    // (refused by the test seam when `scelle_refuse_`).
    std::size_t scelles_ = 0;
    bool scelle_refuse_ = false;
    // Its sync's outcome, once answered before its turn (a group renamed on
    // its own thread concluded meanwhile).
    std::optional<bool> scelle_durable_;
    // Where the files of known content that arrived in this settling and in
    // the one before are: a newer copy to move aside is in one of them.
    std::unordered_set<std::string> arrivees_;
    std::unordered_set<std::string> arrivees_avant_;
    std::unordered_multiset<std::string> hashes_;
    std::unordered_multiset<std::string> reserves_;
    mutable ClesReservees cles_;

    // Moves: the group renamed on its own thread, its results, and its
    // contents and names, which the window's questions wait on. The thread
    // owns the group between `envoler` and the end it reports.
    std::deque<Fichier> en_vol_;
    std::vector<DeplacementFait> faits_vol_;
    std::unordered_multiset<std::string> hashes_vol_;
    std::unordered_multiset<std::string> reserves_vol_;
    std::function<bool()> racines_perdues_;
    bool racine_perdue_ = false;
    std::mutex mutex_vol_;
    std::condition_variable travail_vol_;
    std::condition_variable fini_vol_;
    bool vol_donne_ = false;
    bool vol_fini_ = true;
    std::atomic<bool> vol_annule_{false};
    bool vol_quitter_ = false;
    // Files of the group the thread took in turn (renamed or failed); the
    // rest were left by a stop (`vol_arret_`) or by `vol_annule_`.
    std::size_t vol_faits_ = 0;
    bool vol_arret_ = false;
    bool vol_laisse_ = false;
    std::exception_ptr vol_erreur_;
    std::thread renommeur_;
    bool renommeur_essaye_ = false;

    // Copies: one case per file of the window, in its order; the threads
    // take them in that order.
    std::mutex mutex_;
    std::condition_variable travail_;
    std::condition_variable fini_;
    std::deque<Copie> copies_faites_;
    std::size_t faites_ = 0;     // copies of the group done
    std::size_t premiere_ = 0;   // number of the window's first file
    std::size_t suivante_ = 0;   // next file a thread takes
    std::size_t derniere_ = 0;   // files handed to the window so far
    bool arret_ = false;
    std::vector<std::thread> fils_;
};

// Test seam: while alive, `refuser` is asked before each forced write of a
// group of "pending" lines; a true answer makes it fail as a failing disk
// would.
class ScopedJournalSyncFault {
public:
    using Refus = std::function<bool()>;
    explicit ScopedJournalSyncFault(Refus refuser);
    ~ScopedJournalSyncFault();
    ScopedJournalSyncFault(const ScopedJournalSyncFault&) = delete;
    ScopedJournalSyncFault& operator=(const ScopedJournalSyncFault&) = delete;
};

}  // namespace quenza::operations
