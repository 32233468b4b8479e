/*
 * Turns per-language JSON chunks into one table and reads texts back out of it. A lookup goes from
 * the language's map to the French one and ends at `missing_text`, which hands back the key. The
 * keys not found are kept in one process-wide set, shared by all tables and guarded by a mutex.
 */
#include "texts/text_table.h"

#include "platform/error_log.h"

#include <cstdlib>
#include <mutex>

namespace quenza::texts {

namespace {

std::mutex& missing_mutex() {
    static std::mutex m;
    return m;
}

// Callers hold `missing_mutex()` while they use the returned reference. The pair has no language
// in it, so a key missing in several languages is a single entry.
std::set<std::pair<std::string, std::string>>& missing_set() {
    static std::set<std::pair<std::string, std::string>> s;
    return s;
}

// Null means "no text here": a nested map or a list under `key` counts as absent. The pointer aims
// into `map`, so it lasts only as long as that map stays unchanged.
const Json* text_of(const Json& map, std::string_view key) {
    if (!map.is_object()) return nullptr;
    auto it = map.find(key);
    return (it != map.end() && it->is_string()) ? &*it : nullptr;
}

}  // namespace

Json build_table(const data::Chunks& chunks) {
    Json table = Json::object();
    for (const auto& chunk : chunks) {
        auto parsed = parse_json(chunk.json);
        // The chunks are compiled in; a broken one is caught by the table
        // tests, and there is nothing sensible to show without it.
        if (!parsed) std::abort();
        // Assignment replaces: if two chunks carry the same language, the later one wins whole.
        // Combining maps key by key is the job of `merge_addition`.
        table[chunk.lang] = std::move(*parsed);
    }
    return table;
}

// The result refers into `table` or to the static empty object, so never pass a temporary table.
// The fallback is for the whole language: a map that exists but lacks a key is still returned, and
// `table_text` does the second lookup for that key.
const Json& language_map(const Json& table, std::string_view lang) {
    static const Json empty = Json::object();
    if (!table.is_object()) return empty;
    auto it = table.find(std::string(lang));
    if (it != table.end() && it->is_object()) return *it;
    it = table.find("FR");
    if (it != table.end() && it->is_object()) return *it;
    return empty;
}

// An empty string counts as found and stops the search. A key holding a list is not a text, so it
// ends in `missing_text` and the key comes back.
std::string table_text(const Json& table, std::string_view table_name, Language lang, std::string_view key) {
    if (const Json* t = text_of(language_map(table, lang), key)) return t->get<std::string>();
    if (const Json* t = text_of(language_map(table, FR), key)) return t->get<std::string>();
    return missing_text(table_name, key);
}

std::string map_text(const Json& map, std::string_view table_name, std::string_view key) {
    if (const Json* t = text_of(map, key)) return t->get<std::string>();
    return missing_text(table_name, key);
}

std::string missing_text(std::string_view table_name, std::string_view key) {
    bool first = false;
    {
        std::lock_guard<std::mutex> lock(missing_mutex());
        // `second` is true only when the pair was not in the set yet, which limits the log to one
        // line per pair. The lock ends with this block, so the log call runs without holding a
        // mutex that is not recursive.
        first = missing_set().emplace(std::string(table_name), std::string(key)).second;
    }
    if (first) log_error("Texte absent de la table " + std::string(table_name) + " : " + std::string(key));
    return std::string(key);
}

std::set<std::pair<std::string, std::string>> missing_texts() {
    std::lock_guard<std::mutex> lock(missing_mutex());
    return missing_set();
}

// Clearing also rearms the log: a pair already reported is logged again the next time it is
// missed.
void clear_missing_texts() {
    std::lock_guard<std::mutex> lock(missing_mutex());
    missing_set().clear();
}

// The merge is one level deep below the language: {a:1, c:2} receiving {a:3, b:4} gives {a:3, c:2,
// b:4}, but a nested map or list under an existing key is replaced whole.
void merge_addition(Json& table, const Json& addition) {
    if (!table.is_object()) table = Json::object();
    if (!addition.is_object()) return;
    for (const auto& [lang, map] : addition.items()) {
        // Indexing creates a null entry for an unknown language, which the next line turns into an
        // empty map. This happens before the check on `map`, so a language whose addition is not
        // an object still gets its entry.
        Json& target = table[lang];
        if (!target.is_object()) target = Json::object();
        if (!map.is_object()) continue;
        for (const auto& [key, value] : map.items()) target[key] = value;
    }
}

}  // namespace quenza::texts
