// The mode choice screen and the mode strip of the Enterprise page.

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

// Draws the choice between working alone and in a team as two cards side by side. Nothing is
// stored here: a click hands the mode to _ent_choisir_mode.
void EnterpriseWorkspace::_ent_vue_choix(const std::shared_ptr<W>& page, const look::Palette& c,
                                         const Json& txt) {
    auto zone = creer<KitFrame>(page, {{"fg_color", "transparent"}});
    zone->pack({{"fill", "x"}, {"padx", 28}, {"pady", List{4, 28}}});
    _ent_aide(zone, "choix", c, "place", 8);
    creer<KitLabel>(zone, {{"text", texte(txt, "choice_title")},
                           {"font", police(20, "bold")},
                           {"text_color", couleur(c, "text")},
                           {"anchor", "w"}})
        ->pack({{"fill", "x"}, {"pady", List{4, 2}}});
    creer<KitLabel>(zone, {{"text", texte(txt, "choice_later")},
                           {"font", police(13)},
                           {"text_color", couleur(c, "muted")},
                           {"anchor", "w"}})
        ->pack({{"fill", "x"}, {"pady", List{0, 14}}});

    auto cartes = creer<KitFrame>(zone, {{"fg_color", "transparent"}});
    cartes->pack({{"fill", "x"}});
    // Equal weights and a shared "uniform" group keep both columns the same width, whatever the
    // length of their texts.
    for (int col : {0, 1}) {
        cartes->grid_columnconfigure(col, {{"weight", 1}, {"uniform", "choix"}});
    }

    // A team mode in force wins over the saved choice. Otherwise the configuration decides, so the
    // team card is marked when `choix` is "equipe" even though the mode in force is not; a value
    // matching neither entry marks no card.
    const std::string actuel = equipe_->_equipe_mode() == "equipe" ? std::string("equipe") : ent_config().equipe.choix;
    // `titre` and `detail` are keys into the page's texts, while `icone` is shown as it stands.
    // `mode` is both compared with the current choice and passed on by the click.
    struct Entree {
        const char* mode;
        const char* icone;
        const char* titre;
        const char* detail;
    };
    const Entree entrees[] = {
        {"solo", "\U0001F4BB", "choice_solo_t", "choice_solo_d"},
        {"equipe", "\U0001F5A5  \U0001F5A5  \U0001F5A5", "choice_team_t", "choice_team_d"},
    };
    // The bound must follow the number of entries and the columns configured above, since it
    // indexes the array directly.
    for (int colonne = 0; colonne < 2; ++colonne) {
        const Entree& e = entrees[colonne];
        const bool choisi = actuel == e.mode;
        auto carte = creer<KitFrame>(cartes, {{"fg_color", couleur(c, "surface")},
                                              {"corner_radius", 16},
                                              {"border_width", choisi ? 2 : 1},
                                              {"border_color", couleur(c, choisi ? "business" : "border")}});
        // "nsew" stretches both cards to the height of the taller one. The inner paddings of 10
        // and 10 make a gap of 20 between them, with none at the outer edges.
        carte->grid({{"row", 0},
                     {"column", colonne},
                     {"sticky", "nsew"},
                     {"padx", colonne == 0 ? List{0, 10} : List{10, 0}}});
        creer<KitLabel>(carte, {{"text", e.icone}, {"font", police(30)}, {"text_color", couleur(c, "text")},
                                {"anchor", "w"}})
            ->pack({{"fill", "x"}, {"padx", 22}, {"pady", List{22, 6}}});
        creer<KitLabel>(carte, {{"text", texte(txt, e.titre)},
                                {"font", police(18, "bold")},
                                {"text_color", couleur(c, "text")},
                                {"anchor", "w"}})
            ->pack({{"fill", "x"}, {"padx", 22}});
        creer<KitLabel>(carte, {{"text", texte(txt, e.detail)},
                                {"font", police(13)},
                                {"text_color", couleur(c, "muted")},
                                {"anchor", "w"},
                                {"justify", "left"},
                                {"wraplength", 360}})
            ->pack({{"fill", "x"}, {"padx", 22}, {"pady", List{6, 16}}});
        // The callback needs its own string: `e` refers to a local array that is gone by the time
        // of a click.
        const std::string mode = e.mode;
        // The chosen card changes its caption but keeps its command, so a click on it calls
        // _ent_choisir_mode again with the same mode. The strip below behaves differently.
        creer<KitButton>(carte, {{"text", choisi ? "\u2713  " + texte(txt, "choice_chosen") : texte(txt, "choice_btn")},
                                 {"height", 40},
                                 {"corner_radius", 10},
                                 {"fg_color", couleur(c, "business")},
                                 {"hover_color", couleur(c, "business")},
                                 {"text_color", couleur(c, "white")},
                                 {"font", police(14, "bold")},
                                 {"command", toolkit::Callback([this, mode] { _ent_choisir_mode(mode); })}})
            ->pack({{"fill", "x"}, {"padx", 22}, {"pady", List{0, 22}}});
    }
}

// Draws the strip that shows the mode and switches it. The current button follows the `mode`
// argument alone, not the configuration; a value other than "solo" or "equipe" leaves both buttons
// clickable and neither marked.
void EnterpriseWorkspace::_ent_bandeau_mode(const std::shared_ptr<W>& page, const look::Palette& c,
                                            const Json& txt, const std::string& mode) {
    auto ligne = creer<KitFrame>(page, look::carte(c, 12));
    ligne->pack({{"fill", "x"}, {"padx", 28}, {"pady", List{0, 12}}});
    creer<KitLabel>(ligne, {{"text", texte(txt, "mode_label")},
                            {"font", police(13, "bold")},
                            {"text_color", couleur(c, "muted")}})
        ->pack({{"side", "left"}, {"padx", List{16, 10}}, {"pady", 10}});
    // The list holds plain literals, and each turn makes a string from one, which the callback
    // then copies.
    for (const std::string m : {"solo", "equipe"}) {
        const bool courant = m == mode;
        const std::string libelle =
            m == "solo" ? "\U0001F4BB  " + texte(txt, "mode_solo") : "\U0001F5A5  " + texte(txt, "mode_team");
        // The current mode's button keeps this empty command, so clicking it neither chooses the
        // mode again nor triggers the work that goes with a change.
        toolkit::Callback commande = [] {};
        if (!courant) {
            commande = [this, m] { _ent_choisir_mode(m); };
        }
        // The current button is filled and has no border; the other is transparent with a border
        // of 1. Value("transparent") gives both branches of the colour choice a common type.
        creer<KitButton>(ligne, {{"text", courant ? "\u2713  " + libelle : libelle},
                                 {"height", 34},
                                 {"corner_radius", 9},
                                 {"fg_color", courant ? couleur(c, "business") : Value("transparent")},
                                 {"hover_color", couleur(c, courant ? "business" : "surface2")},
                                 {"border_width", courant ? 0 : 1},
                                 {"border_color", couleur(c, "border")},
                                 {"text_color", couleur(c, courant ? "white" : "text")},
                                 {"font", police(13, "bold")},
                                 {"command", commande}})
            ->pack({{"side", "left"}, {"padx", List{0, 8}}, {"pady", 8}});
    }
    // In "row" mode only the last argument counts: 16 is the space kept at the right edge, while
    // 12 and -16 are ignored. The button is packed before the mode label, the first packed child
    // of the strip.
    _ent_aide(ligne, "mode", c, "row", 12, -16, 16);
}

}  // namespace quenza::enterprise
