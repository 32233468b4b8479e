#pragma once

// The screens of team sharing in the Enterprise page: the team banner of
// the filing-plan tab, the Team tab (state, protection, buttons and the
// stations), the create-or-join form it shows to a station without a team,
// the next-step card above the other tabs, and the three team dialogs
// (unlock, change the code, leave).
//
// Every screen is built whole by each page rebuild and keeps nothing; what
// other stations wrote (their names, users, dates) is shown as plain text,
// cut to a readable length. UI thread only.

#include "enterprise/enterprise_workspace.h"
#include "enterprise/team_sharing.h"

#include <memory>
#include <string>

namespace quenza::toolkit {
class W;
}

namespace quenza::enterprise {

class EcransEquipe {
public:
    // Both must outlive this object.
    EcransEquipe(EnterpriseWorkspace& espace, PartageEquipeFichiers& equipe);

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
    PartageEquipeFichiers& equipe_;
};

}  // namespace quenza::enterprise
