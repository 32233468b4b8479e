#pragma once

// Texts of the Enterprise workspace and its help topics. Help topics name
// controls through label references ("{E:run_sim}", "{T:1}") that resolve
// to the label the screen shows in the same language.

#include "platform/json.h"
#include "texts/language.h"

#include <QRegularExpression>

#include <string>
#include <string_view>
#include <utility>

namespace quenza::texts {

// Language -> map of the Enterprise texts (three of them lists).
const Json& ENT_TEXTS();

// The Enterprise map of `lang`; the shared map itself.
const Json& _ent_textes(Language lang);
// One text of it.
std::string ent_texte(Language lang, std::string_view key);

// Language -> help map: "_btn", "_close" and 20 topics as [title, body].
const Json& ENT_AIDE();

// The label-reference pattern: group 1 the source letter, group 2 the path.
const QRegularExpression& AIDE_REF();

// The tables the references read: E/T Enterprise texts, P plan texts,
// X main texts, V the small table.
struct HelpSources {
    const Json* ent = nullptr;
    const Json* plan = nullptr;
    const Json* texts = nullptr;
    const Json* v42 = nullptr;
};
HelpSources default_help_sources();

// (title, body) of one help topic of `lang`, references resolved. Topic from
// the language's map (French when the language has none or an empty one),
// else the French topic, else two empty texts.
std::pair<std::string, std::string> ent_aide_texte(Language lang, std::string_view cle);
std::pair<std::string, std::string> ent_aide_texte(Language lang, std::string_view cle,
                                                   const Json& aide, const HelpSources& sources);

// The cleaned label of one reference (letter and path) in `lang`; empty
// when it cannot be resolved.
std::string ent_aide_label(Language lang, char letter, std::string_view path, const HelpSources& sources);

// Removes placeholders, a counter in parentheses, opening icons and
// trailing arrows from a label.
std::string nettoyer_label(const std::string& label);

}  // namespace quenza::texts
