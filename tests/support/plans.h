#pragma once

// Plans the tests of the team and the enterprise share: one active rule
// that files what names `dossier` into a folder of that name, so each plan
// saved is told apart by its rule.

#include "sorting/plan_model.h"

#include <string>

namespace quenza::test {

inline sorting::SortingPlan plan_avec(const std::string& dossier) {
    sorting::SortingPlan p = sorting::plan_rangement_vide();
    p.actif = true;
    sorting::PlanRule r;
    r.dossier = dossier;
    r.mots = dossier;
    p.regles.push_back(r);
    return p;
}

}  // namespace quenza::test
