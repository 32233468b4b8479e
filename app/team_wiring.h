#pragma once

// Puts team sharing of the sorting plan into the running program: the team
// state and its worker thread behind the workspace's PartageEquipe and the
// plan storage's EquipePlan, and the team screens into the Enterprise page.
//
//   auto t = brancher_equipe(*branchement, *entreprise, *plan);  // after brancher_plan
//   ... the application runs ...
//   t->liberer();                     // before entreprise->liberer()

#include "enterprise/team_sharing.h"
#include "enterprise/team_views.h"

#include <chrono>
#include <memory>

namespace quenza::app {

class Branchement;
class EntrepriseBranchement;
class PlanBranchement;

class EquipeBranchement {
public:
    EquipeBranchement() = default;
    ~EquipeBranchement();
    EquipeBranchement(const EquipeBranchement&) = delete;
    EquipeBranchement& operator=(const EquipeBranchement&) = delete;

    // Null before the workspace is made and after liberer.
    enterprise::PartageEquipeFichiers* equipe() const { return equipe_.get(); }

    // Unplugs the team part from the workspace and the plan storage and
    // joins its worker (a file operation under way finishes first).
    void liberer();
    // At quit, before liberer: queued file work dropped, the one under way
    // waited for until `limite`. False when it still runs then.
    bool arreter_avant(std::chrono::steady_clock::time_point limite);

private:
    friend std::shared_ptr<EquipeBranchement> brancher_equipe(Branchement& b, EntrepriseBranchement& e,
                                                              PlanBranchement& p);
    Branchement* organiser_ = nullptr;
    EntrepriseBranchement* entreprise_ = nullptr;
    PlanBranchement* plan_ = nullptr;
    enterprise::EnterpriseWorkspace* espace_ = nullptr;
    std::shared_ptr<enterprise::PartageEquipeFichiers> equipe_;
    std::unique_ptr<enterprise::EcransEquipe> ecrans_;
};

std::shared_ptr<EquipeBranchement> brancher_equipe(Branchement& b, EntrepriseBranchement& e, PlanBranchement& p);

}  // namespace quenza::app
