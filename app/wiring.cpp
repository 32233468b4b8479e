/*
 * Connects the shell, the main window, the organise page, the history page, the undo and the
 * assistant, with Branchement as the hub that owns the parts and small adapters that answer each
 * part's interface through it. Hooks are set first and look the parts up when they fire.
 * Constructeur then drives the build: creer makes the parts, MainWindow builds the widgets through
 * the hooks, and finir hands those widgets to the lock, the action bar and the history page.
 * Adapters and callbacks share app_, page_ and fenetre_, so they test these for null where a call
 * can fall outside the parts' lifetime. liberer takes the parts down in dependency order.
 */
#include "app/wiring.h"

#include "app/application_shell.h"
#include "app/palette.h"
#include "app/ui_support.h"
#include "operations/legacy_history.h"
#include "operations/simulation_worker.h"
#include "operations/sort_worker.h"
#include "operations/undo_launch.h"
#include "operations/unfinished_guard.h"
#include "pages/assistant.h"
#include "pages/custom_dates.h"
#include "pages/history_page.h"
#include "pages/operation_window.h"
#include "pages/options_lock.h"
#include "pages/organise_options.h"
#include "pages/organise_page.h"
#include "pages/organise_rules.h"
#include "pages/time_left.h"
#include "platform/error_log.h"
#include "notices/alert.h"
#include "texts/assistant_texts.h"
#include "texts/texts.h"
#include "toolkit/button.h"
#include "toolkit/entry.h"
#include "toolkit/label.h"
#include "toolkit/optionmenu.h"
#include "toolkit/progressbar.h"
#include "toolkit/scrollable.h"
#include "toolkit/slider.h"
#include "toolkit/toggle.h"
#include "toolkit/toplevel.h"

#include <algorithm>

namespace quenza::app {

namespace {


// Runs one step and turns any exception into a log entry under the name etape, so the caller goes
// on with its next step. Whatever f had left to do after the throw is skipped, not retried.
template <class F>
void sans_erreur(const char* etape, F&& f) {
    try {
        f();
    } catch (...) {
        log_exception(etape);
    }
}

}  // namespace

// The engine's view of the window: the lock, the action bar and the ends.
class FenetreApp final : public pages::FenetreOperation {
public:
    // Stores the reference and reads nothing through it: Branchement builds this object from its
    // own initialiser list, when the members declared after operation_ do not exist yet.
    explicit FenetreApp(Branchement& b) : b_(b) {}

    // Falls back to a default-constructed language while there is no application, before creer and
    // after liberer.
    texts::Language langue() const override { return b_.app_ ? b_.app_->lang : texts::Language(); }

    // The time left under the progress bar; the Pause button feeds it too.
    pages::TempsRestant& eta() { return eta_; }

protected:
    std::shared_ptr<toolkit::W> fenetre_principale() const override { return b_.racine(); }
    look::Palette couleurs() const override { return _palette(); }
    // The assistant takes a plain string for the file, so a problem tied to no file reaches it as
    // an empty one.
    void masc_signaler_probleme(const std::string& message, const std::optional<std::string>& fichier,
                                const std::vector<std::string>& non_traites) override {
        if (b_.assistant_) b_.assistant_->_masc_signaler_probleme(message, fichier.value_or(""), non_traites);
    }
    // The language is read at each update, so the remaining time follows a language switch made
    // while an operation runs.
    void _maj_eta(double ratio) override {
        eta_._maj_eta(ratio, langue());
    }
    void _effacer_eta() override { eta_._effacer_eta(); }
    void boite_noire_fin(const std::string& phase) override {
        if (DiagnosticsRecorder* r = b_.enregistreur()) r->fin_operation(phase);
    }
    void telemetrie(const std::string& evenement, std::int64_t valeur) override {
        if (b_.app_) b_.app_->services().updates->_telemetrie(*b_.app_, evenement, valeur);
    }

private:
    Branchement& b_;
    pages::TempsRestant eta_;
};

// What the organise page asks of the application: the plan's row and
// refresh, the launches, Pause, Stop and Undo, and for its option panels
// the running operation, the engine's lock, the start-up category options
// and the window icon.
class CommandesApp final : public pages::HoteOrganiser {
public:
    explicit CommandesApp(Branchement& b) : b_(b) {}

