#pragma once

// The update actions plugged into the running program: the settings
// page's update button, the daily check of start-up, the announcement of
// an update found while the window was hidden, over the shell, the main
// window and the services of the other parts.
//
// Order of use (the process entry does it):
//   auto maj = std::make_shared<BranchementMisesAJour>();
//   maj->brancher(hooks);                     // before MainWindow is built
//   services.updates = maj;
//   ... QUENZAApp::create(services, ...) ...
//   maj->attacher(app->shell(), app, fenetre); // before the event loop
//   ... the application runs ...
//   maj->liberer();                           // after the loop: workers joined

#include "app/main_window.h"
#include "app/services.h"
#include "services/update_tasks.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace quenza::toolkit {
class KitRoot;
class KitToplevel;
}

namespace quenza::app {

class ApplicationShell;
class BranchementStatistiques;

class BranchementMisesAJour final : public UpdateServices, public services::HoteMisesAJour {
public:
    struct Options {
        // The program's settings when null.
        std::shared_ptr<const services::UpdateManager> manager;
        services::OptionsMisesAJour maj;
        // The system's default handlers when empty.
        std::function<bool(const std::string& url)> ouvrir_url;
        std::function<void(const std::filesystem::path&)> ouvrir_dossier;
        std::function<bool(const std::filesystem::path&)> demarrer_installateur;
    };

    BranchementMisesAJour();
    explicit BranchementMisesAJour(Options options);
    ~BranchementMisesAJour() override;

    // Sets the settings button's hook.
    void brancher(BuilderHooks& hooks);
    // The application object now exists; nothing runs before this.
    void attacher(ApplicationShell& shell, std::weak_ptr<toolkit::KitRoot> racine, std::weak_ptr<MainWindow> fenetre);
    // Joins the workers and lets go of the application.
    void liberer();

    services::MisesAJour* mises_a_jour() const { return maj_.get(); }

    // The usage statistics the start-up step and the operation ends reach.
    void statistiques(std::shared_ptr<BranchementStatistiques> statistiques) { statistiques_ = std::move(statistiques); }

    // --- UpdateServices
    void _telemetrie_demarrage(ApplicationShell& app) override;
    void _telemetrie(ApplicationShell& app, const std::string& evenement, std::int64_t valeur) override;
    void _maj_verification_auto(ApplicationShell& app) override;
    void afficher_mise_a_jour_en_attente(ApplicationShell& app) override;

    // --- services::HoteMisesAJour
    texts::Language lang() const override;
    void after(int ms, std::function<void()> f) override;
    bool fenetre_existe() const override;
    bool fenetre_cachee() const override;
    bool operation_en_cours() const override;
    void configurer_bouton_mises_a_jour(const std::string& texte, bool desactive) override;
    void configurer_info_version(const std::string& texte) override;
    void alerte(const std::string& titre, const std::string& message, const std::string& kind,
                const std::string& action_text, std::function<void()> action) override;
    bool ouvrir_adresse(const std::string& url) override;
    void notifier(const std::string& titre, const std::string& texte) override;
    bool demarrer_installateur(const std::filesystem::path& chemin) override;
    void ouvrir_dossier_fichier(const std::filesystem::path& chemin) override;
    void noter_mise_a_jour() override;
    void quitter_vraiment() override;
    void cacher_icone_tray() override;
    void fermer_application() override;
    void ouvrir_fenetre_telechargement(const std::string& titre, const std::string& texte,
                                       const std::string& texte_annuler, std::function<void()> annuler) override;
    void fermer_fenetre_telechargement() override;

    // The window that shows the download under way, while it is open.
    std::shared_ptr<toolkit::KitToplevel> fenetre_telechargement() const { return telechargement_.lock(); }

private:
    class GardeRestauration;

    Options options_;
    ApplicationShell* shell_ = nullptr;
    std::weak_ptr<toolkit::KitRoot> racine_;
    std::weak_ptr<MainWindow> fenetre_;
    std::unique_ptr<services::MisesAJour> maj_;
    std::shared_ptr<BranchementStatistiques> statistiques_;
    std::weak_ptr<toolkit::KitToplevel> telechargement_;
    // Watches the main window: however it comes back (the tray, a later
    // start, the task bar, un-minimising), an update announced while it was
    // hidden is shown.
    std::unique_ptr<GardeRestauration> garde_;
};

// On this system an installer made for Windows cannot be started: false,
// without trying, so that the user is told where the verified file is.
bool demarrer_installateur_systeme(const std::filesystem::path& chemin);

}  // namespace quenza::app
