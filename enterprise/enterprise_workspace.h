#pragma once

// The Enterprise workspace: its settings record and start-up, the workspace
// mode (one computer or a team) with its choice screen and mode strip, the
// Enterprise page with its header, tabs and overview, rebuilt whole after
// every change, and the pieces the Enterprise views share: a folder field,
// a help button with its help window, and a small question dialog.
//
// Everything here runs on the UI thread. The page is never updated in
// place: whatever changes what it shows calls _reconstruire_page_entreprise,
// which destroys the page's widgets and builds them again from the state.

#include "autosort/auto_team_settings.h"
#include "enterprise/hote_entreprise.h"
#include "enterprise/workspace_services.h"
#include "platform/json.h"
#include "notices/alert.h"
#include "sorting/plan_model.h"
#include "texts/language.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quenza::toolkit {
class KitFrame;
class KitLabel;
class KitScrollableFrame;
class KitToplevel;
class W;
}  // namespace quenza::toolkit

namespace quenza::enterprise {

// Sub-tabs of the Enterprise page.
inline constexpr int ONGLET_ENSEMBLE = 0;
inline constexpr int ONGLET_PLAN = 1;
inline constexpr int ONGLET_AUTO = 2;
inline constexpr int ONGLET_EQUIPE = 3;
inline constexpr int ONGLET_ACTIVITE = 4;

// Start-up timers, counted from the end of the enterprise start-up.
inline constexpr int PREMIER_TICK_AUTO_MS = 2000;
inline constexpr int PREMIER_TICK_PERSO_MS = 2500;
inline constexpr int PREMIER_TICK_EQUIPE_MS = 60000;
// Rebuild after a mode choice, outside the click that asked for it.
inline constexpr int RECONSTRUCTION_DIFFEREE_MS = 10;
inline constexpr int REOUVERTURE_EDITEUR_MS = 50;
// The page rebuild that follows automatic batches comes this long after
// the first batch of a burst.
inline constexpr int RAFRAICHISSEMENT_DIFFERE_MS = 3000;
// Folder names shown on the overview's plan card.
inline constexpr std::size_t MAX_DOSSIERS_APERCU = 12;

// The distinct first folder names of the rules' folders, in rule order,
// compared exactly; a variable in braces is kept as written.
std::vector<std::string> dossiers_de_tete(const std::vector<sorting::PlanRule>& regles);
// "▸ " before each of the first 12, joined by five spaces.
std::string ligne_dossiers(const std::vector<std::string>& dossiers);

// The optional parts of a folder field: a description under the title, the
// Choose button's text (the "auto_choose" text when empty), a Remove
// button's command, the block's side margin and a help topic.
struct OptionsChampDossier {
    std::string aide;
    std::string bouton;
    std::function<void()> retirer;
    int padx = 16;
    std::string aide_cle;
};

// The Enterprise dialog's check of the typed value: a refusal text keeps
// the dialog open with it shown; nothing (or an empty text) closes it.
using SurValider = std::function<std::optional<std::string>(const std::string& valeur)>;

class EnterpriseWorkspace {
public:
    // Fields of the application object the workspace reads and changes;
    // each must outlive it. A null one is replaced by one of its own.
    struct EtatApplication {
        AutoTeamSettings* ent_config = nullptr;
        bool* ent_pret = nullptr;
        texts::Language* lang = nullptr;
        std::string* current_page = nullptr;
        sorting::SortingPlan* plan_rangement = nullptr;
    };

    struct Params {
        EtatApplication etat;
        std::shared_ptr<HoteEntreprise> hote;
        // The enterprise engine, and the maker of the personal one (its
        // construction prepares its state). Absent engines when empty.
        std::shared_ptr<MoteurAuto> moteur;
        std::function<std::shared_ptr<MoteurAuto>()> creer_moteur_perso;
        std::shared_ptr<PartageEquipe> equipe;
        std::shared_ptr<TrayEntreprise> tray;
        VuesEntreprise vues;
        // "entreprise.json" of the data folder when empty.
        std::filesystem::path fichier_config;
    };

