#pragma once

// The host of the enterprise automatic-sorting engine: the Enterprise page;
// the application's pieces (its UI queue, its operation state, dialogs)
// come as functions from the program's wiring.

#include "autosort/auto_engine.h"
#include "enterprise/enterprise_workspace.h"
#include "texts/language.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace quenza::enterprise {

// What the engine needs of the application object itself. An empty
// function does nothing (or answers false, empty, success).
struct ServicesAutoApplication {
    // Runs a call on the UI thread; any thread.
    std::function<void(std::function<void()>)> poster;
    std::function<bool()> operation_en_cours;
    // The manual operation's checkpoint; any thread.
    std::function<bool()> controle_operation;
    // The page shown ("entreprise", "auto", ...).
    std::function<std::string()> page_courante;
    // The program's common alert, with an optional action button.
    std::function<void(const std::string& titre, const std::string& message, const std::string& kind,
                       const std::string& action_text, std::function<void()> action)>
        alerte;
    std::function<void(const std::string& titre, const std::string& texte)> notifier;
    std::function<void()> maj_tray;
};

// The paths an engine whose files bear `noms` is told at its making: its
// files in the data folder, the shared reports folder and hash cache.
autosort::CheminsMoteur chemins_moteur(const autosort::NomsFichiersAuto& noms);

class HoteAutoEntreprise : public AutoHost {
public:
    explicit HoteAutoEntreprise(ServicesAutoApplication services);
    ~HoteAutoEntreprise() override;

    // Set once the workspace exists, before the engine runs.
    void set_espace(EnterpriseWorkspace* espace) { espace_ = espace; }

    // The interface language, as the texts read it.
    texts::Language langue_interface() const;
    bool operation_en_cours() const override;
    bool controle_operation() const override;
    // What follows on screen: the tray after on, off or a tray setting; the
    // page after a settings action, a journal change or a batch.
    void changement(Changement quoi) override;
    // The page showing this engine, rebuilt.
    virtual void reconstruire_page();
    // While the Enterprise page shows the overview, the automatic or the
    // activity sub-tab: the page's deferred rebuild.
    virtual void rafraichir_apres_lot();
    // After a batch that a user action brought forward (sort again, filing
    // what was already there): on the same sub-tabs, at once, as the
    // notification does.
    virtual void rafraichir_apres_action();
    // A desktop notification after a batch.
    void notifier(const std::string& titre, const std::string& texte);
    void poster_ui(std::function<void()> f) override;
    // The enterprise text of `cle` in the interface language.
    std::string texte(std::string_view cle) const;
    // The common alert, shown once the window is up when it comes during
    // the start-up.
    void alerte(const std::string& titre, const std::string& message, const std::string& kind,
                const std::string& action_text, std::function<void()> action);
    // The Enterprise question dialog.
    void dialogue(const std::string& titre, const std::string& texte, std::function<void()> sur_ok);
    // Alerts, questions and notifications as above; a file is opened with
    // the system's default application.
    void annoncer(Annonce annonce) override;

protected:
    EnterpriseWorkspace* espace() const { return espace_; }
    const ServicesAutoApplication& services() const { return services_; }

private:
    ServicesAutoApplication services_;
    EnterpriseWorkspace* espace_ = nullptr;
    std::shared_ptr<bool> vivant_ = std::make_shared<bool>(true);
};

}  // namespace quenza::enterprise
