#include "operations/journalled_transfer.h"

#include "platform/error_log.h"

#include <mutex>
#include <system_error>

namespace quenza::operations {

namespace {

std::mutex g_fault_mutex;
ScopedJournalFault::Refus* g_fault = nullptr;

bool existe(const fs::path& p) {
    std::error_code ec;
    return fs::exists(fs::symlink_status(p, ec));
}

// Puts a file back where it came from after its transfer could not be
// confirmed; a failure leaves it where it is, still recorded.
void ramener(const fs::path& depuis, const fs::path& vers, const std::optional<std::string>& hash,
             const sorting::Checkpoint& checkpoint) {
    std::error_code ec;
    fs::create_directories(vers.parent_path(), ec);
    (void)sorting::_deplacer_fichier_securise(depuis, vers, hash.value_or(std::string()), checkpoint);
}

bool refus_simule(const UndoEntry& entry, UndoEntryStatus status) {
    std::lock_guard<std::mutex> lock(g_fault_mutex);
    return g_fault && (*g_fault)(entry, status);
}

}  // namespace

void _synchroniser_copies(EtatTri& etat) {
    for (const auto& dossier : etat.dossiers_copies) {
        // The copies are in place and their sources untouched: a folder that
        // cannot be synced costs nothing but is worth a line in the log.
        if (const std::error_code ec = sorting::_synchroniser_dossier_copies(fs::path(dossier))) {
            log_error("Dossier de copies non synchronisé : " + dossier + " -> " + ec.message());
        }
    }
    etat.dossiers_copies.clear();
}

void noter_echec(EtatTri& etat, const fs::path& chemin, const std::string& raison) {
    etat.erreurs += 1;
    log_error("Fichier non range : " + chemin.string() + " -> " + raison);
    etat.echecs.push_back({chemin, raison});
}

bool journaliser(const UndoEntry& entry, UndoEntryStatus status, bool durable) {
    if (refus_simule(entry, status)) {
        return false;
    }
    return _append_undo_journal(entry, status, durable);
}

bool journaliser(EtatTri& etat, const UndoEntry& entry, UndoEntryStatus status, bool durable) {
    if (refus_simule(entry, status)) {
        return false;
    }
    return etat.journal.append(entry, status, durable);
}

ScopedJournalFault::ScopedJournalFault(Refus refuser) {
    std::lock_guard<std::mutex> lock(g_fault_mutex);
    g_fault = new Refus(std::move(refuser));
}

ScopedJournalFault::~ScopedJournalFault() {
    std::lock_guard<std::mutex> lock(g_fault_mutex);
    delete g_fault;
    g_fault = nullptr;
}

UndoEntry nouvelle_entree(const EtatTri& etat, const fs::path& source, const fs::path& destination,
                          const std::optional<std::string>& hash, std::int64_t size,
                          std::optional<std::int64_t> mtime_ns, bool copie) {
    UndoEntry e;
    e.id = new_uuid_hex();
    e.copie = copie;
    e.operation_id = etat.operation_id;
    e.operation_input_count = etat.operation_input_count;
    e.operation_source_root = etat.config.source;
    e.operation_destination_root = etat.config.destination;
    e.source = source.string();
    e.destination = destination.string();
    e.hash = hash && !hash->empty() ? hash : std::nullopt;
    e.size = size;
    e.mtime_ns = mtime_ns;
    e.timestamp = utc_timestamp_now();
    e.status = UndoEntryStatus::Pending;
    return e;
}

ResultatTransfert _transfert_journalise(EtatTri& etat, const fs::path& filepath, const fs::path& dest_path,
                                        const std::optional<std::string>& file_hash) {
    const bool is_move = etat.config.is_move;

    // A. The record, written before anything is touched.
    std::error_code ec;
    const auto status = sorting::file_status(filepath, ec);
    if (!status) {
        return {IssueTransfert::Erreur, sorting::FsStatus::from_os(ec, filepath.string())};
    }
    HorodatageFichier avant;
    if (is_move && etat.date_creation) {
        avant.creation_ns = etat.date_creation(filepath);
        avant.mtime_ns = status->mtime_ns;
    }
    UndoEntry entry = nouvelle_entree(etat, filepath, dest_path, file_hash, static_cast<std::int64_t>(status->size),
                                      status->mtime_ns, !is_move);
    // A move's line is forced to the disk: after a crash it is the only trace
    // of where the file went.
    if (!journaliser(etat, entry, UndoEntryStatus::Pending, is_move)) {
        noter_echec(etat, filepath, "journal d'annulation impossible à écrire");
        return {IssueTransfert::Ignore, {}};
    }
    etat.historique_deplacement.push_back(entry);
    const std::size_t position = etat.historique_deplacement.size() - 1;

    // B. The transfer; both routines refuse to overwrite.
    if (is_move) {
        sorting::FsStatus st =
            sorting::_deplacer_fichier_securise(filepath, dest_path, file_hash.value_or(std::string()), etat.checkpoint);
        if (!st) {
            return {IssueTransfert::Erreur, st};
        }
        if (etat.date_creation) {
            etat.dates_origine[dest_path.string()] = avant;
        }
    } else {
        sorting::FsStatus st = sorting::_copier_fichier_interruptible(filepath, dest_path, etat.checkpoint);
        if (!st) {
            return {IssueTransfert::Erreur, st};
        }
        etat.origines_copie[dest_path.string()] = filepath.string();
        etat.dossiers_copies.insert(dest_path.parent_path().string());
    }

    // V. A copy is read back and compared; a move has been checked already
    // (or is a plain rename on one volume).
    if (!is_move) {
        std::error_code hec;
        const auto dest_hash = sorting::_calculer_hash_fichier(dest_path, etat.checkpoint, hec);
        const bool arrete = !dest_hash && !hec;
        if (!dest_hash || !file_hash || *dest_hash != *file_hash) {
            std::error_code rec;
            fs::remove(dest_path, rec);
            noter_echec(etat, filepath,
                        arrete ? "copie non vérifiée (opération arrêtée), copie retirée"
                               : "la copie diffère de l'original, copie retirée");
            return {IssueTransfert::Ignore, {}};
        }
    }

    // D. Confirmation, never forced.
    UndoEntry& record = etat.historique_deplacement[position];
    record.status = UndoEntryStatus::Committed;
    if (!journaliser(etat, record, UndoEntryStatus::Committed, false)) {
        // Unconfirmed: the transfer is taken back so the "pending" line
        // describes the disk again.
        if (!is_move && existe(dest_path) && existe(filepath)) {
            std::error_code rec;
            fs::remove(dest_path, rec);
        } else if (existe(dest_path) && !existe(filepath)) {
            ramener(dest_path, filepath, file_hash, etat.checkpoint);
        }
        record.status = UndoEntryStatus::Pending;
        etat.dates_origine.erase(dest_path.string());
        etat.origines_copie.erase(dest_path.string());
        noter_echec(etat, filepath, "confirmation impossible à écrire dans le journal, transfert annulé");
        return {IssueTransfert::Ignore, {}};
    }

    // E. The new file's hash for the next runs.
    if (file_hash && !file_hash->empty()) {
        std::error_code sec;
        if (auto dst = sorting::file_status(dest_path, sec)) {
            sorting::hash_cache_update(etat.cache, dest_path.string(), *dst, *file_hash);
        }
    }
    return {IssueTransfert::Confirme, {}};
}

}  // namespace quenza::operations
