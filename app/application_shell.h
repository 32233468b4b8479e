#pragma once

// The state of the running program and the shell operations of the
// application object: construction in its fixed order, the local profile,
// the end of start-up and the close sequence. The main window (a toolkit
// main window) owns one and is reached through ShellWindow.

#include "app/profile.h"
#include "app/services.h"
#include "app/shell_window.h"
#include "operations/damaged_files.h"
#include "operations/operation_state.h"
#include "operations/recovery.h"
#include "operations/ui_queue.h"
#include "platform/json.h"
#include "sorting/operation_config.h"
#include "sorting/plan_model.h"
#include "texts/language.h"

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace quenza::app {

class ApplicationShell {
public:
    static constexpr int START_WIDTH = 1440;
    static constexpr int START_HEIGHT = 680;
    static constexpr int MIN_WIDTH = 1100;
    static constexpr int MIN_HEIGHT = 620;
    static constexpr int RETRAIT_ECRAN_MS = 50;
    static constexpr int ALERTE_RECOVERY_MS = 150;
    static constexpr int SUIVI_TELEMETRIE_MS = 900;
    static constexpr int SUIVI_BOITE_NOIRE_MS = 6000;
    static constexpr int SUIVI_MISE_A_JOUR_MS = 20000;
    // After the window is up and the recovery warning has had its turn.
    static constexpr int ALERTE_FICHIERS_MS = 300;

    // `arriere_plan`: the command line holds --arriere-plan. Nothing runs
    // until construire().
    ApplicationShell(ShellWindow& window, ShellServices services, bool arriere_plan);
    // Stops and joins a worker still running (bounded wait).
    ~ApplicationShell();
    ApplicationShell(const ApplicationShell&) = delete;
    ApplicationShell& operator=(const ApplicationShell&) = delete;

    // The constructor steps, in their binding order. Whatever a step raises
    // propagates; steps done stay done.
    void construire();

    // --- start-up completion and closing
    void _finaliser_affichage_demarrage();
    void _retirer_ecran_demarrage();
    // The recovery warning, with the window brought up first.
    void _afficher_alerte_recovery_demarrage(const std::string& titre, const std::string& message);
    // The settlement of a sort cut off in the previous run: started once the
    // window is shown, on a worker, as the running operation (nothing else
    // can start meanwhile, the controls are locked). A worker that cannot be
    // started leaves it to the UI thread.
    void _lancer_recuperation_demarrage();
    // Runs `suite` on the UI thread once the recovery has ended: at once when
    // it already has. Nothing runs when the program closes first.
    void apres_recuperation(std::function<void()> suite);
    bool recuperation_terminee() const { return recuperation_terminee_; }
    // What the start-up recovery left, once it has ended; what it raised is
    // raised again here, for the builder's finishing steps to handle.
    operations::RecuperationDemarrage recuperation_demarrage() const;
    void _ouvrir_maximise();
    void _demander_confirmation_fermeture();
    // A plan edit holds unsaved rules: one warning at a time, whose action
    // button goes on with the close (a running operation still asks).
    void _demander_confirmation_plan_non_enregistre();
    void _fermer_application(bool forcer = false);
    // A later start asked for the window: shown, raised and activated.
    void _tray_ouvrir();
    // The damaged data files not yet told (operations/damaged_files.h), in
    // one alert; nothing until the window is up, which tells what came
    // before. Later ones come through the UI queue as they are found.
    void _avertir_fichiers_endommages();

    // --- local profile
    void _charger_profil_local();
    // False when the file could not be written.
    bool _sauvegarder_profil_local();
    // The profile card's Save button: reads the entries, saves, shows the
    // name; a failed save is told in an alert.
    void _enregistrer_profil();
    std::string _profil_nom_affiche() const;

    // After the event loop: the bounded wait for a worker asked to stop;
    // true when none is left running.
    bool attendre_fin_operation(std::chrono::milliseconds borne = operations::OperationState::EXIT_WAIT);

    // The background start: --arriere-plan, an automatic mode on, and a
    // tray icon to bring the window back.
    bool demarrage_arriere_plan() const;

    ShellWindow& window() { return window_; }
    const ShellServices& services() const { return services_; }
    operations::OperationState& operation_state() { return *operation_state_; }
    operations::UiQueue& ui_queue() { return *ui_queue_; }
    bool operation_en_cours() const { return operation_state_ && operation_state_->operation_en_cours(); }
    bool fermeture_en_cours() const { return _fermeture_en_cours; }
    // Alerts held back until the statistics step has run are let go now.
    void _liberer_alertes() { retenue_alertes_.reset(); }

    // --- fields of the application object
    texts::Language lang;
    std::string theme_mode = "dark";
    std::string current_page = "home";
    LocalProfile profile;
    std::shared_ptr<AlertHandle> _dialogue_fermeture;
    std::shared_ptr<AlertHandle> _dialogue_plan_non_enregistre;
    int _language_change_generation = 0;
    // The month naming of the Organise page, which owns the folders and
    // the sort settings; the start-up naming before the page exists.
    std::function<std::string()> format_mois_organiser;
    std::string format_mois() const;
    sorting::CategoryMap _categories_defaut;
    sorting::SortingPlan plan_rangement;
    autosort::EnterpriseSettings ent_config;
    bool _ent_pret = false;
    bool _maj_auto_planifiee = false;
    // Set by the tray's quit entry and once an installer has started: the
    // close then quits instead of hiding to the tray; never cleared.
    bool _quitter_vraiment = false;

private:
    // Asked of the plan services; what they raise counts as unsaved.
    bool plan_non_enregistre() const;

    ShellWindow& window_;
    ShellServices services_;
    const bool arriere_plan_;
    bool _fermeture_en_cours = false;
    // The user chose to quit without saving the plan edit; good for the
    // next close attempt only.
    bool abandon_plan_confirme_ = false;
    // The window has been shown to the user: alerts may open over it.
    bool fenetre_prete_ = false;
    // Alerts wait while it lives: from the start until the statistics step.
    std::shared_ptr<void> retenue_alertes_;
    std::unique_ptr<operations::UiQueue> ui_queue_;
    std::unique_ptr<operations::OperationState> operation_state_;
    void terminer_recuperation(operations::RecuperationDemarrage resultat, std::exception_ptr erreur, bool verrouillee);

    operations::RecuperationDemarrage recuperation_;
    std::exception_ptr recuperation_erreur_;
    bool recuperation_lancee_ = false;
    bool recuperation_terminee_ = false;
    std::vector<std::function<void()>> apres_recuperation_;
    // What loading profile.json met: a damaged file left in place is never
    // written over.
    operations::DataFileLoad profil_lu_;
};

// The alert that tells of damaged data files: a paragraph per file, in the
// words of its kind, naming where it was kept (or where it stays).
struct AlerteFichiersEndommages {
    std::string titre;
    std::string message;
};
AlerteFichiersEndommages texte_alerte_fichiers_endommages(texts::Language lang,
                                                          const std::vector<operations::DamagedDataFile>& fichiers);

// True when the enterprise settings switch an automatic mode on (block
// "auto" or "auto_perso" with "actif" true).
bool mode_auto_actif(const autosort::EnterpriseSettings& ent_config);

// The command line holds --arriere-plan.
bool has_arriere_plan(int argc, char** argv);

}  // namespace quenza::app
