/*
 * Looks up palette colours and required texts, throwing MissingText where an entry is absent, and
 * wraps new KitFont objects as toolkit values.
 */
#include "pages/ui_support.h"

#include "toolkit/fonts.h"

namespace quenza::pages {

toolkit::Value colour(const Palette& palette, std::string_view key) {
    const auto it = palette.find(std::string(key));
    if (it == palette.end()) {
        throw MissingText("couleur absente de la palette : " + std::string(key));
    }
    return it->second;
}

std::string required_text(const Json& table, std::string_view table_name, std::string_view key) {
    // A table that is not an object, an absent key and a value that is not a string all fall
    // through to the single throw below. An empty string is still a string, so it is returned, not
    // refused.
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
