#pragma once

// Puts the sorting plan into the running program: its storage behind
// PlanStorage (the shell loads the plan through it), the plan card, the
// embedded plan editor and the filing-plan tab into the Enterprise
// workspace once that is made, and the plan line into the organise page.
//
//   auto b = brancher_application(hooks);
//   auto e = brancher_entreprise(hooks);
//   auto p = brancher_plan(*b, *e, fenetre);   // before the shell is built
//   services.plan = p;
//   ... the application runs ...
//   e->liberer(); p->liberer();                // after the event loop

#include "app/services.h"
#include "enterprise/plan_tab.h"
#include "plan/plan_card.h"
#include "plan/plan_editor.h"
#include "plan/plan_storage.h"
#include "plan/plan_window.h"

#include <functional>
#include <memory>

namespace quenza::enterprise {
class EnterpriseWorkspace;
}

namespace quenza::app {

class Branchement;
class EntrepriseBranchement;
class MainWindow;

class PlanBranchement final : public PlanStorage {
public:
    PlanBranchement();
    ~PlanBranchement() override;
    PlanBranchement(const PlanBranchement&) = delete;
    PlanBranchement& operator=(const PlanBranchement&) = delete;

    // --- PlanStorage, over the shell's current plan. An unreadable plan
    // file found at load is told once, after the window is up.
    sorting::SortingPlan _charger_plan_rangement(ApplicationShell& app) override;
    bool _sauvegarder_plan_rangement() override;
    std::shared_ptr<const sorting::SortingPlan> _plan_rangement_pour_operation() const override;
    // The embedded editor or the editor window.
    bool modifications_non_enregistrees() const override;
    // Those of the editor embedded in the plan tab alone, and its edit
    // ended without asking.
    bool edition_integree_non_enregistree() const;
    void clore_edition_integree();

    // The parts, once the shell has loaded the plan (null before, and
    // after liberer); the editor once the workspace exists.
    plan::StockagePlan* stockage() const { return stockage_.get(); }
    plan::CartePlan* carte() const { return carte_.get(); }
    plan::EditeurPlanIntegre* editeur() const { return editeur_.get(); }
    enterprise::LignePlanOrganiser* ligne() const { return ligne_.get(); }
    plan::EditeurPlanFenetre* fenetre_plan() const { return fenetre_plan_.get(); }

    // The plan editor window; `activer`: asked by the switch of a plan
    // without rules.
    void ouvrir_editeur_plan(bool activer);

    // Frees every part built over the application object.
    void liberer();

private:
    friend std::shared_ptr<PlanBranchement> brancher_plan(Branchement& b, EntrepriseBranchement& e,
                                                          std::shared_ptr<MainWindow> fenetre);
    void creer(ApplicationShell& app);
    void brancher_espace(enterprise::EnterpriseWorkspace& espace);
    void maj_affichage();

    ApplicationShell* app_ = nullptr;
    Branchement* organiser_ = nullptr;
    EntrepriseBranchement* entreprise_ = nullptr;
    std::weak_ptr<MainWindow> fenetre_;
    std::unique_ptr<plan::StockagePlan> stockage_;
    std::unique_ptr<plan::CartePlan> carte_;
    std::shared_ptr<plan::EditeurPlanIntegre> editeur_;
    std::shared_ptr<plan::EditeurPlanFenetre> fenetre_plan_;
    std::unique_ptr<enterprise::LignePlanOrganiser> ligne_;
};

// Sets the organise page's plan hooks on `b` and the workspace's plan views
// through `e`; `fenetre` gives the page navigation.
std::shared_ptr<PlanBranchement> brancher_plan(Branchement& b, EntrepriseBranchement& e,
                                               std::shared_ptr<MainWindow> fenetre);

}  // namespace quenza::app
