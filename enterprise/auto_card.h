#pragma once

// The automatic settings card of one engine: on and off, the watched
// folders, the destination, the wait, notifications and start with the
// session, then the card of what automatic sorting never touches. A view:
// each control calls one engine action (the folder buttons open the chooser
// and hand the engine the folder chosen; a refused watched folder's reason
// shows under the add button), and the engine's host rebuilds the whole
// page when the engine says its settings changed.

#include "autosort/auto_engine.h"
#include "enterprise/enterprise_workspace.h"
#include "platform/json.h"
#include "notices/alert.h"

#include <functional>
#include <memory>
#include <string>

namespace quenza::toolkit {
class KitButton;
class KitCheckBox;
class KitLabel;
class KitOptionMenu;
class W;
}  // namespace quenza::toolkit

namespace quenza::enterprise {

// The checks of network and cloud-synchronised folders belong to another
// part; until it is plugged in, no such warning shows.
struct VerificationsDossiersAuto {
    std::function<bool(const std::string& chemin)> est_reseau;
    std::function<void(const std::shared_ptr<toolkit::W>& parent, const std::string& chemin,
                       const look::Palette& c, const Json& txt)>
        alerte_cloud;
};

// The controls of one build, for whoever needs to find them again.
struct CarteAuto {
    std::weak_ptr<toolkit::KitCheckBox> actif;
    std::weak_ptr<toolkit::KitLabel> description;
    std::weak_ptr<toolkit::KitLabel> existants;
    std::weak_ptr<toolkit::KitLabel> alerte;
    std::weak_ptr<toolkit::KitButton> ajouter;
    std::weak_ptr<toolkit::KitLabel> erreur;
    std::weak_ptr<toolkit::KitButton> commune;
    std::weak_ptr<toolkit::KitOptionMenu> delai;
    std::weak_ptr<toolkit::KitCheckBox> notifications;
    std::weak_ptr<toolkit::KitCheckBox> demarrage;
};

// `equipe_possible`: the engine may file into the team's shared folder
// (the enterprise engine; never the personal one).
CarteAuto _ent_vue_auto(AutoEngine& moteur, EnterpriseWorkspace& espace, const std::shared_ptr<toolkit::W>& parent,
                        const look::Palette& c, const Json& txt, bool equipe_possible = true,
                        const VerificationsDossiersAuto& verifications = {});

}  // namespace quenza::enterprise