    // The plan line is optional: with no function set on Branchement, the organise page simply
    // gets no such row.
    void creer_ligne_plan(const std::shared_ptr<toolkit::W>& parent, const Palette& c) override {
        if (b_.creer_ligne_plan_organiser) b_.creer_ligne_plan_organiser(parent, c);
    }
    void maj_affichage_plan_rangement() override {
        if (b_.maj_affichage_plan_rangement) b_.maj_affichage_plan_rangement();
    }
    void lancer(bool simulation) override { b_.lancer(simulation); }
    void basculer_pause_operation() override {
        if (b_.app_) pages::basculer_pause_avec_eta(b_.app_->operation_state(), b_.operation_->eta());
    }
    void arreter_operation() override {
        if (b_.app_) b_.app_->operation_state()._arreter_operation();
    }
    void annuler_dernier_tri() override {
        if (b_.annulation_) b_.annulation_->_annuler_dernier_tri();
    }

    bool operation_en_cours() const override { return b_.app_ && b_.app_->operation_state().operation_en_cours(); }
    // Goes through the same control list as the engine's own lock, so a panel that asks for the
    // lock disables what a running operation disables.
    void verrouiller_controles() override { b_.operation_->_set_controls_state("disabled"); }
    sorting::CategoryMap categories_defaut() const override {
        return b_.app_ ? b_.app_->_categories_defaut : sorting::CategoryMap{};
    }
    // Windows that are not a TopBase are left as they are, as is every window while no main window
    // is attached. Without an application the dark theme decides the icon.
    void appliquer_icone_fenetre(toolkit::W& fenetre) override {
        auto* top = dynamic_cast<toolkit::TopBase*>(&fenetre);
        if (top && b_.fenetre_) {
            b_.fenetre_->icons()._appliquer_icone_fenetre(*top, b_.app_ ? b_.app_->theme_mode : std::string("dark"),
                                                          false);
        }
    }

private:
    Branchement& b_;
};

// The window side of the undo of the last sort.
class AnnulationFenetre final : public operations::AnnulationUi {
public:
    explicit AnnulationFenetre(Branchement& b) : b_(b) {}

    void alerte(const std::string& titre, const std::string& message, const std::string& kind,
                const std::string& texte_action, std::function<void()> action) override {
        // The two interfaces order their last arguments differently: here the button text comes
        // before the action, in ouvrir the action comes first. With no live main window the alert
        // is dropped, and its action never runs.
        if (auto r = b_.racine()) notices::QUENZAAlert::ouvrir(r, titre, message, kind, std::move(action), texte_action);
    }
    void desactiver_stop() override {
        if (b_.page_) {
            if (auto s = live(b_.page_->btn_stop)) s->configure({{"state", "disabled"}});
        }
    }
    void effacer_eta() override { b_.operation_->eta()._effacer_eta(); }
    void verifier_etat_undo() override { b_.verifier_etat_undo(); }
    void rafraichir_apres_annulation() override {
        // Redraws the history only when it is the page on screen. The other pages need nothing
        // here, since ouvrir_historique draws the list again when the history is asked for.
        if (b_.historique_ && b_.app_ && b_.app_->current_page == "history") b_.historique_->_afficher_historique();
    }

private:
    Branchement& b_;
};

// The builder the shell holds: MainWindow builds, the rest answers the engine.
class Constructeur final : public MainWindowBuilder {
public:
    // Building this object also gives the window to Branchement, which must have it before creer:
    // the organise page and the assistant reach the window through fenetre_. Both objects then
    // share its ownership.
    Constructeur(std::shared_ptr<Branchement> b, std::shared_ptr<MainWindow> f) : b_(std::move(b)), f_(std::move(f)) {
        b_->fenetre_ = f_;
    }

