/*
 * Takes the process from its arguments to its exit code. run_process prepares logs, theme and
 * texts, lets each part fill the shared hooks and services, then passes a start sequence to
 * _executer_sequence_demarrage, which checks for a running instance, starts the recorder and runs
 * the application. Once the event loop ends, the current operation and the background threads are
 * waited for within a limit. If they stop, the parts are released in order; if not, the process
 * ends at once without freeing what a thread may still use.
 */
#include "app/entry.h"

#include "app/enterprise_wiring.h"
#include "app/error_box.h"
#include "app/faq_wiring.h"
#include "app/incidents_adapter.h"
#include "app/language_pages.h"
#include "app/language_wiring.h"
#include "app/launch_wiring.h"
#include "app/main_window.h"
#include "app/plan_wiring.h"
#include "app/quenza_app.h"
#include "app/startup_error.h"
#include "app/team_wiring.h"
#include "app/themed_alerts.h"
#include "app/updates_adapter.h"
#include "app/wiring.h"
#include "platform/error_log.h"
#include "platform/private_files.h"
#include "services/boite_noire.h"
#include "sorting/date_reader.h"
#include "sorting/settings.h"
#include "texts/texts.h"
#include "toolkit/appearance.h"
#include "toolkit/callbacks.h"
#include "toolkit/qapp.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <system_error>

namespace quenza::app {

namespace fs = std::filesystem;

namespace {

// Passes the shell's recorder calls on to the black box. It holds only a reference, so the box
// must outlive each recorder made over it.
class BoiteNoireBranchee final : public DiagnosticsRecorder {
public:
    explicit BoiteNoireBranchee(services::BoiteNoire& boite) : boite_(boite) {}

    void demarrer() override { boite_.demarrer(); }
    void fin_propre() override { boite_.fin_propre(); }
    bool precedente_traitee() const override { return boite_.precedente_traitee; }
    void set_precedente_traitee(bool value) override { boite_.precedente_traitee = value; }
    void _boite_noire_au_demarrage(ApplicationShell& app) override { juger_session_precedente(boite_, app); }

