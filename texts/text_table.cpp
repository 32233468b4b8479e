#include "texts/text_table.h"

#include <cstdlib>

namespace quenza::texts {

Json build_table(const data::Chunks& chunks) {
    Json table = Json::object();
    for (const auto& chunk : chunks) {
        auto parsed = parse_json(chunk.json);
        // The chunks are compiled in; a broken one is caught by the table
        // tests, and there is nothing sensible to show without it.
        if (!parsed) std::abort();
        table[chunk.lang] = std::move(*parsed);
    }
    return table;
}

const Json& language_map(const Json& table, std::string_view lang) {
    static const Json empty = Json::object();
    if (!table.is_object()) return empty;
    auto it = table.find(std::string(lang));
    if (it != table.end() && it->is_object()) return *it;
    it = table.find("FR");
    if (it != table.end() && it->is_object()) return *it;
    return empty;
}

std::string text_in(const Json& map, std::string_view key, std::string_view fallback) {
    if (map.is_object()) {
        auto it = map.find(std::string(key));
        if (it != map.end() && it->is_string()) return it->get<std::string>();
    }
    return std::string(fallback);
}

std::string lookup_text(const Json& table, std::string_view lang, std::string_view key,
                        std::string_view fallback) {
    const Json& map = language_map(table, lang);
    if (map.is_object()) {
        auto it = map.find(std::string(key));
        if (it != map.end() && it->is_string()) return it->get<std::string>();
    }
    return text_in(language_map(table, "FR"), key, fallback);
}

void merge_addition(Json& table, const Json& addition) {
    if (!table.is_object()) table = Json::object();
    if (!addition.is_object()) return;
    for (const auto& [lang, map] : addition.items()) {
        Json& target = table[lang];
        if (!target.is_object()) target = Json::object();
        if (!map.is_object()) continue;
        for (const auto& [key, value] : map.items()) target[key] = value;
    }
}

}  // namespace quenza::texts
