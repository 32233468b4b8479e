#pragma once

// Text tables: language code -> language map (key -> text, or a nested map
// or list for a few keys). Shared helpers for building and reading them.

#include "texts/text_data.h"
#include "platform/json.h"

#include <string>
#include <string_view>

namespace quenza::texts {

// Parses one chunk per language into {lang: value}, in chunk order. A chunk
// that is not JSON is a build fault of the tables; it aborts at first use.
Json build_table(const data::Chunks& chunks);

// The map of `lang`, or the French map when the table has none for it;
// an empty object when neither exists.
const Json& language_map(const Json& table, std::string_view lang);

// Text of `key` in `map`; `fallback` when it is missing or not a text.
std::string text_in(const Json& map, std::string_view key, std::string_view fallback = {});

// Lookup of a key: the language's map (French when the table has none for
// it), then the French text of the key, then `fallback`.
std::string lookup_text(const Json& table, std::string_view lang, std::string_view key,
                        std::string_view fallback = {});

// Merges an addition table into `table`: for each language of the addition,
// in its order, the language's map (appended empty when missing) receives
// every key, a new key at the end and an existing key replaced.
void merge_addition(Json& table, const Json& addition);

}  // namespace quenza::texts
