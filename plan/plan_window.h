#pragma once

// The plan editor window: one modal window over the main window in which
// the user orders the rules of the sorting plan (folder, keywords, file
// type, year and month folders), picks what happens to files no rule takes,
// fills the rows from a business template, tries a file name against the
// rows as they stand, and saves. One instance at a time; a second opening
// brings the open one to the front.
//
// An edit belongs to one opening. Nothing typed is lost without a
// question: applying a template over rows that hold something, deleting a
// row that holds something, Cancel and the window's close box with unsaved
// changes all ask first. A language change closes and reopens the window in
// the new language with the edit as it was. In team mode the edit's base is
// the revision of the shared plan when the window really opened, so a save
// after another station's change is a conflict, never an overwrite.
//
// UI thread only.

#include "plan/plan_row_list.h"
#include "plan/plan_rows.h"
#include "plan/plan_storage.h"
#include "platform/json.h"
#include "platform/sort_date.h"
#include "notices/alert.h"
#include "texts/language.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quenza::toolkit {
class KitEntry;
class KitLabel;
class KitScrollableFrame;
class KitToplevel;
class StringVar;
class W;
}  // namespace quenza::toolkit

namespace quenza::plan {

// What the window reaches of the rest of the program; an empty member is
// skipped.
struct ServicesFenetrePlan {
    std::function<texts::Language()> lang;
    std::function<look::Palette()> palette;
    // The master of the window, and its icon.
    std::function<std::shared_ptr<toolkit::W>()> fenetre_principale;
    std::function<void(toolkit::W& fenetre)> appliquer_icone;
    // No window opens while an operation runs.
    std::function<bool()> operation_en_cours;
    // The month format of the live sort configuration ("chiffre_nom" when
    // empty), and the clock of the live test (the local time when empty).
    std::function<std::string()> format_mois;
    std::function<SortDate()> maintenant;
    // A question whose confirm button runs `sur_confirmer`; cancelling runs
    // nothing.
    std::function<void(const std::string& titre, const std::string& texte, std::function<void()> sur_confirmer)>
        confirmer;
    // After a save that reached its storage, once the window is closed: the
    // plan card, then the Organise summary.
    std::function<void()> _maj_affichage_plan_rangement;
    std::function<void()> _maj_resume_config;
};

// One displayed rule row.
using LigneRegle = PlanRuleRow;

class EditeurPlanFenetre : public std::enable_shared_from_this<EditeurPlanFenetre> {
public:
    static std::shared_ptr<EditeurPlanFenetre> creer(StockagePlan& stockage, ServicesFenetrePlan services);
    EditeurPlanFenetre(StockagePlan& stockage, ServicesFenetrePlan services);
    ~EditeurPlanFenetre();

    // Opens the window, or brings the open one to the front. `activer`: the
    // save switches the plan on (asked by the switch of a plan without
    // rules). Nothing opens while an operation runs.
    void _ouvrir_editeur_plan(bool activer = false);
    bool ouverte() const;
    // Closes at once, keeping the edit for the next opening (a language
    // change reopens the window right after).
    void fermer_pour_reouvrir();

    // --- rule rows
    void ajouter_widgets(std::size_t index, const sorting::PlanRule& regle);
    void construire();
    void deplacer(std::size_t index, int sens);
    // A row holding something asks first.
    void supprimer(std::size_t index);
    // The limit message at PLAN_MAX_REGLES rows.
    void ajouter();
    // Rows holding something ask first; "vide" gives one blank row.
    void appliquer_modele();

    // --- test, save and close
    std::vector<sorting::PlanRule> lire_lignes() const;
    std::string mode_courant() const;
    void maj_test();
    void enregistrer();
    // Closes without saving and without a question.
    void fermer();
    // Cancel and the close box: with unsaved changes, asks first.
    void annuler();
    // The rows or the mode differ from what the window opened with.
    bool modifications_non_enregistrees() const;

    // --- state, for tests
    std::shared_ptr<toolkit::KitToplevel> win() const;
    const std::vector<sorting::PlanRule>& donnees() const { return donnees_; }
    const std::vector<LigneRegle>& lignes() const { return lignes_.lignes(); }
    const AffichagesPlan& affichages() const { return aff_; }
    std::shared_ptr<toolkit::StringVar> var_mode() const { return var_mode_; }
    std::shared_ptr<toolkit::StringVar> var_modele() const { return var_modele_; }
    std::shared_ptr<toolkit::KitEntry> e_test() const { return e_test_.lock(); }
    std::shared_ptr<toolkit::KitLabel> lbl_test() const { return lbl_test_.lock(); }
    std::shared_ptr<toolkit::KitLabel> lbl_erreur() const { return lbl_erreur_.lock(); }
    const BaseEdition& base_edition() const { return base_; }
    bool activer() const { return activer_; }

    // Window sizes, design pixels.
    static constexpr int LARGEUR = 1080;
    static constexpr int HAUTEUR = 700;
    static constexpr int LARGEUR_MIN = 940;
    static constexpr int HAUTEUR_MIN = 580;

private:
    // An edit kept across a language change.
    struct Reprise {
        std::vector<sorting::PlanRule> donnees;
        std::string mode;
        std::string nom_test;
        std::vector<sorting::PlanRule> origine;
        std::string origine_mode;
        BaseEdition base;
        bool activer = false;
    };

    texts::Language lang() const;
    std::function<void()> rappel(std::function<void(EditeurPlanFenetre&)> f);
    void confirmer(const std::string& titre, const std::string& texte, std::function<void()> suite);
    DessinLignes dessin_lignes();
    void construire_fenetre(const look::Palette& c, const std::string& nom_test);
    void oublier();

    StockagePlan& stockage_;
    ServicesFenetrePlan s_;

    // One opening's state.
    std::weak_ptr<toolkit::KitToplevel> win_;
    bool activer_ = false;
    Json txt_ = Json::object();
    look::Palette c_;
    AffichagesPlan aff_;
    std::vector<sorting::PlanRule> donnees_;
    LignesRegles lignes_;
    std::weak_ptr<toolkit::KitScrollableFrame> zone_;
    std::shared_ptr<toolkit::StringVar> var_modele_;
    std::shared_ptr<toolkit::StringVar> var_mode_;
    std::weak_ptr<toolkit::KitEntry> e_test_;
    std::weak_ptr<toolkit::KitLabel> lbl_test_;
    std::weak_ptr<toolkit::KitLabel> lbl_erreur_;
    BaseEdition base_;
    // What the window opened with: a close with other rows asks first.
    std::vector<sorting::PlanRule> origine_;
    std::string origine_mode_ = "quenza";
    std::optional<Reprise> reprise_;
};

}  // namespace quenza::plan
