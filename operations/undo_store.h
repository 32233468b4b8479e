#pragma once

// The durable record of the last sort and the history of operations.
//
// - undo_journal.jsonl: append-only, one event per line ("pending" before a
//   transfer, "committed" after it); exists from a sort's first event until
//   its compaction or the start-up recovery.
// - undo_details.json: the file entries of the last operation only.
// - undo_history.json: one short summary per operation, never per-file data
//   (a summary holds root folders under `source` and `destination`, and
//   read as a file entry it would send an undo after a whole folder).
//
// The current file entries are always the details with the journal replayed
// over them. No lock: only one operation runs at a time, and every whole-file
// write is atomic, so a reader sees an old or a new file, and at most a torn
// last journal line, which it skips.

#include "operations/atomic_json.h"
#include "platform/json.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quenza::operations {

// ---------------------------------------------------------------------------
// Statuses

enum class UndoEntryStatus { Pending, Committed, Undone };

// "pending", "committed", "undone".
std::string_view undo_entry_status_text(UndoEntryStatus status);
std::optional<UndoEntryStatus> undo_entry_status_from_text(std::string_view text);

enum class OperationStatus { Committed, Partial, Pending, Undone, Stopped };

// "committed", "partial", "pending", "undone", "stopped".
std::string_view operation_status_text(OperationStatus status);
std::optional<OperationStatus> operation_status_from_text(std::string_view text);

// `type` of an entry whose file was copied (the source stays in place).
inline constexpr std::string_view UNDO_TYPE_COPIE = "copie";

// ---------------------------------------------------------------------------
// Value rules shared by every reader of stored records

// Empty: absent (nullptr), null, false, 0, 0.0, "", [] or {}.
bool is_empty_value(const Json* value);
// The member `key` of `obj` (nullptr when `obj` is not an object or lacks it).
const Json* member(const Json& obj, std::string_view key);

// Integer reading of a stored value: an integer as is, a fraction cut
// toward zero, true as 1, false as 0, a text spelling a decimal integer
// (blanks around it allowed). nullopt for anything else (null included).
std::optional<std::int64_t> to_integer(const Json& value);

// A count of a stored record (`operation_input_count`,
// `operation_duplicate_count`): 0 when empty, else its integer reading.
// A value with no integer reading also gives 0 and is written once to the
// error log, so one damaged record never blocks a start or the history.
std::int64_t read_count(const Json& obj, std::string_view key);

// A stored value as text: a string as is, a number or boolean in JSON form,
// "" for null or a missing member; blanks at both ends removed.
std::string value_text(const Json* value);
// The first of the keys with a non-empty value, that value as text (a string
// as stored, anything else as value_text); "" when all are empty.
std::string first_text(const Json& entry, std::initializer_list<const char*> keys);
// The status of an entry as stored: a string as is, another value as text;
// an entry with no status counts as "committed".
std::string status_of(const Json& entry);
// The operation id of a record, normalised: its `operation_id` as text,
// trimmed. Every comparison of operation ids goes through it.
std::string normalize_operation_id(const Json& record);
// The `id` of an entry as text, trimmed.
std::string entry_id_text(const Json& entry);

// A file entry worth keeping: an object with `operation_id`, `source` and
// `destination` not empty, and `hash` or `size` present and not null.
bool is_file_entry(const Json& item);

// Whether the members a record may carry have types the readers can take
// (each may be absent or null): texts for the paths, roots, `type`,
// `timestamp` and `hash`; a text or an integer for `id` and
// `operation_id`; a number or a text spelling an integer for `size` and
// `mtime_ns`. A record that fails is damaged: read as it stands it would
// send the undo after a path it never recorded. (A status of another kind
// is read and reported by the undo as an entry in no valid state.)
bool membres_bien_types(const Json& record);

// A random version-4 UUID as 32 lower-case hexadecimal digits.
std::string new_uuid_hex();
// Now in UTC, ISO 8601 with "+00:00" and microseconds when not zero:
// "2025-03-04T10:15:30.123456+00:00".
std::string utc_timestamp_now();

// ---------------------------------------------------------------------------
// Records

// One file moved or copied by a sort. Keys are written in this order;
// `type` only for copies, `mtime_ns` absent when a file of the destination
// tree is moved aside into the duplicates folder, `operation_duplicate_count`
// only once the sort has ended normally.
struct UndoEntry {
    std::string id;
    bool copie = false;
    std::string operation_id;
    std::int64_t operation_input_count = 0;
    std::string operation_source_root;
    std::string operation_destination_root;
    std::string source;
    std::string destination;
    std::optional<std::string> hash;
    std::int64_t size = 0;
    std::optional<std::int64_t> mtime_ns;
    std::string timestamp;
    UndoEntryStatus status = UndoEntryStatus::Pending;
    std::optional<std::int64_t> operation_duplicate_count;

