/*
 * Builds the team sharing of the sorting plan each time an enterprise workspace is created, and
 * takes it apart again. brancher_equipe only registers a creation hook; the hook fills a set of
 * callbacks, makes the shared team object from them, plugs it into the workspace and the plan
 * storage, then installs the screens. liberer undoes this, and the hook also runs it first, so a
 * new workspace replaces the earlier one's team part.
 */
#include "app/team_wiring.h"

#include "app/application_shell.h"
#include "app/enterprise_wiring.h"
#include "app/plan_wiring.h"
#include "app/wiring.h"
#include "sorting/settings.h"

namespace quenza::app {

EquipeBranchement::~EquipeBranchement() { liberer(); }

// Without a team object there is no worker to wait for, so the answer is true.
bool EquipeBranchement::arreter_avant(std::chrono::steady_clock::time_point limite) {
    return !equipe_ || equipe_->travailleur().arreter_avant(limite);
}

void EquipeBranchement::liberer() {
    // espace_ is a plain pointer and may outlive its workspace. It is followed only while the
    // enterprise part still reports that same workspace; the views emptied here include a callback
    // that captures this object.
    if (espace_ && entreprise_ && entreprise_->espace() == espace_) {
        espace_->set_equipe(nullptr);
        enterprise::VuesEntreprise& v = espace_->vues();
        v._ent_vue_equipe = {};
        v._ent_bandeau_equipe = {};
        v._ent_carte_etape_equipe = {};
        v.edition_plan_non_enregistree = {};
    }
    if (plan_ && plan_->stockage()) {
        plan_->stockage()->set_equipe(nullptr);
    }
    // The screens were built on a reference to the team object, so they go first.
    ecrans_.reset();
    equipe_.reset();
    espace_ = nullptr;
}

std::shared_ptr<EquipeBranchement> brancher_equipe(Branchement& b, EntrepriseBranchement& e, PlanBranchement& p) {
    auto t = std::make_shared<EquipeBranchement>();
    EquipeBranchement* eq = t.get();
    eq->organiser_ = &b;
    eq->entreprise_ = &e;
    eq->plan_ = &p;
    // The hook holds a raw pointer, not a share: the caller must keep the returned object alive
    // for as long as a workspace can be created.
    e.a_la_creation.push_back([eq](enterprise::EnterpriseWorkspace& espace) {
        ApplicationShell* app = eq->entreprise_->application();
        if (!app) return;
        eq->liberer();
        eq->espace_ = &espace;
        enterprise::ServicesEquipe s;
        enterprise::brancher_reglages(s, app->ent_config);
        s.plan_rangement = &app->plan_rangement;
        s.prendre_plan = [&espace](const sorting::SortingPlan& plan) { espace.prendre_plan(plan); };
        // Read at each call, so a language change is seen without rebuilding the team part.
        s.lang = [app] { return app->lang; };
        s.operation_en_cours = [app] { return app->operation_en_cours(); };
        s.sauver_config = [&espace] { return espace._ent_sauver_config(); };
        s.charger_plan_local = [eq] {
            return eq->plan_ && eq->plan_->stockage() ? eq->plan_->stockage()->_charger_plan_rangement()
                                                      : sorting::plan_rangement_vide();
        };
        s.after = [&espace](int ms, std::function<void()> f) { espace.hote().after(ms, std::move(f)); };
        // The lambda owns its poster, made here, so using it does not go through the shell.
        s.vers_ui = [poster = app->ui_queue().poster()](std::function<void()> f) { poster._poster_ui(0, std::move(f)); };
        s.fichier_cache = PLAN_EQUIPE_CACHE_FILE();
        s.identite = team::IdentitePoste::systeme();
        enterprise::VuesEquipe vues = enterprise::vues_equipe(espace);
        vues.maj_resume_config = [eq] {
            if (eq->organiser_) eq->organiser_->maj_resume_config();
        };
        vues.clore_edition_plan = [eq] {
            if (eq->plan_) eq->plan_->clore_edition_integree();
        };
        s.changement = [eq, vues = std::move(vues)](enterprise::ChangementEquipe quoi) {
            // equipe_ is still null while the team object is being constructed, and again after
            // liberer; a change reported then is dropped.
            if (eq->equipe_) enterprise::reagir_changement_equipe(quoi, *eq->equipe_, vues);
        };
        eq->equipe_ = std::make_shared<enterprise::PartageEquipeFichiers>(std::move(s));
        espace.set_equipe(eq->equipe_);
        if (eq->plan_ && eq->plan_->stockage()) eq->plan_->stockage()->set_equipe(eq->equipe_);
        espace.vues().edition_plan_non_enregistree = [eq] {
            return eq->plan_ && eq->plan_->edition_integree_non_enregistree();
        };
        eq->ecrans_ = std::make_unique<enterprise::EcransEquipe>(espace, *eq->equipe_);
        eq->ecrans_->installer();
    });
    return t;
}

}  // namespace quenza::app
