#pragma once

// What the two plan editors (the window and the one embedded in the
// Enterprise plan tab) share about their rule rows: the names a row shows
// for file types, no-rule modes and templates, the live test of a file name
// against the rows as they stand, the checks of a save, the move of a rule
// and the rules of a template. Plain values, no widget.

#include "platform/sort_date.h"
#include "sorting/plan_model.h"
#include "texts/language.h"

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace quenza::plan {

// The names shown in one language, each list in its table's order.
struct AffichagesPlan {
    // "Tous les types", then the category names with spaces for "_".
    std::vector<std::string> types_affiches;
    std::map<std::string, std::string> type_vers_affiche;
    std::map<std::string, std::string> affiche_vers_type;
    std::vector<std::string> modes;
    std::vector<std::string> modes_affiches;
    std::vector<std::string> noms_modeles;

    // The type key of a shown name; "all" for a name that is none of them.
    std::string type_de(const std::string& affiche) const;
    // The shown name of a type key; the first shown name for an unknown key.
    std::string type_affiche(const std::string& type) const;
    // The mode key of a shown name; "quenza" for a name that is none of them.
    std::string mode_de(const std::string& affiche) const;
    std::string mode_affiche(const std::string& mode) const;
    // The template key of a shown name (its first occurrence); "vide" for a
    // name that is none of them.
    std::string modele_de(const std::string& nom) const;
};

// The category names come from the language's page texts, the French ones
// for a language that has none.
AffichagesPlan affichages_plan(texts::Language lang);

// A row with nothing in it: no folder, no keywords, every file type (its
// year and month boxes do not count).
bool ligne_vide(const sorting::PlanRule& r);

// The live test of `nom` (trimmed) against the rows as shown and the chosen
// no-rule mode, with today's date: the hint for an empty name, the no-rule
// text of the mode, or "→ " and the folders joined by " › ".
std::string texte_test_plan(const std::vector<sorting::PlanRule>& lignes, const std::string& mode,
                            const std::string& nom, const SortDate& maintenant, const std::string& format_mois,
                            const std::string& lang);

// The rows a save keeps, or the message about the first faulty one (rows
// numbered from 1, empty rows counted and skipped, the folder checked
// before the keywords).
struct LignesEnregistrables {
    std::vector<sorting::PlanRule> propres;
    std::optional<std::string> erreur;
};
LignesEnregistrables valider_lignes(const std::vector<sorting::PlanRule>& lignes, const std::string& lang);

// Swaps rule `i` with its neighbour one place up (`sens` -1) or down (1);
// false, and nothing changed, when either place is outside `regles`.
bool echanger_voisin(std::vector<sorting::PlanRule>& regles, std::size_t i, int sens);

// The rules of template `cle` in `lang`; one blank rule for a template with
// none ("vide").
std::vector<sorting::PlanRule> regles_du_modele(const std::string& cle, const std::string& lang);

// White space off both ends, Unicode spaces (a no-break space) included.
std::string rogner(const std::string& s);

}  // namespace quenza::plan
