#pragma once

// The proposal made when automatic sorting runs and a watched folder already
// holds files: sort those too? One set of texts per interface language.

#include "texts/language.h"

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quenza::texts {

struct AutoExistingTexts {
    std::string titre;
    // Two paragraphs separated by an empty line; "{n}" is the number of
    // files already there.
    std::string message;
    std::string action;
};

// Language code -> texts, in table order (_V47_AUTO_EXISTANTS).
const std::vector<std::pair<std::string, AutoExistingTexts>>& V47_AUTO_EXISTANTS();

// The texts of `lang`.
const AutoExistingTexts& _auto_textes_existants(Language lang);

}  // namespace quenza::texts
