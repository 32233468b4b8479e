#include "app/application_shell.h"

#include "app/palette.h"
#include "notices/alert.h"
#include "operations/progress.h"
#include "operations/recovery.h"
#include "platform/error_log.h"
#include "platform/text_format.h"
#include "sorting/plan_texts.h"
#include "sorting/settings.h"
#include "texts/texts.h"
#include "toolkit/appearance.h"
#include "toolkit/callbacks.h"
#include "toolkit/core.h"

#include <cstring>
#include <utility>

namespace quenza::app {

namespace {

template <class F>
void ignore_toolkit_errors(F&& f) {
    try {
        f();
    } catch (const toolkit::KitError&) {
    }
}

}  // namespace

bool mode_auto_actif(const autosort::AutoTeamSettings& ent_config) {
    return ent_config.auto_.actif || ent_config.auto_perso.actif;
}

bool has_arriere_plan(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (argv[i] && std::strcmp(argv[i], "--arriere-plan") == 0) {
            return true;
        }
    }
    return false;
}

ApplicationShell::ApplicationShell(ShellWindow& window, ShellServices services, bool arriere_plan)
    : window_(window), services_(std::move(services)), arriere_plan_(arriere_plan) {
    if (!services_.recorder) {
        services_.recorder = std::make_shared<AbsentDiagnosticsRecorder>();
    }
    if (!services_.updates) {
        services_.updates = std::make_shared<AbsentUpdateServices>();
    }
    if (!services_.tray) {
        services_.tray = std::make_shared<AbsentTrayServices>();
    }
    if (!services_.plan) {
        services_.plan = std::make_shared<AbsentPlanStorage>();
    }
    if (!services_.enterprise) {
        services_.enterprise = std::make_shared<AbsentEnterpriseServices>();
    }
    if (!services_.history) {
        services_.history = std::make_shared<AbsentHistoryServices>();
    }
    if (!services_.alerts) {
        services_.alerts = std::make_shared<MessageBoxAlerts>();
    }
    if (!services_.builder) {
        services_.builder = std::make_shared<AbsentMainWindowBuilder>([this] { return lang; });
    }
}

ApplicationShell::~ApplicationShell() {
    operations::set_damaged_data_file_listener({});
    if (ui_queue_) {
        ui_queue_->fermer();
    }
}

std::string ApplicationShell::format_mois() const {
    return format_mois_organiser ? format_mois_organiser() : sorting::SortConfig::defaults().format_mois;
}

void ApplicationShell::construire() {
    window_.withdraw();
    lang = texts::Language();
    theme_mode = "dark";
    toolkit::set_appearance_mode(toolkit::Value("Dark"));
    current_page = "home";
    profile = LocalProfile{};
    _charger_profil_local();
    window_.title(texts::texte(lang, "title"));
    const Palette palette = _palette();
    if (const auto bg = palette.find("bg"); bg != palette.end()) {
        window_.background(bg->second);
    }
    window_.geometry(START_WIDTH, START_HEIGHT);
    window_.resizable(true, true);
    window_.minsize(MIN_WIDTH, MIN_HEIGHT);
    window_.after(0, [this] { _ouvrir_maximise(); });

    _dialogue_fermeture.reset();
    _dialogue_plan_non_enregistre.reset();
    abandon_plan_confirme_ = false;
    _language_change_generation = 0;
    ui_queue_ = std::make_unique<operations::UiQueue>();
    ui_queue_->set_error_policy([] { toolkit::_report_callback_exception(); });
    ui_queue_->set_progress_handler([this](double ratio, const std::string& texte) {
        operations::_mettre_a_jour_progression(*services_.builder, operation_state_->en_pause(), ratio, texte);
    });
    // Idle: not running, no snapshot; each run gets its pause flag set and
    // its stop flag clear.
    operation_state_ = std::make_unique<operations::OperationState>(*services_.builder, ui_queue_->poster());
    _fermeture_en_cours = false;
    ui_queue_->start(operations::UiQueue::FIRST_PASS_MS);
    // A damaged data file found later, by a worker or a page, is told as
    // soon as the UI thread gets to it.
    fenetre_prete_ = false;
    operations::set_damaged_data_file_listener([poster = ui_queue_->poster(), this] {
        poster._poster_ui(0, [this] { _avertir_fichiers_endommages(); });
    });
    window_.on_close_request([this] { _fermer_application(false); });

    _categories_defaut = sorting::SortConfig::defaults().categories;

    plan_rangement = services_.plan->_charger_plan_rangement(*this);
    ent_config = services_.enterprise->_ent_charger_config(*this);
    _ent_pret = false;

    // An operation cut off in the previous run is settled from its journal
    // once the window shows (_finaliser_affichage_demarrage); the builder's
    // finishing steps that need its result wait for it.
    recuperation_ = {};
    recuperation_erreur_ = nullptr;
    recuperation_lancee_ = false;
    recuperation_terminee_ = false;
    apres_recuperation_.clear();
    services_.builder->_creer_interface(*this);
    window_.after(0, [this] { _finaliser_affichage_demarrage(); });
    services_.enterprise->_ent_initialiser(*this);
    services_.history->_verifier_etat_undo(*this);

    // The statistics question comes shortly after the window: alerts raised
    // before it (a damaged data file) wait until it is answered, or until
    // the step finds it has nothing to ask, rather than open first and hide
    // it.
    retenue_alertes_ = notices::QUENZAAlert::retenir();
    window_.after(SUIVI_TELEMETRIE_MS, [this] {
        try {
            if (!_fermeture_en_cours) {
                services_.updates->_telemetrie_demarrage(*this);
            }
        } catch (...) {
            retenue_alertes_.reset();
            throw;
        }
        retenue_alertes_.reset();
    });
    if (!services_.recorder->precedente_traitee()) {
        services_.recorder->set_precedente_traitee(true);
        window_.after(SUIVI_BOITE_NOIRE_MS, [this] {
            if (!_fermeture_en_cours) {
                services_.recorder->_boite_noire_au_demarrage(*this);
            }
        });
    }
    if (!_maj_auto_planifiee) {
        _maj_auto_planifiee = true;
        window_.after(SUIVI_MISE_A_JOUR_MS, [this] {
            if (!_fermeture_en_cours) {
                services_.updates->_maj_verification_auto(*this);
            }
        });
    }
}

