#pragma once

// The enterprise workspace's view-side host: the application it lives in
// (its colours, main window and alert) and the pieces of the page that
// other parts draw.

#include "look/look.h"
#include "platform/json.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace quenza::toolkit {
class W;
}

namespace quenza::enterprise {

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
