#include "texts/assistant_texts.h"

#include "texts/text_data.h"
#include "texts/text_table.h"

namespace quenza::texts {

namespace {

Json build_v32() {
    Json table = build_table(data::textes_v32());
    merge_addition(table, build_table(data::textes_v33()));
    return table;
}

const Json* tips_of(const Json& conseils, const std::string& page) {
    auto it = conseils.find(page);
    if (it == conseils.end() || !it->is_array() || it->empty()) return nullptr;
    return &*it;
}

}  // namespace

const Json& TEXTES_V32() {
    static const Json table = build_v32();
    return table;
}

const Json& _masc_textes(Language lang) { return language_map(TEXTES_V32(), lang); }

std::string masc_texte(Language lang, std::string_view key) {
    return table_text(TEXTES_V32(), "TEXTES_V32", lang, key);
}

std::vector<std::string> _masc_conseils_page(Language lang, std::string_view page) {
    std::vector<std::string> tips;
    const Json& map = _masc_textes(lang);
    auto c = map.find("conseils");
    if (c == map.end() || !c->is_object()) return tips;
    const Json* list = tips_of(*c, page.empty() ? std::string("home") : std::string(page));
    if (!list) list = tips_of(*c, "home");
    if (!list) return tips;
    for (const auto& t : *list)
        if (t.is_string()) tips.push_back(t.get<std::string>());
    return tips;
}

}  // namespace quenza::texts
