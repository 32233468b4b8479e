/*
 * Rewrites an older undo history in place as a list of marked summaries, choosing the path by the
 * shape of the entries. A list in which every entry is marked is left alone, one made up only of
 * summaries is marked again, and anything else is grouped by operation and condensed. That last
 * path also writes the last operation's file entries to the undo details, before the history that
 * held them is replaced. Nothing is kept in memory between calls: the marker in the file decides
 * whether work remains.
 */
#include "operations/legacy_history.h"

#include "operations/atomic_json.h"
#include "operations/undo_store.h"
#include "sorting/paths.h"
#include "sorting/settings.h"

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <system_error>
#include <vector>

namespace quenza::operations {

namespace fs = std::filesystem;

namespace {

// Only a boolean true counts; the type is checked first because get<bool> throws on another type.
bool marked_summary(const Json& item) {
    const Json* m = member(item, "_quenza_summary");
    return m != nullptr && m->is_boolean() && m->get<bool>();
}

// A hash or size key tells a per-file record from a summary. The marker is not looked at, so a
// marked summary passes too.
bool unmarked_summary(const Json& item) {
    return item.is_object() && item.contains("source") && item.contains("destination") &&
           item.contains("operation_id") && !item.contains("hash") && !item.contains("size");
}
// `entries` must not be empty: the roots, timestamp and input count come from its first element.
Json summary_of(const std::string& operation_id, const std::vector<Json>& entries) {
    const Json& first = entries.front();
    const std::string source_root = first_text(first, {"operation_source_root", "source"});
    const std::string destination_root = first_text(first, {"operation_destination_root", "destination"});

    std::set<std::string> sources;
    std::int64_t largest_input = 0;
    std::int64_t duplicates = 0;
    std::vector<std::string> statuses;
    for (const Json& e : entries) {
        const Json* src = member(e, "source");
        if (!is_empty_value(src) && !source_root.empty()) {
            const std::string text = src->is_string() ? src->get<std::string>() : value_text(src);
            if (sorting::_chemin_sous_racine(fs::path(text), fs::path(source_root))) {
                // The set holds path keys, so a source journalled twice counts once.
                sources.insert(sorting::cle_chemin(text));
            }
        }
        // The counts are maxima, not sums: entries carrying 5, 5 and 7 give 7.
        largest_input = std::max(largest_input, read_count(e, "operation_input_count"));
        duplicates = std::max(duplicates, read_count(e, "operation_duplicate_count"));
        statuses.push_back(status_of(e));
    }
    const auto distinct = static_cast<std::int64_t>(sources.size());
    const OperationStatus status = derive_operation_status(statuses, largest_input, distinct);
    const std::int64_t first_input = read_count(first, "operation_input_count");

    Json s = Json::object();
    s["_quenza_summary"] = true;
    s["operation_id"] = operation_id;
    const Json* ts = member(first, "timestamp");
    s["timestamp"] = ts != nullptr ? *ts : Json("");
    s["source"] = source_root;
    s["destination"] = destination_root;
    // Three entries over two distinct sources give 2; with no source counted under the root, the
    // first entry's input count stands in.
    s["count"] = distinct > 0 ? distinct : first_input;
    s["input_count"] = first_input;
    s["duplicates"] = duplicates;
    s["status"] = std::string(operation_status_text(status));
    return s;
}

void mark(const Json& array) {
    const auto max = static_cast<std::size_t>(HISTORIQUE_MAX_OPERATIONS);
    // Keeps the newest entries, at the end: 5 summaries under a limit of 3 start at index 2. The
    // comparison keeps the unsigned subtraction from wrapping.
    const std::size_t start = array.size() > max ? array.size() - max : 0;
    Json out = Json::array();
    for (std::size_t i = start; i < array.size(); ++i) {
        Json copy = array[i];
        copy["_quenza_summary"] = true;  // an existing marker keeps its place
        out.push_back(std::move(copy));
    }
    _ecrire_json_atomique_generique(HISTORIQUE_FILE(), out);
}

void convert(const Json& array) {
    std::map<std::string, std::vector<Json>> operations;
    // The map sorts by id, so the order of first appearance is kept apart; it decides which
    // operations are oldest and which is last.
    std::vector<std::string> order;
    std::size_t position = 0;
    for (const Json& item : array) {
        // Counted before the skip, so a made-up id carries the entry's index in the file: an
        // object, a number and an object, neither object with an id, give LEGACY-0 and LEGACY-2,
        // two separate operations.
        const std::size_t here = position++;
        if (!item.is_object()) {
            continue;
        }
        std::string id;
        for (const char* key : {"operation_id", "id"}) {
            const Json* v = member(item, key);
            if (!is_empty_value(v)) {
                id = value_text(v);
                break;
            }
        }
        if (id.empty()) {
            id = "LEGACY-" + std::to_string(here);
        }
        auto [it, inserted] = operations.try_emplace(id);
        if (inserted) {
            order.push_back(id);
        }
        it->second.push_back(item);
    }
    // With no object in the list the file stays as it is, and order.back() below needs at least
    // one id.
    if (order.empty()) {
        return;
    }
    const auto max = static_cast<std::size_t>(HISTORIQUE_MAX_OPERATIONS);
    if (order.size() > max) {
        order.erase(order.begin(), order.end() - static_cast<std::ptrdiff_t>(max));
    }

    Json summaries = Json::array();
    for (const std::string& id : order) {
        summaries.push_back(summary_of(id, operations[id]));
    }

    // Only per-file records become undo entries: a summary-like object of
    // the old file would read as a move of a whole root folder.
    Json details = Json::array();
    for (const Json& e : operations[order.back()]) {
        if (is_file_entry(e)) {
            details.push_back(e);
        }
    }
    // Until the details are written the old history is the only copy of the
    // last sort's entries: it is converted only once they are safe.
    if (!details.empty()) {
        bool remplacable = true;
        garder_details_endommages(&remplacable);
        if (!remplacable || !_ecrire_json_atomique_generique(UNDO_DETAILS_FILE(), details)) {
            // The history keeps its old form, so a later call starts again from the same entries.
            return;
        }
    }
    _ecrire_json_atomique_generique(HISTORIQUE_FILE(), summaries);
}

}  // namespace

void _migrer_historique_ancien_format() {
    const fs::path file = HISTORIQUE_FILE();
    std::error_code ec;
    // The error_code overload reports a failed look as false instead of throwing, which ends the
    // call like a missing file.
    if (!fs::exists(file, ec)) {
        return;
    }
    const JsonFileRead content = read_json_file(file);
    if (!content || !content->is_array() || content->empty()) {
        return;
    }
    const Json& array = *content;
    if (std::all_of(array.begin(), array.end(), [](const Json& i) { return i.is_object() && marked_summary(i); })) {
        return;
    }
    // A list of summaries only partly marked also comes here, since the test above needs the
    // marker on every entry.
    if (std::all_of(array.begin(), array.end(), unmarked_summary)) {
        mark(array);
        return;
    }
    convert(array);
}

void installer_migration_historique() { set_history_migration(&_migrer_historique_ancien_format); }

}  // namespace quenza::operations
