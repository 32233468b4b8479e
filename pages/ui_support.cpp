#include "pages/ui_support.h"

#include "toolkit/fonts.h"

namespace quenza::pages {

toolkit::Value colour(const Palette& palette, std::string_view key) {
    const ColourPair* pair = palette_find(palette, key);
    if (!pair) {
        throw MissingText("couleur absente de la palette : " + std::string(key));
    }
    return toolkit::List{toolkit::Value(pair->light), toolkit::Value(pair->dark)};
}

notices::Couleurs en_couleurs(const Palette& palette) {
    notices::Couleurs out;
    for (const auto& [name, pair] : palette) {
        out[name] = toolkit::Value(toolkit::List{toolkit::Value(pair.light), toolkit::Value(pair.dark)});
    }
    return out;
}

toolkit::Options card(const Palette& c) {
    return {{"fg_color", colour(c, "surface")}, {"corner_radius", 16}, {"border_width", 1},
            {"border_color", colour(c, "border")}};
}

toolkit::Value colour_or(const Palette& palette, std::string_view key, std::string_view literal) {
    const ColourPair* pair = palette_find(palette, key);
    if (!pair) {
        return toolkit::Value(std::string(literal));
    }
    return toolkit::List{toolkit::Value(pair->light), toolkit::Value(pair->dark)};
}

std::string required_text(const Json& table, std::string_view table_name, std::string_view key) {
    if (table.is_object()) {
        auto it = table.find(key);
        if (it != table.end() && it->is_string()) {
            return it->get<std::string>();
        }
    }
    throw MissingText("texte absent de la table " + std::string(table_name) + " : " + std::string(key));
}

toolkit::Value font(int size, bool bold, bool underline) {
    toolkit::Options o{{"size", size}, {"weight", bold ? "bold" : "normal"}};
    if (underline) {
        o.emplace_back("underline", true);
    }
    return std::make_shared<toolkit::KitFont>(o);
}

toolkit::Value font_family(const std::string& family, int size, bool bold) {
    return std::make_shared<toolkit::KitFont>(
        toolkit::Options{{"family", family}, {"size", size}, {"weight", bold ? "bold" : "normal"}});
}

}  // namespace quenza::pages
