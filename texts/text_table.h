#pragma once

// Text tables: language code -> language map (key -> text, or a nested map
// or list for a few keys). Shared helpers for building and reading them.

#include "platform/json.h"
#include "texts/language.h"
#include "texts/text_data.h"

#include <set>
#include <string>
#include <string_view>
#include <utility>

namespace quenza::texts {

// Parses one chunk per language into {lang: value}, in chunk order. A chunk
// that is not JSON is a build fault of the tables; it aborts at first use.
Json build_table(const data::Chunks& chunks);

// The map of `lang`, or the French map when the table has none for it;
// an empty object when neither exists.
const Json& language_map(const Json& table, std::string_view lang);
inline const Json& language_map(const Json& table, Language lang) { return language_map(table, lang.code()); }

// The text of `key` in `table` for `lang`: the language's map, then the
// French text. A key French lacks too is a fault of the tables (the table
// tests catch it): the key itself is shown, so the gap is visible, and it
// is reported once through `missing_text`.
std::string table_text(const Json& table, std::string_view table_name, Language lang, std::string_view key);

// The same within one language map already chosen.
std::string map_text(const Json& map, std::string_view table_name, std::string_view key);

// Records a text a reader could not find: one error-log line per table and
// key, and an entry in `missing_texts()`. Returns the key.
std::string missing_text(std::string_view table_name, std::string_view key);

// Every (table, key) reported missing since the start (or the last clear);
// tests check it stays empty after driving the interface.
std::set<std::pair<std::string, std::string>> missing_texts();
void clear_missing_texts();

// Merges an addition table into `table`: for each language of the addition,
// in its order, the language's map (appended empty when missing) receives
// every key, a new key at the end and an existing key replaced.
void merge_addition(Json& table, const Json& addition);

}  // namespace quenza::texts
