#pragma once

// What a normalised plan says about one file: the rule that takes it,
// whether that rule needs the file's date, and the folders (relative to the
// destination root) the file goes into. Pure: several threads may use the
// same frozen plan at once.

#include "platform/sort_date.h"
#include "sorting/plan_model.h"

#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace quenza::sorting {

// Lower-case variable names that stand for the file's year and month; every
// other name the variable pattern accepts stands for the client.
const std::unordered_set<std::string>& PLAN_VARIABLES_DATE();
const std::unordered_set<std::string>& PLAN_VARIABLES_MOIS();

// The first rule that takes the file, as the very rule held in `plan`
// (nullptr when none): its type is "all" or `categorie`, and it has no
// keyword or one keyword matching the file's normalised base name. Only the
// base name is read, never the folders or the extension.
const PlanRule* plan_trouver_regle(const SortingPlan& plan, std::string_view filepath, std::string_view categorie);

// Whether the rule's destination needs the file's date: a year or month
// folder, or a year or month variable in its folder text.
bool plan_besoin_date(const PlanRule& regle);

// The cleaned folder names of the rule for this file, in order: the folder
// text with its variables filled in, then the year folder, then the month
// folder (each only when the flag is set and no variable of that kind was
// used). A date that is the minimum date (the file's date could not be
// read) counts as no date: no year folder and no month folder, and year and
// month variables are left empty. nullopt when the folder text yields no
// name for this file.
std::optional<std::vector<std::string>> plan_segments_destination(const PlanRule& regle, std::string_view filepath,
                                                                  const std::optional<SortDate>& date_fichier,
                                                                  std::string_view libelle_mois,
                                                                  std::string_view libelle_sans_client);

// The client of a file named "date_client_rest" ("2026-10-15_Durand_Devis"
// gives "Durand"), already cleaned as a folder name; nullopt otherwise.
std::optional<std::string> _plan_extraire_client(std::string_view nom_fichier);

// The file name less its last extension ("archive.tar.gz" -> "archive.tar";
// ".bashrc" stays whole), after the last slash, backslash or drive prefix.
std::string _plan_nom_de_base(std::string_view filepath);

}  // namespace quenza::sorting
