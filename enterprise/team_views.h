#pragma once

// The screens of team sharing in the Enterprise page: the team banner of
// the filing-plan tab, the Team tab (state, protection, buttons and the
// stations), the create-or-join form it shows to a station without a team,
// the next-step card above the other tabs, and the three team dialogs
// (unlock, change the code, leave); and the views' answer when team
// sharing tells them something changed.
//
// Every screen is built whole by each page rebuild and keeps nothing; what
// other stations wrote (their names, users, dates) is shown as plain text,
// cut to a readable length. UI thread only.

#include "enterprise/enterprise_workspace.h"
#include "enterprise/team_sharing.h"

#include <functional>
#include <memory>
#include <string>

namespace quenza::toolkit {
class W;
}

namespace quenza::enterprise {

// What the views around team sharing show and do when it tells them a
// change: the page and sub-tab on screen, the plan editor window, the
// Organise page's summary, the Enterprise page rebuilt now or 10 ms later
// (outside the click that asked), and the embedded plan edit dropped.
struct VuesEquipe {
    std::function<std::string()> page_courante;
    std::function<int()> onglet;
    std::function<bool()> fenetre_plan_ouverte;
    std::function<void()> maj_resume_config;
    std::function<void()> reconstruire_page;
    std::function<void()> reconstruire_plus_tard;
    std::function<void()> clore_edition_plan;
};

// The workspace's part of them: its page, sub-tab, plan window and
// rebuilds. `espace` must outlive what is returned.
VuesEquipe vues_equipe(EnterpriseWorkspace& espace);

// The views' answer to a change of team sharing. While the user edits the
// plan (the plan tab of a station that may change it, or the editor
// window) a newer plan keeps the edit's base, so that its save ends in a
// conflict rather than over the newer plan; otherwise a new edit starts
// from the plan in use. The Enterprise page, when shown, is rebuilt unless
// it shows the plan tab being edited.
void reagir_changement_equipe(ChangementEquipe quoi, SessionEquipe& equipe, const VuesEquipe& vues);

class EcransEquipe {
public:
    // Both must outlive this object.
    EcransEquipe(EnterpriseWorkspace& espace, SessionEquipe& equipe);

    // Plugs the screens into the workspace's views.
    void installer();

    void _ent_bandeau_equipe(const std::shared_ptr<toolkit::W>& parent, const look::Palette& c, const Json& txt);
    void _ent_vue_equipe(const std::shared_ptr<toolkit::W>& parent, const look::Palette& c, const Json& txt);
    void _ent_formulaire_equipe(const std::shared_ptr<toolkit::W>& carte, const look::Palette& c,
                                const Json& txt);
    void _ent_carte_etape_equipe(const std::shared_ptr<toolkit::W>& parent, const look::Palette& c,
                                 const Json& txt);

    void _equipe_demander_deverrouillage();
    void _equipe_changer_code();
    void _equipe_quitter();

private:
    EnterpriseWorkspace& espace_;
    SessionEquipe& equipe_;
};

}  // namespace quenza::enterprise
