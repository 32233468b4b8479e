#include "operations/undo_history.h"

#include "operations/damaged_files.h"
#include "operations/distinct_keys.h"
#include "operations/root_containment.h"
#include "platform/blanks.h"
#include "platform/error_log.h"
#include "sorting/paths.h"
#include "sorting/settings.h"

#include <algorithm>
#include <functional>
#include <mutex>
#include <optional>
#include <utility>

namespace quenza::operations {

namespace fs = std::filesystem;

namespace {

std::mutex& migration_guard() {
    static std::mutex m;
    return m;
}

HistoryMigration& migration_slot() {
    static HistoryMigration m;
    return m;
}

}  // namespace

void set_history_migration(HistoryMigration migration) {
    std::lock_guard lock(migration_guard());
    migration_slot() = std::move(migration);
}

namespace {

// One read or write of the history file at a time within the process: a
// reader that moves a damaged file aside must never take a writer's fresh
// file along with it.
std::mutex& history_guard() {
    static std::mutex m;
    return m;
}

struct LectureHistorique {
    std::vector<Json> list;
    // The file is damaged and could not be moved aside: nothing may be
    // written over it.
    bool endommage_en_place = false;
};

// Called with history_guard held. A damaged file (not JSON, not a list, a
// folder in its place...) is moved aside, logged and reported for the user
// once; the history then starts again from nothing, and the file the user
// had is never written over.
LectureHistorique lire_historique() {
    HistoryMigration migration;
    {
        std::lock_guard lock(migration_guard());
        migration = migration_slot();
    }
    if (migration) {
        migration();
    }
    LectureHistorique r;
    const fs::path file = HISTORIQUE_FILE();
    DataFileLoad lu = read_data_file(file, Json::value_t::array);
    if (lu.read) {
        for (auto& item : lu.read.value) {
            if (item.is_object()) {
                r.list.push_back(std::move(item));
            }
        }
    } else if (lu.read.damaged()) {
        r.endommage_en_place = lu.moved_aside.empty();
        if (report_damaged_data_file({DataFileKind::History, file, lu.moved_aside})) {
            log_error("Historique des tris illisible (" + log_name(file) + ") : " + lu.read.error +
                      (lu.moved_aside.empty() ? " ; laissé en place (" + lu.left_in_place + "), rien ne sera écrit par-dessus"
                                              : " ; mis de côté sous " + log_name(lu.moved_aside)));
        }
    }
    const auto max = static_cast<std::size_t>(HISTORIQUE_MAX_OPERATIONS);
    if (r.list.size() > max) {
        r.list.erase(r.list.begin(), r.list.end() - static_cast<std::ptrdiff_t>(max));
    }
    return r;
}

}  // namespace

std::vector<Json> _charger_historique_resume() {
    std::lock_guard lock(history_guard());
    return lire_historique().list;
}

namespace {

// The rule of derive_operation_status on what it needs of the statuses.
OperationStatus status_from(bool all_undone, bool any_pending, std::int64_t input_count,
                            std::int64_t distinct_sources) {
    if (all_undone) {
        return OperationStatus::Undone;
    }
    if (any_pending) {
        return OperationStatus::Pending;
    }
    if (input_count > 0 && distinct_sources < input_count) {
        return OperationStatus::Partial;
    }
    return OperationStatus::Committed;
}

}  // namespace

OperationStatus derive_operation_status(const std::vector<std::string>& statuses, std::int64_t input_count,
                                        std::int64_t distinct_sources) {
    const bool all_undone =
        !statuses.empty() && std::all_of(statuses.begin(), statuses.end(), [](const auto& s) { return s == "undone"; });
    const bool any_pending = std::find(statuses.begin(), statuses.end(), "pending") != statuses.end();
    return status_from(all_undone, any_pending, input_count, distinct_sources);
}

bool _ecrire_resume_operation(const std::vector<Json>& entries, std::optional<OperationStatus> status) {
    return _ecrire_resume_operation(
        entries.size(), [&entries](std::size_t i) -> const Json& { return entries[i]; }, status);
}

namespace {

// What the records of one operation give its summary.
struct FaitsResume {
    std::string operation_id;
    std::string timestamp;
    std::string source_root;
    std::string destination_root;
    std::int64_t first_input = 0;
    bool all_undone = true;
    bool any_pending = false;
    std::int64_t max_input = 0;
    std::int64_t max_duplicates = 0;
    std::int64_t n_distinct = 0;
};

bool ecrire_resume(const FaitsResume& faits, std::optional<OperationStatus> status);

}  // namespace

bool _ecrire_resume_operation(std::size_t count, const std::function<const Json&(std::size_t)>& entree,
                              std::optional<OperationStatus> status) {
    // The first object gives the operation's identity and roots; it is kept
    // whole, the others are read one at a time.
    std::size_t debut = 0;
    std::optional<Json> premier;
    for (; debut < count; ++debut) {
        if (const Json& e = entree(debut); e.is_object()) {
            premier = e;
            break;
        }
    }
    if (!premier) {
        return false;
    }
    const Json& first = *premier;
    FaitsResume faits;
    faits.operation_id = normalize_operation_id(first);
    if (faits.operation_id.empty()) {
        return false;
    }
    faits.source_root = first_text(first, {"operation_source_root", "source"});
    faits.destination_root = first_text(first, {"operation_destination_root", "destination"});
    faits.timestamp = json_string(first, "timestamp");
    faits.first_input = read_count(first, "operation_input_count");

    // Distinct sources are counted by their keys' hashes (see ClesDistinctes).
    ClesDistinctes sources;
    // The records are read while nothing moves: each source folder is read
    // once for its links rather than each file asked about.
    ContenanceRacine sous_source(fs::path{faits.source_root}, ContenanceRacine::Liens::par_dossier);
    for (std::size_t i = debut; i < count; ++i) {
        const Json& e = i == debut ? first : entree(i);
        if (!e.is_object()) {
            continue;
        }
        const Json* src = member(e, "source");
        if (!is_empty_value(src) && src->is_string() && !faits.source_root.empty()) {
            const auto& text = src->get_ref<const std::string&>();
            // Files of the destination moved aside into the duplicates
            // folder lie outside the source root and are not counted.
            if (sous_source.contient(fs::path(text))) {
                sources.ajouter(sorting::cle_chemin(text), i);
            }
        }
        const std::string s = status_of(e);
        faits.all_undone = faits.all_undone && s == "undone";
        faits.any_pending = faits.any_pending || s == "pending";
        faits.max_input = std::max(faits.max_input, read_count(e, "operation_input_count"));
        faits.max_duplicates = std::max(faits.max_duplicates, read_count(e, "operation_duplicate_count"));
    }
    faits.n_distinct = static_cast<std::int64_t>(sources.compter([&](std::size_t i) {
        const Json& e = i == debut ? first : entree(i);
        return sorting::cle_chemin(member(e, "source")->get<std::string>());
    }));
    return ecrire_resume(faits, status);
}

bool ecrire_resume_fiches(std::size_t count, const std::function<const VueEntree&(std::size_t)>& fiche,
                          std::optional<OperationStatus> status) {
    if (count == 0) {
        return false;
    }
    // What the first record's JSON gives the summary, read off its members
    // as the JSON path reads them.
    FaitsResume faits;
    {
        const VueEntree& first = fiche(0);
        faits.operation_id = std::string(sans_blancs(first.operation_id));
        if (faits.operation_id.empty()) {
            return false;
        }
        faits.source_root = std::string(!first.operation_source_root.empty() ? first.operation_source_root : first.source);
        faits.destination_root = std::string(!first.operation_destination_root.empty() ? first.operation_destination_root
                                                                                      : first.destination);
        faits.timestamp = std::string(first.timestamp);
        faits.first_input = first.operation_input_count;
    }

    ClesDistinctes sources;
    ContenanceRacine sous_source(fs::path{faits.source_root}, ContenanceRacine::Liens::par_dossier);
    std::string source;
    for (std::size_t i = 0; i < count; ++i) {
        const VueEntree& e = fiche(i);
        if (!e.source.empty() && !faits.source_root.empty()) {
            source.assign(e.source);
            if (sous_source.contient_texte(source)) {
                sources.ajouter(sorting::cle_chemin(source), i);
            }
        }
        faits.all_undone = faits.all_undone && e.status == UndoEntryStatus::Undone;
        faits.any_pending = faits.any_pending || e.status == UndoEntryStatus::Pending;
        faits.max_input = std::max(faits.max_input, e.operation_input_count);
        faits.max_duplicates = std::max(faits.max_duplicates, e.operation_duplicate_count.value_or(0));
    }
    faits.n_distinct = static_cast<std::int64_t>(
        sources.compter([&](std::size_t i) { return sorting::cle_chemin(std::string(fiche(i).source)); }));
    return ecrire_resume(faits, status);
}

namespace {

// Adds the summary the records gave to the history: the one place a
// summary is made and written.
bool ecrire_resume(const FaitsResume& faits, std::optional<OperationStatus> status) {
    const std::string& operation_id = faits.operation_id;
    OperationSummary summary;
    summary.operation_id = operation_id;
    summary.timestamp = faits.timestamp;
    summary.source = faits.source_root;
    summary.destination = faits.destination_root;
    summary.count = faits.n_distinct != 0 ? faits.n_distinct : faits.first_input;
    summary.input_count = faits.first_input;
    summary.duplicates = faits.max_duplicates;
    summary.status = std::string(operation_status_text(
        status ? *status
               : status_from(faits.all_undone, faits.any_pending, faits.max_input, faits.n_distinct)));

    std::lock_guard lock(history_guard());
    LectureHistorique lue = lire_historique();
    if (lue.endommage_en_place) {
        log_error("Résumé de l'opération " + operation_id + " non écrit : l'historique illisible " +
                  log_name(HISTORIQUE_FILE()) + " n'a pas pu être mis de côté.");
        return false;
    }
    const std::vector<Json>& stored = lue.list;

    std::optional<std::int64_t> kept_number;
    for (const auto& s : stored) {
        if (normalize_operation_id(s) == operation_id) {
            if (const Json* t = member(s, "tri_number"); t != nullptr) {
                kept_number = to_integer(*t);
            }
            break;
        }
    }
    std::optional<std::int64_t> max_positive;
    for (const auto& s : stored) {
        if (const Json* t = member(s, "tri_number"); t != nullptr) {
            if (auto n = to_integer(*t); n && *n > 0) {
                max_positive = std::max(max_positive.value_or(0), *n);
            }
        }
    }
    if (kept_number) {
        summary.tri_number = *kept_number;
    } else if (max_positive) {
        summary.tri_number = *max_positive + 1;
    } else {
        summary.tri_number = static_cast<std::int64_t>(stored.size()) + 1;
    }

    std::vector<Json> updated;
    for (const auto& s : stored) {
        if (normalize_operation_id(s) != operation_id) {
            updated.push_back(s);
        }
    }
    Json fresh = summary.to_json();
    updated.push_back(fresh);

    if (!max_positive) {
        // A history without numbers (as the old-format conversion leaves it)
        // is numbered by position once.
        for (std::size_t i = 0; i < updated.size(); ++i) {
            if (is_empty_value(member(updated[i], "tri_number"))) {
                updated[i]["tri_number"] = static_cast<std::int64_t>(i + 1);
            }
        }
        updated.back()["tri_number"] = static_cast<std::int64_t>(updated.size());
    }

    const auto max = static_cast<std::size_t>(HISTORIQUE_MAX_OPERATIONS);
    if (updated.size() > max) {
        updated.erase(updated.begin(), updated.end() - static_cast<std::ptrdiff_t>(max));
    }
    Json out = Json::array();
    for (auto& s : updated) {
        out.push_back(std::move(s));
    }
    return _ecrire_json_atomique_generique(HISTORIQUE_FILE(), out);
}

}  // namespace

}  // namespace quenza::operations
