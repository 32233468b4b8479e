#pragma once

// Every file a sort moves or copies is written down in the undo journal
// before it is touched ("pending") and confirmed once it has arrived
// ("committed"), so the sort can be undone and an interrupted one repaired
// at the next start. A transfer that cannot be confirmed is taken back.

#include "operations/operation_result.h"
#include "operations/undo_entry_text.h"
#include "operations/undo_journal_writer.h"
#include "operations/undo_store.h"
#include "sorting/checkpoint.h"
#include "sorting/destination_index.h"
#include "sorting/hash_cache.h"
#include "sorting/operation_config.h"
#include "sorting/root_guard.h"
#include "sorting/transfer.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <deque>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace quenza::operations {

namespace fs = std::filesystem;

// The times the duplicate tie-break reads of a file: its creation time
// (the modification time where none is kept, 0 when unreadable) and its
// modification time (none when unreadable), in nanoseconds.
struct HorodatageFichier {
    std::int64_t creation_ns = 0;
    std::optional<std::int64_t> mtime_ns;
};

// Every record a sort journalled, in journal order. What all the records
// of a run share (its operation, count and roots) is kept once, not in each
// record, and each record as numbers where its text has the usual form (an
// id or a hash of lower-case hex digits, a timestamp as the journal writes
// it), its paths in a store of folders and names: a run keeps one record
// per file until it ends. A record is handed out whole, made again from its
// parts, exactly as it was put in.
class HistoriqueTri {
public:
    std::size_t size() const { return fiches_.size(); }
    bool empty() const { return fiches_.empty(); }
    void push_back(const UndoEntry& entree);
    // The record at `i`, whole.
    UndoEntry operator[](std::size_t i) const;
    // The record at `i` as views over texts of its own, made only as far
    // as writing it needs.
    class Lue {
    public:
        Lue() = default;
        Lue(const Lue&) = delete;
        Lue& operator=(const Lue&) = delete;
        const VueEntree& vue() const { return vue_; }

    private:
        friend class HistoriqueTri;
        char id_[32];
        char hash_[64];
        char horodatage_[32];
        std::string source_;
        std::string destination_;
        VueEntree vue_;
    };
    void lire(std::size_t i, Lue& lue) const;
    UndoEntryStatus statut(std::size_t i) const { return fiches_[i].status; }
    void statut(std::size_t i, UndoEntryStatus s) { fiches_[i].status = s; }
    std::string source(std::size_t i) const { return chemins_->texte(fiches_[i].source); }
    std::string destination(std::size_t i) const { return chemins_->texte(fiches_[i].destination); }
    void destination(std::size_t i, std::string_view texte) {
        fiches_[i].destination = chemins_->ajouter(texte, &fiches_[i].source);
    }
    // Whether the record's source is this text, told without making it.
    bool source_est(std::size_t i, std::string_view texte) const { return chemins_->egal(fiches_[i].source, texte); }
    const std::string& operation_id(std::size_t i) const { return communs_[fiches_[i].commun].operation_id; }
    // Whether the record's source and destination are both there, told
    // without making their texts.
    bool chemins_non_vides(std::size_t i) const {
        return !chemins_->egal(fiches_[i].source, {}) && !chemins_->egal(fiches_[i].destination, {});
    }
    void erase(std::size_t i) { fiches_.erase(fiches_.begin() + static_cast<std::ptrdiff_t>(i)); }
    // Every record gets the run's duplicate count.
    void nombre_doublons(std::int64_t n);
    // Keeps its paths in `magasin`, shared with the run's other records;
    // given before the first record.
    void partager_magasin(std::shared_ptr<MagasinChemins> magasin) {
        if (fiches_.empty()) {
            chemins_.remplacer(std::move(magasin));
        }
    }

