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
// The edit is the one both plan editors make (plan/plan_edit.h); this is its
// drawing into a window.
//
// UI thread only.

#include "plan/plan_row_list.h"
#include "plan/plan_storage.h"
#include "notices/alert.h"
#include "texts/language.h"

#include <functional>
#include <memory>
#include <string>

namespace quenza::toolkit {
class KitScrollableFrame;
class KitToplevel;
}  // namespace quenza::toolkit

namespace quenza::plan {

// What the window reaches beyond an edit's services; an empty member is
// skipped.
struct ServicesFenetrePlan : ServicesEditeur {
    std::function<look::Palette()> palette;
    // The master of the window, and its icon.
    std::function<std::shared_ptr<toolkit::W>()> fenetre_principale;
    std::function<void(toolkit::W& fenetre)> appliquer_icone;
    // No window opens while an operation runs.
    std::function<bool()> operation_en_cours;
    // After a save that reached its storage, once the window is closed: the
    // plan card, then the Organise summary.
    std::function<void()> _maj_affichage_plan_rangement;
    std::function<void()> _maj_resume_config;
};

// One displayed rule row.
using LigneRegle = PlanRuleRow;

class EditeurPlanFenetre final : public EditeurRegles {
public:
    static std::shared_ptr<EditeurPlanFenetre> creer(StockagePlan& stockage, ServicesFenetrePlan services);
    EditeurPlanFenetre(StockagePlan& stockage, ServicesFenetrePlan services);
    ~EditeurPlanFenetre() override;

    // Opens the window, or brings the open one to the front. `activer`: the
    // save switches the plan on (asked by the switch of a plan without
    // rules). Nothing opens while an operation runs.
    void _ouvrir_editeur_plan(bool activer = false);
    bool ouverte() const;
    // Closes at once, keeping the edit for the next opening (a language
    // change reopens the window right after).
    void fermer_pour_reouvrir();

    // Closes without saving and without a question.
    void fermer();
    // Cancel and the close box: with unsaved changes, asks first.
    void annuler();
    // The rows or the mode differ from what the window opened with; false
    // while no window is open.
    bool modifications_non_enregistrees() const { return ouverte() && edition_.modifiee(); }

    // --- state, for tests
    std::shared_ptr<toolkit::KitToplevel> win() const;
    std::shared_ptr<toolkit::KitLabel> lbl_erreur() const { return lbl_erreur_.lock(); }
    bool activer() const { return edition_.activer(); }

    // Window sizes, design pixels.
    static constexpr int LARGEUR = 1080;
    static constexpr int HAUTEUR = 700;
    static constexpr int LARGEUR_MIN = 940;
    static constexpr int HAUTEUR_MIN = 580;

private:
    void construire_fenetre(const std::string& nom_test);
    // Closes the window; the edit is the caller's.
    void fermer_fenetre();
    void oublier();

    std::shared_ptr<toolkit::W> zone_lignes() const override;
    void montrer_message(const std::string& texte) override;
    void apres_enregistrement() override;

    ServicesFenetrePlan s_;

    // One opening's widgets.
    std::weak_ptr<toolkit::KitToplevel> win_;
    std::weak_ptr<toolkit::KitScrollableFrame> zone_;
    std::weak_ptr<toolkit::KitLabel> lbl_erreur_;
    // The edit was kept for the next opening.
    bool reprise_ = false;
};

}  // namespace quenza::plan
