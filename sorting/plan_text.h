#pragma once

// The text forms in which a plan compares file names with keywords. Pure,
// stateless, safe on any thread.

#include <string>
#include <string_view>
#include <vector>

namespace quenza::sorting {

// Words of a-z or of 0-9 separated by single spaces: compatibility
// decomposition, accents dropped, lower case, every other run of characters
// one space, a space between letters and digits. Normalising a normalised
// text returns it unchanged.
std::string _plan_normaliser_texte(std::string_view texte);

// The distinct normalised keywords of a keywords text (items separated by
// runs of commas, semicolons and line feeds), in order of first appearance,
// at most 50.
std::vector<std::string> _plan_mots_cles(std::string_view texte);

// Whether a normalised keyword matches a normalised file name: a keyword of
// up to 3 characters must be whole words of the name, a longer one only has
// to begin a word.
bool _plan_mot_correspond(std::string_view mot, std::string_view nom_norm);

}  // namespace quenza::sorting
