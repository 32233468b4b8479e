// The help button of the Enterprise cards and the help window it opens.

#include "enterprise/enterprise_workspace.h"
#include "enterprise/ui_helpers.h"
#include "platform/error_log.h"
#include "texts/enterprise_texts.h"
#include "texts/text_table.h"
#include "toolkit/button.h"
#include "toolkit/fonts.h"
#include "toolkit/frame.h"
#include "toolkit/label.h"
#include "toolkit/scrollable.h"
#include "toolkit/toplevel.h"

namespace quenza::enterprise {

using toolkit::KitButton;
using toolkit::KitFrame;
using toolkit::KitLabel;
using toolkit::List;
using toolkit::Value;
using toolkit::W;

namespace {

// The help table of the language.
const Json& aides_de(texts::Language lang) { return texts::language_map(texts::ENT_AIDE(), lang); }

// The captions "_btn" and "_close" are read from the language's help table itself, through this
// function.
std::string libelle(const Json& aides, const char* cle) { return texts::map_text(aides, "ENT_AIDE", cle); }

}  // namespace

// Two ways to attach the button. "row" packs it at once at the right end of the row and uses only
// `marge`; every other value of `mode` floats it over the top right corner from a timer and uses
// only `x` and `y`.
void EnterpriseWorkspace::_ent_aide(const std::shared_ptr<W>& cadre, const std::string& cle,
                                    const look::Palette& c, const std::string& mode, int y, int x, int marge) {
    // The timer belongs to the card and holds this function object; a strong pointer in it would
    // let the card keep itself alive.
    std::weak_ptr<W> faible = cadre;
    // The key, the colours and the mode are captured by copy because the caller's references may
    // be gone when the timer fires. `this` is a plain pointer, so the workspace must outlive its
    // cards.
    auto creer_bouton = [this, faible, cle, c, mode, y, x, marge] {
        try {
            // The lock alone is not enough: a destroyed widget can still be held by someone, which
            // is why `_alive` is tested too. A null `cadre` in "row" mode also ends here, without
            // an error.
            std::shared_ptr<W> hote = faible.lock();
            // The card went with a rebuild before this turn came.
            if (!hote || !hote->_alive) {
                return;
            }
            const Json& aides = aides_de(lang());
            // The caption takes the language in use now, while the command keeps only the key: the
            // window looks up its texts when it is opened.
            auto bouton = W::make<KitButton>(
                hote, 86, 28,
                toolkit::Options{{"text", "?  " + libelle(aides, "_btn")},
                                 {"corner_radius", 14},
                                 {"fg_color", couleur(c, "surface2")},
                                 {"hover_color", couleur(c, "border")},
                                 {"text_color", couleur(c, "business")},
                                 {"border_width", 1},
                                 {"border_color", couleur(c, "border")},
                                 {"font", police(12, "bold")},
                                 {"command", toolkit::Callback([this, cle] { _ent_aide_ouvrir(cle); })}});
            if (mode == "row") {
                std::shared_ptr<W> premier;
                // "before" needs a sibling that is itself packed, so the search takes the first
                // such child and passes over the new button. In an empty row the button is simply
                // packed.
                for (const std::shared_ptr<W>& enfant : hote->winfo_children()) {
                    if (enfant != bouton && enfant->_gm && *enfant->_gm == "pack") {
                        premier = enfant;
                        break;
                    }
                }
                toolkit::Options o{{"side", "right"}, {"padx", List{8, marge}}};
                if (premier) {
                    // First in the packing order: the right-most place.
                    o.push_back({"before", premier});
                }
                bouton->pack(o);
            } else {
                // relx 1.0 with anchor "ne" ties the button's top right corner to the card's right
                // edge; a negative `x` moves it inwards, and `y` counts down from the top.
                bouton->place({{"relx", 1.0}, {"x", x}, {"y", y}, {"anchor", "ne"}});
                bouton->lift();
            }
        } catch (...) {
            // A button that cannot be made is logged and left out; the card, or the event loop
            // running the timer, goes on.
            log_exception("Bouton d'aide Entreprise :");
        }
    };
    if (mode == "row") {
        creer_bouton();
    } else if (cadre) {
        // Made once the card is complete, so that it lies over the card's
        // own content; the timer dies with the card.
        cadre->after(0, creer_bouton);
    }
}

// Opens the help window for one key and returns it, or nullptr after logging when a step fails, so
// no exception reaches the button's command.
std::shared_ptr<toolkit::KitToplevel> EnterpriseWorkspace::_ent_aide_ouvrir(const std::string& cle) {
    try {
        // The texts are read before the window is made, so a failure here leaves no empty window
        // behind.
        const auto [titre, corps] = texts::ent_aide_texte(lang(), cle);
        const Json& aides = aides_de(lang());
        const look::Palette c = hote_->_palette();

        auto popup = W::make<toolkit::KitToplevel>(hote_->fenetre_principale());
        popup->title(Value(libelle(aides, "_btn") + " \u2014 " + titre));
        popup->geometry(Value("700x620"));
        popup->resizable(true, true);
        popup->transient(Value(hote_->fenetre_principale()));
        // The grab sends input to this window until it is destroyed, so the main window cannot be
        // used meanwhile.
        popup->grab_set();
        // The icon is only decoration: a toolkit error here is ignored and the window opens
        // without it. Other exceptions go to the outer handler.
        try {
            hote_->_appliquer_icone_fenetre(*popup);
        } catch (const toolkit::KitError&) {
        }
        auto cadre = creer<KitFrame>(popup, {{"fg_color", couleur(c, "surface")}, {"corner_radius", 0}});
        cadre->pack({{"fill", "both"}, {"expand", true}});
        W::make<KitLabel>(cadre, 38, 38,
                          toolkit::Options{{"text", "?"},
                                           {"corner_radius", 19},
                                           {"fg_color", couleur(c, "surface2")},
                                           {"text_color", couleur(c, "business")},
                                           {"font", police(17, "bold")}})
            ->pack({{"pady", List{20, 8}}});
        creer<KitLabel>(cadre, {{"text", titre},
                                {"text_color", couleur(c, "text")},
                                {"font", police(17, "bold")},
                                {"anchor", "center"},
                                {"justify", "center"},
                                {"wraplength", 600}})
            ->pack({{"fill", "x"}, {"padx", 30}});
        // Only the body scrolls; the title and the close button stay outside. Of the 700 width,
        // the margins of 18 and 12 on each side leave 640, so text wrapped at 600 keeps 40 to
        // spare.
        auto zone = creer<toolkit::KitScrollableFrame>(cadre, {{"fg_color", "transparent"}, {"corner_radius", 0}});
        zone->pack({{"fill", "both"}, {"expand", true}, {"padx", 18}, {"pady", List{12, 6}}});
        creer<KitLabel>(zone, {{"text", corps},
                               {"text_color", couleur(c, "text")},
                               {"font", police(13)},
                               {"justify", "left"},
                               {"anchor", "w"},
                               {"wraplength", 600}})
            ->pack({{"fill", "x"}, {"padx", 12}, {"pady", List{0, 8}}});
        // The window's own button and close protocol store this callback. A strong pointer in it
        // would form a cycle and keep the window's memory after it is closed.
        std::weak_ptr<toolkit::KitToplevel> faible = popup;
        auto fermer = toolkit::Callback([faible] {
            if (auto p = faible.lock()) p->destroy();
        });
        W::make<KitButton>(cadre, 110, 34,
                           toolkit::Options{{"text", libelle(aides, "_close")},
                                            {"corner_radius", 9},
                                            {"fg_color", couleur(c, "business")},
                                            {"hover_color", couleur(c, "business")},
                                            {"text_color", couleur(c, "white")},
                                            {"font", police(13, "bold")},
                                            {"command", fermer}})
            ->pack({{"pady", List{6, 18}}});
        popup->protocol("WM_DELETE_WINDOW", fermer);
        return popup;
    } catch (...) {
        log_exception("Fenêtre d'aide Entreprise :");
        return nullptr;
    }
}

}  // namespace quenza::enterprise
