#pragma once

// Filing a folder now with the sorting plan alone, from the Enterprise page:
// the launch, which hands the engine a configuration of its own (the plan
// always applies, files are always moved, none of the Organise page's
// filters, period or category choices counts), and the card with the two
// folder fields and the Preview and Start buttons. The Organise page's own
// buttons never use the plan. UI thread.

#include "enterprise/enterprise_workspace.h"
#include "enterprise/folder_checks.h"
#include "pages/operation_launch.h"
#include "platform/json.h"
#include "notices/alert.h"
#include "sorting/operation_config.h"
#include "sorting/plan_model.h"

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

// Delays of a launch, counted from the click.
inline constexpr int DELAI_LANCEUR_MS = 50;
inline constexpr int DELAI_PREMIER_MIROIR_MS = 150;

// The plan can file a folder: switched on and holding rules (no plan counts
// as an empty one).
bool _ent_plan_pret(const sorting::SortingPlan* plan);

// The configuration of an operation started from the Enterprise page: the
// Organise page's capture keeps its language, folders and month format;
// every filter is neutral, the categories are fresh copies of the defaults,
// files are moved, and `plan` (the frozen copy taken now) files them.
sorting::OperationConfig configuration_entreprise(sorting::OperationConfig capture,
                                                  std::shared_ptr<const sorting::SortingPlan> plan,
                                                  const sorting::CategoryMap& categories_defaut);

struct ServicesLancement {
    std::function<bool()> operation_en_cours;
    // The folder checks of the Organise page, with no Move or Copy choice
    // asked; each shows its own alert when it refuses.
    std::function<bool()> valider_dossiers;
    // The Organise page's capture, whose folders and month format are kept.
    std::function<sorting::OperationConfig()> capturer;
    // The frozen copy of the plan at this moment; null when it is off or
    // has no rule.
    std::function<std::shared_ptr<const sorting::SortingPlan>()> plan_pour_operation;
    std::function<sorting::CategoryMap()> categories_defaut;
    // The engine's launcher; true when the operation started.
    std::function<bool(const pages::DemandeOperation&)> lancer;
    // One pass of the progress mirror (`tours` 1 starts a chain).
    std::function<void(int tours)> sync_progression;
    // The Organise page's folders, which this card shows and chooses; read
    // and set when used, the page being made after the workspace.
    std::function<std::string(bool source)> dossier;
    std::function<void(bool source, std::string chemin)> choisir_dossier;
    // After a folder choice here: the Organise page's path labels and
    // summary; with `source`, its destination button enabled first.
    std::function<void(bool source)> apres_choix;
    MachineDossiers machine = machine_reelle();
};

// The controls of one build of the card, for whoever needs them again.
struct CarteLancer {
    std::weak_ptr<toolkit::KitFrame> carte;
    std::weak_ptr<toolkit::KitLabel> source;
    std::weak_ptr<toolkit::KitLabel> destination;
    std::weak_ptr<toolkit::KitLabel> alerte_cloud;
    std::weak_ptr<toolkit::KitLabel> alerte_plan;
    std::weak_ptr<toolkit::KitButton> simulation;
    std::weak_ptr<toolkit::KitButton> tri;
    std::weak_ptr<toolkit::KitButton> choisir_source;
    std::weak_ptr<toolkit::KitButton> choisir_destination;
};

class LancementEntreprise {
public:
    LancementEntreprise(EnterpriseWorkspace& espace, ServicesLancement s);
    ~LancementEntreprise();
    LancementEntreprise(const LancementEntreprise&) = delete;
    LancementEntreprise& operator=(const LancementEntreprise&) = delete;

    // "simulation" previews, anything else sorts. Ignored while an
    // operation runs or while the plan cannot file; otherwise the launcher
    // runs 50 ms later and the mirror's first pass 150 ms later.
    void _ent_lancer(const std::string& quoi);
    // The Organise page's Simulation or Sort button was pressed.
    void _organiser_lance();
    // What the launcher is handed: the checks and the capture of an
    // Enterprise operation. A plan switched off, emptied or gone since the
    // click refuses the operation with an alert: it never falls back to
    // filing everything by the built-in rules.
    pages::DemandeOperation demande(bool simulation);

    CarteLancer _ent_carte_lancer(const std::shared_ptr<toolkit::W>& parent, const look::Palette& c,
                                  const Json& txt);
    void _ent_choisir_source();
    void _ent_choisir_destination();
    // The controls of the last build.
    const CarteLancer& carte() const { return carte_; }

private:
    void choisir(bool source);
    void plus_tard(int ms, std::function<void()> f);
    // `f` run only while this launcher lives: the card's buttons outlive
    // nothing they call.
    std::function<void()> garde(std::function<void()> f) const;

    EnterpriseWorkspace& espace_;
    ServicesLancement s_;
    CarteLancer carte_;
    std::shared_ptr<bool> vivant_ = std::make_shared<bool>(true);
};

}  // namespace quenza::enterprise