bool ApplicationShell::demarrage_arriere_plan() const {
    // Hiding the window with no tray icon would leave the program running
    // with no way back to it.
    // The engines say it once they are made; the record before.
    return arriere_plan_ && services_.enterprise->mode_auto_actif().value_or(mode_auto_actif(ent_config)) &&
           services_.tray->icone_visible();
}

void ApplicationShell::_finaliser_affichage_demarrage() {
    if (_fermeture_en_cours) {
        return;
    }
    try {
        if (!demarrage_arriere_plan()) {
            _ouvrir_maximise();
            window_.deiconify();
            // What start-up found damaged is told over the window; a start
            // in the background tells it when the window is first opened.
            window_.after(ALERTE_FICHIERS_MS, [this] {
                fenetre_prete_ = true;
                _avertir_fichiers_endommages();
            });
        }
        window_.after(RETRAIT_ECRAN_MS, [this] { _retirer_ecran_demarrage(); });
    } catch (const toolkit::KitError&) {
    }
    // After the window's show, never before it: reading a long journal and
    // hashing what it names must not keep the window from the screen.
    _lancer_recuperation_demarrage();
}

namespace {

struct IssueRecuperation {
    operations::RecuperationDemarrage resultat;
    std::exception_ptr erreur;
};

IssueRecuperation recuperer() {
    IssueRecuperation issue;
    try {
        issue.resultat = operations::_recuperer_historique_incomplet();
    } catch (...) {
        issue.erreur = std::current_exception();
    }
    return issue;
}

}  // namespace

void ApplicationShell::_lancer_recuperation_demarrage() {
    if (recuperation_lancee_ || _fermeture_en_cours) {
        return;
    }
    recuperation_lancee_ = true;
    if (!operations::recuperation_a_faire()) {
        // Nothing cut off: only the sweep of the data folders' temporaries,
        // a listing of two small folders, with nothing to lock.
        IssueRecuperation issue = recuperer();
        terminer_recuperation(std::move(issue.resultat), issue.erreur, false);
        return;
    }
    // The recovery rewrites the undo records and the history: it holds the
    // place of the one running operation, so a sort, a simulation or an
    // undo asked for meanwhile is refused as during any other, and the
    // automatic sorting waits. It cannot be stopped or paused.
    std::shared_ptr<operations::OperationRun> run = operation_state_->_marquer_annulation_en_cours();
    try {
        services_.builder->desactiver_boutons();
        services_.builder->desactiver_pause_stop();
    } catch (...) {
        log_exception("Verrouillage pendant la reprise au démarrage :");
    }
    const operations::UiPoster poster = ui_queue_->poster();
    const bool lance = operation_state_->_demarrer_worker(run, [poster, this](std::shared_ptr<operations::OperationRun>) {
        // The shell owns the queue: a closed queue (the program closing)
        // never runs the end, and the journal left waits for the next start.
        poster._poster_ui(0, [this, issue = recuperer()] { terminer_recuperation(issue.resultat, issue.erreur, true); });
    });
    if (!lance) {
        // No thread (the start already returned the state to idle and said
        // so): settled here, as the journal must be before any sort.
        IssueRecuperation issue = recuperer();
        terminer_recuperation(std::move(issue.resultat), issue.erreur, false);
    }
}