    // Walks the records, each handed out whole.
    using const_iterator = ParPosition<HistoriqueTri, UndoEntry>;
    const_iterator begin() const { return {this, 0}; }
    const_iterator end() const { return {this, fiches_.size()}; }

private:
    struct Commun {
        std::string operation_id;
        std::int64_t operation_input_count = 0;
        std::string operation_source_root;
        std::string operation_destination_root;
        std::optional<std::int64_t> operation_duplicate_count;
    };
    // What a record's text member is kept as.
    enum Forme : std::uint8_t {
        Absent = 0,  // an optional member not there
        Chiffres,    // lower-case hex digits, kept as their bytes
        Texte,       // any other text, kept as it is in `textes_`
    };
    struct Fiche {
        std::array<std::uint8_t, 16> id{};
        std::array<std::uint8_t, 32> hash{};
        std::int64_t size = 0;
        std::int64_t mtime_ns = 0;
        // The timestamp's fields packed (date, time, microseconds and
        // whether they were written), or the index of its text.
        std::uint64_t timestamp = 0;
        MagasinChemins::Id source = 0;
        MagasinChemins::Id destination = 0;
        std::uint32_t commun = 0;
        Forme forme_id = Chiffres;
        Forme forme_hash = Absent;
        bool timestamp_texte = false;
        bool a_mtime = false;
        bool copie = false;
        UndoEntryStatus status = UndoEntryStatus::Pending;
    };
    std::vector<Commun> communs_;
    MagasinPartage chemins_;
    // The texts of the unusual form, rare.
    std::vector<std::string> textes_;
    std::deque<Fiche> fiches_;

    // A text kept as it is: its index in `textes_`, held in the room of
    // the bytes it was not kept as.
    template <std::size_t N>
    static void noter_index(std::array<std::uint8_t, N>& octets, std::uint32_t index) {
        std::memcpy(octets.data(), &index, sizeof index);
    }
    template <std::size_t N>
    static std::uint32_t index_de(const std::array<std::uint8_t, N>& octets) {
        std::uint32_t index = 0;
        std::memcpy(&index, octets.data(), sizeof index);
        return index;
    }
};

// The names a run gave files in the folders it made (each empty when made),
// kept as hashes: a name none of them nor a folder the run holds there has
// is free there without a look. A hash met again is looked at, so a name is
// never taken for free that was given.
class NomsDesDossiersFaits {
public:
    // Whether `nom` in `dossier`, a folder the run made, must be looked at.
    bool a_regarder(const fs::path& dossier, const std::string& nom, const sorting::RootGuard& racine) const;
    void noter(const fs::path& dossier, const std::string& nom);

private:
    std::unordered_map<std::string, std::vector<std::uint64_t>> noms_;
};

// The state one sort shares between its duplicate placement and its
// transfers. Touched by the sort thread only.
struct EtatTri {
    sorting::OperationConfig config;
    std::string operation_id;
    std::int64_t operation_input_count = 0;
    sorting::Checkpoint checkpoint;
    // Reads the creation time the tie-break uses (the run's context).
    std::function<std::int64_t(const fs::path&)> date_creation;
    // The same of a file open as the descriptor given, where the run's
    // creation times are the file system's own (none otherwise).
    std::function<std::int64_t(int)> date_creation_ouverte;

    // Content hash -> the file at a normal place holding it.
    sorting::DestinationIndex hashes_vrais;
    sorting::HashCache cache;
    // Every record journalled, in journal order.
    HistoriqueTri historique_deplacement;
    // Where a record is read to write its confirmation: its texts' room
    // serves the next.
    HistoriqueTri::Lue lue_confirmation;
    // Copy made by this run -> the source it was copied from (as text: one
    // pair per copied file whose content is known, the only ones a later
    // file can be a duplicate of).
    TableChemins<std::string> origines_copie;
    // File moved by this run (of known content) -> the times its source had before the move, so
    // a later identical file is judged against the original times whatever
    // the move did to them.
    TableChemins<HorodatageFichier> dates_origine;
    // Folders this run copied into whose new names are not yet synced.
    std::unordered_set<std::string> dossiers_copies;

    std::int64_t erreurs = 0;
    std::vector<EchecFichier> echecs;
    // Called before a failure is counted: transfers begun earlier are
    // settled first, so failures are counted and listed in the walk's order.
    std::function<void()> avant_echec;

    // The run's journal, open from its first line; closed before the
    // journal is compacted.
    UndoJournalWriter journal;
    // While a group is settled: its confirmations wait to be written
    // together once the group is done.
    bool confirmations_differees = false;

    // The roots as they were when the filing began (none in runs made by
    // hand in tests): a root that is no longer that folder ends the run.
    std::optional<sorting::RootGuard> racine_destination;
    std::optional<sorting::RootGuard> racine_source;
    // The destination is a network share: a group's copies take their
    // names side by side there (each rename and look a round trip).
    bool destination_distante = false;
    NomsDesDossiersFaits noms_des_dossiers_faits;
};

