#pragma once

// The interface texts of the five languages and their readers. Tables are
// built once at first use and never change; they are read from any thread.

#include "platform/json.h"

#include <string>
#include <string_view>

namespace quenza::texts {

// Main text table, language -> map, with its two late additions merged and
// the folder-name keys ("cats", "months", "folder_duplicates") taken from
// the sorting tables. "months" is keyed by the month number as text.
const Json& TEXTS();

// The language map of TEXTS (French for a code the table does not hold).
const Json& texts_map(std::string_view lang);

// One text of TEXTS: the language's map, then French, then `fallback`.
std::string texte(std::string_view lang, std::string_view key, std::string_view fallback = {});

// The small table read only through _t42.
const Json& V42_TEXTS();

// Text of `cle` in V42_TEXTS for `lang` (French map when the language has
// none), the French text when that map lacks the key; empty when French
// lacks it too.
std::string _t42(std::string_view lang, std::string_view cle);

// A new copy of the interface-help texts of `lang`, or of `current_lang`
// when `lang` is empty; an empty map for a language the table lacks.
Json _ui_texts(std::string_view lang, std::string_view current_lang);

// A new copy of the design texts of `current_lang`; an empty map for a
// language the table lacks.
Json _design_texts_base(std::string_view current_lang);
Json _design_texts(std::string_view current_lang);

}  // namespace quenza::texts
