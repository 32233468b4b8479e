/*
 * Ties the session's mode and folder callbacks to the live settings through a pointer, so each
 * call reads or writes the current values.
 */
#include "enterprise/team_sharing.h"

namespace quenza::enterprise {

void brancher_reglages(ServicesEquipe& s, AutoTeamSettings& config) {
    AutoTeamSettings* c = &config;
    s.mode = [c] { return c->equipe.mode; };
    s.dossier_commun = [c] { return c->equipe.dossier_commun; };
    s.choisir = [c](const std::string& mode, const std::string& dossier) {
        c->equipe.mode = mode;
        c->equipe.dossier_commun = dossier;
    };
}

}  // namespace quenza::enterprise
