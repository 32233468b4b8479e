#pragma once

// The FAQ page's rules that need no widget: the open/closed maps of the two
// views, the search query and its matching, and the answer wrap width.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace quenza::pages {

// Open/closed choices of one view: categories by index, questions by key
// ("category:question"); true means open. An absent entry is the view's
// default.
struct FaqOpenStates {
    std::map<std::int64_t, bool> cat;
    std::map<std::string, bool> q;
};

// Which map a lookup reads: the search view's while a query is applied.
// Search view: everything open unless closed. Normal view: categories open,
// answers closed unless the user changed them.
bool faq_etat(const FaqOpenStates& normaux, const FaqOpenStates& recherche, std::string_view query_appliquee,
              std::string_view genre, const std::string& cle);
void faq_definir_etat(FaqOpenStates& normaux, FaqOpenStates& recherche, std::string_view query_appliquee,
                      std::string_view genre, const std::string& cle, bool ouvert);

// The key of question `q` of category `c`: "c:q".
std::string faq_cle_question(std::size_t c, std::size_t q);

// Full Unicode case folding of a UTF-8 text (so "Straße" folds like
// "strasse").
std::string faq_casefold(std::string_view text);

// The text a question is searched in: question, answer and category title
// on their own lines, case-folded.
std::string faq_haystack(std::string_view question, std::string_view answer, std::string_view titre);

// The query the entry holds: empty when it shows the placeholder (exact
// comparison, before trimming); otherwise trimmed of Unicode white space and
// case-folded. Interior spaces and accents stay.
std::string faq_requete(std::string_view texte, std::string_view placeholder);

// Whether a question shows for a query: always for the empty query, else
// when the query occurs in its haystack.
bool faq_question_visible(std::string_view haystack, std::string_view query);

// The answer wrap width for the content width (design pixels): width - 90,
// at least 320, when the width is known (more than 1); else the width in
// force when there is one, else 820.
std::int64_t faq_wraplength_cible(std::optional<std::int64_t> largeur, std::optional<std::int64_t> courant);

// Whether the labels must be re-wrapped: no width in force yet, or a move of
// 12 px or more.
bool faq_rewrap_necessaire(std::int64_t cible, std::optional<std::int64_t> courant);

// A header's text: "▾  " (open) or "▸  " (closed), then the title.
std::string faq_entete(bool ouvert, std::string_view titre);

inline constexpr std::string_view FAQ_PLACEHOLDER_DEFAUT = "Rechercher dans les questions…";

}  // namespace quenza::pages