    Json to_json() const;
    // nullopt when `value` is not an object or its status is not one of the
    // three (a missing status reads as "committed"); other members read
    // leniently, counts through read_count.
    static std::optional<UndoEntry> from_json(const Json& value);
};

std::vector<Json> to_json_list(const std::vector<UndoEntry>& entries);

// One line of the journal: {"id":..,"status":..,"entry":{..}}.
struct JournalEvent {
    std::string id;
    std::string status;
    Json entry = Json::object();

    Json to_json() const;
    // The line's compact text (no spaces, non-ASCII kept), without the line
    // break; nullopt when some text is not valid UTF-8.
    std::optional<std::string> line() const;
};

// One operation of the history, keys in this order; `tri_number` is absent
// on summaries converted from the old history format.
struct OperationSummary {
    bool quenza_summary = true;
    std::string operation_id;
    std::string timestamp;
    std::string source;
    std::string destination;
    std::int64_t count = 0;
    std::int64_t input_count = 0;
    std::int64_t duplicates = 0;
    // The stored text; normally one of operation_status_text's.
    std::string status = "committed";
    std::optional<std::int64_t> tri_number;

    Json to_json() const;
    // Lenient: missing or mistyped members read as their defaults; nullopt
    // only when `value` is not an object.
    static std::optional<OperationSummary> from_json(const Json& value);
};

// ---------------------------------------------------------------------------
// Damaged records

// A damaged record kept as a copy under the name the program moves damaged
// data files to ("<name>.endommage-<YYYYMMDD-HHMMSS>", "-2"... when taken;
// never over a file), the record itself staying in place so that what can
// still be read of it keeps working: a kept copy with the same bytes is
// reused instead of making another (`nouvelle` says which). The copy's
// path, or empty when none could be made.
std::filesystem::path copier_de_cote(const std::filesystem::path& fichier, bool* nouvelle = nullptr);


// ---------------------------------------------------------------------------
// Journal and details

// Appends one event for `entry` to the journal, in a single write, creating
// the data folder when needed; forced to the disk only when `durable`.
// False when it was not written (the sort then does not transfer the file).
bool _append_undo_journal(const Json& entry, std::string_view status, bool durable = true);
bool _append_undo_journal(const UndoEntry& entry, UndoEntryStatus status, bool durable = true);

struct BilanJournal;

// What a reader of undo_details.json found of the file's state.
struct EtatDetailsUndo {
    // The file is there but could not be read whole as the program wrote it
    // (not JSON, not an array, cut short, a bad byte, a record with members
    // of the wrong types): what could still be read was handed over.
    bool endommage = false;
    // Records given up (a damaged element, a record of the wrong shape).
    std::size_t elements_illisibles = 0;
    // File entries read that an undo could still put back ("pending" or
    // "committed").
    std::size_t a_annuler = 0;
    // Where the damaged file was kept (copier_de_cote) as soon as a reader
    // met it; empty when it is sound, or when no copy could be made.
    std::filesystem::path conserve;
};

// The objects of undo_details.json (an array of them, other items kept
// unchecked); [] when the file is missing. A damaged file gives every
// record that can still be read, is kept as a copy (named in the error log
// when the copy is made) and is said so in `etat`.
std::vector<Json> _charger_details_undo(EtatDetailsUndo* etat = nullptr);

// The details' objects with the journal replayed over them: a known id only
// changes status ("pending"/"committed"), except that an entry already
// "undone" keeps that status; an event with a new id appends a copy of its
// entry. Unreadable, blank or torn lines are skipped. `etat` receives the
// state of the details file.
std::vector<Json> _charger_historique_brut(EtatDetailsUndo* etat = nullptr);

// The same, with what the replay could not use of the journal in `bilan`.
std::vector<Json> _charger_historique_brut(EtatDetailsUndo* etat, BilanJournal* bilan);

// Before undo_details.json is replaced or removed: a damaged one is kept as
// a copy, as every reader keeps it, so no record is ever lost to the next
// save. A file read whole and found sound since it last changed is not
// read again. The copy's path, empty when the file is sound or missing (or
// when no copy could be made, which is logged). `remplacable`, when given,
// is false exactly in that last case: the file must then be neither
// replaced nor removed.
std::filesystem::path garder_details_endommages(bool* remplacable = nullptr);

// Writes the entries of the last operation of `historique` (that of its
// last file entry) to undo_details.json, then deletes the journal. With no
// file entry in `historique`, removes the details instead, but only when the
// stored records hold no file entry either: records are never wiped by an
// empty or damaged list. True when all of it succeeded; on failure the
// journal stays and the failure is written to the error log. A failure to
// create the data folder throws std::filesystem::filesystem_error.
bool _compact_undo_journal(const std::vector<Json>& historique);

// The same files read and written one record at a time, for lists too
// long to hold as whole documents (the undo of a large sort).