    // The order matters. The hooks fired while the window builds do nothing if creer has not made
    // the page and the assistant, and finir collects widgets that exist only once the window is
    // built.
    void _creer_interface(ApplicationShell& app) override {
        b_->creer(app, *this);
        f_->_creer_interface(app);
        b_->finir();
    }
    std::optional<LocalProfile> profile_entries() const override { return f_->profile_entries(); }
    void afficher_nom_profil(const std::string& nom) override { f_->afficher_nom_profil(nom); }
    void avant_fermeture() override { b_->avant_fermeture(); }

    // Two sets of controls are locked: those listed by remplir_controles through the operation
    // window, then those the main window handles itself. activer_boutons must cover the same two
    // sets.
    void desactiver_boutons() override {
        op().desactiver_boutons();
        f_->desactiver_boutons();
    }
    void activer_boutons() override {
        op().activer_boutons();
        f_->activer_boutons();
    }
    void couleur_progression(std::string_view cle) override { op().couleur_progression(cle); }
    void texte_statut(const std::string& t) override { op().texte_statut(t); }
    void bouton_pause(const std::string& t, bool blanc) override { op().bouton_pause(t, blanc); }
    void desactiver_pause_stop() override { op().desactiver_pause_stop(); }
    void progression(double r) override { op().progression(r); }
    void texte_pourcentage(const std::string& t) override { op().texte_pourcentage(t); }
    void maj_eta(double r) override { op().maj_eta(r); }
    texts::Language langue() const override { return op().langue(); }
    void erreur_demarrage(const std::string& m) override { op().erreur_demarrage(m); }

    // The recorder's notes of the running operation; the first two come
    // from the worker.
    // A run without a snapshot (the undo of the last sort) is no operation
    // of the record.
    void boite_noire_nouvelle_operation(const sorting::OperationConfig* config) override {
        DiagnosticsRecorder* r = b_->enregistreur();
        if (r && config) r->nouvelle_operation(*config);
    }
    void boite_noire_fichier(const std::filesystem::path& chemin) override {
        if (DiagnosticsRecorder* r = b_->enregistreur()) r->fichier(chemin);
    }
    void boite_noire_phase(const std::string& phase) override {
        if (DiagnosticsRecorder* r = b_->enregistreur()) r->phase(phase);
    }

private:
    // Needs no null test: operation_ is made in Branchement's constructor and liberer keeps it, so
    // it lives as long as the b_ held here.
    pages::FenetreOperation& op() const { return *b_->operation_; }