    explicit EnterpriseWorkspace(Params params);
    ~EnterpriseWorkspace();
    EnterpriseWorkspace(const EnterpriseWorkspace&) = delete;
    EnterpriseWorkspace& operator=(const EnterpriseWorkspace&) = delete;

    // --- settings
    // The record read from the settings file over the defaults. A file that
    // could not be read is set aside and the user told once, after start-up.
    AutoTeamSettings _ent_charger_config();
    // Saves the whole record. A failure is logged and told to the user; the
    // change stays in memory and goes to disk with the next good save. While
    // an unreadable file could not be set aside it is never written over.
    bool _ent_sauver_config();

    // --- start-up, once, after the main window is built. Each step is
    // guarded: a failing one is logged and the next still runs.
    void _ent_initialiser();

    // --- workspace mode
    // "equipe" in a team; else the choice made; else "solo" when the
    // enterprise engine already watches folders; else "" (not chosen).
    std::string _ent_mode() const;
    // A click on a mode: leaving a team in use asks first.
    void _ent_choisir_mode(const std::string& mode);
    // Stores and saves the choice, picks the sub-tab that fits, and
    // rebuilds the page 10 ms later.
    void _ent_appliquer_mode(const std::string& mode);

    // --- the page
    // The Enterprise texts of the current language (French when the
    // language has none), read key by key.
    const Json& _ent_textes() const;
    void _creer_page_entreprise(const std::shared_ptr<toolkit::W>& pages, const look::Palette& c);
    void _reconstruire_page_entreprise();
    // The same 10 ms later, outside the click that asked for it.
    void reconstruire_plus_tard();
    void _ent_changer_onglet(int index);
    // One rebuild `delai` ms from now, however many calls come meanwhile;
    // when it comes it happens only while the Enterprise page still shows
    // the overview, the automatic or the activity sub-tab and no operation
    // runs, so a sub-tab the user has turned to since (the plan editor and
    // its unsaved rows, the team screens) is never torn down under them.
    void _ent_rafraichir_differe(int delai = RAFRAICHISSEMENT_DIFFERE_MS);
    // `f` once, `ms` later on the main window's timer, never after the
    // workspace is gone; what it raises is logged under `nom`.
    void plus_tard(int ms, std::function<void()> f, const char* nom);
    // After a language switch has rebuilt the page: the tray menu, then a
    // plan editor window opened afresh in the new language.
    void _ent_suivre_langue();
    // The plan tab's editor holds rows typed and not saved (false when it
    // cannot tell: the question then simply says less).
    bool edition_plan_non_enregistree() const;

    // --- the views of this part (packed into `parent`)
    void _ent_vue_choix(const std::shared_ptr<toolkit::W>& page, const look::Palette& c, const Json& txt);
    void _ent_bandeau_mode(const std::shared_ptr<toolkit::W>& page, const look::Palette& c, const Json& txt,
                           const std::string& mode);
    void _ent_vue_ensemble(const std::shared_ptr<toolkit::W>& parent, const look::Palette& c, const Json& txt);
    void _ent_tuile(const std::shared_ptr<toolkit::W>& parent, int colonne, const std::string& titre,
                    const std::string& valeur, const std::string& detail, const std::string& couleur,
                    const look::Palette& c);

