#pragma once

// The organise page's help windows: one modal window with a "?" badge, a
// title, the text and a Close button, shared by the step help, the clean-up
// option, the name filter and the custom dates. The text scrolls when it is
// longer than the window, so the Close button always stays in view.

#include "notices/alert.h"
#include "texts/language.h"
#include "toolkit/toplevel.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace quenza::pages {

struct ParametresAide {
    std::string titre;
    std::string corps;
    std::optional<std::string> fermer;  // none: the table's "btn_close"
    std::string taille = "620x460";
    std::string couleur = "accent";     // palette key of the badge and the button
    std::string survol = "accent_hover";
    std::pair<int, int> bouton{100, 32};
};

// Window title and Close caption of a help window.
std::string titre_fenetre_aide(const std::string& titre, texts::Language lang);
std::string texte_fermer_aide(const ParametresAide& p, texts::Language lang);

// Opens the window, modal over `master`; returns it.
std::shared_ptr<toolkit::KitToplevel> _fenetre_aide(const std::shared_ptr<toolkit::W>& master,
                                                     const look::Palette& palette, texts::Language lang,
                                                     const ParametresAide& p,
                                                     const std::function<void(toolkit::W&)>& icone = {});

// The help of an organise step (1 to 4); none for any other number.
std::optional<ParametresAide> aide_etape(int number, texts::Language lang);

// The help windows of the clean-up option and of the name filter.
ParametresAide aide_nettoyage(texts::Language lang);
ParametresAide aide_filtre_nom(texts::Language lang);

}  // namespace quenza::pages
