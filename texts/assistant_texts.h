#pragma once

// Texts of the assistant mascot and of the support form.

#include "platform/json.h"
#include "texts/language.h"

#include <string>
#include <string_view>
#include <vector>

namespace quenza::texts {

// Language -> assistant map, the support-form addition merged in. Its
// "conseils" key maps a page name to that page's list of tips.
const Json& TEXTES_V32();

// The assistant map of `lang`.
const Json& _masc_textes(Language lang);
// One text of it.
std::string masc_texte(Language lang, std::string_view key);

// Tips of `page` in `lang` ("home" when no page is given); the "home" tips
// when the page has no entry or an empty list.
std::vector<std::string> _masc_conseils_page(Language lang, std::string_view page);

}  // namespace quenza::texts
