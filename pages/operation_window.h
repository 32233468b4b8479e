#pragma once

// The window side of a simulation or a sort: the control lock (every
// control that could change an operation's inputs is locked while one runs,
// Pause and Stop are live), the action bar, and the three ends of an
// operation (finished, stopped, failed) with their statuses, alerts and the
// summary window.

#include "operations/operation_result.h"
#include "operations/operation_state.h"
#include "operations/operation_ui.h"
#include "pages/summary_window.h"
#include "notices/alert.h"
#include "toolkit/widget.h"

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quenza::pages {

// A control the lock disables while an operation runs. The five text
// buttons (launch, simulation, undo, move, copy) also get the disabled-label
// colour.
struct ControleVerrouillable {
    std::weak_ptr<toolkit::W> widget;
    bool bouton_texte = false;
};

// The guarded controls, in the order their states are applied. The main
// window and the organise page add theirs as they are built; until then the
// list is empty and the lock touches only what is here.
struct ControlesOperation {
    std::vector<ControleVerrouillable> controles;
    // The destination picker: enabled only once a source folder is chosen.
    std::weak_ptr<toolkit::W> btn_dest;
    std::function<bool()> source_choisie;
    std::weak_ptr<toolkit::W> btn_pause;
    std::weak_ptr<toolkit::W> btn_stop;
    // Disabled at the start of an operation, outside the blanket list.
    std::vector<std::weak_ptr<toolkit::W>> boutons_categories_dates;
    // Run in order at the end, each narrowing the blanket unlock again
    // (name filter, custom dates, sorting plan, undo state).
    std::vector<std::function<void()>> rafraichissements;
};

// The action bar widgets; any may be missing.
struct BarreAction {
    std::weak_ptr<toolkit::W> progress;  // a KitProgressBar
    std::weak_ptr<toolkit::W> lbl_progress_percent;
    std::weak_ptr<toolkit::W> lbl_status;
};

// Implements the engine's window interface: the lock, the action bar and
// the ends. What an operation runs with is captured and checked before the
// engine is called (operation_launch.h).
class FenetreOperation : public operations::OperationUi {
public:
    FenetreOperation() = default;

    // The engine state this window ends operations of; set once, before
    // any launch.
    void set_etat(operations::OperationState* etat) { etat_ = etat; }
    ControlesOperation& controles() { return controles_; }
    BarreAction& barre() { return barre_; }

    // The three end handlers, ready for the workers to post.
    operations::FinsOperation fins();

    // ---- the control lock
    void _set_controls_state(const std::string& state);
    void desactiver_boutons() override;
    void activer_boutons() override;

    // ---- the action bar
    // The bar colour of a launch is kept until the launch is accepted (the
    // lock), so a refused launch never recolours a running operation's bar.
    void couleur_progression(std::string_view cle_palette) override;
    void texte_statut(const std::string& texte) override;
    void bouton_pause(const std::string& texte, bool couleurs_blanches) override;
    void desactiver_pause_stop() override;
    void progression(double ratio) override;
    void texte_pourcentage(const std::string& texte) override;
    void maj_eta(double ratio) override { _maj_eta(ratio); }

    void erreur_demarrage(const std::string& message) override;

    // ---- the ends
    void _fin_traitement(const operations::ResultatOperation& r);
    // `injoignable`: the sort stopped itself because a root went away.
    void _fin_operation_arret(bool is_simulation, const std::optional<std::string>& operation_id,
                              std::optional<operations::RacineInjoignable> injoignable = std::nullopt);
    void _fin_operation_erreur(std::exception_ptr exc, std::function<void()> action_command = {},
                               const std::string& action_text = {});

protected:
    // The time left under the progress bar.
    virtual void _maj_eta(double /*ratio*/) {}
    virtual void _effacer_eta() {}

    // The application.
    virtual std::shared_ptr<toolkit::W> fenetre_principale() const = 0;
    virtual look::Palette couleurs() const { return look::palette(); }
    // Diagnostics record of the end: not running, step "prêt", the phase.
    virtual void boite_noire_fin(const std::string& /*phase*/) {}
    virtual void telemetrie(const std::string& /*evenement*/, std::int64_t /*valeur*/) {}
    virtual void masc_signaler_probleme(const std::string& /*message*/, const std::optional<std::string>& /*fichier*/,
                                        const std::vector<std::string>& /*non_traites*/) {}
    virtual void ouvrir_dossier_fichier(const fs::path& chemin) { pages::ouvrir_dossier_fichier(chemin); }
    virtual ActionsResultats actions_resultats() const { return ActionsResultats::systeme(); }

private:
    // Runs one widget step; what it raises is logged and the end goes on.
    void garde(const char* etape, const std::function<void()>& f);
    void pause_stop(bool actif);
    void repos_barre(double ratio, const char* pourcentage);

    operations::OperationState* etat_ = nullptr;
    ControlesOperation controles_;
    BarreAction barre_;
    std::optional<std::string> couleur_en_attente_;
};

}  // namespace quenza::pages
