#pragma once

// The running program's connections between the main window and the parts
// built on their own: the organise page, the engine's view of the window
// (control lock, action bar, the ends of an operation), the launch of an
// operation with its workers, the history page and the undo of the last
// sort, and the assistant.
//
// Order of use (the process entry does it):
//   auto b = brancher_application(hooks);        // before MainWindow is built
//   auto fenetre = std::make_shared<MainWindow>(std::move(hooks));
//   services.builder = constructeur_branche(b, fenetre);
//   services.history = b;                        // the Undo-button check
//   ... the application runs ...
//   b->liberer();                                // after the worker wait, before the app object goes

#include "app/main_window.h"
#include "app/services.h"
#include "pages/operation_launch.h"
#include "pages/organise_page.h"

#include <memory>

namespace quenza::pages {
class Assistant;
class HistoryPage;
class VerificationUndo;
}  // namespace quenza::pages

namespace quenza::operations {
class AnnulationDernierTri;
class GardeTriPrecedent;
}  // namespace quenza::operations

namespace quenza::app {

class FenetreApp;
class AnnulationFenetre;
class CommandesApp;

class Branchement final : public HistoryServices {
public:
    Branchement();
    ~Branchement() override;
    Branchement(const Branchement&) = delete;
    Branchement& operator=(const Branchement&) = delete;

    // --- HistoryServices
    void _verifier_etat_undo(ApplicationShell& app) override;

    // The parts, once _creer_interface has run (null before and after liberer).
    pages::OrganisePage* organise() const { return page_.get(); }
    pages::HistoryPage* historique() const { return historique_.get(); }
    pages::Assistant* assistant() const { return assistant_.get(); }
    MainWindow* fenetre() const { return fenetre_.get(); }

    // The sorting plan's parts of the organise page, set before the window
    // is built: the plan line, and the refresh of the plan card and line
    // (after a language switch and at the end of every operation).
    std::function<void(const std::shared_ptr<toolkit::W>& parent, const Palette& c)> creer_ligne_plan_organiser;
    std::function<void()> maj_affichage_plan_rangement;
    // One more control for the operation lock to disable while an operation
    // runs (a plan card's, built again at every Enterprise page rebuild).
    void verrouiller_pendant_operation(const std::weak_ptr<toolkit::W>& controle);
    // The organise page's configuration summary, and its guarded controls
    // disabled again while an operation runs; nothing before the page exists.
    void maj_resume_config();
    void reappliquer_verrouillage_operation();

    // Starts an operation asked for elsewhere than the organise page's own
    // buttons (the enterprise workspace): its checks and its configuration.
    bool lancer_operation(const pages::DemandeOperation& demande);
    // Run before each launch of the organise page's own buttons.
    std::function<void()> au_lancement_organiser;

    // The close sequence, before the window is destroyed.
    void avant_fermeture();
    // Frees every part built over the application object.
    void liberer();

private:
    friend class Constructeur;
    friend class FenetreApp;
    friend class AnnulationFenetre;
    friend class CommandesApp;
    friend std::shared_ptr<Branchement> brancher_application(BuilderHooks& hooks);

    void creer(ApplicationShell& app, operations::OperationUi& ui);
    void finir();
    void creer_assistant();
    void remplir_controles();
    void verifier_etat_undo();
    void lancer(bool simulation);
    void ouvrir_historique();
    std::shared_ptr<toolkit::W> racine() const;
    // The shell's diagnostics recorder; null before creer and after liberer.
    DiagnosticsRecorder* enregistreur() const;

    ApplicationShell* app_ = nullptr;
    operations::OperationUi* ui_ = nullptr;
    std::shared_ptr<MainWindow> fenetre_;
    std::unique_ptr<FenetreApp> operation_;
    std::unique_ptr<pages::OrganisePage> page_;
    std::unique_ptr<pages::LancementOperation> lancement_;
    std::unique_ptr<CommandesApp> commandes_;
    std::unique_ptr<AnnulationFenetre> annulation_ui_;
    std::unique_ptr<operations::AnnulationDernierTri> annulation_;
    std::unique_ptr<operations::GardeTriPrecedent> garde_;
    std::shared_ptr<pages::HistoryPage> historique_;
    std::unique_ptr<pages::Assistant> assistant_;
    // The Undo button's reading of the records, off the UI thread.
    std::unique_ptr<pages::VerificationUndo> verification_undo_;
};

// Sets the builder hooks that reach the parts above.
std::shared_ptr<Branchement> brancher_application(BuilderHooks& hooks);

// The builder the shell gets: `fenetre` builds the pages; the engine's calls
// go to the operation window and the organise page.
std::shared_ptr<MainWindowBuilder> constructeur_branche(const std::shared_ptr<Branchement>& b,
                                                       std::shared_ptr<MainWindow> fenetre);

}  // namespace quenza::app
