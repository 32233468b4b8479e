#pragma once

// What the enterprise workspace calls of the parts built on their own:
// the two automatic-sorting engines, team sharing and the tray icon. Each
// is a small interface; the Absent* implementations do nothing and claim
// nothing, so the workspace runs honestly until those parts are plugged
// in. No widget here: the application and the views of the other sub-tabs
// are the view-side host's (hote_entreprise.h).

#include "autosort/auto_engine.h"
#include "autosort/auto_startup.h"
#include "autosort/engine_face.h"
#include "autosort/auto_team_settings.h"
#include "platform/json.h"

#include <filesystem>
#include <string>

namespace quenza::enterprise {

namespace fs = std::filesystem;

// The automatic engine's names its views and wiring use.
using autosort::ActivityEntry;
using autosort::AutoEngine;
using autosort::AutoHorloge;
using autosort::Annonce;
using autosort::AutoHost;
using autosort::AutoSortSettings;
using autosort::Changement;
using autosort::ChargementReglages;
using autosort::DELAIS_AUTORISES;
using autosort::AutoTeamSettings;
using autosort::FICHIERS_ENTREPRISE;
using autosort::FICHIERS_PARTICULIER;
using autosort::IssueLecture;
using autosort::MoteurAuto;
using autosort::MoteurAutoAbsent;
using autosort::ResultatLot;
using autosort::RoleFichier;
using autosort::_auto_config_operation;
using autosort::_auto_demarrage_windows;
using autosort::charger_reglages;
using autosort::reglages_defaut;
using autosort::sauver_reglages;
using autosort::mettre_de_cote;
using autosort::plan_tri_recommande;

// Team sharing of the sorting plan.
class PartageEquipe {
public:
    virtual ~PartageEquipe() = default;
    // The start values of the team fields: no last error, no conflict, no
    // edit base, locked, no record, no state, no presence written.
    virtual void reinitialiser() = 0;
    // "equipe" when this station works with the team plan, else "poste".
    virtual std::string _equipe_mode() const = 0;
    // The shared folder as stored; empty when none.
    virtual std::string _equipe_dossier() const = 0;
    // "a_jour", "hors_ligne" or empty.
    virtual std::string _equipe_etat() const = 0;
    // Reads the team plan; the plan it installs goes through plan_normaliser
    // first, so no view ever sees a shared plan as another station wrote it.
    virtual void _equipe_rafraichir() = 0;
    virtual void _equipe_debut_edition() = 0;
    // The periodic check; a real one re-arms itself every 60000 ms.
    virtual void _equipe_tick() = 0;
    // Leaves the team plan and takes the station's own plan back; an edit
    // of the team plan still open in the plan tab is dropped with it.
    virtual void _equipe_quitter_confirme() = 0;
};

// Not in a team, and no way to be in one yet: the station keeps its own
// plan, whatever the settings file says.
class PartageEquipeAbsent final : public PartageEquipe {
public:
    void reinitialiser() override {}
    std::string _equipe_mode() const override { return "poste"; }
    std::string _equipe_dossier() const override { return {}; }
    std::string _equipe_etat() const override { return {}; }
    void _equipe_rafraichir() override {}
    void _equipe_debut_edition() override {}
    void _equipe_tick() override {}
    void _equipe_quitter_confirme() override {}
};

// The tray icon of automatic sorting.
class TrayEntreprise {
public:
    virtual ~TrayEntreprise() = default;
    // No icon yet, and the background notice not shown in this run.
    virtual void reinitialiser() = 0;
    // Shows the icon while an engine is switched on, hides it otherwise;
    // its menu follows the current language.
    virtual void _auto_maj_tray() = 0;
    // A system tray exists and the icon is shown: a hidden window can be
    // brought back.
    virtual bool icone_visible() const { return false; }
};

class TrayEntrepriseAbsent final : public TrayEntreprise {
public:
    void reinitialiser() override {}
    void _auto_maj_tray() override {}
};

}  // namespace quenza::enterprise
