#pragma once

// The window that ends every finished simulation or sort: counters, the
// files left where they were, the breakdown per folder, and the full file
// list with its text export.

#include "pages/results.h"
#include "platform/result.h"
#include "notices/alert.h"
#include "toolkit/button.h"
#include "toolkit/label.h"
#include "toolkit/textbox.h"
#include "toolkit/toplevel.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace quenza::pages {

// What the results windows ask of the system; tests replace them.
struct ActionsResultats {
    // Opens a file with its default application, without waiting; a
    // failure's message is the reason when one is known, else empty.
    std::function<Status(const fs::path&)> ouvrir_fichier;
    // Shows a file in the file manager, its folder opened with it selected;
    // failures are ignored.
    std::function<void(const fs::path&)> montrer_fichier;
    // The reports folder.
    std::function<fs::path()> dossier_rapports;
    std::function<SortDate()> maintenant;

    // The system's own: the shell's open action, the file manager, the
    // data folder's reports folder and the local clock.
    static ActionsResultats systeme();
};

// Opens the file's folder in the file manager with the file selected (on
// Windows Explorer "/select,"; elsewhere the folder is opened). The path
// goes to the program as one argument, never through a shell.
void ouvrir_dossier_fichier(const fs::path& chemin);

class SummaryWindow : public toolkit::KitToplevel, public notices::AvecLangue {
public:
    struct Arguments {
        std::int64_t fichiers_valides = 0;
        std::int64_t doublons = 0;
        std::vector<std::pair<std::string, std::int64_t>> repartition;
        texts::Language lang;
        bool is_simulation = true;
        std::int64_t erreurs = 0;
        std::vector<SortResultGroup> groupes;
        std::vector<UnprocessedFile> non_traites;
    };

    // Builds and queues the window's first show; the caller may drop the
    // handle (the window list keeps the window until it is closed).
    static std::shared_ptr<SummaryWindow> ouvrir(const std::shared_ptr<toolkit::W>& parent, Arguments args,
                                                 ActionsResultats actions = ActionsResultats::systeme());

    SummaryWindow(const std::shared_ptr<toolkit::W>& parent, Arguments args, ActionsResultats actions);
    void _after_create() override;

    texts::Language langue_fenetre() const override { return lang; }

    // The full list as text, at the current time.
    std::string _texte_liste() const;
    // Writes the list to a new report and opens it; a failure is shown
    // over `fen` (this window when none).
    void _enregistrer_liste(const std::shared_ptr<toolkit::W>& fen = nullptr);
    // Opens one more file list window.
    std::shared_ptr<toolkit::KitToplevel> _voir_fichiers();

    std::vector<SortResultGroup> _groupes;
    std::vector<UnprocessedFile> _non_traites;
    notices::ApplicationFenetres* _app = nullptr;
    texts::Language lang;
    bool is_simulation = true;
    look::Palette _c;

    // What the window shows, for tests and the screenshot.
    const ResumeModele& modele() const { return modele_; }
    std::shared_ptr<toolkit::KitButton> bouton_liste() const { return bouton_liste_; }
    std::shared_ptr<toolkit::KitButton> bouton_fermer() const { return bouton_fermer_; }
    std::shared_ptr<toolkit::KitLabel> label_doublons() const { return label_doublons_; }
    bool avec_avertissement() const { return avertissement_ != nullptr; }
    std::size_t lignes_repartition() const { return lignes_; }
    // The last list window's parts.
    std::shared_ptr<toolkit::KitTextbox> derniere_boite() const { return boite_; }
    std::shared_ptr<toolkit::KitButton> dernier_bouton_texte() const { return bouton_texte_; }
    std::shared_ptr<toolkit::KitButton> dernier_bouton_premier() const { return bouton_premier_; }
    std::shared_ptr<toolkit::KitLabel> dernier_titre_liste() const { return titre_liste_; }

private:
    std::string t(std::string_view cle) const;

    std::weak_ptr<toolkit::W> parent_;
    Arguments args_;
    ActionsResultats actions_;
    ResumeModele modele_;
    std::shared_ptr<toolkit::KitButton> bouton_liste_;
    std::shared_ptr<toolkit::KitButton> bouton_fermer_;
    std::shared_ptr<toolkit::KitLabel> label_doublons_;
    std::shared_ptr<toolkit::W> avertissement_;
    std::size_t lignes_ = 0;
    std::shared_ptr<toolkit::KitTextbox> boite_;
    std::shared_ptr<toolkit::KitButton> bouton_texte_;
    std::shared_ptr<toolkit::KitButton> bouton_premier_;
    std::shared_ptr<toolkit::KitLabel> titre_liste_;
};

}  // namespace quenza::pages
