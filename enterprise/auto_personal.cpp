/*
 * Shows the personal engine on the Automatic page, reusing the card builders of the Enterprise
 * page. HoteAutoParticulier turns the engine's change signals into a call of the page builder it
 * was given, and PageAutomatique does the building: _creer_page_auto must come first, then
 * _construire_page_auto empties and refills the page as often as needed. The cards receive
 * adjusted copies of the palette and texts, while language, base texts and the activity generation
 * counter come from the workspace.
 */
#include "enterprise/auto_personal.h"

#include "enterprise/auto_activity.h"
#include "enterprise/auto_days.h"
#include "enterprise/ui_helpers.h"
#include "sorting/settings.h"
#include "texts/texts.h"
#include "toolkit/core.h"
#include "toolkit/fonts.h"
#include "toolkit/frame.h"
#include "toolkit/label.h"
#include "toolkit/scrollable.h"

namespace quenza::enterprise {

using toolkit::KitFrame;
using toolkit::KitLabel;
using toolkit::List;
using toolkit::W;

// ------------------------------------------------------------------ host

void HoteAutoParticulier::reconstruire_page() {
    // When another page is on screen the signal is simply dropped; nothing is remembered for
    // later.
    if (construire_page_ && services().page_courante && services().page_courante() == "auto") {
        construire_page_();
    }
}

// No sub-tab test and no deferral as in the base class: this page shows both cards together.
void HoteAutoParticulier::rafraichir_apres_lot() { reconstruire_page(); }

// ------------------------------------------------------------------ page

look::Palette palette_page_auto(look::Palette c) {
    // `c` is the function's own copy, so cards that draw with "business" get the accent while the
    // caller's palette keeps its colour.
    c["business"] = couleur(c, "accent");
    return c;
}

Json textes_page_auto(const Json& txt_entreprise, texts::Language lang) {
    Json txt = txt_entreprise;
    const Json& t = texts::texts_map(lang);
    for (const auto& [cle, perso] : {std::pair<const char*, const char*>{"auto_desc", "auto_desc_perso"},
                                     std::pair<const char*, const char*>{"auto_dest_help", "auto_dest_help_perso"}}) {
        // For example, "auto_desc" takes the text of "auto_desc_perso". If that is missing or not
        // a string, the Enterprise wording stays; if there is none either, an empty string is
        // stored so that the key exists.
        if (auto it = t.find(perso); it != t.end() && it->is_string()) {
            txt[cle] = *it;
        } else if (!txt.contains(cle)) {
            txt[cle] = "";
        }
    }
    return txt;
}

PageAutomatique::PageAutomatique(EnterpriseWorkspace& espace, std::function<AutoEngine*()> perso)
    : espace_(espace), perso_(std::move(perso)) {}

void PageAutomatique::_creer_page_auto(const std::shared_ptr<W>& pages, const look::Palette& c) {
    auto page = creer<toolkit::KitScrollableFrame>(pages, {{"fg_color", couleur(c, "bg")}, {"corner_radius", 0}});
    page->_parent_canvas.configure({{"bg", couleur(c, "bg")}, {"highlightthickness", 0}});
    page->grid({{"row", 0}, {"column", 0}, {"sticky", "nsew"}});
    // Only a weak reference is kept, so this object does not hold the page alive and must lock it
    // before each use.
    page_auto_ = page;
    try {
        page->grid_remove();
    } catch (const toolkit::KitError&) {
    }
}

void PageAutomatique::_construire_page_auto() {
    std::shared_ptr<toolkit::KitScrollableFrame> page = page_auto_.lock();
    if (!page || !page->_alive || !espace_.ent_pret()) {
        return;
    }
    // Raised before the old cards go: a grouping still running for them is
    // dropped when it comes back.
    ++espace_._ent_act_generation;
    for (const std::shared_ptr<W>& enfant : page->winfo_children()) {
        try {
            enfant->destroy();
        } catch (...) {
            // One child that will not go does not stop the others.
        }
    }

    const look::Palette c = espace_.hote()._palette();
    const texts::Language lang = espace_.lang();
    auto head = creer<KitFrame>(page, look::carte(c, 16));
    head->pack({{"fill", "x"}, {"padx", 28}, {"pady", List{28, 14}}});
    creer<KitLabel>(head, {{"text", "\u27F3  " + texts::texte(lang, "auto_page_title")},
                           {"font", police(24, "bold")},
                           {"text_color", couleur(c, "text")},
                           {"anchor", "w"}})
        ->pack({{"fill", "x"}, {"padx", 22}, {"pady", List{18, 4}}});
    creer<KitLabel>(head, {{"text", texts::texte(lang, "auto_page_sub")},
                           {"font", police(13)},
                           {"text_color", couleur(c, "muted")},
                           {"anchor", "w"},
                           {"justify", "left"},
                           {"wraplength", 1000}})
        ->pack({{"fill", "x"}, {"padx", 22}, {"pady", List{0, 18}}});

    const look::Palette c2 = palette_page_auto(c);
    const Json txt = textes_page_auto(espace_._ent_textes(), lang);
    auto corps = creer<KitFrame>(page, {{"fg_color", "transparent"}});
    corps->pack({{"fill", "both"}, {"expand", true}, {"padx", 16}, {"pady", List{0, 28}}});

    // Asked for at each build rather than stored, because the engine may appear later. Until then
    // the page holds its header alone.
    AutoEngine* perso = perso_ ? perso_() : nullptr;
    if (!perso) {
        return;
    }
    // Never the team's shared folder: the personal engine files for this
    // user alone.
    _ent_vue_auto(*perso, espace_, corps, c2, txt, false, verifications);
    // Packed after the settings card in the same frame. It must use c2 and the adjusted texts too,
    // or the two cards would differ in colour.
    _ent_vue_activite(*perso, espace_, corps, c2, txt, dessin_jours(*perso, espace_));
}

}  // namespace quenza::enterprise
