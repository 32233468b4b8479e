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
// The edit is the one both plan editors make (plan/plan_edit.h); this is its
// drawing into the page.
//
// UI thread only.

#include "plan/plan_row_list.h"
#include "plan/plan_storage.h"
#include "platform/json.h"
#include "notices/alert.h"
#include "texts/language.h"

#include <functional>
#include <memory>
#include <string>

namespace quenza::toolkit {
class KitFrame;
}  // namespace quenza::toolkit

namespace quenza::plan {

// What the embedded editor reaches beyond an edit's services (the clock of
// the live test, the month format, the Enterprise question dialog); an
// empty member is skipped.
struct ServicesEditeurPlan : ServicesEditeur {
    // A help button of an Enterprise topic at the right end of `rangee`,
    // `marge` its right margin.
    std::function<void(const std::shared_ptr<toolkit::W>& rangee, const std::string& cle,
                       const look::Palette& c, int marge)>
        aide;
    // The Enterprise page rebuilt now, and 10 ms later, outside the click.
    std::function<void()> reconstruire;
    std::function<void()> reconstruire_plus_tard;
    // The Organise page's configuration summary.
    std::function<void()> _maj_resume_config;
};

class EditeurPlanIntegre final : public EditeurRegles {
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
    bool modifications_non_enregistrees() const { return edition_.modifiee(); }

    // The discard button: back to the stored plan, asking first when the
    // edit holds unsaved changes.
    void abandonner();
    // Ends the edit without asking (the caller asked): the next drawing
    // starts from the stored plan.
    void clore_edition() { edition_.clore(); }

    // --- state, for the page and for tests
    bool lecture() const { return lecture_; }
    std::shared_ptr<toolkit::KitLabel> lbl_message() const { return lbl_message_.lock(); }
    std::shared_ptr<toolkit::KitFrame> carte() const { return carte_.lock(); }

    EditeurPlanIntegre(StockagePlan& stockage, ServicesEditeurPlan services);

private:
    void nouvelle_edition();

    std::shared_ptr<toolkit::W> zone_lignes() const override;
    void montrer_message(const std::string& texte) override;
    void apres_enregistrement() override;

    ServicesEditeurPlan s_;
    // The team mode the edit started in.
    std::string mode_equipe_;

    // The drawing.
    bool lecture_ = false;
    std::weak_ptr<toolkit::KitFrame> carte_;
    std::weak_ptr<toolkit::KitFrame> zone_;
    std::weak_ptr<toolkit::KitLabel> lbl_message_;
};

}  // namespace quenza::plan
