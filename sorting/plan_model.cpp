#include "sorting/plan_model.h"

namespace quenza::sorting {

SortingPlan plan_rangement_vide() { return SortingPlan{}; }

SortingPlan plan_normaliser(const Json&) { return plan_rangement_vide(); }

SortingPlan plan_normaliser(const SortingPlan& plan) { return plan_normaliser(plan_to_json(plan)); }

Json plan_rule_to_json(const PlanRule& rule) {
    Json out = Json::object();
    out["dossier"] = rule.dossier;
    out["mots"] = rule.mots;
    out["type"] = rule.type;
    out["annee"] = rule.annee;
    out["mois"] = rule.mois;
    return out;
}

Json plan_to_json(const SortingPlan& plan) {
    Json out = Json::object();
    out["version"] = plan.version;
    out["actif"] = plan.actif;
    out["sans_regle"] = plan.sans_regle;
    Json regles = Json::array();
    for (const auto& r : plan.regles) {
        regles.push_back(plan_rule_to_json(r));
    }
    out["regles"] = std::move(regles);
    return out;
}

void to_json(Json& out, const PlanRule& rule) { out = plan_rule_to_json(rule); }
void to_json(Json& out, const SortingPlan& plan) { out = plan_to_json(plan); }
void from_json(const Json& in, SortingPlan& plan) { plan = plan_normaliser(in); }

std::string _plan_nettoyer_segment(std::string_view) { return {}; }

std::vector<std::string> _plan_segments_dossier(std::string_view) { return {}; }

}  // namespace quenza::sorting
