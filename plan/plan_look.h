#pragma once

// The look both plan editors and the plan card give their controls, and the
// small text helpers they share. For plan/ sources only.

#include "platform/json.h"
#include "look/look.h"
#include "notices/alert.h"
#include "toolkit/value.h"
#include "toolkit/variables.h"

#include <memory>
#include <string>
#include <vector>

namespace quenza::plan {

// Colours and fonts as every window reads them.
using look::couleur;
using look::police;

// The text at `cle` of a text table; empty when there is none.
inline std::string texte(const Json& table, const std::string& cle) {
    auto it = table.find(cle);
    return it != table.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Every `motif` in `t` replaced by `valeur`, never inside a replacement.
inline std::string remplacer(std::string t, const std::string& motif, const std::string& valeur) {
    for (std::size_t p = t.find(motif); p != std::string::npos; p = t.find(motif, p + valeur.size())) {
        t.replace(p, motif.size(), valeur);
    }
    return t;
}

inline toolkit::List liste(const std::vector<std::string>& v) {
    toolkit::List out;
    for (const auto& s : v) out.emplace_back(s);
    return out;
}

// An option menu offering `valeurs`, its choice in `variable`.
inline toolkit::Options menu(const look::Palette& c, const std::vector<std::string>& valeurs,
                             const std::shared_ptr<toolkit::StringVar>& variable) {
    return {{"values", liste(valeurs)},
            {"variable", variable},
            {"fg_color", couleur(c, "input")},
            {"button_color", couleur(c, "input")},
            {"button_hover_color", couleur(c, "border")},
            {"dropdown_fg_color", couleur(c, "surface")},
            {"text_color", couleur(c, "text")},
            {"font", police(12)}};
}

// A text entry showing `indication` while empty.
inline toolkit::Options champ(const look::Palette& c, const std::string& indication) {
    return {{"placeholder_text", indication},
            {"font", police(12)},
            {"fg_color", couleur(c, "surface")},
            {"border_color", couleur(c, "border")},
            {"text_color", couleur(c, "text")},
            {"placeholder_text_color", couleur(c, "muted")}};
}

// A button filled with the business colour (apply a template, save).
inline toolkit::Options bouton_plein(const look::Palette& c, const std::string& libelle,
                                     std::shared_ptr<toolkit::KitFont> fonte, toolkit::Callback commande) {
    return {{"text", libelle},
            {"corner_radius", 9},
            {"fg_color", couleur(c, "business")},
            {"hover_color", couleur(c, "business")},
            {"text_color", couleur(c, "white")},
            {"font", std::move(fonte)},
            {"command", std::move(commande)}};
}

// A transparent button with a thin border (add a rule, discard, cancel).
inline toolkit::Options bouton_contour(const look::Palette& c, const std::string& libelle,
                                       std::shared_ptr<toolkit::KitFont> fonte, toolkit::Callback commande) {
    return {{"text", libelle},
            {"corner_radius", 9},
            {"fg_color", "transparent"},
            {"hover_color", couleur(c, "surface2")},
            {"border_width", 1},
            {"border_color", couleur(c, "border")},
            {"text_color", couleur(c, "text")},
            {"font", std::move(fonte)},
            {"command", std::move(commande)}};
}

}  // namespace quenza::plan
