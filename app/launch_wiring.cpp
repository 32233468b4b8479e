/*
 * Joins the Organise page to the Enterprise workspace: brancher_lancement stores the three wirings
 * and registers a hook, and when a workspace is made the hook runs creer. That builds the progress
 * block and the launch object, each fed by a set of lambdas, then installs callbacks in the
 * workspace views and in the Organise wiring. The lambdas ask for the Organise page when they run,
 * so a page made later is found and an absent one gives a null or empty answer. liberer takes the
 * callbacks out again and must run while the workspace still exists.
 */
#include "app/launch_wiring.h"

#include "app/application_shell.h"
#include "app/enterprise_wiring.h"
#include "app/plan_wiring.h"
#include "app/wiring.h"
#include "toolkit/button.h"
#include "toolkit/core.h"
#include "toolkit/label.h"
#include "toolkit/progressbar.h"

namespace quenza::app {

LancementBranchement::~LancementBranchement() { liberer(); }

// The callbacks capture this, so they are emptied before the objects they use are destroyed. A
// second call finds espace_ null and skips the views, which lets the destructor follow an explicit
// call. organiser_ is kept, so a later creer can connect again.
void LancementBranchement::liberer() {
    if (espace_) {
        enterprise::VuesEntreprise& v = espace_->vues();
        v._ent_carte_lancer = {};
        v._ent_bloc_progression = {};
    }
    if (organiser_) organiser_->au_lancement_organiser = {};
    lancement_.reset();
    bloc_.reset();
    espace_ = nullptr;
}

void LancementBranchement::creer(enterprise::EnterpriseWorkspace& espace) {
    // Drops the wiring of an earlier workspace first, so one workspace at a time is connected. If
    // there is no application, creer then stops with both objects null.
    liberer();
    ApplicationShell* app = entreprise_ ? entreprise_->application() : nullptr;
    if (!app) return;
    espace_ = &espace;
    Branchement* b = organiser_;
    auto page = [b]() -> pages::OrganisePage* { return b ? b->organise() : nullptr; };

    enterprise::SourceProgression sp;
    sp.operation_en_cours = [app] { return app->operation_en_cours(); };
    sp.progress = [page]() -> std::shared_ptr<toolkit::KitProgressBar> {
        return page() ? page()->progress.lock() : nullptr;
    };
    sp.lbl_status = [page]() -> std::shared_ptr<toolkit::KitLabel> {
        return page() ? page()->lbl_status.lock() : nullptr;
    };
    sp.lbl_progress_percent = [page]() -> std::shared_ptr<toolkit::KitLabel> {
        return page() ? page()->lbl_progress_percent.lock() : nullptr;
    };
    sp.btn_pause = [page]() -> std::shared_ptr<toolkit::KitButton> {
        return page() ? page()->btn_pause.lock() : nullptr;
    };
    sp.btn_undo = [page]() -> std::shared_ptr<toolkit::KitButton> {
        return page() ? page()->btn_undo.lock() : nullptr;
    };
    sp._arreter_operation = [app] { app->operation_state()._arreter_operation(); };
    sp._basculer_pause_operation = [page] {
        if (page()) page()->_basculer_pause_operation();
    };
    sp._annuler_dernier_tri = [page] {
        if (page()) page()->_annuler_dernier_tri();
    };
    sp.after = [app](int ms, std::function<void()> f) { app->window().after(ms, std::move(f)); };
    sp.lang = [app] { return app->lang; };
    // Holds a reference to the workspace, so bloc_ has to be destroyed before the workspace is.
    sp.palette = [&espace] { return espace.hote()._palette(); };
    bloc_ = std::make_unique<enterprise::BlocProgression>(std::move(sp));

    enterprise::ServicesLancement sl;
    sl.operation_en_cours = [app] { return app->operation_en_cours(); };
    // Without an Organise page the folders count as not valid, so the answer is false.
    sl.valider_dossiers = [page] { return page() && page()->_valider_dossiers_operation(true); };
    sl.capturer = [page] { return page() ? page()->_capturer_configuration_operation() : sorting::OperationConfig{}; };
    sl.plan_pour_operation = [p = plan_] { return p ? p->_plan_rangement_pour_operation() : nullptr; };
    sl.categories_defaut = [app] { return app->_categories_defaut; };
    sl.lancer = [b](const pages::DemandeOperation& d) { return b && b->lancer_operation(d); };
    // Looks bloc_ up through this at call time, so the call does nothing once liberer has reset
    // it.
    sl.sync_progression = [this](int tours) {
        if (bloc_) bloc_->_ent_sync_progression(tours);
    };
    // The card shows and chooses the Organise page's own folders.
    sl.dossier = [page](bool source) {
        const pages::OrganisePage* o = page();
        if (!o) return std::string();
        return source ? o->dossier_source() : o->dossier_destination();
    };
    sl.choisir_dossier = [page](bool source, std::string chemin) {
        pages::OrganisePage* o = page();
        if (!o) return;
        if (source) {
            o->set_dossier_source(std::move(chemin));
        } else {
            o->set_dossier_destination(std::move(chemin));
        }
    };
    sl.apres_choix = [page](bool source) {
        pages::OrganisePage* o = page();
        if (!o) return;
        // Choosing a source enables the destination button; choosing a destination skips this.
        // Both then refresh the displayed paths and the summary.
        if (source) {
            try {
                if (auto dest = o->btn_dest.lock()) dest->configure({{"state", "normal"}});
            } catch (const toolkit::KitError&) {
                // A button going away: the source is chosen all the same.
            }
        }
        o->_mettre_a_jour_chemins_affiches();
        o->_maj_resume_config();
    };
    lancement_ = std::make_unique<enterprise::LancementEntreprise>(espace, std::move(sl));

    enterprise::VuesEntreprise& v = espace.vues();
    v._ent_carte_lancer = [this](const std::shared_ptr<toolkit::W>& parent, const look::Palette& c,
                                 const Json& txt) {
        if (lancement_) lancement_->_ent_carte_lancer(parent, c, txt);
    };
    v._ent_bloc_progression = [this](const std::shared_ptr<toolkit::W>& parent, const look::Palette& c,
                                     const Json&) {
        if (bloc_) bloc_->_ent_bloc_progression(parent, c);
    };
    if (organiser_) {
        organiser_->au_lancement_organiser = [this] {
            if (lancement_) lancement_->_organiser_lance();
        };
    }
}

std::shared_ptr<LancementBranchement> brancher_lancement(Branchement& b, EntrepriseBranchement& e,
                                                         PlanBranchement& p) {
    auto l = std::make_shared<LancementBranchement>();
    l->organiser_ = &b;
    l->entreprise_ = &e;
    l->plan_ = &p;
    // The hook keeps a raw pointer, so it does not extend the object's life: the caller must hold
    // the returned pointer for as long as workspaces can be made.
    e.a_la_creation.push_back([raw = l.get()](enterprise::EnterpriseWorkspace& espace) { raw->creer(espace); });
    return l;
}

}  // namespace quenza::app