    // --- shared pieces of the Enterprise views
    // A folder setting as a block: optional title, help button and
    // description, then a framed line with the shortened path (or "no
    // folder") and optional Choose and Remove buttons. Returns the path
    // label and its frame, so a caller can show a new choice in place.
    struct ChampDossier {
        std::shared_ptr<toolkit::KitLabel> etiquette;
        std::shared_ptr<toolkit::KitFrame> cadre;
    };
    ChampDossier _ent_champ_dossier(const std::shared_ptr<toolkit::W>& parent, const std::string& titre,
                                    const std::string& chemin, std::function<void()> commande,
                                    const look::Palette& c, const Json& txt, const OptionsChampDossier& o = {});
    // A help button opening topic `cle`: "row" appends it at the right end
    // of a filled row now; any other mode places it in the card's top-right
    // corner on the next turn of the event loop, in front of the content.
    void _ent_aide(const std::shared_ptr<toolkit::W>& cadre, const std::string& cle, const look::Palette& c,
                   const std::string& mode = "place", int y = 12, int x = -16, int marge = 0);
    // The modal help window of one topic in the current language; none
    // when it could not be made (the failure is logged).
    std::shared_ptr<toolkit::KitToplevel> _ent_aide_ouvrir(const std::string& cle);
    // The modal question: title, text, an optional masked code field, an
    // error line, Confirm and Cancel. Returns at once; the answer comes only
    // through `sur_valider`. Escape does nothing; closing is Cancel.
    std::shared_ptr<toolkit::KitToplevel> _ent_dialogue(const std::string& titre, const std::string& texte,
                                                        bool avec_code = false, SurValider sur_valider = {},
                                                        bool code_vide_ok = false);

    // --- state
    AutoTeamSettings& ent_config() { return *etat_.ent_config; }
    const AutoTeamSettings& ent_config() const { return *etat_.ent_config; }
    bool ent_pret() const { return *etat_.ent_pret; }
    texts::Language lang() const { return *etat_.lang; }
    // The page the shell shows ("entreprise", "auto", "home"…).
    const std::string& page_courante() const { return *etat_.current_page; }
    sorting::SortingPlan& plan_rangement() { return *etat_.plan_rangement; }
    // The plan in use, replaced (or, given the field itself, changed in
    // place): the one place that tells the enterprise engine, which files
    // with it from its next pass. The personal engine is never told one: it
    // always files with the built-in sort.
    void prendre_plan(const sorting::SortingPlan& plan);
    std::shared_ptr<toolkit::KitScrollableFrame> page_entreprise() const { return page_entreprise_.lock(); }
    MoteurAuto& moteur() { return *moteur_; }
    MoteurAuto& moteur_perso() { return *perso_; }
    PartageEquipe& equipe() { return *equipe_; }
    HoteEntreprise& hote() { return *hote_; }
    // Other parts plug their views and services in once they exist.
    VuesEntreprise& vues() { return vues_; }
    void set_equipe(std::shared_ptr<PartageEquipe> e);
    void set_tray(std::shared_ptr<TrayEntreprise> t);

    // Selected sub-tab, 0 at every start.
    int _ent_onglet = ONGLET_ENSEMBLE;
    // Build counter: +1 by every rebuild, before the old widgets go.
    int _ent_act_generation = 0;
    // The operation being started comes from the Enterprise page.
    bool _tri_entreprise = false;
    // A deferred rebuild is armed and has not come yet.
    bool _ent_rafraichissement_prevu = false;

private:
    void avertir_fichier_endommage();
    void etape(const char* nom, const std::function<void()>& f);
    void construire_page(const std::shared_ptr<toolkit::W>& page);

    EtatApplication etat_;
    std::shared_ptr<HoteEntreprise> hote_;
    std::shared_ptr<MoteurAuto> moteur_;
    std::function<std::shared_ptr<MoteurAuto>()> creer_moteur_perso_;
    std::shared_ptr<MoteurAuto> perso_;
    std::shared_ptr<PartageEquipe> equipe_;
    std::shared_ptr<TrayEntreprise> tray_;
    VuesEntreprise vues_;
    std::filesystem::path fichier_config_;
    std::weak_ptr<toolkit::KitScrollableFrame> page_entreprise_;
    std::shared_ptr<bool> vivant_;

    // The settings file's one writer; it remembers the unreadable file met
    // at this start. Whether the user was told of that file.
    std::shared_ptr<autosort::AutoTeamSettingsFile> reglages_;
    bool avertissement_prevu_ = false;

    AutoTeamSettings own_config_;
    bool own_pret_ = false;
    texts::Language own_lang_;
    std::string own_page_ = "home";
    sorting::SortingPlan own_plan_;
};

}  // namespace quenza::enterprise
