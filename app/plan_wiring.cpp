/*
 * Connects the sorting plan's storage, summary card, Organise-page line and two editors to the
 * application, the main window and the Enterprise workspace. brancher_plan sets the hooks first;
 * loading the plan then creates the storage, line and card through creer, and brancher_espace adds
 * the editors once a workspace exists. The parts reach one another through lambdas that test the
 * members at call time, since these are filled in stages and emptied by liberer. Storage comes
 * first in creation and last in release because the card and the editors are built on it.
 */
#include "app/plan_wiring.h"

#include "app/application_shell.h"
#include "app/enterprise_wiring.h"
#include "app/main_window.h"
#include "app/wiring.h"
#include "pages/option_help.h"
#include "platform/error_log.h"
#include "notices/alert.h"
#include "sorting/plan_texts.h"
#include "texts/texts.h"
#include "toolkit/toplevel.h"

namespace quenza::app {

namespace {

// The application object: the newest live main window.
std::shared_ptr<toolkit::W> racine() {
    // Walks the list from its end, where the latest windows are. An entry whose window is gone
    // locks to null, fails the cast and is passed over, as is a root no longer marked alive.
    for (auto it = toolkit::TOPLEVELS().rbegin(); it != toolkit::TOPLEVELS().rend(); ++it) {
        if (auto root = std::dynamic_pointer_cast<toolkit::KitRoot>(it->lock()); root && root->_alive) {
            return root;
        }
    }
    // No main window is a normal result, so callers pass the null on or test what they get from
    // it.
    return nullptr;
}

look::Palette couleurs_application() { return notices::_app_et_palette(racine()).second; }

// The Enterprise question dialog, confirming with its OK button.
std::function<void(const std::string&, const std::string&, std::function<void()>)> question_entreprise(
    enterprise::EnterpriseWorkspace& espace) {
    // The workspace is held by reference and must outlive the returned function. `oui` is moved
    // into the dialogue's own callback because the answer may come after this call has returned;
    // the string given to that callback is ignored.
    return [&espace](const std::string& titre, const std::string& texte_question, std::function<void()> oui) {
        espace._ent_dialogue(titre, texte_question, false,
                             [oui = std::move(oui)](const std::string&) -> std::optional<std::string> {
                                 if (oui) oui();
                                 return std::nullopt;
                             });
    };
}

}  // namespace

PlanBranchement::PlanBranchement() = default;

// Goes through liberer so that destruction follows the same order as an explicit release.
PlanBranchement::~PlanBranchement() { liberer(); }

// `app_` is set before the parts are built because their lambdas read it. The order of the parts
// matters too: the card is constructed from *stockage_.
void PlanBranchement::creer(ApplicationShell& app) {
    app_ = &app;
    plan::StockagePlan::Params p;
    // The storage is given the address of the application's own plan, not a copy, so the
    // application must outlive the storage.
    p.plan_rangement = &app.plan_rangement;
    // A plan the user saved is the plan in use: the workspace tells its engine.
    p.enregistre = [this] {
        // The workspace may not have been created yet when a plan is saved, hence the test on
        // espace() as well as on the two pointers.
        if (app_ && entreprise_ && entreprise_->espace()) entreprise_->espace()->prendre_plan(app_->plan_rangement);
    };
    stockage_ = std::make_unique<plan::StockagePlan>(std::move(p));

    enterprise::LignePlanOrganiser::Services ls;
    // Once liberer has cleared `app_`, a late call gets a default language instead of following a
    // null pointer.
    ls.lang = [this] { return app_ ? app_->lang : texts::Language(); };
    ls.plan = [this]() -> const sorting::SortingPlan* { return app_ ? &app_->plan_rangement : nullptr; };
    ls.afficher_entreprise = [this] {
        // The window is held weakly, so this wiring does not keep it alive; if it is gone, the
        // request to show the page does nothing.
        if (auto f = fenetre_.lock()) f->navigation()._afficher_page("entreprise");
    };
    ligne_ = std::make_unique<enterprise::LignePlanOrganiser>(std::move(ls));

    plan::ServicesCartePlan cs;
    cs.lang = [this] { return app_ ? app_->lang : texts::Language(); };
    cs.operation_en_cours = [this] { return app_ && app_->operation_en_cours(); };
    cs._maj_ligne_plan_organiser = [this] {
        if (ligne_) ligne_->_maj_ligne_plan_organiser();
    };
    cs._reappliquer_verrouillage_operation = [this] {
        if (organiser_) organiser_->reappliquer_verrouillage_operation();
    };
    cs._maj_resume_config = [this] {
        if (organiser_) organiser_->maj_resume_config();
    };
    cs._ouvrir_editeur_plan = [this](bool activer) { ouvrir_editeur_plan(activer); };
    cs.fenetre_aide = [this](const std::string& titre, const std::string& corps, const std::string& fermer,
                             const std::string& taille, const std::string& couleur) {
        // The language is read when the help is opened, so the window follows the language then in
        // use.
        const texts::Language lang = app_ ? app_->lang : texts::Language();
        pages::ParametresAide a;
        a.titre = titre;
        a.corps = corps;
        a.fermer = fermer;
        a.taille = taille;
        a.couleur = couleur;
        // The same colour serves for the normal and the hover state, as the card supplies just
        // one.
        a.survol = couleur;
        auto root = racine();
        // The root is captured by the icon callback too, so it stays valid if that callback runs
        // later.
        pages::_fenetre_aide(root, couleurs_application(), lang, a, [root](toolkit::W& w) {
            if (auto* fenetres = notices::_app_et_palette(root).first) fenetres->_appliquer_icone_fenetre(w);
        });
    };
    cs.alerte = [this](const std::string& titre, const std::string& message, const std::string& kind) {
        if (app_) app_->services().alerts->alerte(titre, message, kind);
    };
    cs.verrouiller_pendant_operation = [this](const std::weak_ptr<toolkit::W>& controle) {
        if (organiser_) organiser_->verrouiller_pendant_operation(controle);
    };
    carte_ = std::make_unique<plan::CartePlan>(*stockage_, std::move(cs));
}

void PlanBranchement::brancher_espace(enterprise::EnterpriseWorkspace& espace) {
    // Without storage there is nothing to build the editors on, and *carte_ below would be
    // dereferenced while empty. The plan must therefore be loaded before the workspace is joined.
    if (!stockage_) return;
    // Starts from the workspace's own editor services; the three assignments that follow then set
    // the language, month format and summary refresh from this class.
    plan::ServicesEditeurPlan es = enterprise::services_editeur(espace);
    es.lang = [this] { return app_ ? app_->lang : texts::Language(); };
    es.format_mois = [this] { return app_ ? app_->format_mois() : std::string(); };
    es._maj_resume_config = [this] {
        if (organiser_) organiser_->maj_resume_config();
    };
    editeur_ = plan::EditeurPlanIntegre::creer(*stockage_, std::move(es));

    enterprise::VuesEntreprise& v = espace.vues();
    v._ent_vue_plan = enterprise::vue_plan(espace, *carte_, editeur_);
    v._maj_ligne_plan_organiser = [this] {
        if (ligne_) ligne_->_maj_ligne_plan_organiser();
    };
    // Card and editor are tested separately, since either may already have been released.
    v.effacer_carte_plan = [this] {
        if (carte_) carte_->effacer();
        if (editeur_) editeur_->retenir();
    };
    v._plan_resume_texte = [this] { return carte_ ? carte_->_plan_resume_texte() : std::string(); };

    plan::ServicesFenetrePlan fs;
    fs.lang = [this] { return app_ ? app_->lang : texts::Language(); };
    // The palette and main window are looked up at each call, so nothing here holds on to a window
    // that has since been replaced.
    fs.palette = [] { return couleurs_application(); };
    fs.fenetre_principale = [] { return racine(); };
    fs.appliquer_icone = [](toolkit::W& w) {
        if (auto* fenetres = notices::_app_et_palette(racine()).first) fenetres->_appliquer_icone_fenetre(w);
    };
    fs.operation_en_cours = [this] { return app_ && app_->operation_en_cours(); };
    fs.format_mois = [this] { return app_ ? app_->format_mois() : std::string(); };
    fs.confirmer = question_entreprise(espace);
    enterprise::EnterpriseWorkspace* e = &espace;
    // Refreshes the card's display first, then asks the workspace for a deferred rebuild. The raw
    // pointer `e` requires the workspace to outlive the editor window's services.
    fs._maj_affichage_plan_rangement = [this, e] {
        maj_affichage();
        // The plan tab shows the plan just saved (an edit there is kept).
        e->reconstruire_plus_tard();
    };
    fs._maj_resume_config = [this] {
        if (organiser_) organiser_->maj_resume_config();
    };
    fenetre_plan_ = plan::EditeurPlanFenetre::creer(*stockage_, std::move(fs));
    v.fenetre_plan_ouverte = [this] { return fenetre_plan_ && fenetre_plan_->ouverte(); };
    v.fermer_fenetre_plan = [this] {
        if (fenetre_plan_) fenetre_plan_->fermer_pour_reouvrir();
    };
    // Opens the editor with `activer` false, whereas the card passes on its own value.
    v._ouvrir_editeur_plan = [this] { ouvrir_editeur_plan(false); };
}

// The window editor exists only after brancher_espace, so an earlier request is ignored.
void PlanBranchement::ouvrir_editeur_plan(bool activer) {
    if (fenetre_plan_) fenetre_plan_->_ouvrir_editeur_plan(activer);
}

void PlanBranchement::maj_affichage() {
    if (carte_) carte_->_maj_affichage_plan_rangement();
}

sorting::SortingPlan PlanBranchement::_charger_plan_rangement(ApplicationShell& app) {
    // Creates the parts on the first load, or again when another application object is given; a
    // repeated load for the same one reuses them.
    if (!stockage_ || app_ != &app) {
        creer(app);
    }
    sorting::SortingPlan plan = stockage_->_charger_plan_rangement();
    // Once the window is up (the start-up display runs first): a plan the
    // user had and cannot be read is worth knowing about, once.
    app.window().after(ApplicationShell::ALERTE_RECOVERY_MS, [this] {
        // Checked again because the delay leaves time for a release or for closing to begin. The
        // language is also read now, not when the alert was scheduled.
        if (!app_ || !stockage_ || app_->fermeture_en_cours()) return;
        const std::string lang = app_->lang.str();
        if (auto message = stockage_->avertissement_chargement(lang)) {
            app_->services().alerts->alerte(sorting::plan_text(lang, "title"), *message, "warning");
        }
    });
    return plan;
}

// Reports failure when there is no storage, so a caller does not take an unsaved plan for a saved
// one.
bool PlanBranchement::_sauvegarder_plan_rangement() { return stockage_ && stockage_->_sauvegarder_plan_rangement(); }

// Null means there is no storage to take a plan from, so callers must test the result.
std::shared_ptr<const sorting::SortingPlan> PlanBranchement::_plan_rangement_pour_operation() const {
    return stockage_ ? stockage_->_plan_rangement_pour_operation() : nullptr;
}

// True if either editor, the integrated one or the window, holds unsaved changes; the next method
// asks the integrated one alone.
bool PlanBranchement::modifications_non_enregistrees() const {
    return (editeur_ && editeur_->modifications_non_enregistrees()) ||
           (fenetre_plan_ && fenetre_plan_->modifications_non_enregistrees());
}

bool PlanBranchement::edition_integree_non_enregistree() const {
    return editeur_ && editeur_->modifications_non_enregistrees();
}

void PlanBranchement::clore_edition_integree() {
    if (editeur_) editeur_->clore_edition();
}

// Releases the users of the storage before the storage itself. `app_` is cleared last, so it is
// still valid if a part calls back while being destroyed; after that, the guarded lambdas do
// nothing or return defaults.
void PlanBranchement::liberer() {
    fenetre_plan_.reset();
    editeur_.reset();
    carte_.reset();
    ligne_.reset();
    stockage_.reset();
    app_ = nullptr;
    organiser_ = nullptr;
}

// The hooks stored in `b` and `e` capture a raw pointer, so the caller must keep the returned
// object for as long as they can be called.
std::shared_ptr<PlanBranchement> brancher_plan(Branchement& b, EntrepriseBranchement& e,
                                               std::shared_ptr<MainWindow> fenetre) {
    auto p = std::make_shared<PlanBranchement>();
    PlanBranchement* plan = p.get();
    plan->organiser_ = &b;
    plan->entreprise_ = &e;
    plan->fenetre_ = fenetre;
    // The line exists only after the plan has been loaded through creer; before that, the hook
    // adds nothing to the page.
    b.creer_ligne_plan_organiser = [plan](const std::shared_ptr<toolkit::W>& parent, const Palette&) {
        // The application's own colours, as every window of it takes them.
        if (plan->ligne_) plan->ligne_->_creer_ligne_plan_organiser(parent, notices::_app_et_palette(parent).second);
    };
    b.maj_affichage_plan_rangement = [plan] { plan->maj_affichage(); };
    // The workspace is not available yet, so joining it is queued in the creation list and
    // receives the workspace as its argument.
    e.a_la_creation.push_back([plan](enterprise::EnterpriseWorkspace& espace) { plan->brancher_espace(espace); });
    return p;
}

}  // namespace quenza::app