// Hands each object of the undo_details.json array to `objet`, in file
// order, as it is read: one element is held at a time, never the file's
// text or the whole array. The objects are those `_charger_details_undo`
// gives, each handed once. A file that cannot be read whole is read again
// element by element, in the layout the program writes it, and every
// element that still reads as a record is handed over; a record with
// members of the wrong types never is. A damaged file is kept as a copy.
// `etat` receives what was found.
void lire_objets_details_undo(const std::function<void(Json&&)>& objet, EtatDetailsUndo* etat = nullptr);

// The list the journal is replayed over, record by record.
class CibleRejeu {
public:
    virtual ~CibleRejeu() = default;
    virtual std::size_t taille() const = 0;
    // The key the replay files record `i` under: its `id` as text, trimmed,
    // "" when the id is empty (such a record is never matched).
    virtual std::string cle(std::size_t i) const = 0;
    // Appends a copy of `entry` whose `id` is set to `id`.
    virtual void ajouter(const Json& entry, const std::string& id) = 0;
    // The record's `status` is the string "undone".
    virtual bool annule(std::size_t i) const = 0;
    // Sets the record's `status` to `status` (added last when missing).
    virtual void poser_statut(std::size_t i, const std::string& status) = 0;
};

// What a replay could not use of the journal.
struct BilanJournal {
    // Lines that give no file event: not JSON, another JSON value, an event
    // without id, entry or status, an entry with members of the wrong types
    // or one that records no file. Blank lines, lines of NUL bytes (a file
    // extended by a crash) and a last line cut short without its line break
    // (an append cut by the crash: its transfer never began, or the disk
    // tells its end) are not counted.
    std::size_t lignes_illisibles = 0;
    // The journal could not be opened or read to its end.
    bool lecture_interrompue = false;
    // Lines that gave a file event.
    std::size_t evenements_lus = 0;
};

// Replays the journal over `liste` exactly as `_charger_historique_brut`
// does over the details' objects; nothing when there is no journal. An
// entry with members of the wrong types is never added.
void rejouer_journal_undo(CibleRejeu& liste, BilanJournal* bilan = nullptr);

// A list handed to the compaction record by record.
struct ListeACompacter {
    std::size_t taille = 0;
    // is_file_entry of record i.
    std::function<bool(std::size_t)> est_fiche;
    // normalize_operation_id of record i.
    std::function<std::string(std::size_t)> operation;
    // Appends record i as an element of the details array (texte_element_liste);
    // false when it cannot be written as UTF-8.
    std::function<bool(std::size_t, std::string&)> texte;
};

// `_compact_undo_journal` of that list: the same files, byte for byte.
bool compacter_journal_undo(const ListeACompacter& liste);

// An undo that runs: "undo_en_cours" in the data folder, made durable
// before the undo touches its first file and removed once the copy
// temporaries its moves across volumes may leave are gone. Found by the
// start-up recovery, it says that an undo was cut off: the temporaries in
// the folders of the undo records are removed then, so a user who never
// undoes again is not left with them.
std::filesystem::path UNDO_EN_COURS_FILE();
// False when the mark could not be written (written to the error log; the
// next undo still removes what this one leaves).
bool marquer_undo_en_cours(const std::string& operation_id);
// Removes the mark, and the record of what the undo made unless
// `garder_faits`: a file of it out of reach then (a share gone) stays
// written down for the next start or undo to remove.
void effacer_undo_en_cours(bool garder_faits = false);

// ---------------------------------------------------------------------------
// History summaries

// The conversion of an older history file, run before every read of the
// history. Installed by the application; none by default.
using HistoryMigration = std::function<void()>;
void set_history_migration(HistoryMigration migration);

// The newest 30 summaries (objects only), oldest first; [] when the file is
// missing or damaged.
std::vector<Json> _charger_historique_resume();

// Builds the summary of one operation from its file entries (the first gives
// its identity and roots) and adds it at the end of the history, replacing
// an earlier summary of the same operation and keeping its number; keeps the
// 30 newest. `status` is written as given, or derived from the entries.
// False when there is nothing to summarise (no object, no operation id) or
// the write failed.
bool _ecrire_resume_operation(const std::vector<Json>& entries, std::optional<OperationStatus> status = std::nullopt);
// The same with the entries given one at a time: `entree(i)` for i below
// `count`, each reference used before the next call.
bool _ecrire_resume_operation(std::size_t count, const std::function<const Json&(std::size_t)>& entree,
                              std::optional<OperationStatus> status = std::nullopt);

// The status an operation's entries give: all "undone" -> undone; any
// "pending" -> pending; fewer distinct source files than the input count
// -> partial; else committed. A missing status counts as "committed".
OperationStatus derive_operation_status(const std::vector<std::string>& statuses, std::int64_t input_count,
                                        std::int64_t distinct_sources);

}  // namespace quenza::operations
