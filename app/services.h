#pragma once

// What the application shell reaches of the subsystems built after it:
// the diagnostics recorder, updates and usage statistics, the tray, the
// sorting-plan storage, the enterprise workspace, the history view, the
// alert dialog and the main-window builder. Each is a small interface; the
// Absent* implementations do nothing and claim nothing, so the program runs
// honestly without those parts until their own implementations are plugged
// in through ShellServices.

#include "app/profile.h"
#include "autosort/auto_team_settings.h"
#include "operations/operation_ui.h"
#include "platform/json.h"
#include "sorting/plan_model.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace quenza::app {

class ApplicationShell;

// The one diagnostics recorder of the process.
class DiagnosticsRecorder {
public:
    virtual ~DiagnosticsRecorder() = default;
    // Takes over the previous run's record and arms the fault dump.
    virtual void demarrer() = 0;
    // Records the clean end of this run.
    virtual void fin_propre() = 0;
    // The previous run has been looked at in this process.
    virtual bool precedente_traitee() const = 0;
    virtual void set_precedente_traitee(bool value) = 0;
    // The incident-report follow-up of start-up.
    virtual void _boite_noire_au_demarrage(ApplicationShell& app) = 0;

    // What the running session notes. An operation's start and its files
    // come from its worker; the progress phase and the end from the UI
    // thread.
    virtual void nouvelle_operation(const sorting::OperationConfig& /*config*/) {}
    virtual void fichier(const std::filesystem::path& /*chemin*/) {}
    virtual void phase(const std::string& /*texte*/) {}
    // `phase`: "terminé", "arrêté" or "erreur".
    virtual void fin_operation(const std::string& /*phase*/) {}

    // The previous run's record when it did not end cleanly, and the
    // anonymised end of the error log.
    virtual std::optional<Json> session_precedente() const { return std::nullopt; }
    virtual std::string dernieres_erreurs() const { return {}; }

    // Merges `valeurs` into the live session state and writes it (at once
    // when `force`).
    virtual void maj(bool force, const Json& valeurs) {
        (void)force;
        (void)valeurs;
    }
};

class AbsentDiagnosticsRecorder final : public DiagnosticsRecorder {
public:
    void demarrer() override {}
    void fin_propre() override {}
    bool precedente_traitee() const override { return precedente_traitee_; }
    void set_precedente_traitee(bool value) override { precedente_traitee_ = value; }
    void _boite_noire_au_demarrage(ApplicationShell&) override {}

private:
    bool precedente_traitee_ = false;
};

// Updates and usage statistics: the two start-up follow-ups.
class UpdateServices {
public:
    virtual ~UpdateServices() = default;
    virtual void _telemetrie_demarrage(ApplicationShell& app) = 0;
    virtual void _maj_verification_auto(ApplicationShell& app) = 0;
    // The window was brought back: an update announced while it was hidden
    // is shown now.
    virtual void afficher_mise_a_jour_en_attente(ApplicationShell& app) { (void)app; }
    // The usage event of an operation's end: "simulation" or "tri" with the
    // number of files it handled.
    virtual void _telemetrie(ApplicationShell& app, const std::string& evenement, std::int64_t valeur) {
        (void)app;
        (void)evenement;
        (void)valeur;
    }
};

class AbsentUpdateServices final : public UpdateServices {
public:
    void _telemetrie_demarrage(ApplicationShell&) override {}
    void _maj_verification_auto(ApplicationShell&) override {}
};

// The tray icon and closing to the background.
class TrayServices {
public:
    virtual ~TrayServices() = default;
    // True after hiding the window because automatic sorting keeps running.
    virtual bool _fermeture_vers_arriere_plan(ApplicationShell& app) = 0;
    // A tray icon is shown, so a hidden window can be brought back.
    virtual bool icone_visible() const = 0;
    // Hides the tray icon for good (the program is about to end).
    virtual void cacher_icone() {}
};

class AbsentTrayServices final : public TrayServices {
public:
    bool _fermeture_vers_arriere_plan(ApplicationShell&) override { return false; }
    bool icone_visible() const override { return false; }
};

// The sorting-plan file.
class PlanStorage {
public:
    virtual ~PlanStorage() = default;
    // The plan read at construction; `app` is the shell being built. Never
    // throws on a missing or bad file: an empty plan then.
    virtual sorting::SortingPlan _charger_plan_rangement(ApplicationShell& app) = 0;
    // Stores the shell's current plan; true when it reached its storage.
    virtual bool _sauvegarder_plan_rangement() = 0;
    // The frozen copy one operation follows; null when the plan must not
    // apply (off, or no rule).
    virtual std::shared_ptr<const sorting::SortingPlan> _plan_rangement_pour_operation() const = 0;
    // An open plan edit holds rules typed and not saved yet: closing the
    // program asks before dropping them.
    virtual bool modifications_non_enregistrees() const { return false; }
};

