#include "texts/texts.h"

#include "texts/text_table.h"
#include "sorting/settings.h"
#include "sorting/tables.h"

namespace quenza::texts {

namespace {

// The folder names live with the sorting rules, which create them on disk;
// the text table shows the very same names.
void add_folder_names(Json& table) {
    for (const auto& [lang, names] : CATEGORY_FOLDER_NAMES()) {
        Json cats = Json::object();
        for (const auto& [key, name] : names) cats[key] = name;
        table[lang]["cats"] = std::move(cats);
    }
    for (const auto& [lang, months] : MONTH_NAMES()) {
        Json map = Json::object();
        for (std::size_t i = 0; i < months.size(); ++i) map[std::to_string(i + 1)] = months[i];
        table[lang]["months"] = std::move(map);
    }
    for (const auto& [lang, name] : DUPLICATES_FOLDER_NAMES_BY_LANG()) table[lang]["folder_duplicates"] = name;
}

Json build_texts() {
    Json table = build_table(data::texts());
    add_folder_names(table);
    merge_addition(table, build_table(data::texts_v47()));
    merge_addition(table, build_table(data::texts_v31()));
    merge_addition(table, build_table(data::recovery_texts()));
    return table;
}

const Json& ui_table() {
    static const Json table = build_table(data::ui_texts());
    return table;
}

const Json& design_table() {
    static const Json table = build_table(data::design_texts());
    return table;
}

Json copy_of_language(const Json& table, std::string_view lang) {
    auto it = table.find(std::string(lang));
    if (it == table.end() || !it->is_object()) return Json::object();
    return *it;
}

}  // namespace

const Json& TEXTS() {
    static const Json table = build_texts();
    return table;
}

const Json& texts_map(std::string_view lang) { return language_map(TEXTS(), lang); }

std::string texte(std::string_view lang, std::string_view key, std::string_view fallback) {
    return lookup_text(TEXTS(), lang, key, fallback);
}

const Json& V42_TEXTS() {
    static const Json table = build_table(data::v42_texts());
    return table;
}

std::string _t42(std::string_view lang, std::string_view cle) { return lookup_text(V42_TEXTS(), lang, cle); }

Json _ui_texts(std::string_view lang, std::string_view current_lang) {
    return copy_of_language(ui_table(), lang.empty() ? current_lang : lang);
}

Json _design_texts_base(std::string_view current_lang) { return copy_of_language(design_table(), current_lang); }

Json _design_texts(std::string_view current_lang) { return _design_texts_base(current_lang); }

}  // namespace quenza::texts