    void nouvelle_operation(const sorting::OperationConfig& config) override {
        boite_.nouvelle_operation(services::_boite_noire_infos_operation(config));
    }
    void fichier(const fs::path& chemin) override { boite_.fichier(chemin); }
    void phase(const std::string& texte) override { boite_.maj(Json{{"phase", texte}}); }
    // The argument order differs between the two sides: force comes first here and last in the
    // box.
    void maj(bool force, const Json& valeurs) override { boite_.maj(valeurs, force); }
    void fin_operation(const std::string& phase) override {
        // The closing state goes out as one forced update, so the end of the operation and its
        // last phase are recorded together.
        Json fin = Json::object();
        fin["operation"] = false;
        fin["etape"] = "prêt";
        fin["phase"] = phase;
        boite_.maj(fin, true);
    }
    std::optional<Json> session_precedente() const override { return boite_.precedente; }
    std::string dernieres_erreurs() const override { return boite_.dernieres_erreurs(); }

private:
    services::BoiteNoire& boite_;
};

}  // namespace

std::shared_ptr<DiagnosticsRecorder> enregistreur_boite_noire(services::BoiteNoire& boite) {
    return std::make_shared<BoiteNoireBranchee>(boite);
}

// Lets no exception out of the set-up: a failure is written to err and answered with false. The
// data folder comes before the log, and the texts before a window can need them.
bool _preparer_processus(std::ostream& err) {
    try {
        const fs::path donnees = APP_DATA_DIR();
        // This user's alone: the logs and the history name every file.
        if (const std::error_code ec = platform::create_private_dirs(donnees); ec && !fs::is_directory(donnees)) {
            // Reached when the creation failed and no folder is there; an error on a folder that
            // already exists does not stop the start.
            throw fs::filesystem_error("le dossier de données n'a pas pu être créé", donnees, ec);
        }
        if (!fs::is_directory(donnees)) {
            throw fs::filesystem_error("le dossier de données n'est pas un dossier", donnees,
                                       std::make_error_code(std::errc::not_a_directory));
        }
        // The error log is a help, not a condition: without it the program
        // runs and its records are dropped.
        (void)platform::create_private_dirs(LOG_DIR());
        init_error_log(LOG_FILE());
        toolkit::set_appearance_mode(toolkit::Value("Dark"));
        toolkit::set_default_color_theme(toolkit::Value("dark-blue"));
        // The tables are built now, so a broken one stops the set-up rather
        // than a later page.
        (void)texts::TEXTS();
        install_qt_error_box();
        toolkit::set_startup_error_reporter([] { _quenza_erreur_demarrage(); });
        return true;
    } catch (...) {
        // The failure may have come before the error log was opened, so the trace goes to the
        // stream the caller gave.
        err << "QUENZA : la préparation du processus a échoué.\n" << trace_exception_courante() << std::endl;
        return false;
    }
}

void _fin_processus_forcee(DiagnosticsRecorder* recorder, const char* pourquoi) {
    // A worker that did not reach its checkpoint in time still uses the
    // application's objects: end here rather than free them under it. Its
    // journal lets the next start settle the operation.
    log_error(pourquoi);
    // The user closed the program: not a crash for the next start, and the
    // worker's later notes write nothing.
    if (recorder) {
        // A recorder that throws must not keep the process from ending.
        try {
            recorder->fin_propre();
        } catch (...) {
        }
    }
    // _Exit runs no destructors and no exit handlers, so the log is closed and the C streams are
    // flushed by hand first. The code is the normal one, as the user asked for the end.
    close_error_log();
    std::fflush(nullptr);
    std::_Exit(EXIT_NORMAL);
}

// True only if the team's work and both engines stopped in time. On false a thread may still be
// running, and the caller must not free what it uses.
bool _arreter_travaux_de_fond(EquipeBranchement& equipe, EntrepriseBranchement& entreprise,
                              std::chrono::milliseconds borne) {
    // One deadline for all the waits, so they do not add up: with a borne of 10 s, a team that
    // takes 7 s leaves the engines 3 s.
    const auto limite = std::chrono::steady_clock::now() + borne;
    // Every thread is told before any is waited for.
    for (autosort::AutoEngine* moteur : {entreprise.moteur_perso(), entreprise.moteur_auto()}) {
        // entreprise.arreter_avant asks again, but only after the wait for the team; asked here,
        // the engines wind down during that wait. An engine not made yet is null.
        if (moteur) moteur->demander_arret();
    }
    const bool equipe_finie = equipe.arreter_avant(limite);
    const bool moteurs_finis = entreprise.arreter_avant(limite);
    return equipe_finie && moteurs_finis;
}

int _executer_sequence_demarrage(const StartSequence& sequence) {
    try {
        InstanceCheck check = _quenza_instance_unique(sequence.guard, sequence.arriere_plan);
        // Another instance has taken over the request: this process leaves before the recorder
        // starts, so it writes nothing into the session record.
        if (check.outcome == InstanceCheck::Outcome::HandedOver) {
            return EXIT_NORMAL;
        }
        // The metadata library is set up on the main thread before any worker.
        sorting::init_date_reader();
        if (sequence.recorder) {
            sequence.recorder->demarrer();
        }
        // check owns the server and lives until this function returns, so the plain pointer stays
        // valid for the whole run. If the run throws, fin_propre below is skipped and the session
        // is not marked as ended properly.
        sequence.run_application(check.server.get());
        if (sequence.recorder) {
            sequence.recorder->fin_propre();
        }
        return EXIT_NORMAL;
    } catch (...) {
        try {
            // Called inside the handler, where the exception is still the current one and can be
            // reported. It also receives exceptions thrown while the application runs or closes,
            // not just at its start.
            _quenza_erreur_demarrage();
            return EXIT_STARTUP_ERROR;
        } catch (...) {
            std::cerr << "QUENZA : le rapport d'erreur de démarrage a échoué." << std::endl;
            return EXIT_SETUP_FAILED;
        }
    }
}

int run_process(int argc, char** argv) {
    // Without a display Qt would abort while making its application object;
    // say so in one line before anything is set up.
    if (toolkit::session_graphique_absente(toolkit::env_du_processus(), argc, argv)) {
        std::cerr << toolkit::MESSAGE_SANS_SESSION_GRAPHIQUE << std::endl;
        return EXIT_SETUP_FAILED;
    }
    if (!_preparer_processus(std::cerr)) {
        return EXIT_SETUP_FAILED;
    }
    toolkit::set_qapp_arguments(&argc, argv);

    ShellServices services;
    services.recorder = enregistreur_boite_noire(services::BOITE_NOIRE());
    services.alerts = std::make_shared<ThemedAlerts>();
    // Each part fills its own entries, and all must have done so before the hooks are moved into
    // the main window below; a hook set on this object later would not reach it.
    BuilderHooks hooks;
    std::shared_ptr<FaqBranchement> faq = brancher_faq(hooks);
    std::shared_ptr<LangueBranchement> langue = brancher_langue(hooks);
    std::shared_ptr<Branchement> branchement = brancher_application(hooks);
    std::shared_ptr<EntrepriseBranchement> entreprise = brancher_entreprise(hooks);
    auto mises_a_jour = std::make_shared<BranchementMisesAJour>();
    mises_a_jour->brancher(hooks);
    auto statistiques = std::make_shared<BranchementStatistiques>();
    statistiques->brancher(hooks);
    mises_a_jour->statistiques(statistiques);
    services.updates = mises_a_jour;
    auto fenetre = std::make_shared<MainWindow>(std::move(hooks));
    // The hooks had to exist before the window, so the parts learn of the window only now.
    faq->fenetre = fenetre;
    entreprise->fenetre = fenetre;
    // The order follows the needs: the plan is made over the enterprise wiring, and the team and
    // launch parts over the plan.
    std::shared_ptr<PlanBranchement> plan = brancher_plan(*branchement, *entreprise, fenetre);
    std::shared_ptr<EquipeBranchement> equipe = brancher_equipe(*branchement, *entreprise, *plan);
    std::shared_ptr<LancementBranchement> lancement = brancher_lancement(*branchement, *entreprise, *plan);
    services.plan = plan;
    services.enterprise = entreprise;
    // Taken once: a tray put in place through utiliser_tray after this line would not reach the
    // shell.
    services.tray = entreprise->tray();
    services.builder = constructeur_branche(branchement, fenetre);
    services.history = branchement;

    StartSequence sequence;
    sequence.guard = InstanceGuardConfig::for_current_user();
    sequence.arriere_plan = has_arriere_plan(argc, argv);
    sequence.recorder = services.recorder;
    // Captures the locals by reference, which holds because the sequence is run before run_process
    // returns.
    sequence.run_application = [&](InstanceServer* serveur) {
        // Qt requires its application object before any widget is made.
        toolkit::_ensure_qapp();
        auto app = QUENZAApp::create(services, sequence.arriere_plan);
        toolkit::installer_traductions_qt(app->shell().lang.str());
        mises_a_jour->attacher(app->shell(), app, fenetre);
        statistiques->attacher(app->shell(), app, fenetre);
        LanguageSwitchHost hote_langue = language_switch_host(app->shell(), *fenetre, app);
        // The enterprise callbacks must be in the host before it is moved into attacher_langue on
        // the next line.
        entreprise->brancher_langue(hote_langue);
        attacher_langue(*langue, std::move(hote_langue), faq);
        attacher_pages_langue(*langue, *branchement, app->shell(), *fenetre);
        _quenza_brancher_instance_unique(serveur, [a = app.get()] { a->shell()._tray_ouvrir(); });
        app->mainloop();
        mises_a_jour->liberer();
        statistiques->liberer();
        langue->changement.reset();
        // The handler holds the application by plain pointer, while the server outlives it.
        // Emptied here, it cannot reach the application when another start calls during the
        // closing.
        if (serveur) {
            serveur->set_show_handler({});
        }
        // _fin_processus_forcee does not return, so the steps below run only once the operation
        // has ended.
        if (!app->shell().attendre_fin_operation()) {
            _fin_processus_forcee(sequence.recorder.get());
        }
        // A shared or watched folder that no longer answers holds its
        // thread in a system call; the quit does not wait on it for ever.
        if (!_arreter_travaux_de_fond(*equipe, *entreprise, operations::OperationState::EXIT_WAIT)) {
            _fin_processus_forcee(sequence.recorder.get(),
                                  "Fermeture : un travail de fond (partage d'équipe ou rangement automatique) "
                                  "ne s'est pas arrêté à temps ; fin du processus.");
        }
        // Reached only when the background work has stopped. The parts made over the enterprise
        // wiring and the plan are released before those two, and app, a local of this function, is
        // still alive for the pointers they hold to the shell.
        branchement->liberer();
        equipe->liberer();
        lancement->liberer();
        entreprise->liberer();
        plan->liberer();
    };
    return _executer_sequence_demarrage(sequence);
}

}  // namespace quenza::app
