#pragma once

// What the enterprise workspace calls of the parts built on their own:
// the two automatic-sorting engines, team sharing, the tray icon, the views
// of the other sub-tabs, and the application it lives in. Each is a small
// interface; the Absent* implementations do nothing and claim nothing, so
// the workspace runs honestly until those parts are plugged in.

#include "autosort/auto_engine.h"
#include "autosort/auto_startup.h"
#include "autosort/engine_face.h"
#include "autosort/auto_team_settings.h"
#include "platform/json.h"
#include "notices/alert.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace quenza::toolkit {
class W;
}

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

// What the workspace uses of the application object.
class HoteEntreprise {
public:
    virtual ~HoteEntreprise() = default;
    // A fresh copy of the named colours.
    virtual look::Palette _palette() const = 0;
    // The main window: master of the workspace's windows.
    virtual std::shared_ptr<toolkit::W> fenetre_principale() const = 0;
    // Runs `f` once, `ms` later, from the main window's event loop.
    virtual void after(int ms, std::function<void()> f) = 0;
    virtual void _appliquer_icone_fenetre(toolkit::W& fenetre) = 0;
    // The program's common alert dialog; kind "info", "warning" or "error".
    virtual void alerte(const std::string& titre, const std::string& message, const std::string& kind) = 0;
    // The process's command line, program name first.
    virtual std::vector<std::string> arguments() const = 0;
    // Hides the main window (a background start).
    virtual void withdraw() = 0;
    // A simulation, a sort or an undo of the main window runs.
    virtual bool operation_en_cours() const { return false; }
};

// A view of the Enterprise page: packs its cards into `parent` from top to
// bottom; `c` the colours, `txt` the Enterprise texts of the language.
using VueEntreprise =
    std::function<void(const std::shared_ptr<toolkit::W>& parent, const look::Palette& c, const Json& txt)>;

// The pieces of the page that other parts draw. An empty one draws nothing.
struct VuesEntreprise {
    // Progress block under the header (`txt` is the page's texts).
    VueEntreprise _ent_bloc_progression;
    // Sub-tabs 1 (filing plan), 2 (automatic), 3 (team), 4 (activity).
    VueEntreprise _ent_vue_plan;
    VueEntreprise _ent_vue_auto;
    VueEntreprise _ent_vue_equipe;
    VueEntreprise _ent_vue_activite;
    // The card that files a folder now with the plan, closing the overview.
    VueEntreprise _ent_carte_lancer;
    // The team-plan banner of the filing-plan sub-tab, in team mode.
    VueEntreprise _ent_bandeau_equipe;
    // Above a sub-tab while team use is chosen but no team joined yet.
    VueEntreprise _ent_carte_etape_equipe;
    // The personal Automatic page, rebuilt in place of this one while shown.
    std::function<void()> _construire_page_auto;
    // The Organise page's plan line.
    std::function<void()> _maj_ligne_plan_organiser;
    // Before a rebuild destroys the page: drops every reference to the plan
    // card's widgets, and lets the plan editor keep what its rows show.
    std::function<void()> effacer_carte_plan;
    // One-line summary of the plan: rule count and no-rule mode.
    std::function<std::string()> _plan_resume_texte;
    // The plan editor window: open now, closed, and opened afresh.
    std::function<bool()> fenetre_plan_ouverte;
    std::function<void()> fermer_fenetre_plan;
    std::function<void()> _ouvrir_editeur_plan;
    // The plan tab's editor holds rows typed and not saved, which leaving
    // the team drops: the leave question says so.
    std::function<bool()> edition_plan_non_enregistree;
};

}  // namespace quenza::enterprise