// Reads and writes no file: the plan starts empty, is never stored and
// never applies, until the plan storage is in.
class AbsentPlanStorage final : public PlanStorage {
public:
    sorting::SortingPlan _charger_plan_rangement(ApplicationShell&) override { return sorting::plan_rangement_vide(); }
    bool _sauvegarder_plan_rangement() override { return false; }
    std::shared_ptr<const sorting::SortingPlan> _plan_rangement_pour_operation() const override { return nullptr; }
};

// The enterprise workspace: its settings file and its start-up.
class EnterpriseServices {
public:
    virtual ~EnterpriseServices() = default;
    // The settings record, read at construction; `app` is the shell being
    // built. Never throws on a missing or bad file.
    virtual autosort::AutoTeamSettings _ent_charger_config(ApplicationShell& app) = 0;
    // Enterprise start-up, once, after the main window is built.
    virtual void _ent_initialiser(ApplicationShell& app) = 0;
    // Whether either automatic engine is switched on, from the engines once
    // both hold their settings; nullopt before they are made.
    virtual std::optional<bool> mode_auto_actif() const { return std::nullopt; }
};

// No settings (every automatic mode off) and no start-up work.
class AbsentEnterpriseServices final : public EnterpriseServices {
public:
    autosort::AutoTeamSettings _ent_charger_config(ApplicationShell&) override {
        return autosort::reglages_defaut();
    }
    void _ent_initialiser(ApplicationShell&) override {}
};

// The history view's check of the Undo button.
class HistoryServices {
public:
    virtual ~HistoryServices() = default;
    virtual void _verifier_etat_undo(ApplicationShell& app) = 0;
};

class AbsentHistoryServices final : public HistoryServices {
public:
    void _verifier_etat_undo(ApplicationShell&) override {}
};

// An open alert window.
class AlertHandle {
public:
    virtual ~AlertHandle() = default;
    virtual bool winfo_exists() const = 0;
    // Brings it to the front with the focus.
    virtual void lift_and_focus() = 0;
};

// The themed alert dialog. `action`, when given, gets a button of its own
// that closes the alert and then runs it; OK, Return and Escape only close.
class AlertServices {
public:
    virtual ~AlertServices() = default;
    virtual std::shared_ptr<AlertHandle> alerte(const std::string& titre, const std::string& message,
                                                const std::string& kind, const std::string& action_text = {},
                                                std::function<void()> action = {}) = 0;
};

// A plain Qt message box, window-modal on nothing: the shell's alerts when
// no themed one is plugged in, and the themed one's stand-in while there
// is no main window.
class MessageBoxAlerts final : public AlertServices {
public:
    std::shared_ptr<AlertHandle> alerte(const std::string& titre, const std::string& message,
                                        const std::string& kind, const std::string& action_text = {},
                                        std::function<void()> action = {}) override;
};

// The main-window builder. It also answers the operation engine for the
// window's controls.
class MainWindowBuilder : public operations::OperationUi {
public:
    // Builds the pages of the main window.
    virtual void _creer_interface(ApplicationShell& app) = 0;
    // The texts of the three profile entries of the settings page; nullopt
    // while the page is not built.
    virtual std::optional<LocalProfile> profile_entries() const = 0;
    // Shows the display name in the sidebar.
    virtual void afficher_nom_profil(const std::string& nom) = 0;
    // The close sequence, before the window is destroyed: windows of the
    // builder's parts are closed.
    virtual void avant_fermeture() {}
};

// No page is built: the window stays empty and no operation can be
// started, as there is no control to start one.
class AbsentMainWindowBuilder : public MainWindowBuilder {
public:
    explicit AbsentMainWindowBuilder(std::function<texts::Language()> langue) : langue_(std::move(langue)) {}

    void _creer_interface(ApplicationShell&) override {}
    std::optional<LocalProfile> profile_entries() const override { return std::nullopt; }
    void afficher_nom_profil(const std::string&) override {}

    void desactiver_boutons() override {}
    void activer_boutons() override {}
    void couleur_progression(std::string_view) override {}
    void texte_statut(const std::string&) override {}
    void bouton_pause(const std::string&, bool) override {}
    void desactiver_pause_stop() override {}
    void progression(double) override {}
    void texte_pourcentage(const std::string&) override {}
    void maj_eta(double) override {}
    texts::Language langue() const override { return langue_ ? langue_() : texts::Language(); }
    void erreur_demarrage(const std::string&) override {}

private:
    std::function<texts::Language()> langue_;
};

// The services the shell is built with; empty members are replaced by the
// Absent* implementations.
struct ShellServices {
    std::shared_ptr<DiagnosticsRecorder> recorder;
    std::shared_ptr<UpdateServices> updates;
    std::shared_ptr<TrayServices> tray;
    std::shared_ptr<PlanStorage> plan;
    std::shared_ptr<EnterpriseServices> enterprise;
    std::shared_ptr<HistoryServices> history;
    std::shared_ptr<AlertServices> alerts;
    std::shared_ptr<MainWindowBuilder> builder;
};

}  // namespace quenza::app
