#pragma once

// The two display modes of the organise page: "recommande" hides the
// category and filter steps behind a panel of recommended settings, to which
// the options are reset on entering it; "avance" shows every step. The
// switch itself is OptionsOrganise::_definir_mode_tri (organise_options.h).

#include "sorting/operation_config.h"

#include <string>
#include <vector>

namespace quenza::pages {

// "recommande" or "avance"; anything else is "avance".
std::string normaliser_mode_tri(const std::string& mode);

// The step-3 check boxes of one category after the reset.
struct ReglageCategorie {
    std::string categorie;
    bool isoler_racine = false;
    bool trier_annee = false;
    bool trier_mois = false;
    bool operator==(const ReglageCategorie&) const = default;
};

// For each category of `cles` (the step-3 rows, in order) that has
// non-empty defaults: the defaults' three filing options.
std::vector<ReglageCategorie> reglages_categories_recommandes(const sorting::CategoryMap& defauts,
                                                              const std::vector<std::string>& cles);
// Writes them into the live configuration, for the categories it holds;
// each category's date criterion is kept.
void ecrire_reglages_categories(sorting::SortConfig& cfg, const std::vector<ReglageCategorie>& reglages);

}  // namespace quenza::pages