// Makes a folder for the run: below a held destination root through it (the
// root itself is never made; a folder it holds already is left to the
// transfer's own check), else with its missing parents.
sorting::FsStatus _creer_dossier_tri(const EtatTri& etat, const fs::path& dossier);
// A free name for `nom` in `dossier`, a folder `_creer_dossier_tri` just
// made or reached (see _obtenir_chemin_unique, `reserve` included): tried
// in the folder held open, and in a folder the run made with no look at a
// name that nothing of the run took there. The name is noted as taken.
fs::path _chemin_libre_du_tri(EtatTri& etat, const fs::path& dossier, const std::string& nom,
                              const std::function<bool(const fs::path&)>& reserve);

// The folders of the destination held are looked at again (their paths
// from the root) before their next use: after a group's lines or bytes are
// flushed, and before a transfer on its own.
void _revoir_dossiers(const EtatTri& etat);

// The held destination root, for the transfers of the run (none when the
// run holds none).
inline const sorting::RootGuard* _racine_tenue(const EtatTri& etat) {
    return etat.racine_destination ? &*etat.racine_destination : nullptr;
}

// The root that can no longer be reached, if one: the destination before
// the source. None while both still answer.
enum class RacinePerdue { Aucune, Destination, Source };

// Removes the copy temporaries still beside the targets of the run's
// transfers that never arrived, only those the run wrote down as made
// (those of a root gone away stay written down for the recovery, the undo
// and the next sort, which look for them again).
void _retirer_temporaires_en_suspens(const EtatTri& etat);
RacinePerdue _racine_perdue(const EtatTri& etat);

// Syncs every folder this run copied into, once each, so that its copies
// survive a power cut; called before a sort ends or stops.
void _synchroniser_copies(EtatTri& etat);

// Counts a failed file, writes its reason to the error log and lists it.
void noter_echec(EtatTri& etat, const fs::path& chemin, const std::string& raison);

enum class IssueTransfert {
    // The file is at its new place and its record is "committed".
    Confirme,
    // A journal or verification failure, already counted and logged: the
    // worker goes on with the next file.
    Ignore,
    // A file-system failure for the worker's per-file guard; the record, if
    // one was made, stays "pending".
    Erreur,
};

struct ResultatTransfert {
    IssueTransfert issue = IssueTransfert::Confirme;
    sorting::FsStatus erreur;
};

// A journal line through the fault seam, else `_append_undo_journal`.
bool journaliser(const UndoEntry& entry, UndoEntryStatus status, bool durable);
// The same through the run's open journal.
bool journaliser(EtatTri& etat, const UndoEntry& entry, UndoEntryStatus status, bool durable);
// The same, not forced and kept back for the journal's next write (see
// UndoJournalWriter::differer): only for a line whose file is touched after
// a sync that says yes, or a move's confirmation. `force_ensuite`: the
// caller forces it itself, with a few others, before anything is touched
// (the seam is told it is a forced line); otherwise a group's sync does.
bool journaliser_differe(EtatTri& etat, const UndoEntry& entry, UndoEntryStatus status, bool force_ensuite = false);

// A new record of the move or copy form, "pending", stamped now.
UndoEntry nouvelle_entree(const EtatTri& etat, const fs::path& source, const fs::path& destination,
                          const std::optional<std::string>& hash, std::int64_t size,
                          std::optional<std::int64_t> mtime_ns, bool copie);

// A transfer whose record is made and whose "pending" line is written, not
// yet begun.
struct TransfertPrepare {
    fs::path filepath;
    fs::path dest_path;
    std::optional<std::string> file_hash;
    // Its record in historique_deplacement.
    std::size_t position = 0;
    // A move: the times its source has before the move.
    HorodatageFichier avant;
    // The file decided on, as its record was made: the transfer opens the
    // source once and goes on only while it is that very file.
    sorting::SignatureSource signature;
    // A move of a group known to stay on the destination's volume (a
    // rename), or known not to; unknown: the move finds out. Set only where
    // the run looks at its roots once the group is settled.
    std::optional<bool> meme_volume;
    // The source as the run opened it when the file was begun, if it did
    // (in its folder held open): the record's status, its times and the
    // move of a group are taken through it, the name looked at again in
    // that folder alone. Given before `_preparer_transfert`, which drops it
    // when the name holds another file by then.
    sorting::SourceOuverte source;
    // Its "pending" line while the journal keeps it back.
    std::optional<UndoJournalWriter::Retenue> ligne;
};

// A move prepared whose line is still kept back goes to `destination`
// instead: its record and line say so, as if made for it. False, with
// nothing changed, when its line has left already.
bool _rediriger_prepare(EtatTri& etat, TransfertPrepare& prepare, const fs::path& destination);

