#pragma once

// Puts filing from the Enterprise page into the running program: the
// sort-now card and its launch through the engine's launcher, the progress
// block that mirrors the main window's action bar, and the reset of the
// launch origin by the Organise page's own buttons.
//
//   auto l = brancher_lancement(*branchement, *entreprise, *plan);  // after brancher_plan
//   ... the application runs ...
//   l->liberer();                     // before entreprise->liberer()

#include "enterprise/progress_block.h"
#include "enterprise/sort_now.h"

#include <memory>

namespace quenza::app {

class Branchement;
class EntrepriseBranchement;
class PlanBranchement;

class LancementBranchement {
public:
    LancementBranchement() = default;
    ~LancementBranchement();
    LancementBranchement(const LancementBranchement&) = delete;
    LancementBranchement& operator=(const LancementBranchement&) = delete;

    // Null before the workspace is made and after liberer.
    enterprise::LancementEntreprise* lancement() const { return lancement_.get(); }
    enterprise::BlocProgression* bloc() const { return bloc_.get(); }

    void liberer();

private:
    friend std::shared_ptr<LancementBranchement> brancher_lancement(Branchement& b, EntrepriseBranchement& e,
                                                                    PlanBranchement& p);
    void creer(enterprise::EnterpriseWorkspace& espace);

    Branchement* organiser_ = nullptr;
    EntrepriseBranchement* entreprise_ = nullptr;
    PlanBranchement* plan_ = nullptr;
    enterprise::EnterpriseWorkspace* espace_ = nullptr;
    std::unique_ptr<enterprise::LancementEntreprise> lancement_;
    std::unique_ptr<enterprise::BlocProgression> bloc_;
};

std::shared_ptr<LancementBranchement> brancher_lancement(Branchement& b, EntrepriseBranchement& e,
                                                         PlanBranchement& p);

}  // namespace quenza::app
