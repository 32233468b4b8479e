#pragma once

// Team sharing as the workspace and the plan storage see it: the station's
// team session (team/session_equipe.h, below the widgets) behind the
// workspace's PartageEquipe and the plan storage's EquipePlan, one object
// for both.

#include "autosort/auto_team_settings.h"
#include "enterprise/workspace_services.h"
#include "plan/plan_team.h"
#include "team/session_equipe.h"

#include <string>
#include <utility>

namespace quenza::enterprise {

// The team session's names the views and the wiring use.
using team::ATTENTE_EQUIPE_MAX;
using team::ChangementEquipe;
using team::DemandeEcriture;
using team::IdentitePoste;
using team::INTERVALLE_PRESENCE;
using team::IssueEcriture;
using team::LecturePlan;
using team::Maintenant;
using team::NOM_AFFICHE_MAX;
using team::PresencePoste;
using team::RevisionStamp;
using team::ServicesEquipe;
using team::SessionEquipe;
using team::TeamPlanRecord;
using team::TICK_EQUIPE_MS;
using team::TravailleurEquipe;
using team::nom_affiche;
using team::remplacer_poste_date;

// The session's settings seam over the team block of `config`, which must
// outlive the session.
void brancher_reglages(ServicesEquipe& s, AutoTeamSettings& config);

class PartageEquipeFichiers final : public SessionEquipe, public PartageEquipe, public plan::EquipePlan {
public:
    explicit PartageEquipeFichiers(ServicesEquipe s) : SessionEquipe(std::move(s)) {}

    using SessionEquipe::_equipe_ecrire_plan;
    using SessionEquipe::_equipe_message_erreur;

    // --- the workspace's
    void reinitialiser() override { SessionEquipe::reinitialiser(); }
    std::string _equipe_mode() const override { return SessionEquipe::_equipe_mode(); }
    std::string _equipe_dossier() const override { return SessionEquipe::_equipe_dossier(); }
    std::string _equipe_etat() const override { return SessionEquipe::_equipe_etat(); }
    void _equipe_rafraichir() override { SessionEquipe::_equipe_rafraichir(); }
    void _equipe_debut_edition() override { SessionEquipe::_equipe_debut_edition(); }
    void _equipe_tick() override { SessionEquipe::_equipe_tick(); }
    void _equipe_quitter_confirme() override { SessionEquipe::_equipe_quitter_confirme(); }

    // --- the plan storage's
    bool _equipe_lecture_seule() const override { return SessionEquipe::_equipe_lecture_seule(); }
    bool _equipe_a_un_code() const override { return SessionEquipe::_equipe_a_un_code(); }
    plan::BaseEdition revision_lue() const override { return SessionEquipe::revision_lue(); }
    bool _equipe_ecrire_plan(const sorting::SortingPlan& plan, const plan::BaseEdition& base) override {
        return SessionEquipe::_equipe_ecrire_plan(plan, base);
    }
    std::string _equipe_message_erreur(const std::string& lang) const override {
        return SessionEquipe::_equipe_message_erreur(lang);
    }
};

}  // namespace quenza::enterprise