    std::shared_ptr<Branchement> b_;
    std::shared_ptr<MainWindow> f_;
};

Branchement::Branchement() : operation_(std::make_unique<FenetreApp>(*this)) {}

// A second release after an explicit liberer does no harm: the parts are already null, and
// operation_, which liberer still uses, is destroyed only after this body.
Branchement::~Branchement() { liberer(); }

DiagnosticsRecorder* Branchement::enregistreur() const {
    return app_ ? app_->services().recorder.get() : nullptr;
}

std::shared_ptr<toolkit::W> Branchement::racine() const {
    // The application object: the newest live main window.
    for (auto it = toolkit::TOPLEVELS().rbegin(); it != toolkit::TOPLEVELS().rend(); ++it) {
        // An expired entry locks to null and a window of another type fails the cast, so both are
        // skipped, as is a main window no longer alive. With a main window, a dialog and an
        // expired entry in that order, the backward walk passes the last two and returns the
        // first.
        if (auto root = std::dynamic_pointer_cast<toolkit::KitRoot>(it->lock()); root && root->_alive) {
            return root;
        }
    }
    return nullptr;
}

// Makes the parts before any widget exists. app_ is set first because the adapters and callbacks
// built below read it.
void Branchement::creer(ApplicationShell& app, operations::OperationUi& ui) {
    app_ = &app;
    ui_ = &ui;
    operation_->set_etat(&app.operation_state());

    // The application's side first: the page's controls reach it.
    commandes_ = std::make_unique<CommandesApp>(*this);
    pages::ChampsOrganiser champs;
    champs.lang = &app.lang;
    champs.hote = commandes_.get();
    // The page keeps company with commandes_ through a raw pointer in champs, which is why liberer
    // destroys the page before commandes_. The palette is given as a function, so it is computed
    // when asked for.
    page_ = std::make_unique<pages::OrganisePage>(fenetre_.get(), champs, nullptr, [] { return _palette(); });
    page_->racine = racine();
    // This function lives in the shell but captures this, so liberer must clear it. Without a page
    // it answers with the default month format.
    app.format_mois_organiser = [this] {
        return page_ ? page_->config_tri().format_mois : sorting::SortConfig::defaults().format_mois;
    };

    creer_assistant();

    // annulation_ is built on a reference to annulation_ui_, so the window side is made first and
    // released last.
    annulation_ui_ = std::make_unique<AnnulationFenetre>(*this);
    annulation_ = std::make_unique<operations::AnnulationDernierTri>(app.operation_state(), ui, *annulation_ui_);
    pages::LancementOperation::Params lp;
    lp.etat = &app.operation_state();
    // Reads garde_ at the time of the launch, since the guard is built only a few lines below.
    // Without a guard the answer is true.
    lp.garde_tri_precedent = [this](texts::Language lang) { return !garde_ || garde_->_garde_tri_precedent(lang); };
    lp.langue = [this] { return app_ ? app_->lang : texts::Language(); };
    lp.fins = [this] { return operation_->fins(); };
    lancement_ = std::make_unique<pages::LancementOperation>(std::move(lp));
    // The guard knows neither the window nor the undo: the first function shows its warning with
    // an action button, the second starts the same undo as the organise page's button.
    garde_ = std::make_unique<operations::GardeTriPrecedent>(
        [this](const std::string& titre, const std::string& message, const std::string& texte_action,
               std::function<void()> action) {
            if (auto r = racine()) notices::QUENZAAlert::ouvrir(r, titre, message, "warning", std::move(action), texte_action);
        },
        [this] {
            if (annulation_) annulation_->_annuler_dernier_tri();
        });
}

// Starts from the default host and replaces the entries that depend on this window and
// application. The functions look up app_, fenetre_ and the recorder at each call, so they give
// neutral answers (home page, empty address, no session) when these are missing.
void Branchement::creer_assistant() {
    pages::AssistantHost h = pages::assistant_host_defaut();
    h.fenetre = [this] { return racine(); };
    h.palette = [] { return _palette(); };
    h.lang = [this] { return app_ ? app_->lang : texts::Language(); };
    h.current_page = [this] { return app_ ? app_->current_page : std::string("home"); };
    h.profile_email = [this] { return app_ ? app_->profile.email : std::string(); };
    h.zone = [this]() -> std::shared_ptr<toolkit::W> { return fenetre_ ? live(fenetre_->_masc_zone) : nullptr; };
    h.cadre = [this]() -> std::shared_ptr<toolkit::W> { return fenetre_ ? live(fenetre_->_masc_cadre) : nullptr; };
    h.legende = [this]() -> std::shared_ptr<toolkit::W> { return fenetre_ ? live(fenetre_->_masc_legende) : nullptr; };
    h.lbl_mascotte = [this]() -> std::shared_ptr<toolkit::W> {
        return fenetre_ ? live(fenetre_->lbl_mascotte) : nullptr;
    };
    h.regler_switch = [this](bool on) {
        if (!fenetre_) return;
        if (auto sw = live(fenetre_->mascotte_switch)) {
            if (on) {
                sw->select();
            } else {
                sw->deselect();
            }
        }
    };
    h.session_precedente = [this]() -> std::optional<pages::SessionPrecedente> {
        const DiagnosticsRecorder* r = enregistreur();
        return r ? pages::session_precedente_de(r->session_precedente()) : std::nullopt;
    };
    h.dernieres_erreurs = [this] {
        const DiagnosticsRecorder* r = enregistreur();
        return r ? r->dernieres_erreurs() : std::string();
    };
    // app_ is used untested here, so this must run after creer has set it.
    assistant_ = std::make_unique<pages::Assistant>(std::move(h), app_->ui_queue().poster());
}

void Branchement::lancer(bool simulation) {
    if (!app_ || !page_ || !lancement_) return;
    // Runs before the request is read from the page, so whatever it changes on the page is part of
    // the operation. Launches through lancer_operation do not run it.
    if (au_lancement_organiser) au_lancement_organiser();
    lancement_->lancer(page_->demande_operation(simulation));
}

// False both when the launcher does not exist, before creer or after liberer, and when the
// launcher itself answers false.
bool Branchement::lancer_operation(const pages::DemandeOperation& demande) {
    return lancement_ && lancement_->lancer(demande);
}

// Must run after the window is built: the page's handles are weak, and those of widgets not yet
// made would lock to null and be left out.
void Branchement::remplir_controles() {
    pages::ControlesOperation& c = operation_->controles();
    const pages::OrganisePage& o = *page_;
    // Starts from an empty set so that a second call cannot list a control or a refresh twice.
    // This also drops controls added by verrouiller_pendant_operation, which therefore have to be
    // added after this point.
    c = {};
    auto ajouter = [&c](const auto& handle, bool texte = false) {
        if (auto w = handle.lock()) c.controles.push_back({std::weak_ptr<toolkit::W>(w), texte});
    };
    ajouter(o.btn_source);
    ajouter(o.btn_action_move, true);
    ajouter(o.btn_action_copy, true);
    ajouter(o.btn_preview, true);
    ajouter(o.btn_lancer, true);
    ajouter(o.btn_undo, true);
    ajouter(o.btn_mode_adv);
    ajouter(o.btn_mode_reco);
    ajouter(o.opt_format_mois);
    ajouter(o.btn_select_all_categories);
    ajouter(o.btn_deselect_all_categories);
    for (const auto& [key, menu] : o.cat_date_modes) ajouter(menu);
    // Pointers, because a braced list of the maps themselves would copy all three.
    for (const auto& m : {&o.cat_chks_iso, &o.cat_chks_annee, &o.cat_chks_mois}) {
        for (const auto& [key, chk] : *m) ajouter(chk);
    }
    ajouter(o.chk_ignore_sys);
    ajouter(o.slider_min_size);
    ajouter(o.opt_period);
    ajouter(o.entry_date_debut);
    ajouter(o.entry_date_fin);
    ajouter(o.chk_clean_empty);
    ajouter(o.chk_filter_name);
    ajouter(o.entry_filter_name);
    ajouter(o.opt_filter_name_mode);
    ajouter(o.chk_date_personnalisee);
    for (const auto& [key, chk] : o.cat_date_personnalisee_chks) ajouter(chk);
    c.boutons_categories_dates = pages::controles_verrou_carte(page_->options().dates);
    // The destination button stays out of the general list and comes with its own condition,
    // whether a source folder is chosen, read from the page when asked.
    c.btn_dest = o.btn_dest;
    c.source_choisie = [this] { return page_ && !page_->dossier_source().empty(); };
    c.btn_pause = o.btn_pause;
    c.btn_stop = o.btn_stop;
    // The hook is tested when the refresh runs, not now. The refreshes are listed as plan, option
    // panels, then Undo button.
    c.rafraichissements.push_back([this] {
        if (maj_affichage_plan_rangement) maj_affichage_plan_rangement();
    });
    c.rafraichissements.push_back([this] {
        if (page_) page_->options().apres_operation();
    });
    c.rafraichissements.push_back([this] { verifier_etat_undo(); });
    operation_->eta().set_label(o.lbl_progress_eta);

    pages::BarreAction& barre = operation_->barre();
    barre.progress = o.progress;
    barre.lbl_progress_percent = o.lbl_progress_percent;
    barre.lbl_status = o.lbl_status;
}

void Branchement::finir() {
    remplir_controles();

    pages::HistoryPage::Params hp;
    // A second view of the main window given as hp.fenetre: null if no main window is live or if
    // it does not implement this interface.
    hp.app = dynamic_cast<notices::ApplicationFenetres*>(racine().get());
    hp.fenetre = racine();
    hp.widgets = {fenetre_->pw.page_history, fenetre_->history_title, fenetre_->history_summary_label,
                  fenetre_->history_body};
    hp.poster = app_->ui_queue().poster();
    // The history page shares the one undo object with the organise page and the guard, so they
    // all go through the same checks and state.
    hp.annuler_dernier_tri = [this] {
        if (annulation_) annulation_->_annuler_dernier_tri();
    };
    historique_ = pages::HistoryPage::creer(std::move(hp));

    pages::FinitionDemarrage f;
    // These functions hold the shell's address itself rather than reading app_, so clearing app_
    // does not stop them: the shell must outlive the page that keeps them.
    f.recuperer = [a = app_] { return a->recuperation_demarrage(); };
    // The shell settles the journal off the UI thread once the window shows.
    f.apres_recuperation = [a = app_](std::function<void()> suite) { a->apres_recuperation(std::move(suite)); };
    f.verifier_etat_undo = [this] { verifier_etat_undo(); };
    f.alerte_recovery = [a = app_](const pages::AlerteRecuperation& alerte) {
        a->_afficher_alerte_recovery_demarrage(alerte.titre, alerte.message);
    };
    // Comes last because its Undo check may lock the buttons, which needs the control list filled
    // at the top of this method.
    page_->finir(std::move(f));
}

// Chooses between two ways: a record of ordinary size is read on the spot, a large one is handed
// to verification_undo_ and the button is set when the answer comes.
void Branchement::verifier_etat_undo() {
    if (!page_ || !app_) return;
    auto bouton = live(page_->btn_undo);
    if (!bouton) return;
    if (!pages::registre_undo_volumineux()) {
        sans_erreur("État du bouton Annuler :", [&] {
            pages::_verifier_etat_undo(*bouton, _palette(), app_->operation_en_cours(), [this] {
                // Setting the Undo button must not leave it usable in the middle of an operation,
                // so the lock is put over the controls again.
                if (app_ && app_->operation_en_cours()) operation_->desactiver_boutons();
            });
        });
        return;
    }
    // A large record takes seconds to read, which the window never waits
    // for: the button is locked until the records answer.
    const auto appliquer = [this](bool a_annuler) {
        // May run long after the request, so the page, the application and the button are looked
        // up again instead of being captured.
        if (!page_ || !app_) return;
        auto undo = live(page_->btn_undo);
        if (!undo) return;
        sans_erreur("État du bouton Annuler :", [&] {
            // The operation state is read now, not when the check was asked for. If the records
            // answer true but an operation has started meanwhile, true && !true gives false: the
            // button stays off and the lock is applied again.
            pages::_appliquer_etat_undo(*undo, _palette(), a_annuler && !app_->operation_en_cours());
            if (app_->operation_en_cours()) operation_->desactiver_boutons();
        });
    };
    // Locks the button at once; the call made with the real answer then replaces this state.
    appliquer(false);
    // Made at the first large record and kept for later checks. Its answers come back through the
    // UI queue.
    if (!verification_undo_) {
        verification_undo_ = std::make_unique<pages::VerificationUndo>(app_->ui_queue().poster());
    }
    verification_undo_->demander(appliquer);
}

// The shell passed in is not used: the check works on the application given to creer.
void Branchement::_verifier_etat_undo(ApplicationShell&) { verifier_etat_undo(); }

void Branchement::ouvrir_historique() {
    if (historique_) historique_->_afficher_historique();
}

// Removes dead entries before adding, so pages rebuilt many times do not make the list grow. With
// 20 entries of which 3 belong to destroyed cards, one call leaves 18.
void Branchement::verrouiller_pendant_operation(const std::weak_ptr<toolkit::W>& controle) {
    auto& liste = operation_->controles().controles;
    // Controls of destroyed cards leave the list as new ones come.
    liste.erase(std::remove_if(liste.begin(), liste.end(),
                               [](const pages::ControleVerrouillable& c) {
                                   auto w = c.widget.lock();
                                   return !w || !w->_alive;
                               }),
                liste.end());
    // Only recorded here: a control added while an operation runs is not disabled by this call.
    liste.push_back({controle, false});
}

void Branchement::maj_resume_config() {
    if (page_) page_->_maj_resume_config();
}

void Branchement::reappliquer_verrouillage_operation() {
    if (page_) page_->options()._reappliquer_verrouillage_operation();
}

// A failure while the assistant closes is logged and the close goes on. The object itself stays
// until liberer.
void Branchement::avant_fermeture() {
    if (assistant_) sans_erreur("Fermeture de l'assistant :", [&] { assistant_->fermer(); });
}

// Users go before what they use: the background check and the assistant first, the guard before
// the undo it calls, the undo before its window side, the page before its host. app_ is cleared at
// the end because the steps above still need it.
void Branchement::liberer() {
    verification_undo_.reset();
    assistant_.reset();
    if (historique_) {
        // The loaders are joined explicitly: historique_ is a shared pointer, so resetting it
        // would not end them if another holder remained.
        historique_->joindre_chargeurs();
        historique_.reset();
    }
    garde_.reset();
    annulation_.reset();
    annulation_ui_.reset();
    lancement_.reset();
    if (app_) app_->format_mois_organiser = {};
    page_.reset();
    commandes_.reset();
    // The operation window survives but must forget the state, which belongs to the application
    // about to go.
    operation_->set_etat(nullptr);
    app_ = nullptr;
    ui_ = nullptr;
}

// The hooks capture a plain pointer and do not keep the object alive, so the caller must hold the
// returned pointer for as long as a hook can fire. They are set before the parts exist, hence the
// test in each one that reaches a part.
std::shared_ptr<Branchement> brancher_application(BuilderHooks& hooks) {
    auto b = std::make_shared<Branchement>();
    Branchement* p = b.get();
    hooks.construire_organiser = [p](const std::shared_ptr<toolkit::KitFrame>& page) {
        if (p->page_) p->page_->construire(page);
    };
    hooks.afficher_aide_etape = [p](int etape) {
        if (p->page_) p->page_->_afficher_aide_etape(etape);
    };
    hooks.afficher_historique = [p] { p->ouvrir_historique(); };
    hooks.masc_construire = [p](const std::shared_ptr<toolkit::W>& cadre, const Palette&) {
        if (p->assistant_) p->assistant_->_masc_construire(cadre);
    };
    hooks.masc_clic = [p] {
        if (p->assistant_) p->assistant_->_masc_clic();
    };
    // Without an assistant the answer is true, so the mascot counts as visible while the window is
    // being set up.
    hooks.masc_visible = [p] { return !p->assistant_ || p->assistant_->_masc_visible(); };
    hooks.masc_basculer = [p] {
        if (p->assistant_) p->assistant_->_masc_basculer();
    };
    hooks.ecrire_au_support = [p] {
        if (p->assistant_) p->assistant_->_ecrire_au_support();
    };
    // Done here, before the window is built, so that it is in place when finir creates the history
    // page and the first Undo check reads the records.
    operations::installer_migration_historique();
    return b;
}

std::shared_ptr<MainWindowBuilder> constructeur_branche(const std::shared_ptr<Branchement>& b,
                                                       std::shared_ptr<MainWindow> fenetre) {
    return std::make_shared<Constructeur>(b, std::move(fenetre));
}

}  // namespace quenza::app
