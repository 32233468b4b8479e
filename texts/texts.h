#pragma once

// The interface texts of the five languages and their readers. Tables are
// built once at first use and never change; they are read from any thread.
// Every reader takes the key alone: the tables hold every key in every
// language (the table tests check it), so no caller carries a text of its
// own.

#include "platform/json.h"
#include "texts/language.h"

#include <string>
#include <string_view>
#include <vector>

namespace quenza::texts {

// Main text table, language -> map, with its two late additions merged and
// the folder-name keys ("cats", "months", "folder_duplicates") taken from
// the sorting tables. "months" is keyed by the month number as text.
const Json& TEXTS();

// The language map of TEXTS.
const Json& texts_map(Language lang);

// One text of TEXTS.
std::string texte(Language lang, std::string_view key);

// Every occurrence of `motif` in `texte` replaced by `valeur`, left to
// right; what a replacement brings in is not searched again (a file name
// holding "{n}" stays as it is).
std::string remplacer(std::string texte, std::string_view motif, std::string_view valeur);
// A list of texts of TEXTS (the period labels).
std::vector<std::string> texte_liste(Language lang, std::string_view key);

// The title of organise step `number` (1 to 4), always led by its number:
// "1. Choisissez le dossier à ranger". The page builder and the language
// switch both read it, so the numbers never come and go.
std::string titre_etape(Language lang, int number);

// The small table of late texts (legal links, cloud notes).
const Json& V42_TEXTS();

// Text of `cle` in V42_TEXTS for `lang`.
std::string _t42(Language lang, std::string_view cle);

// A new copy of the interface-help texts of `lang`.
Json _ui_texts(Language lang);
// One text of the interface-help table.
std::string ui_texte(Language lang, std::string_view key);

// A new copy of the design texts of `lang`.
Json _design_texts_base(Language lang);
Json _design_texts(Language lang);
// One text of the design table.
std::string design_texte(Language lang, std::string_view key);

// The whole interface-help and design tables, language -> map.
const Json& UI_TEXTS();
const Json& DESIGN_TEXTS();

}  // namespace quenza::texts
