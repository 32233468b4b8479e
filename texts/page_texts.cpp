/*
 * Serves the page texts by language, section and key. The raw chunks are built into one JSON table
 * on first use, and the first section lookup flattens that table into plain string maps, one set
 * per language. Section lookups return references into these maps, while single texts are returned
 * as copies. An unknown section yields an empty table, and an unknown key goes through
 * missing_text.
 */
#include "texts/page_texts.h"

#include "texts/text_data.h"
#include "texts/text_table.h"

#include <array>

namespace quenza::texts {

namespace {

using Sections = std::map<std::string, TableTextes, std::less<>>;

// Every section of every language as plain maps, made once.
const std::array<Sections, 5>& sections() {
    // The lambda runs once, on the first call, and C++ makes other threads wait for it. Afterwards
    // the maps are only read, which is what lets references to them be handed out.
    static const std::array<Sections, 5> all = [] {
        std::array<Sections, 5> out;
        for (const Language lang : Language::all()) {
            // Slots are chosen by the numeric id, the same index textes_section uses to read them
            // back.
            Sections& s = out[static_cast<std::size_t>(lang.id())];
            for (const auto& [name, map] : language_map(TEXTES_PAGES(), lang).items()) {
                TableTextes t;
                // A section that is not an object becomes an empty table, and a value that is not
                // a string is left out. Neither raises an error here; a later texte_page call for
                // such a key ends in missing_text.
                if (map.is_object())
                    for (const auto& [k, v] : map.items())
                        if (v.is_string()) t.emplace(k, v.get<std::string>());
                s.emplace(name, std::move(t));
            }
        }
        return out;
    }();
    return all;
}

}  // namespace

const Json& TEXTES_PAGES() {
    static const Json table = build_table(data::page_texts());
    return table;
}

const TableTextes& textes_section(Language lang, std::string_view section) {
    // Shared by all failed lookups, so the returned reference stays valid even when the section
    // does not exist.
    static const TableTextes empty;
    const Sections& s = sections()[static_cast<std::size_t>(lang.id())];
    // Sections uses std::less<>, so find takes the string_view directly, without building a
    // string.
    auto it = s.find(section);
    return it != s.end() ? it->second : empty;
}

std::string texte_page(Language lang, std::string_view section, std::string_view key) {
    const TableTextes& t = textes_section(lang, section);
    // TableTextes has the default comparison, so its find needs a real std::string, unlike the
    // section lookup.
    auto it = t.find(std::string(key));
    if (it != t.end()) return it->second;
    // The key is reported with its section, for example "garde.titre" under the name TEXTES_PAGES.
    return missing_text("TEXTES_PAGES", std::string(section) + "." + std::string(key));
}

// Three separate lookups in the "garde" section. The message still contains {n}, so the caller has
// to put in the number of files before showing it.
TextesGarde textes_garde(Language lang) {
    return {texte_page(lang, "garde", "titre"), texte_page(lang, "garde", "message"),
            texte_page(lang, "garde", "action")};
}

// These three return references to the static maps, which last as long as the program, so callers
// need not copy them. A key absent from such a table is the caller's to handle, since missing_text
// is reached only through texte_page.
const TableTextes& _date_personnalisee_textes(Language lang) { return textes_section(lang, "date_personnalisee"); }
const TableTextes& _nettoyage_textes(Language lang) { return textes_section(lang, "nettoyage"); }
const TableTextes& _filtre_nom_textes(Language lang) { return textes_section(lang, "filtre_nom"); }

// Both launch refusals come from the "lancement" section and are returned as copies.
std::string _message_aucune_action(Language lang) { return texte_page(lang, "lancement", "aucune_action"); }
std::string _message_emplacement_protege(Language lang) {
    return texte_page(lang, "lancement", "emplacement_protege");
}

}  // namespace quenza::texts
