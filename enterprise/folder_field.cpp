// The folder field of the Enterprise views.

#include "enterprise/display_helpers.h"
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
using toolkit::W;

// Stacks the block from top to bottom: title, help text, then a framed row with the folder and up
// to two buttons. An empty string or an empty function in the arguments leaves out its piece, so a
// field without `commande` and `o.retirer` only displays the path.
EnterpriseWorkspace::ChampDossier EnterpriseWorkspace::_ent_champ_dossier(
    const std::shared_ptr<W>& parent, const std::string& titre, const std::string& chemin,
    std::function<void()> commande, const look::Palette& c, const Json& txt, const OptionsChampDossier& o) {
    auto bloc = creer<KitFrame>(parent, {{"fg_color", "transparent"}});
    bloc->pack({{"fill", "x"}, {"padx", o.padx}, {"pady", List{10, 2}}});
    // Asked for first, yet drawn over the title: in "place" mode _ent_aide makes the button from a
    // timer, once the block is complete. The zeros put it flush in the top right corner.
    if (!o.aide_cle.empty()) {
        _ent_aide(bloc, o.aide_cle, c, "place", 0, 0);
    }
    if (!titre.empty()) {
        creer<KitLabel>(bloc, {{"text", titre},
                               {"font", police(14, "bold")},
                               {"text_color", couleur(c, "text")},
                               {"anchor", "w"}})
            ->pack({{"fill", "x"}});
    }
    if (!o.aide.empty()) {
        creer<KitLabel>(bloc, {{"text", o.aide},
                               {"font", police(12)},
                               {"text_color", couleur(c, "muted")},
                               {"anchor", "w"},
                               {"justify", "left"},
                               {"wraplength", 820}})
            ->pack({{"fill", "x"}, {"pady", List{1, 0}}});
    }
    // This one flag sets the border colour, the font weight, the text colour and the wording, so
    // an empty path shows the "no_folder" text in muted, normal type.
    const bool choisi = !chemin.empty();
    auto cadre = creer<KitFrame>(bloc, {{"fg_color", couleur(c, "input")},
                                        {"corner_radius", 10},
                                        {"border_width", 1},
                                        {"border_color", couleur(c, choisi ? "accent" : "border")}});
    cadre->pack({{"fill", "x"}, {"pady", List{6, 0}}});
    // The label carries the form given by _ent_chemin_court, with an icon in front, so the path
    // should not be read back from it.
    auto etiquette = creer<KitLabel>(
        cadre, {{"text", "\U0001F4C1  " + (choisi ? _ent_chemin_court(chemin) : texte(txt, "no_folder"))},
                {"font", police(13, choisi ? "bold" : "normal")},
                {"text_color", couleur(c, choisi ? "text" : "muted")},
                {"anchor", "w"}});
    // "expand" gives the label the width that the buttons on the right leave free.
    etiquette->pack({{"side", "left"}, {"fill", "x"}, {"expand", true}, {"padx", List{12, 8}}, {"pady", 10}});
    // Packed to the right before the choose button, so it takes the outer right edge and the
    // choose button stands to its left. Its left padding is 0 because the choose button brings 6
    // of its own.
    if (o.retirer) {
        W::make<KitButton>(cadre, 90, 32,
                           toolkit::Options{{"text", texte(txt, "auto_remove")},
                                            {"corner_radius", 8},
                                            {"fg_color", "transparent"},
                                            {"hover_color", couleur(c, "surface2")},
                                            {"border_width", 1},
                                            {"border_color", couleur(c, "border")},
                                            {"text_color", couleur(c, "muted")},
                                            {"font", police(12)},
                                            {"command", toolkit::Callback(o.retirer)}})
            ->pack({{"side", "right"}, {"padx", List{0, 6}}});
    }
    if (commande) {
        // `commande` is this method's own copy and is moved into the button, so it must not be
        // used after this point. `o.retirer` belongs to the caller's constant options and is
        // copied.
        W::make<KitButton>(cadre, 110, 32,
                           toolkit::Options{{"text", o.bouton.empty() ? texte(txt, "auto_choose") : o.bouton},
                                            {"corner_radius", 8},
                                            {"fg_color", couleur(c, "business")},
                                            {"hover_color", couleur(c, "business")},
                                            {"text_color", couleur(c, "white")},
                                            {"font", police(13, "bold")},
                                            {"command", toolkit::Callback(std::move(commande))}})
            ->pack({{"side", "right"}, {"padx", 6}});
    }
    // Label first, then frame: the order must match the fields of ChampDossier.
    return {etiquette, cadre};
}

}  // namespace quenza::enterprise
