/*
 * Builds the interface text tables on first use and answers lookups in them by language and key.
 * The main table is assembled in layers: base texts, then folder and month names taken from the
 * sorting rules, then the additions, each able to override what came before. The finished tables
 * are constant statics, so references into them stay valid and can be read from several threads.
 * Lookups of single texts fall back to French and then to the key itself.
 */
#include "texts/texts.h"

#include "sorting/settings.h"
#include "sorting/tables.h"
#include "texts/text_data.h"
#include "texts/text_table.h"

namespace quenza::texts {

namespace {

// The folder names live with the sorting rules, which create them on disk;
// the text table shows the very same names.
void add_folder_names(Json& table) {
    // The names overwrite any `cats` the base texts hold for that language. Indexing by language
    // also creates the entry when the base table has none.
    for (const auto& [lang, names] : CATEGORY_FOLDER_NAMES()) {
        Json cats = Json::object();
        for (const auto& [key, name] : names) cats[key] = name;
        table[lang]["cats"] = std::move(cats);
    }
    for (const auto& [lang, months] : MONTH_NAMES()) {
        Json map = Json::object();
        // Month keys are strings counted from 1 without padding: index 0 is stored under "1",
        // index 8 under "9".
        for (std::size_t i = 0; i < months.size(); ++i) map[std::to_string(i + 1)] = months[i];
        table[lang]["months"] = std::move(map);
    }
    // This one is a plain string, so `texte` can read it, while `cats` and `months` are maps to be
    // reached through `texts_map`.
    for (const auto& [lang, name] : DUPLICATES_FOLDER_NAMES_BY_LANG()) table[lang]["folder_duplicates"] = name;
}

// The order is the priority: a key present in both `texts_v47` and `texts_engine` ends with the
// value from `texts_engine`. As the folder names go in before the additions, an addition that
// holds `cats` would replace that map whole.
Json build_texts() {
    Json table = build_table(data::texts());
    add_folder_names(table);
    merge_addition(table, build_table(data::texts_v47()));
    merge_addition(table, build_table(data::texts_v31()));
    merge_addition(table, build_table(data::recovery_texts()));
    merge_addition(table, build_table(data::texts_engine()));
    merge_addition(table, build_table(data::data_files_texts()));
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

}  // namespace

// The first call parses and merges everything; later calls only return the reference. Concurrent
// first calls wait until the table is complete.
const Json& TEXTS() {
    static const Json table = build_texts();
    return table;
}

const Json& texts_map(Language lang) { return language_map(TEXTS(), lang); }

std::string texte(Language lang, std::string_view key) { return table_text(TEXTS(), "TEXTS", lang, key); }

// The French fallback takes the whole list and never fills in single items. An empty list counts
// as found, so an empty result alone does not tell a missing key from an empty list; only the
// missing key is recorded.
std::vector<std::string> texte_liste(Language lang, std::string_view key) {
    auto list_of = [&](const Json& map) -> const Json* {
        auto it = map.find(key);
        return (it != map.end() && it->is_array()) ? &*it : nullptr;
    };
    const Json* list = list_of(texts_map(lang));
    if (!list) list = list_of(texts_map(FR));
    std::vector<std::string> out;
    if (!list) {
        missing_text("TEXTS", key);
        return out;
    }
    // An item that is not a string becomes an empty one instead of being skipped, so positions
    // still match the table's list.
    for (const Json& t : *list) out.push_back(t.is_string() ? t.get<std::string>() : std::string());
    return out;
}

// A missing text still gives a title: if `step3` is nowhere, the key comes back and the result is
// "3. step3".
std::string titre_etape(Language lang, int number) {
    std::string t = texte(lang, "step" + std::to_string(number));
    // The table's own number, if any, is replaced by the step's.
    std::size_t i = 0;
    while (i < t.size() && t[i] >= '0' && t[i] <= '9') ++i;
    // Digits are removed only when ". " follows them. With number 3, "12. Sort" has i = 2, loses 4
    // characters and becomes "3. Sort", while "2024 files" stays whole as "3. 2024 files".
    if (i > 0 && t.compare(i, 2, ". ") == 0) t.erase(0, i + 2);
    return std::to_string(number) + ". " + t;
}

const Json& V42_TEXTS() {
    static const Json table = build_table(data::v42_texts());
    return table;
}

std::string _t42(Language lang, std::string_view cle) { return table_text(V42_TEXTS(), "V42_TEXTS", lang, cle); }

// Returns a copy of the whole language map, so the caller may change it without touching the
// shared table. For a single text `ui_texte` avoids that copy.
Json _ui_texts(Language lang) { return language_map(ui_table(), lang); }

std::string ui_texte(Language lang, std::string_view key) { return table_text(ui_table(), "_ui_texts", lang, key); }

Json _design_texts_base(Language lang) { return language_map(design_table(), lang); }

Json _design_texts(Language lang) { return _design_texts_base(lang); }

const Json& UI_TEXTS() { return ui_table(); }

const Json& DESIGN_TEXTS() { return design_table(); }

// Missing keys are recorded under "_design_texts", the name to look for in `missing_texts()`, not
// under `DESIGN_TEXTS`.
std::string design_texte(Language lang, std::string_view key) {
    return table_text(design_table(), "_design_texts", lang, key);
}

std::string remplacer(std::string texte, std::string_view motif, std::string_view valeur) {
    // An empty `motif` is found at every position, so with a non-empty `valeur` the loop would
    // insert forever.
    if (motif.empty()) {
        return texte;
    }
    std::size_t pos = 0;
    while ((pos = texte.find(motif, pos)) != std::string::npos) {
        texte.replace(pos, motif.size(), valeur);
        // The search resumes after the inserted value, so a `valeur` that contains `motif` is not
        // expanded again: replacing "a" by "aa" in "aba" gives "aabaa" and ends. Text joined by a
        // removal is not matched again either: removing "ab" from "aabb" leaves "ab".
        pos += valeur.size();
    }
    return texte;
}

}  // namespace quenza::texts
