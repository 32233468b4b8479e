#pragma once

// Per-file questions put to the frozen sorting plan of an operation: does the
// file take part, and where does it go. No answer (nullopt) always means the
// plan does not decide and the built-in rules of the configuration do.
// Read-only; safe on any number of worker threads at once.

#include "platform/sort_date.h"
#include "sorting/plan_model.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace quenza::sorting {

// The file's sort date as the running operation computes it (its date cache
// first). Called only when the matching rule needs a date, because reading a
// file's real date can mean opening it.
using PlanDateSource = std::function<SortDate()>;

// `categorie` is the file's category key (category detection of the same
// path). true: a rule takes the file, or mode "a_classer"; false: mode
// "ignorer" and no rule; nullopt: mode "quenza" and no rule.
std::optional<bool> _plan_inclusion(const std::filesystem::path& filepath, const SortingPlan& plan,
                                    std::string_view categorie);

// The destination folder the plan gives the file: the root joined with the
// matching rule's folders (year, month and client filled in), or the root
// joined with the language's to-sort folder in mode "a_classer"; nullopt
// otherwise. `format_mois` is the configuration's month format
// ("chiffre_nom" when the configuration has none).
std::optional<std::filesystem::path> _plan_chemin_destination(const std::filesystem::path& racine,
                                                              const std::filesystem::path& filepath,
                                                              const SortingPlan& plan, std::string_view categorie,
                                                              const PlanDateSource& date_fichier,
                                                              std::string_view format_mois, std::string_view lang);

// The month folder name of a date: "03_Mars" for the format "chiffre_nom",
// the name alone ("Mars") for any other format. French for an unknown
// language.
std::string _plan_libelle_mois(const SortDate& date_fichier, std::string_view format_mois, std::string_view lang);

}  // namespace quenza::sorting
