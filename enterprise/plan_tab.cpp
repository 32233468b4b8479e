/*
 * Supplies the drawing function of the filing-plan tab, the services that tie the plan editor to
 * the workspace, and the plan line of the Organise page. The tab function keeps no widgets: it is
 * called with a parent and draws the whole view from the current state. The line is built once,
 * then refreshed in place, with _ligne_plan_visible recording whether its frame is packed.
 * Callbacks hold the workspace or the line by bare reference or pointer, so both must outlive the
 * widgets that use them.
 */
#include "enterprise/plan_tab.h"

#include "enterprise/ui_helpers.h"
#include "platform/error_log.h"
#include "texts/enterprise_texts.h"
#include "toolkit/button.h"
#include "toolkit/core.h"
#include "toolkit/frame.h"
#include "toolkit/label.h"

namespace quenza::enterprise {

using toolkit::KitButton;
using toolkit::KitFrame;
using toolkit::KitLabel;
using toolkit::List;
using toolkit::W;

VueEntreprise vue_plan(EnterpriseWorkspace& espace, plan::CartePlan& carte,
                       const std::shared_ptr<plan::EditeurPlanIntegre>& editeur) {
    // The returned function may be stored for long, so it holds the editor weakly and does not
    // prolong its life.
    std::weak_ptr<plan::EditeurPlanIntegre> faible = editeur;
    return [&espace, &carte, faible](const std::shared_ptr<W>& parent, const look::Palette& c, const Json& txt) {
        // The lock is held for the whole drawing, so the editor cannot vanish between preparer()
        // and the last call. If it is already gone, the card and the banner are still drawn,
        // without an editor.
        auto e = faible.lock();
        // The shared plan is read again before anything is drawn, so the
        // card, the banner and the editor all show the same plan.
        if (e) e->preparer();
        carte._creer_carte_plan_rangement(parent, c);
        // The plan is edited in place below: no edit button here.
        try {
            // The button belongs to the card just built, so this has to follow that call. A
            // KitError here is swallowed so that the rest of the tab is still drawn.
            if (auto b = carte.btn_plan_rangement_modifier()) b->pack_forget();
        } catch (const toolkit::KitError&) {
        }
        if (espace.vues()._ent_carte_lancer) espace.vues()._ent_carte_lancer(parent, c, txt);
        if (espace.equipe()._equipe_mode() == "equipe" && espace.vues()._ent_bandeau_equipe) {
            espace.vues()._ent_bandeau_equipe(parent, c, txt);
        }
        if (e) e->_ent_editeur_integre(parent, c, txt);
    };
}

// The functions capture `espace` by reference: the editor must not use them once the workspace is
// destroyed.
plan::ServicesEditeurPlan services_editeur(EnterpriseWorkspace& espace) {
    plan::ServicesEditeurPlan s;
    // Fixes the placement of help buttons in the form's rows; the editor chooses just the margin.
    s.aide = [&espace](const std::shared_ptr<W>& rangee, const std::string& cle, const look::Palette& c,
                       int marge) { espace._ent_aide(rangee, cle, c, "row", 12, -16, marge); };
    s.confirmer = [&espace](const std::string& titre, const std::string& texte_question,
                            std::function<void()> sur_confirmer) {
        // Adapts a callback without arguments to the dialog's signature: the string handed over is
        // ignored, and nullopt is returned once the callback has run.
        espace._ent_dialogue(titre, texte_question, false,
                             [sur_confirmer = std::move(sur_confirmer)](const std::string&) -> std::optional<std::string> {
                                 if (sur_confirmer) sur_confirmer();
                                 return std::nullopt;
                             });
    };
    s.reconstruire = [&espace] { espace._reconstruire_page_entreprise(); };
    s.reconstruire_plus_tard = [&espace] { espace.reconstruire_plus_tard(); };
    return s;
}

LignePlanOrganiser::LignePlanOrganiser(Services s) : s_(std::move(s)) {}

void LignePlanOrganiser::_creer_ligne_plan_organiser(const std::shared_ptr<W>& parent, const look::Palette& c) {
    const Json& txt = texts::_ent_textes(s_.lang ? s_.lang() : texts::Language());
    auto cadre = creer<KitFrame>(parent, {{"fg_color", couleur(c, "surface")},
                                          {"corner_radius", 9},
                                          {"border_width", 1},
                                          {"border_color", couleur(c, "business")}});
    // Weak, like the two references below, so this object does not keep widgets alive after their
    // window has dropped them.
    frame_ = cadre;
    auto lbl = creer<KitLabel>(cadre, {{"text", "\u25C6  " + texte(txt, "organize_line")},
                                       {"font", police(12, "bold")},
                                       {"text_color", couleur(c, "text")},
                                       {"anchor", "w"},
                                       {"justify", "left"},
                                       {"wraplength", 360}});
    lbl->pack({{"fill", "x"}, {"padx", 12}, {"pady", List{10, 6}}});
    lbl_ = lbl;
    auto btn = W::make<KitButton>(cadre, toolkit::Value(), 30,
                                  look::avec(look::bouton_contour_metier(c),
                                             {{"text", texte(txt, "organize_btn")},
                                              {"command", toolkit::Callback([this] {
                                                   if (s_.afficher_entreprise) s_.afficher_entreprise();
                                               })}}));
    btn->pack({{"fill", "x"}, {"padx", 12}, {"pady", List{0, 10}}});
    btn_ = btn;
    // A new frame is not packed yet. If the flag stayed true from an earlier build, the refresh
    // below would take the line for visible and never pack it.
    _ligne_plan_visible = false;
    _maj_ligne_plan_organiser();
}

// Packs or hides only when the visibility changes. Going from 0 to 2 rules packs the frame, from 2
// to 3 only sets the texts again, and from 3 to 0 hides it.
void LignePlanOrganiser::_maj_ligne_plan_organiser() {
    auto cadre = frame_.lock();
    if (!cadre) {
        return;
    }
    const sorting::SortingPlan* plan = s_.plan ? s_.plan() : nullptr;
    // On or off, an Organise sort never follows the plan: the line shows
    // whenever the plan holds rules.
    const bool visible = plan && !plan->regles.empty();
    const Json& txt = texts::_ent_textes(s_.lang ? s_.lang() : texts::Language());
    try {
        auto lbl = lbl_.lock();
        auto btn = btn_.lock();
        if (!lbl || !btn) {
            return;
        }
        lbl->configure({{"text", "\u25C6  " + texte(txt, "organize_line")}});
        btn->configure({{"text", texte(txt, "organize_btn")}});
        if (visible && !_ligne_plan_visible) {
            cadre->pack({{"fill", "x"}, {"padx", 12}, {"pady", List{0, 8}}});
        } else if (!visible && _ligne_plan_visible) {
            cadre->pack_forget();
        }
    } catch (const toolkit::KitError&) {
        return;
    }
    // Reached only when the toolkit calls went through. After a KitError the flag keeps its old
    // value, so the next refresh tries the same change again.
    _ligne_plan_visible = visible;
}

}  // namespace quenza::enterprise
