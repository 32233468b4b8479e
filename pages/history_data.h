#pragma once

// The History page as data: the loader that turns the history summaries and
// the last sort's file entries into one record per operation, the verdict
// of the Undo buttons, and the texts of a row and of the details window.
// Nothing here touches a widget; the loader runs on a worker thread.

#include "platform/json.h"
#include "texts/language.h"
#include "texts/texts.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quenza::pages {

// One operation as the page shows it.
struct HistoryOperation {
    std::string operation_id;
    std::string timestamp;
    std::string source;
    std::string destination;
    std::int64_t count = 0;
    std::int64_t duplicates = 0;
    // Never empty: the summary's status, ["partial"], or one status per
    // file entry of the newest operation.
    std::vector<std::string> statuses;
    // The last sort's file entries, only on the operation they belong to.
    std::vector<Json> entries;
    // The sort's number as stored.
    std::optional<std::string> tri_number;
};

struct HistoryLoadResult {
    std::map<std::string, HistoryOperation> operations;
    // Ids in history order, oldest first; an id stored twice is listed twice.
    std::vector<std::string> operation_order;
    // Set when the load failed as a whole; the lists are then empty.
    std::optional<std::string> error;
    // Summaries left out because a value of theirs could not be read.
    std::size_t records_skipped = 0;
    // The history file is there but could not be read at all.
    bool file_unreadable = false;
    // The operation that the undo of the last sort would act on, when it
    // still has something to undo; empty otherwise.
    std::string undo_target;
    // The last sort's record (undo_details.json) could not be read whole:
    // what could be read is attached and offered; nothing of it could be
    // read at all when `details_illisibles`. `details_conserves` is where
    // it was kept (the record itself when no copy was made).
    bool details_endommages = false;
    bool details_illisibles = false;
    std::string details_conserves;
    // A damaged history file this run set aside (a new history began): where
    // it is kept; "" otherwise.
    std::string history_set_aside;

    // Anything the page must say could not be read.
    bool incomplete() const { return error.has_value() || records_skipped > 0 || file_unreadable; }
};

// Builds the result from the history files of the data folder. Never
// throws: an unexpected failure is logged and returned in `error`.
HistoryLoadResult _preparer();

// The same over lists already read: the summaries oldest first, the last
// sort's entries as stored, the raw undo history.
HistoryLoadResult preparer_depuis(const std::vector<Json>& resumes, const std::vector<Json>& details,
                                  const std::vector<Json>& brut);

// ---------------------------------------------------------------------------
// Undo verdict

// The operation key of the raw undo history's last group (entries keyed by
// their `operation_id`, else their `id`; keys in order of first
// appearance) when one of that group's statuses is "pending" or
// "committed"; none otherwise.
std::optional<std::string> cle_a_annuler(const std::vector<Json>& brut);

// The main Undo button: enabled exactly when the raw history's last group
// still has something to undo and no operation runs.
bool bouton_undo_actif(const std::vector<Json>& brut, bool operation_en_cours);

// `cle_a_annuler(_charger_historique_brut())`, read from the files record
// by record: of each record only its key, id and status are held, so a
// very large record is answered in a few bytes per file. Throws as the
// loader does.
std::optional<std::string> cle_a_annuler_enregistree();

// `bouton_undo_actif(_charger_historique_brut(), operation_en_cours)`,
// read the same way.
bool bouton_undo_actif_enregistre(bool operation_en_cours);

// ---------------------------------------------------------------------------
// Page rendering

struct HistoryCounts {
    std::size_t total = 0, committed = 0, partial = 0, stopped = 0, pending = 0;
};
// A sort counts in every class one of its statuses belongs to (a newest
// sort with one status per file can be both committed and pending); one
// only undone counts in the total alone, so the classes need not add up.
HistoryCounts compter_operations(const HistoryLoadResult& r);

// The newest operation when its row may offer the undo: its statuses or its
// entries hold "pending" or "committed", and it is the operation the undo
// would act on. None otherwise.
std::optional<std::string> choisir_last_active_id(const HistoryLoadResult& r);

// Label key and palette colour of a row's status.
struct StatutLigne {
    std::string cle;
    std::string couleur;
};
StatutLigne statut_ligne(const std::vector<std::string>& statuses);

// "%Y-%m-%d %H:%M" in local time; a text that is not a date and time
// gives its first 16 characters with "T" as a space.
std::string texte_date(const std::string& timestamp);

// Digits grouped by three with a space: 1234567 -> "1 234 567".
std::string grouper_milliers(std::int64_t n);

// "#7  2025-03-14 09:05  •  Terminée". `numero_repli`: the number shown
// when the record has none.
std::string ligne_titre(const HistoryOperation& op, std::size_t numero_repli, texts::Language lang);
// "1 234 fichier(s)  •  56 doublon(s)".
std::string ligne_comptes(const HistoryOperation& op, texts::Language lang);
std::string ligne_source(const HistoryOperation& op, texts::Language lang);
std::string ligne_destination(const HistoryOperation& op, texts::Language lang);

// The movements text of the details window: four lines per entry.
std::string texte_mouvements(const std::vector<Json>& entries, texts::Language lang);
std::string titre_mouvements(std::size_t n, texts::Language lang);

using texts::remplacer;

inline constexpr std::size_t HISTORY_BATCH = 12;

}  // namespace quenza::pages
