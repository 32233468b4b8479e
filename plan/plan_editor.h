#pragma once

// The plan editor embedded in the Enterprise filing-plan tab: one row of
// controls per rule (folder, keywords, file type, by year, by month, move
// and delete), the no-rule mode, templates, the live name test ("→ … › …")
// and the save, to the local plan file or, in team mode, as the shared
// plan's next revision.
//
// The editor is one object that holds its state for as long as the program
// runs, while the Enterprise page destroys and redraws its widgets at every
// rebuild. The rules being edited (`donnees`), the no-rule mode, the name
// under test and the team edit base belong to the edit, not to a drawing:
// a rebuild (a tab, a language switch, a team refresh) draws the same edit
// again. Only a save, a confirmed discard or a plan that changed under an
// edit without changes starts a new edit from the stored plan. So nothing
// typed is lost without a question, and a save after another station's
// change is compared with the revision the edit started from: a conflict,
// never a silent overwrite.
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
#include <string>
#include <vector>

namespace quenza::toolkit {
class KitEntry;
class KitFrame;
class KitLabel;
class StringVar;
class W;
}  // namespace quenza::toolkit

namespace quenza::plan {

// What the editor reaches of the rest of the program; an empty member is
// skipped.
struct ServicesEditeurPlan {
    std::function<texts::Language()> lang;
    // The month format of the live sort configuration ("chiffre_nom" when
    // empty).
    std::function<std::string()> format_mois;
    // The clock of the live test; the local time when empty.
    std::function<SortDate()> maintenant;
    // A help button of an Enterprise topic at the right end of `rangee`,
    // `marge` its right margin.
    std::function<void(const std::shared_ptr<toolkit::W>& rangee, const std::string& cle,
                       const look::Palette& c, int marge)>
        aide;
    // The Enterprise question dialog: its confirm button runs
    // `sur_confirmer`; cancelling runs nothing.
    std::function<void(const std::string& titre, const std::string& texte, std::function<void()> sur_confirmer)>
        confirmer;
    // The Enterprise page rebuilt now, and 10 ms later, outside the click.
    std::function<void()> reconstruire;
    std::function<void()> reconstruire_plus_tard;
    // The Organise page's configuration summary.
    std::function<void()> _maj_resume_config;
};

class EditeurPlanIntegre : public std::enable_shared_from_this<EditeurPlanIntegre> {
public:
    static std::shared_ptr<EditeurPlanIntegre> creer(StockagePlan& stockage, ServicesEditeurPlan services);

    // --- drawing
    // Before the plan tab is drawn: in team mode the shared plan is read
    // again; then the edit goes on, or a new one starts from the stored plan
    // when there is no unsaved change.
    void preparer();
    // Draws the editor card into `parent` (`txt`: the Enterprise texts of
    // the language) and runs the live test once.
    void _ent_editeur_integre(const std::shared_ptr<toolkit::W>& parent, const look::Palette& c,
                              const Json& txt);
    // Keeps what the rows show, before the page destroys them.
    void retenir();
    // The rows on screen (or, between drawings, the edit) differ from the
    // plan the edit started from.
    bool modifications_non_enregistrees() const;

    // --- rule rows
    void ajouter_widgets(std::size_t index, const sorting::PlanRule& regle);
    void construire();
    std::vector<sorting::PlanRule> lire_lignes() const;
    void ajouter();
    void deplacer(std::size_t i, int sens);
    // A row holding something asks first.
    void supprimer(std::size_t i);
    // Rows holding something ask first; "vide" gives one blank row.
    void appliquer_modele();

    // --- live test and save
    std::string mode_courant() const;
    void maj_test();
    void enregistrer();
    // The discard button: back to the stored plan, asking first when the
    // edit holds unsaved changes.
    void abandonner();
    // Ends the edit without asking (the caller asked): the next drawing
    // starts from the stored plan.
    void clore_edition();

    // --- state, for the page and for tests
    const std::vector<sorting::PlanRule>& donnees() const { return donnees_; }
    const std::vector<PlanRuleRow>& lignes() const { return lignes_.lignes(); }
    bool lecture() const { return lecture_; }
    const BaseEdition& base_edition() const { return base_; }
    std::shared_ptr<toolkit::KitEntry> e_test() const { return e_test_.lock(); }
    std::shared_ptr<toolkit::KitLabel> lbl_test() const { return lbl_test_.lock(); }
    std::shared_ptr<toolkit::KitLabel> lbl_message() const { return lbl_message_.lock(); }
    std::shared_ptr<toolkit::StringVar> var_mode() const { return var_mode_; }
    std::shared_ptr<toolkit::StringVar> var_modele() const { return var_modele_; }
    std::shared_ptr<toolkit::KitFrame> carte() const { return carte_.lock(); }
    const std::vector<std::string>& types_affiches() const { return aff_.types_affiches; }
    const std::vector<std::string>& modes_affiches() const { return aff_.modes_affiches; }
    const std::vector<std::string>& noms_modeles() const { return aff_.noms_modeles; }

    EditeurPlanIntegre(StockagePlan& stockage, ServicesEditeurPlan services);

private:
    texts::Language lang() const;
    bool dessine() const;
    void nouvelle_edition();
    void ecrire(const sorting::SortingPlan& nouveau, const BaseEdition& base);
    // Shows `message` now and on later drawings of this edit.
    void montrer_message(std::function<std::string(const std::string& lang)> message);
    void confirmer(const std::string& titre, const std::string& texte, std::function<void()> suite);
    // `f` on this editor if it still exists when called.
    std::function<void()> rappel(std::function<void(EditeurPlanIntegre&)> f);
    DessinLignes dessin_lignes(const Json& ptxt);

    StockagePlan& stockage_;
    ServicesEditeurPlan s_;

    // The edit.
    bool en_cours_ = false;
    std::vector<sorting::PlanRule> donnees_;
    std::string mode_ = "quenza";
    std::string nom_test_;
    std::function<std::string(const std::string& lang)> message_;
    BaseEdition base_;
    std::string mode_equipe_;
    // The stored rules and mode the edit started from.
    std::vector<sorting::PlanRule> origine_;
    std::string origine_mode_ = "quenza";

    // The drawing.
    bool lecture_ = false;
    std::string etat_ = "normal";
    Json txt_ = Json::object();
    look::Palette c_;
    AffichagesPlan aff_;
    std::weak_ptr<toolkit::KitFrame> carte_;
    std::weak_ptr<toolkit::KitFrame> zone_;
    LignesRegles lignes_;
    std::shared_ptr<toolkit::StringVar> var_mode_;
    std::shared_ptr<toolkit::StringVar> var_modele_;
    std::weak_ptr<toolkit::KitEntry> e_test_;
    std::weak_ptr<toolkit::KitLabel> lbl_test_;
    std::weak_ptr<toolkit::KitLabel> lbl_message_;
    bool erreur_test_notee_ = false;
};

}  // namespace quenza::plan
