#pragma once

// Texts of automatic sorting that the Enterprise table does not hold yet:
// refusals of the settings actions, damaged files, names that cannot be
// filed. Language code -> key -> text, every key in the five languages.

#include "platform/json.h"

#include <string>
#include <string_view>

namespace quenza::enterprise {

const Json& AUTO_TEXTES();

// The text of `cle` in `lang`, the French one for a language the table
// lacks; empty for an unknown key.
std::string auto_texte(std::string_view lang, std::string_view cle);

}  // namespace quenza::enterprise
