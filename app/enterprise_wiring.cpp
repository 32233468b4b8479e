/*
 * Joins the enterprise workspace and the two automatic-sorting engines to the shell, the tray, the
 * builder hooks and the language switch. The hooks are set first and do nothing until the shell
 * asks for its settings; that first request makes the hosts, the enterprise engine, the workspace
 * and the Automatic page, while the personal engine is made later through a factory. These objects
 * refer to one another and to the shell by plain pointers and references, so they must be taken
 * apart in the order kept by liberer. At quit arreter_avant comes first, so that the engines have
 * stopped working by then.
 */
#include "app/enterprise_wiring.h"

#include "app/application_shell.h"
#include "enterprise/auto_activity.h"
#include "enterprise/auto_card.h"
#include "enterprise/auto_days.h"
#include "enterprise/folder_checks.h"
#include "notices/notifier.h"
#include "notices/alert.h"
#include "toolkit/scrollable.h"
#include "toolkit/toplevel.h"

#include <QCoreApplication>
#include <QStringList>

namespace quenza::app {

namespace {

// The application object: the newest live main window.
std::shared_ptr<toolkit::W> racine() {
    // Walked from the back, where the latest entry is. An entry whose window is already freed
    // locks to null, and a toplevel that is not a KitRoot casts to null; both are passed over.
    for (auto it = toolkit::TOPLEVELS().rbegin(); it != toolkit::TOPLEVELS().rend(); ++it) {
        if (auto root = std::dynamic_pointer_cast<toolkit::KitRoot>(it->lock()); root && root->_alive) {
            return root;
        }
    }
    return nullptr;
}

// What the automatic-sorting engine reaches of the application object.
enterprise::ServicesAutoApplication services_auto(ApplicationShell& app) {
    enterprise::ServicesAutoApplication s;
    // The poster is captured by value, so posting does not go through the shell. The other
    // closures hold the shell by reference and must not be called once it is gone. maj_tray is
    // left unset here; the caller adds it.
    s.poster = [p = app.ui_queue().poster()](std::function<void()> f) { p._poster_ui(0, std::move(f)); };
    s.operation_en_cours = [&app] { return app.operation_en_cours(); };
    s.controle_operation = [&app] { return app.operation_state()._operation_controle_point(); };
    s.page_courante = [&app] { return app.current_page; };
    s.alerte = [&app](const std::string& titre, const std::string& message, const std::string& kind,
                      const std::string& action_text, std::function<void()> action) {
        app.services().alerts->alerte(titre, message, kind, action_text, std::move(action));
    };
    s.notifier = [&app](const std::string& titre, const std::string& texte) {
        notices::_quenza_notifier(titre, texte, [&app] { app._tray_ouvrir(); });
    };
    return s;
}

// What each engine is given at its making: the running program, which the
// session start entry starts, the reads of the live sort configuration's
// month format and default categories (the Organise page changes them from
// several controls and dialogs, so each pass reads them), and where the
// engine whose files bear `noms` keeps them.
autosort::AutoLancement lancement(ApplicationShell& app, const autosort::NomsFichiersAuto& noms) {
    autosort::AutoLancement l;
    l.programme = std::filesystem::path(QCoreApplication::applicationFilePath().toStdString());
    // Both reads go through the shell at the time of the call, so an engine holding them must be
    // freed before the shell.
    l.format_mois = [&app] { return app.format_mois(); };
    l.categories_defaut = [&app] { return app._categories_defaut; };
    l.chemins = enterprise::chemins_moteur(noms);
    return l;
}

}  // namespace

// What the workspace reaches of the program. It keeps a reference to the wiring and looks at app_
// on each use: once liberer has nulled it, after, alerte and withdraw do nothing and
// operation_en_cours answers false.
class EntrepriseBranchement::Hote final : public enterprise::HoteEntreprise {
public:
    explicit Hote(EntrepriseBranchement& b) : b_(b) {}