// The record of the move or copy of `filepath` to `dest_path` and its
// "pending" line, before anything is touched. Only a regular file is
// transferred (a link that took its name is refused as not found). A
// move's line is forced to the disk before the call returns when `forcer`;
// otherwise the caller forces it, with others, before the move begins (a
// copy's never is): a group's sync, or the caller's own sync at once when
// `force_ensuite`.
// Confirme: `prepare` holds the transfer; else nothing was journalled.
ResultatTransfert _preparer_transfert(EtatTri& etat, const fs::path& filepath, fs::path dest_path,
                                      const std::optional<std::string>& file_hash, bool forcer,
                                      TransfertPrepare& prepare, bool force_ensuite = false);

// A prepared move: the move itself, its confirmation and hash-cache record.
ResultatTransfert _deplacer_prepare(EtatTri& etat, const TransfertPrepare& prepare);

// The same in two steps, so that a group can make a move before the records
// of the files ahead of it: the move alone, which changes nothing of the run,
// then its record, confirmation and hash-cache record, in the group's order.
struct DeplacementFait {
    sorting::FsStatus statut;
    sorting::ArriveeDeplacement arrivee;
};
DeplacementFait _deplacer_sans_confirmer(const EtatTri& etat, const TransfertPrepare& prepare);
ResultatTransfert _confirmer_deplacement(EtatTri& etat, const TransfertPrepare& prepare, const DeplacementFait& fait);

// The copy of a prepared copy and the hash of what arrived, which touch no
// state of the run: any thread may do them.
struct CopieFaite {
    sorting::FsStatus statut;
    // What was written, not yet under its target's name.
    sorting::CopieTemporaire temporaire;
    // The copy read back; none when it could not be read or the hashing
    // was stopped (`hash_arrete`).
    std::optional<std::string> dest_hash;
    bool hash_arrete = false;
};
// The temporary is forced to the disk here when `forcer`; otherwise the
// caller forces it with others (`_forcer_copies_temporaires`) before
// `_achever_copie`, which never renames one that is not. With
// `racine_du_groupe`, the caller looks at the root once for its group of
// copies (see sorting::_ecrire_copie_temporaire).
CopieFaite _copier_et_relire(const fs::path& source, const fs::path& destination, const sorting::Checkpoint& checkpoint,
                             const sorting::SignatureSource* attendue = nullptr,
                             const sorting::RootGuard* racine = nullptr, bool forcer = true,
                             bool racine_du_groupe = false);

// The rest of a prepared copy once `faite`: its check against the hash, the
// rename of its temporary (forced to the disk) to its target, its
// confirmation and hash-cache record, in the run's thread. With `groupe`,
// its folder is looked at once for the copies of its group named there.
// With `nommee`, the copy already took its name (or failed to) beside the
// others of its group: that status is the rename's.
ResultatTransfert _achever_copie(EtatTri& etat, const TransfertPrepare& prepare, CopieFaite& faite,
                                 sorting::PublicationsDuGroupe* groupe = nullptr,
                                 const sorting::FsStatus* nommee = nullptr);
// Whether `_achever_copie` gives the copy its name: written, and read back
// with its source's bytes.
bool _copie_publiable(const CopieFaite& faite, const TransfertPrepare& prepare);

// Moves or copies `filepath` to `dest_path` with its two journal lines.
// A copy is verified by hashing it again; a move is not: on one volume it
// is a rename, across volumes the move itself checks its copy against the
// hash before the source goes. A verification cut short by a stop is "not
// verified": the copy is taken back (the source is still there) and the
// reason says so. On success the new file joins the hash cache when its
// hash is known.
ResultatTransfert _transfert_journalise(EtatTri& etat, const fs::path& filepath, const fs::path& dest_path,
                                        const std::optional<std::string>& file_hash);

// Test seam: while alive, `refuser` is asked before every journal line and a
// true answer makes the line fail as a full disk would.
class ScopedJournalFault {
public:
    using Refus = std::function<bool(const UndoEntry& entry, UndoEntryStatus status)>;
    // The same, told whether the line is to be forced to the disk at once.
    using RefusForce = std::function<bool(const UndoEntry& entry, UndoEntryStatus status, bool durable)>;
    explicit ScopedJournalFault(Refus refuser);
    explicit ScopedJournalFault(RefusForce refuser);
    ~ScopedJournalFault();
    ScopedJournalFault(const ScopedJournalFault&) = delete;
    ScopedJournalFault& operator=(const ScopedJournalFault&) = delete;
};

}  // namespace quenza::operations
