#pragma once

// The two views of the user's sorting plan that the Enterprise workspace
// draws: the filing-plan sub-tab (the plan card without its edit button,
// the card that sorts now, the team banner in team mode, and the embedded
// plan editor), and the plan line of the Organise page, which tells that
// sorts started there never use the plan and leads to the Enterprise page.
//
// UI thread only.

#include "enterprise/enterprise_workspace.h"
#include "plan/plan_card.h"
#include "plan/plan_editor.h"
#include "texts/language.h"

#include <functional>
#include <memory>
#include <string>

namespace quenza::toolkit {
class KitButton;
class KitFrame;
class KitLabel;
class W;
}  // namespace quenza::toolkit

namespace quenza::enterprise {

// The view of sub-tab 1 over the plan card and the editor, both owned by
// the caller and outliving the view.
VueEntreprise vue_plan(EnterpriseWorkspace& espace, plan::CartePlan& carte,
                       const std::shared_ptr<plan::EditeurPlanIntegre>& editeur);

// The editor's services that are the workspace's: help buttons in the row
// form, the question dialog, and the page rebuilds.
plan::ServicesEditeurPlan services_editeur(EnterpriseWorkspace& espace);

// The plan line of the Organise page: built once with the window, shown
// only while the plan holds at least one rule (switched on or not).
class LignePlanOrganiser {
public:
    struct Services {
        std::function<texts::Language()> lang;
        // The current plan; none counts as the empty plan.
        std::function<const sorting::SortingPlan*()> plan;
        // Shows the Enterprise page (page navigation refuses it while an
        // operation runs).
        std::function<void()> afficher_entreprise;
    };

    explicit LignePlanOrganiser(Services s);

    // Builds the line into `parent`, not packed, then refreshes it.
    void _creer_ligne_plan_organiser(const std::shared_ptr<toolkit::W>& parent, const look::Palette& c);
    // Re-texts it in the current language, and packs or hides it as the
    // plan's rules stand; nothing before it is built.
    void _maj_ligne_plan_organiser();

    std::shared_ptr<toolkit::KitFrame> frame_plan_organiser() const { return frame_.lock(); }
    std::shared_ptr<toolkit::KitLabel> lbl_plan_organiser() const { return lbl_.lock(); }
    std::shared_ptr<toolkit::KitButton> btn_plan_organiser() const { return btn_.lock(); }
    // The line is packed.
    bool _ligne_plan_visible = false;

private:
    Services s_;
    std::weak_ptr<toolkit::KitFrame> frame_;
    std::weak_ptr<toolkit::KitLabel> lbl_;
    std::weak_ptr<toolkit::KitButton> btn_;
};

}  // namespace quenza::enterprise