    look::Palette _palette() const override { return notices::_app_et_palette(racine()).second; }
    std::shared_ptr<toolkit::W> fenetre_principale() const override { return racine(); }
    void after(int ms, std::function<void()> f) override {
        if (b_.app_) b_.app_->window().after(ms, std::move(f));
    }
    void _appliquer_icone_fenetre(toolkit::W& fenetre) override {
        if (auto* app = notices::_app_et_palette(racine()).first) app->_appliquer_icone_fenetre(fenetre);
    }
    void alerte(const std::string& titre, const std::string& message, const std::string& kind) override {
        if (b_.app_) b_.app_->services().alerts->alerte(titre, message, kind);
    }
    std::vector<std::string> arguments() const override {
        std::vector<std::string> out;
        // Qt can give the arguments only while its application object exists; without one the list
        // stays empty.
        if (QCoreApplication::instance()) {
            for (const QString& a : QCoreApplication::arguments()) out.push_back(a.toStdString());
        }
        return out;
    }
    void withdraw() override {
        if (b_.app_) b_.app_->window().withdraw();
    }
    bool operation_en_cours() const override { return b_.app_ && b_.app_->operation_en_cours(); }

private:
    EntrepriseBranchement& b_;
};

EntrepriseBranchement::EntrepriseBranchement() = default;

// Members alone would be destroyed in reverse order of declaration, the workspace before the page
// that refers to it. Going through liberer keeps the right order; after an earlier liberer it
// finds null pointers and changes nothing.
EntrepriseBranchement::~EntrepriseBranchement() { liberer(); }

// Makes everything once per shell, then reads the settings on each call. A second call with the
// same shell skips the block and only refreshes the enterprise engine's settings.
autosort::AutoTeamSettings EntrepriseBranchement::_ent_charger_config(ApplicationShell& app) {
    if (!espace_ || app_ != &app) {
        // Another application object: the old engine stops before its host.
        liberer();
        app_ = &app;
        enterprise::EnterpriseWorkspace::Params p;
        // Addresses, not values: the workspace works on the shell's own fields, so the shell must
        // stay until liberer has dropped the workspace.
        p.etat.ent_config = &app.ent_config;
        p.etat.ent_pret = &app._ent_pret;
        p.etat.lang = &app.lang;
        p.etat.current_page = &app.current_page;
        p.etat.plan_rangement = &app.plan_rangement;
        p.hote = std::make_shared<Hote>(*this);
        enterprise::ServicesAutoApplication sa = services_auto(app);
        sa.maj_tray = [this] {
            if (tray_) tray_->_auto_maj_tray();
        };
        // The objects need one another, so the order is fixed: the host is needed by the engine,
        // the engine by the workspace's parameters, and the host learns of the workspace last,
        // through set_espace. maj_tray is already set, as both hosts are made from the same
        // services.
        hote_auto_ = std::make_shared<enterprise::HoteAutoEntreprise>(sa);
        hote_perso_ = std::make_shared<enterprise::HoteAutoParticulier>(sa);
        moteur_auto_ = std::make_shared<autosort::AutoEngine>(*hote_auto_, autosort::AutoHorloge{},
                                                              lancement(app, autosort::FICHIERS_ENTREPRISE()));
        moteur_auto_->prendre_langue(app.lang);
        p.moteur = moteur_auto_;
        // Made by the start-up once the enterprise engine is set; its state
        // comes from its own files.
        p.creer_moteur_perso = [this]() -> std::shared_ptr<autosort::MoteurAuto> {
            moteur_perso_ = std::make_shared<autosort::AutoEngine>(
                *hote_perso_, autosort::AutoHorloge{}, lancement(*app_, autosort::FICHIERS_PARTICULIER()));
            // Still null if the factory runs inside the workspace's constructor, since espace_ is
            // assigned after it returns; the engine would then start without these settings and
            // language.
            if (espace_) {
                moteur_perso_->prendre_reglages(espace_->ent_config().auto_perso);
                // Told before its start: what it finds damaged is told in it.
                moteur_perso_->prendre_langue(espace_->lang());
            }
            moteur_perso_->_auto_initialiser_etat();
            return moteur_perso_;
        };
        p.tray = tray_;
        // The tray gets functions rather than engine pointers: the personal engine does not exist
        // yet, and the functions give null until it does.
        tray_->attacher(app, [this] { return moteur_auto_.get(); }, [this] { return moteur_perso_.get(); });
        espace_ = std::make_unique<enterprise::EnterpriseWorkspace>(std::move(p));
        hote_auto_->set_espace(espace_.get());
        hote_perso_->set_espace(espace_.get());
        page_auto_ = std::make_unique<enterprise::PageAutomatique>(*espace_, [this] { return moteur_perso_.get(); });
        page_auto_->verifications = enterprise::verifications_dossiers();
        // Shared by the personal host and the workspace's views, hence the test at each call:
        // liberer frees the page while the workspace still exists.
        auto construire_page_auto = [this] {
            if (page_auto_) page_auto_->_construire_page_auto();
        };
        hote_perso_->set_construire_page(construire_page_auto);
        espace_->vues()._construire_page_auto = construire_page_auto;
        espace_->vues()._ent_vue_auto = [this](const std::shared_ptr<toolkit::W>& parent,
                                               const look::Palette& c, const Json& txt) {
            if (moteur_auto_ && espace_) {
                enterprise::_ent_vue_auto(*moteur_auto_, *espace_, parent, c, txt, true,
                                          enterprise::verifications_dossiers());
            }
        };
        espace_->vues()._ent_vue_activite = [this](const std::shared_ptr<toolkit::W>& parent,
                                                   const look::Palette& c, const Json& txt) {
            if (moteur_auto_ && espace_) {
                enterprise::_ent_vue_activite(*moteur_auto_, *espace_, parent, c, txt,
                                              enterprise::dessin_jours(*moteur_auto_, *espace_));
            }
        };
        // The list is kept, so a workspace made later for another shell gets the same additions.
        // They are in place before the settings are read below.
        for (const auto& f : a_la_creation) {
            if (f) f(*espace_);
        }
    }
    autosort::AutoTeamSettings lu = espace_->_ent_charger_config();
    // Only the enterprise engine takes its settings here; the personal one receives auto_perso
    // when it is made.
    moteur_auto_->prendre_reglages(lu.auto_);
    return lu;
}

void EntrepriseBranchement::_ent_initialiser(ApplicationShell& app) {
    // Makes the workspace if the settings were never read for this shell; otherwise the earlier
    // reading stands and is not repeated.
    if (!espace_ || app_ != &app) {
        (void)_ent_charger_config(app);
    }
    espace_->_ent_initialiser();
}

std::optional<bool> EntrepriseBranchement::mode_auto_actif() const {
    const autosort::AutoSortSettings* entreprise = moteur_auto_ ? moteur_auto_->reglages_moteur() : nullptr;
    const autosort::AutoSortSettings* perso = moteur_perso_ ? moteur_perso_->reglages_moteur() : nullptr;
    // No answer until both engines exist and have settings. With the enterprise engine active and
    // the personal one not yet made, the result is nullopt, not true.
    if (!entreprise || !perso) {
        return std::nullopt;
    }
    return entreprise->actif || perso->actif;
}

void EntrepriseBranchement::brancher_langue(LanguageSwitchHost& host) {
    // The callbacks test espace_ when called, so they do nothing after liberer, but they hold this
    // object by plain pointer and it must outlive the host.
    host.reconstruire_page_entreprise = [this] {
        if (espace_) espace_->_reconstruire_page_entreprise();
    };
    host.ent_suivre_langue = [this] {
        if (espace_) espace_->_ent_suivre_langue();
    };
}

bool EntrepriseBranchement::arreter_avant(std::chrono::steady_clock::time_point limite) {
    // Both are told before either is waited for.
    if (moteur_perso_) moteur_perso_->demander_arret();
    if (moteur_auto_) moteur_auto_->demander_arret();
    // Both results are taken before they are combined, so the second engine is waited for even
    // when the first is late. limite is a point in time: the second wait has what the first left.
    // An engine that was never made counts as stopped.
    const bool perso = !moteur_perso_ || moteur_perso_->arreter_avant(limite);
    const bool entreprise = !moteur_auto_ || moteur_auto_->arreter_avant(limite);
    return perso && entreprise;
}

void EntrepriseBranchement::liberer() {
    // The tray lets go first, while the engines its functions return still exist.
    if (app_ && tray_) tray_->detacher();
    // The hosts forget the workspace before it is freed, because the engines outlive it here and a
    // batch may still be calling its host.
    if (hote_auto_) hote_auto_->set_espace(nullptr);
    if (hote_perso_) {
        hote_perso_->set_espace(nullptr);
        hote_perso_->set_construire_page({});
    }
    // The page holds a reference to the workspace, so it goes first.
    page_auto_.reset();
    espace_.reset();
    // Each engine goes before its host: its batch and undo threads are
    // joined first, and they post through that host.
    moteur_perso_.reset();
    moteur_auto_.reset();
    hote_perso_.reset();
    hote_auto_.reset();
    // Nulled last; the next _ent_charger_config then builds everything afresh.
    app_ = nullptr;
}

std::shared_ptr<EntrepriseBranchement> brancher_entreprise(BuilderHooks& hooks) {
    auto b = std::make_shared<EntrepriseBranchement>();
    // The hooks hold a plain pointer and do not keep the object alive: the caller must keep the
    // returned one for as long as a hook can run.
    EntrepriseBranchement* p = b.get();
    hooks.creer_page_entreprise = [p](const std::shared_ptr<toolkit::W>& pages, const Palette&) {
        if (!p->espace_) return;
        // The application's own colours, as every window of it takes them.
        p->espace_->_creer_page_entreprise(pages, notices::_app_et_palette(pages).second);
        // The window is known only after the hooks have been handed to it, so it is looked up at
        // the call; without it the page is made but not recorded for navigation.
        if (auto f = p->fenetre.lock()) f->pw.page_entreprise = p->espace_->page_entreprise();
    };
    hooks.reconstruire_page_entreprise = [p] {
        if (p->espace_) p->espace_->_reconstruire_page_entreprise();
    };
    hooks.creer_page_auto = [p](const std::shared_ptr<toolkit::W>& pages, const Palette&) {
        if (!p->page_auto_) return;
        p->page_auto_->_creer_page_auto(pages, notices::_app_et_palette(pages).second);
        if (auto f = p->fenetre.lock()) f->pw.page_auto = p->page_auto_->page_auto();
    };
    hooks.construire_page_auto = [p] {
        if (p->page_auto_) p->page_auto_->_construire_page_auto();
    };
    return b;
}

}  // namespace quenza::app
