#pragma once

// Texts of the sorting plan in the five interface languages: the plan card,
// its help window, the editors, and the two texts that become folder names
// on disk (`unsorted_folder`, `no_client`). A constant table built once and
// read from any thread, sort workers included.

#include "platform/json.h"

#include <string>
#include <string_view>

namespace quenza::sorting {

// Language code -> key -> text, in LANGUES_DISPONIBLES order; every
// language holds the same 47 keys in the same order. `templates` is a map
// template key -> name shown in the template menus; every other value is a
// text. Placeholders: {n}, {mode}, {path}.
const Json& PLAN_TEXTS();

// The map of `lang`, the French map for a code the table lacks. The whole
// table falls back, not key by key: every language has every key.
const Json& _plan_textes(std::string_view lang);

// The text of `key` in the map of `lang` (French map for an unknown code);
// empty when the key is missing or not a text.
std::string plan_text(std::string_view lang, std::string_view key);

}  // namespace quenza::sorting
