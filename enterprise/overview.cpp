// The overview sub-tab: three summary tiles, the plan card and the card
// that files a folder now.

#include "enterprise/enterprise_workspace.h"
#include "enterprise/ui_helpers.h"
#include "toolkit/button.h"
#include "toolkit/fonts.h"
#include "toolkit/frame.h"
#include "toolkit/label.h"

namespace quenza::enterprise {

using toolkit::KitButton;
using toolkit::KitFrame;
using toolkit::KitLabel;
using toolkit::List;
using toolkit::Value;
using toolkit::W;

// Each tile asks a different source at draw time: the plan, the engine moteur_, then the team
// object equipe_. Nothing here updates a tile afterwards, so a changed state shows only once the
// view is drawn again.
void EnterpriseWorkspace::_ent_vue_ensemble(const std::shared_ptr<W>& parent, const look::Palette& c,
                                            const Json& txt) {
    // Read through the normaliser: a plan put in place by another part
    // (a shared team plan above all) shows as the program would use it.
    const sorting::SortingPlan plan = sorting::plan_normaliser(plan_rangement());
    // A reference into the local copy `plan`, so it stays valid to the end of this method but must
    // not be captured by a callback that runs later.
    const std::vector<sorting::PlanRule>& regles = plan.regles;
    // A plan that is switched on but holds no rule counts as off. With actif true and 0 rules the
    // tile reads "off" and "no_rules"; with actif false and 3 rules it reads "off" but still gives
    // the count of 3.
    const bool actif = plan.actif && !regles.empty();

    auto tuiles = creer<KitFrame>(parent, {{"fg_color", "transparent"}});
    tuiles->pack({{"fill", "x"}, {"padx", 6}});
    // Equal weights share out spare width, and the common "uniform" group keeps the three columns
    // the same width even when one tile has a much longer text.
    for (int col : {0, 1, 2}) {
        tuiles->grid_columnconfigure(col, {{"weight", 1}, {"uniform", "ent"}});
    }

    _ent_tuile(tuiles, 0, texte(txt, "tile_plan"), texte(txt, actif ? "on" : "off"),
               regles.empty() ? texte(txt, "no_rules")
                              : avec_n(texte(txt, "rules"), static_cast<std::int64_t>(regles.size())),
               actif ? "success" : "text", c);

    // The value is the engine's own answer on whether automatic sorting should run. The count
    // under it is shown in both cases, so files handled earlier today stay visible after it is
    // turned off.
    const bool auto_on = moteur_->_auto_doit_tourner();
    _ent_tuile(tuiles, 1, texte(txt, "tile_auto"), texte(txt, auto_on ? "on" : "off"),
               avec_n(texte(txt, "tile_today"), moteur_->_auto_compte_aujourdhui()), auto_on ? "success" : "text",
               c);

    // The third tile has three cases, tested in order. When equipe_ itself is in team mode, the
    // tile shows the team folder, and "a_jour" is the one state shown as success; any other state
    // is drawn in the danger colour.
    if (equipe_->_equipe_mode() == "equipe") {
        const bool ok = equipe_->_equipe_etat() == "a_jour";
        _ent_tuile(tuiles, 2, texte(txt, "tile_team"), texte(txt, ok ? "tile_team_ok" : "tile_team_off"),
                   equipe_->_equipe_dossier(), ok ? "success" : "danger", c);
    } else if (_ent_mode() == "equipe") {
        // The workspace is set to team mode but equipe_ is not: the tile shows the text of the
        // next team step instead of a folder, and its detail stays empty.
        _ent_tuile(tuiles, 2, texte(txt, "tile_team"), texte(txt, "team_next_btn"), "", "business", c);
    } else {
        _ent_tuile(tuiles, 2, texte(txt, "choice_chosen"), texte(txt, "mode_solo"), "", "text", c);
    }

    auto carte = creer<KitFrame>(parent, look::carte(c, 14));
    carte->pack({{"fill", "x"}, {"padx", 12}, {"pady", List{10, 0}}});
    _ent_aide(carte, "ensemble", c, "place", 14);
    creer<KitLabel>(carte, {{"text", texte(txt, "plan_title")},
                            {"font", police(16, "bold")},
                            {"text_color", couleur(c, "text")},
                            {"anchor", "w"}})
        ->pack({{"fill", "x"}, {"padx", 18}, {"pady", List{16, 8}}});
    // The test is on the rules and not on `actif`, so a plan that is switched off still lists its
    // folders and summary here.
    if (!regles.empty()) {
        creer<KitLabel>(carte, {{"text", ligne_dossiers(dossiers_de_tete(regles))},
                                {"font", police(13, "bold")},
                                {"text_color", couleur(c, "text")},
                                {"anchor", "w"},
                                {"justify", "left"},
                                {"wraplength", 760}})
            ->pack({{"fill", "x"}, {"padx", 18}, {"pady", List{0, 6}}});
        // The summary comes from an optional view function. If it is unset the label is built with
        // an empty text, because calling an empty std::function would throw and stop the drawing
        // halfway.
        creer<KitLabel>(carte, {{"text", vues_._plan_resume_texte ? vues_._plan_resume_texte() : std::string()},
                                {"font", police(12)},
                                {"text_color", couleur(c, "muted")},
                                {"anchor", "w"}})
            ->pack({{"fill", "x"}, {"padx", 18}, {"pady", List{0, 10}}});
    } else {
        creer<KitLabel>(carte, {{"text", texte(txt, "plan_empty")},
                                {"font", police(13)},
                                {"text_color", couleur(c, "muted")},
                                {"anchor", "w"}})
            ->pack({{"fill", "x"}, {"padx", 18}, {"pady", List{0, 10}}});
    }
    // Drawn with or without rules, so an empty plan can be opened too. The callback holds a bare
    // `this`: the workspace must outlive the button.
    creer<KitButton>(carte, {{"text", texte(txt, "open_plan")},
                             {"height", 36},
                             {"corner_radius", 10},
                             {"fg_color", couleur(c, "business")},
                             {"hover_color", couleur(c, "business")},
                             {"text_color", couleur(c, "white")},
                             {"font", police(14, "bold")},
                             {"command", toolkit::Callback([this] { _ent_changer_onglet(ONGLET_PLAN); })}})
        ->pack({{"anchor", "w"}, {"padx", 18}, {"pady", List{0, 16}}});

    // An empty transparent frame, 8 high, used as a gap between the plan card and what follows.
    W::make<KitFrame>(parent, Value(), 8, toolkit::Options{{"fg_color", "transparent"}})->pack({{"fill", "x"}});
    if (vues_._ent_carte_lancer) vues_._ent_carte_lancer(parent, c, txt);
}

// Builds one tile in row 0 of `parent`, whose children must be laid out with grid, since Tk
// refuses grid and pack in the same container. Inside the tile the three labels are packed from
// top to bottom. `couleur_valeur` is a palette key such as "success", looked up in `c`, not a
// colour value.
void EnterpriseWorkspace::_ent_tuile(const std::shared_ptr<W>& parent, int colonne, const std::string& titre,
                                     const std::string& valeur, const std::string& detail,
                                     const std::string& couleur_valeur, const look::Palette& c) {
    auto tuile = creer<KitFrame>(parent, look::carte(c, 14));
    tuile->grid({{"row", 0}, {"column", colonne}, {"sticky", "nsew"}, {"padx", 6}, {"pady", 6}});
    creer<KitLabel>(tuile, {{"text", titre},
                            {"font", police(12, "bold")},
                            {"text_color", couleur(c, "muted")},
                            {"anchor", "w"}})
        ->pack({{"fill", "x"}, {"padx", 16}, {"pady", List{14, 2}}});
    creer<KitLabel>(tuile, {{"text", valeur},
                            {"font", police(20, "bold")},
                            {"text_color", couleur(c, couleur_valeur)},
                            {"anchor", "w"}})
        ->pack({{"fill", "x"}, {"padx", 16}});
    // Built even when `detail` is empty, as the tile without a team passes "", so that tiles keep
    // the same three-line structure.
    creer<KitLabel>(tuile, {{"text", detail},
                            {"font", police(12)},
                            {"text_color", couleur(c, "muted")},
                            {"anchor", "w"}})
        ->pack({{"fill", "x"}, {"padx", 16}, {"pady", List{2, 14}}});
}

}  // namespace quenza::enterprise
