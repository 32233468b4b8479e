/*
 * Turns help texts into a modal window in two separate stages. The lookup functions fill a
 * ParametresAide from the text tables for a given language, and _fenetre_aide builds the widgets
 * from that record without knowing which option it explains. The title and Close caption helpers
 * sit between the two, so the per-option differences stay in the record. Nothing is kept between
 * calls apart from the constant fallback colour.
 */
#include "pages/option_help.h"

#include "platform/text_format.h"
#include "texts/page_texts.h"
#include "texts/texts.h"
#include "toolkit/button.h"
#include "toolkit/fonts.h"
#include "toolkit/frame.h"
#include "toolkit/label.h"
#include "toolkit/scrollable.h"

namespace quenza::pages {

using toolkit::KitButton;
using toolkit::KitFont;
using toolkit::KitFrame;
using toolkit::KitLabel;
using toolkit::List;
using toolkit::Options;
using toolkit::Value;
using toolkit::W;

namespace {

// A colour that neither palette has shows in the accent.
const Value accent_de_repli("#A78BFA");

// Size, colours and button size keep the struct defaults, 620x460 and 100 by 32. The caption is
// set here, so these windows show their section's own "close" text instead of the shared
// "btn_close".
ParametresAide depuis_section(texts::Language lang, std::string_view section) {
    ParametresAide p;
    p.titre = texts::texte_page(lang, section, "title");
    p.corps = texts::texte_page(lang, section, "body");
    p.fermer = texts::texte_page(lang, section, "close");
    return p;
}

}  // namespace

std::string titre_fenetre_aide(const std::string& titre, texts::Language lang) {
    return format_text(texts::texte(lang, "help_title"), {{"title", titre}});
}

std::string texte_fermer_aide(const ParametresAide& p, texts::Language lang) {
    // The test is on presence, not on content: a caption that is set but empty is still used as it
    // is.
    return p.fermer ? *p.fermer : texts::texte(lang, "btn_close");
}

std::shared_ptr<toolkit::KitToplevel> _fenetre_aide(const std::shared_ptr<W>& master,
                                                     const look::Palette& palette, texts::Language lang,
                                                     const ParametresAide& p,
                                                     const std::function<void(W&)>& icone) {
    auto popup = W::make<toolkit::KitToplevel>(master);
    popup->title(titre_fenetre_aide(p.titre, lang));
    popup->geometry(p.taille);
    popup->resizable(false, false);
    popup->transient(Value(master));
    // The modal effect comes from this grab. The function does not wait for the window to close:
    // it returns while the help is still open.
    popup->grab_set();
    // icone is empty by default, and calling an empty std::function throws std::bad_function_call,
    // which the catch below may not cover.
    if (icone) {
        try {
            icone(*popup);
        } catch (const toolkit::KitError&) {
            // A window without its icon is still usable.
        }
    }
    // The window's own button and close protocol hold this callback, so capturing a shared_ptr
    // would make the window keep itself alive. Once the window is gone, lock() gives null and the
    // call does nothing.
    std::weak_ptr<toolkit::KitToplevel> faible = popup;
    auto fermer = toolkit::Callback([faible] {
        if (auto w = faible.lock()) w->destroy();
    });

    auto cadre = W::make<KitFrame>(
        popup, Options{{"fg_color", look::couleur(palette, "surface", accent_de_repli)}, {"corner_radius", 0}});
    cadre->pack({{"fill", "both"}, {"expand", true}});
    // The radius of 19 is half of the 38 side, which makes the badge a full circle.
    W::make<KitLabel>(cadre, 38, 38,
                      Options{{"text", "?"},
                              {"corner_radius", 19},
                              {"fg_color", look::couleur(palette, "surface2", accent_de_repli)},
                              {"text_color", look::couleur(palette, p.couleur, accent_de_repli)},
                              {"font", look::police(17, "bold")}})
        ->pack({{"pady", List{24, 12}}});
    W::make<KitLabel>(cadre, Options{{"text", p.titre},
                                     {"text_color", look::couleur(palette, "text", accent_de_repli)},
                                     {"font", look::police(16, "bold")},
                                     {"anchor", "center"}})
        ->pack({{"fill", "x"}, {"padx", 30}});
    // The button is packed before the text, at the bottom: it keeps its
    // room whatever the length of the text, which scrolls in what is left.
    W::make<KitButton>(cadre, p.bouton.first, p.bouton.second,
                       Options{{"text", texte_fermer_aide(p, lang)},
                               {"command", fermer},
                               {"corner_radius", 9},
                               {"fg_color", look::couleur(palette, p.couleur, accent_de_repli)},
                               {"hover_color", look::couleur(palette, p.survol, accent_de_repli)},
                               {"text_color", look::couleur(palette, "white", accent_de_repli)}})
        ->pack({{"side", "bottom"}, {"pady", List{0, 20}}});
    auto zone = W::make<toolkit::KitScrollableFrame>(cadre, Options{{"fg_color", "transparent"}, {"corner_radius", 0}});
    zone->pack({{"fill", "both"}, {"expand", true}, {"padx", 20}, {"pady", List{12, 8}}});
    // The wrap width is fixed and does not follow p.taille. In the 560 wide step window the
    // paddings leave 560 - 2*20 - 2*10 = 500 before any scroll bar, so a narrower window needs a
    // smaller value.
    W::make<KitLabel>(zone, Options{{"text", p.corps},
                                    {"text_color", look::couleur(palette, "muted", accent_de_repli)},
                                    {"font", look::police(14)},
                                    {"justify", "left"},
                                    {"anchor", "w"},
                                    {"wraplength", 490}})
        ->pack({{"fill", "both"}, {"expand", true}, {"padx", 10}});
    // The title bar's close control runs the same callback as the button.
    popup->protocol("WM_DELETE_WINDOW", fermer);
    return popup;
}

std::optional<ParametresAide> aide_etape(int number, texts::Language lang) {
    // Checked before any key is built, so only "step1" to "step4" and their "help_step" twins are
    // looked up.
    if (number < 1 || number > 4) return std::nullopt;
    const std::string n = std::to_string(number);
    std::string titre = texts::texte(lang, "step" + n);
    // Drops the leading number: "3. Dates" becomes "Dates", the 2 skipping the dot and the space.
    // Only the first ". " counts, and a title without one stays whole.
    if (auto pos = titre.find(". "); pos != std::string::npos) titre = titre.substr(pos + 2);
    // fermer stays unset, so the Close button falls back to "btn_close".
    ParametresAide p;
    p.titre = titre;
    p.corps = texts::texte(lang, "help_step" + n);
    p.taille = "560x360";
    p.bouton = {130, 36};
    return p;
}

// The texts are read again on each call, so a language change shows in the next window opened.
ParametresAide aide_nettoyage(texts::Language lang) { return depuis_section(lang, "nettoyage"); }

ParametresAide aide_filtre_nom(texts::Language lang) { return depuis_section(lang, "filtre_nom"); }

}  // namespace quenza::pages
