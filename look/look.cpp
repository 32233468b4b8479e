/*
 * Turns colour names into toolkit values and bundles them into option lists for cards and buttons.
 * Each style function asks couleur for its colours, so a partial or empty palette still gives a
 * complete style, the gaps filled from palette(). Nothing is kept between calls, and every result
 * is a new object the caller may change.
 */
#include "look/look.h"

#include "toolkit/fonts.h"

#include <utility>

namespace quenza::look {

using toolkit::Options;
using toolkit::Value;

// insert skips names already present, so the colours of `c` win over those of `repli`.
Palette completee(Palette c, const Palette& repli) {
    c.insert(repli.begin(), repli.end());
    return c;
}

Value couleur(const Palette& c, const std::string& nom, const Value& dernier) {
    if (auto it = c.find(nom); it != c.end()) return it->second;
    // Only a miss pays for building the whole palette; the colour is returned by value, so it
    // outlives this local map.
    const Palette repli = palette();
    auto r = repli.find(nom);
    return r != repli.end() ? r->second : dernier;
}

Value couleur_ou(const Palette& c, const std::string& nom, const Value& litteral) {
    auto it = c.find(nom);
    return it != c.end() ? it->second : litteral;
}

std::shared_ptr<toolkit::KitFont> police(int taille, const char* poids) {
    return std::make_shared<toolkit::KitFont>(Options{{"size", taille}, {"weight", poids}});
}

// Nothing is merged: a key given in both lists stands twice, the one of `base` first.
Options avec(Options base, const Options& suite) {
    base.insert(base.end(), suite.begin(), suite.end());
    return base;
}

Options carte(const Palette& c, int rayon) {
    return {{"fg_color", couleur(c, "surface")},
            {"corner_radius", rayon},
            {"border_width", 1},
            {"border_color", couleur(c, "border")}};
}

Options bouton_contour_metier(const Palette& c, int taille_police) {
    return {{"corner_radius", 9},
            {"fg_color", "transparent"},
            {"hover_color", couleur(c, "surface2")},
            {"border_width", 1},
            {"border_color", couleur(c, "business")},
            {"text_color", couleur(c, "business")},
            {"font", police(taille_police, "bold")}};
}

Options couleurs_bouton_mode(const Palette& c, bool choisi) {
    return {{"fg_color", couleur(c, choisi ? "accent" : "surface2")},
            {"hover_color", couleur(c, choisi ? "accent_hover" : "border")},
            {"text_color", couleur(c, choisi ? "white" : "accent")},
            {"text_color_disabled", couleur(c, choisi ? "white" : "muted")}};
}

Options bouton_mode(const Palette& c, bool choisi) {
    Options o{{"corner_radius", 8}, {"font", police(13, "bold")}};
    for (auto& entree : couleurs_bouton_mode(c, choisi)) {
        if (entree.first != "text_color_disabled") o.push_back(std::move(entree));
    }
    return o;
}

}  // namespace quenza::look
