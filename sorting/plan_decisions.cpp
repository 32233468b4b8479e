#include "sorting/plan_decisions.h"

namespace quenza::sorting {

std::optional<bool> _plan_inclusion(const std::filesystem::path&, const SortingPlan&, std::string_view) {
    return std::nullopt;
}

std::optional<std::filesystem::path> _plan_chemin_destination(const std::filesystem::path&,
                                                              const std::filesystem::path&, const SortingPlan&,
                                                              std::string_view, const PlanDateSource&,
                                                              std::string_view, std::string_view) {
    return std::nullopt;
}

std::string _plan_libelle_mois(const SortDate&, std::string_view, std::string_view) { return {}; }

}  // namespace quenza::sorting
