#pragma once

// The filter by file name: its mode key and menu label. While the filter is
// on it excludes the date filters (the period goes back to all files and is
// locked, the From/To row leaves the page, custom dates are switched off);
// the block itself is driven by OptionsOrganise (organise_options.h).

#include <string>
#include <vector>

namespace quenza::pages {

// "contains" for the live language's "contains" label, "starts_with" for
// any other label.
std::string mode_filtre_nom_du_libelle(const std::string& libelle, const std::string& libelle_contient);
// The menu label of a stored mode: the second value for "contains", the
// first otherwise.
std::string libelle_mode_filtre_nom(const std::string& mode, const std::vector<std::string>& valeurs);

}  // namespace quenza::pages