void ApplicationShell::terminer_recuperation(operations::RecuperationDemarrage resultat, std::exception_ptr erreur,
                                             bool verrouillee) {
    if (verrouillee) {
        // Idle again before the steps that read the records, which start
        // nothing while an operation is marked running.
        operations::FinOperation fin(*operation_state_);
        fin.activer_boutons();
    }
    recuperation_ = std::move(resultat);
    recuperation_erreur_ = erreur;
    recuperation_terminee_ = true;
    std::vector<std::function<void()>> suites;
    suites.swap(apres_recuperation_);
    for (std::function<void()>& suite : suites) {
        try {
            suite();
        } catch (...) {
            log_exception("Fin de la reprise au démarrage :");
        }
    }
}

void ApplicationShell::apres_recuperation(std::function<void()> suite) {
    if (!suite) {
        return;
    }
    if (recuperation_terminee_) {
        suite();
        return;
    }
    apres_recuperation_.push_back(std::move(suite));
}

void ApplicationShell::_retirer_ecran_demarrage() { toolkit::QUENZA_DEMARRE = true; }

void ApplicationShell::_ouvrir_maximise() { window_.zoom(); }

operations::RecuperationDemarrage ApplicationShell::recuperation_demarrage() const {
    if (recuperation_erreur_) {
        std::rethrow_exception(recuperation_erreur_);
    }
    return recuperation_;
}

void ApplicationShell::_afficher_alerte_recovery_demarrage(const std::string& titre, const std::string& message) {
    try {
        if (_fermeture_en_cours) {
            return;
        }
        window_.deiconify();
        window_.update_idletasks();
        _ouvrir_maximise();
        window_.update_idletasks();
        services_.alerts->alerte(titre, message, "warning");
    } catch (...) {
        log_exception("Alerte de récupération au démarrage :");
    }
}

void ApplicationShell::_demander_confirmation_fermeture() {
    if (_dialogue_fermeture) {
        bool leve = false;
        ignore_toolkit_errors([&] {
            if (_dialogue_fermeture->winfo_exists()) {
                _dialogue_fermeture->lift_and_focus();
                leve = true;
            }
        });
        if (leve) {
            return;
        }
    }
    _dialogue_fermeture = services_.alerts->alerte(
        texts::ui_texte(lang, "close_running_title"), texts::ui_texte(lang, "close_running"), "warning",
        texts::ui_texte(lang, "close_running_force"),
        [this] { _fermer_application(true); });
}

void ApplicationShell::_demander_confirmation_plan_non_enregistre() {
    if (_dialogue_plan_non_enregistre) {
        bool leve = false;
        ignore_toolkit_errors([&] {
            if (_dialogue_plan_non_enregistre->winfo_exists()) {
                _dialogue_plan_non_enregistre->lift_and_focus();
                leve = true;
            }
        });
        if (leve) {
            return;
        }
    }
    // Not a forced close: an operation started while the question was open
    // (an automatic sort) is still asked about.
    _dialogue_plan_non_enregistre = services_.alerts->alerte(
        sorting::plan_text(lang.str(), "unsaved_title"), texts::texte(lang, "close_plan_unsaved"), "warning",
        texts::ui_texte(lang, "close_running_force"), [this] {
            abandon_plan_confirme_ = true;
            _fermer_application(false);
        });
}

void ApplicationShell::_fermer_application(bool forcer) {
    if (_fermeture_en_cours) {
        return;
    }
    const bool abandon_plan = std::exchange(abandon_plan_confirme_, false);
    if (!forcer && !_quitter_vraiment && services_.tray->_fermeture_vers_arriere_plan(*this)) {
        return;
    }
    const bool en_cours = operation_en_cours();
    if (en_cours && !forcer) {
        _demander_confirmation_fermeture();
        return;
    }
    if (!forcer && !abandon_plan && plan_non_enregistre()) {
        _demander_confirmation_plan_non_enregistre();
        return;
    }
    if (en_cours) {
        // Stop first, then release a paused worker so it meets the stop at
        // its next checkpoint; the start sequence waits for it after the loop.
        if (auto run = operation_state_->operation_courante()) {
            run->stop_event().set();
            run->pause_event().set();
        }
    }
    _fermeture_en_cours = true;
    try {
        services_.builder->avant_fermeture();
    } catch (...) {
        log_exception("Fermeture des fenêtres de la page :");
    }
    try {
        if (std::optional<LocalProfile> saisie = services_.builder->profile_entries()) {
            profile.first_name = strip_text(saisie->first_name);
            profile.last_name = strip_text(saisie->last_name);
            profile.email = strip_text(saisie->email);
            if (!_sauvegarder_profil_local()) {
                log_error("Le profil n'a pas pu être enregistré à la fermeture.");
            }
        }
    } catch (...) {
        // Closing goes on whatever the profile step met.
        log_exception("Profil à la fermeture :");
    }
    if (ui_queue_) {
        ui_queue_->fermer();
    }
    ignore_toolkit_errors([&] { window_.withdraw(); });
    window_.destroy();
}

