#pragma once

// Texts of the organise page's help windows and checks, the unfinished-sort
// guard, the configuration summary and the summary of a sort that left
// files behind: language -> section -> key -> text, one section per use.

#include "platform/json.h"
#include "texts/language.h"

#include <map>
#include <string>
#include <string_view>

namespace quenza::texts {

// The whole table, language -> section -> key -> text.
const Json& TEXTES_PAGES();

using TableTextes = std::map<std::string, std::string>;

// The texts of one section in `lang`; an empty table for a section the
// table lacks (a fault the table tests catch).
const TableTextes& textes_section(Language lang, std::string_view section);
// One text of a section.
std::string texte_page(Language lang, std::string_view section, std::string_view key);

// Title, message (placeholder {n}) and action-button label of the warning
// shown before a new sort while the previous one is unfinished.
struct TextesGarde {
    std::string titre;
    std::string message;
    std::string action;
};
TextesGarde textes_garde(Language lang);

// The custom-dates card.
const TableTextes& _date_personnalisee_textes(Language lang);
// The help windows of the clean-up option and of the name filter
// (`title`, `body`, `close`).
const TableTextes& _nettoyage_textes(Language lang);
const TableTextes& _filtre_nom_textes(Language lang);

// The launch refusals that have no key of the main tables.
std::string _message_aucune_action(Language lang);
std::string _message_emplacement_protege(Language lang);

}  // namespace quenza::texts
