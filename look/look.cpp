#include "look/look.h"

#include "toolkit/fonts.h"

#include <utility>

namespace quenza::look {

using toolkit::List;
using toolkit::Options;
using toolkit::Value;

namespace {

Value paire(const char* clair, const char* sombre) { return List{clair, sombre}; }

}  // namespace

Palette palette_de_repli() {
    return {
        {"bg", paire("#F8FAFC", "#0B1220")},       {"surface", paire("#FFFFFF", "#16233A")},
        {"surface2", paire("#F1F5FB", "#1D2B45")}, {"border", paire("#D9E3F0", "#2B3D5B")},
        {"text", paire("#172A46", "#F8FAFC")},     {"muted", paire("#70819A", "#91A4BF")},
        {"accent", paire("#A78BFA", "#A78BFA")},   {"accent_hover", paire("#9270E8", "#8B6FE8")},
        {"cyan", paire("#93C5FD", "#7DB5F8")},
    };
}

Palette completee(Palette c, const Palette& repli) {
    c.insert(repli.begin(), repli.end());
    return c;
}

Value couleur(const Palette& c, const std::string& nom, const Value& dernier) {
    if (auto it = c.find(nom); it != c.end()) return it->second;
    const Palette repli = palette_de_repli();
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

Options avec(Options base, const Options& suite) {
    base.insert(base.end(), suite.begin(), suite.end());
    return base;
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