bool ApplicationShell::plan_non_enregistre() const {
    try {
        return services_.plan->modifications_non_enregistrees();
    } catch (...) {
        // Unknown is asked about: the question still lets the user quit.
        log_exception("Plan non enregistré à la fermeture :");
        return true;
    }
}

void ApplicationShell::_tray_ouvrir() {
    window_.deiconify();
    window_.lift_and_focus();
    services_.updates->afficher_mise_a_jour_en_attente(*this);
    fenetre_prete_ = true;
    _avertir_fichiers_endommages();
}

void ApplicationShell::_avertir_fichiers_endommages() {
    if (!fenetre_prete_ || _fermeture_en_cours) {
        return;
    }
    try {
        const std::vector<operations::DamagedDataFile> fichiers = operations::take_damaged_data_files();
        if (fichiers.empty()) {
            return;
        }
        const AlerteFichiersEndommages a = texte_alerte_fichiers_endommages(lang, fichiers);
        services_.alerts->alerte(a.titre, a.message, "warning");
    } catch (...) {
        log_exception("Alerte des fichiers de données illisibles :");
    }
}

AlerteFichiersEndommages texte_alerte_fichiers_endommages(texts::Language lang,
                                                          const std::vector<operations::DamagedDataFile>& fichiers) {
    AlerteFichiersEndommages a;
    a.titre = texts::texte(lang, "data_damaged_title");
    for (const operations::DamagedDataFile& f : fichiers) {
        const char* cle = "data_damaged_history";
        switch (f.kind) {
            case operations::DataFileKind::History:
                cle = "data_damaged_history";
                break;
            case operations::DataFileKind::Profile:
                cle = "data_damaged_profile";
                break;
            case operations::DataFileKind::Mascot:
                cle = "data_damaged_mascot";
                break;
            case operations::DataFileKind::UndoRecord:
                // Undo is spoken of only when it is offered.
                cle = f.nothing_to_undo && !f.moved_aside.empty() ? "data_damaged_undo_record_unreadable"
                                                                  : "data_damaged_undo_record";
                break;
            case operations::DataFileKind::LeftTemporaries:
                cle = "data_left_temporaries";
                break;
        }
        const bool de_cote = !f.moved_aside.empty();
        const std::string texte = texts::texte(lang, de_cote ? std::string(cle) : std::string(cle) + "_kept");
        a.message += (a.message.empty() ? "" : "\n\n") +
                     format_text(texte, {{"fichier", (de_cote ? f.moved_aside : f.file).string()}});
    }
    return a;
}

void ApplicationShell::_charger_profil_local() { profil_lu_ = app::_charger_profil_local(PROFILE_FILE(), profile); }

bool ApplicationShell::_sauvegarder_profil_local() {
    return app::_sauvegarder_profil_local(PROFILE_FILE(), profile, &profil_lu_);
}

void ApplicationShell::_enregistrer_profil() {
    std::optional<LocalProfile> saisie = services_.builder->profile_entries();
    if (!saisie) {
        return;
    }
    profile.first_name = strip_text(saisie->first_name);
    profile.last_name = strip_text(saisie->last_name);
    profile.email = strip_text(saisie->email);
    if (!_sauvegarder_profil_local()) {
        services_.alerts->alerte(texts::texte(lang, "profile_save_failed_title"),
                                 texts::texte(lang, "profile_save_failed"), "error");
    }
    services_.builder->afficher_nom_profil(_profil_nom_affiche());
}

std::string ApplicationShell::_profil_nom_affiche() const {
    return app::_profil_nom_affiche(profile, lang);
}

bool ApplicationShell::attendre_fin_operation(std::chrono::milliseconds borne) {
    return !operation_state_ || operation_state_->arreter_et_joindre(borne);
}

}  // namespace quenza::app
