/*
 * Assembles the help page's FAQ by layering four tables, each parsed once and then kept. A fresh
 * copy of the built-in table is patched category by category, then the plan section and the
 * Enterprise section are appended to every language whose content has a readable shape. The order
 * matters: patches address categories and questions by zero-based position, so they must run on
 * the built-in list before anything else changes it. Patches and sections both fall back to
 * English per language. Only "categories" is ever rewritten; the other keys of a language pass
 * through untouched.
 */
#include "texts/faq.h"

#include "texts/text_data.h"
#include "texts/text_table.h"

#include <optional>

namespace quenza::texts {

namespace {


// The language's entry when present and not empty, else the English one.
const Json* entry_or_english(const Json& table, const std::string& lang) {
    auto it = table.find(lang);
    // A null, an empty array and an empty object all count as empty here and lead to English. The
    // English entry itself is returned as it stands, even when empty, so null means only that the
    // table has no "EN" key.
    if (it != table.end() && !it->empty()) return &*it;
    it = table.find("EN");
    return it != table.end() ? &*it : nullptr;
}

// Booleans, strings and floating-point numbers such as 2.0 are refused, so the later get to a
// 64-bit integer cannot throw or truncate.
bool is_position(const Json& v) { return v.is_number_integer() || v.is_number_unsigned(); }

// The patched category list of one language, or nullopt when the content
// or a patch has a shape the patching cannot read; then nothing of that
// language changes, not even the patches before the faulty one.
std::optional<Json> patched_categories(const Json& content, const Json& patches) {
    // All work happens on a local copy of the categories, which is what lets a late failure
    // discard the patches already applied.
    if (!content.is_object() || !patches.is_array()) return std::nullopt;
    Json cats = Json::array();
    auto found = content.find("categories");
    // Content without "categories" is not an error: it yields an empty list, and patches with
    // well-formed positions then find no category and are skipped.
    if (found != content.end()) {
        if (!found->is_array()) return std::nullopt;
        for (const auto& cat : *found) {
            // Each category must be exactly [title, questions]. The loop below indexes cat[1] as
            // an array without checking again.
            if (!cat.is_array() || cat.size() != 2 || !cat[1].is_array()) return std::nullopt;
            cats.push_back(Json::array({cat[0], cat[1]}));
        }
    }
    // Looked up in a pass of its own so that the answer is known wherever it stands among the
    // patches, even after the "liste" entry that uses it. If it occurs twice, the last one wins.
    // The pointer refers into `patches`, which stays unmodified throughout.
    const Json* tri_reco = nullptr;
    for (const auto& entry : patches)
        if (entry.is_array() && entry.size() == 2 && entry[0] == "tri_reco") tri_reco = &entry[1];

    // Patches apply in table order, so a [category, question] patch placed after a "liste" patch
    // for the same category addresses the new list, not the old one.
    for (const auto& entry : patches) {
        if (!entry.is_array() || entry.size() != 2) return std::nullopt;
        const Json& key = entry[0];
        const Json& value = entry[1];
        // Text keys such as "tri_reco" are no positions; they were either used by the pass above
        // or have no effect.
        if (!key.is_array()) continue;
        // A malformed key rejects the whole language, whereas a well-formed position that is out
        // of range only skips its own patch. The second half of the key is examined only once the
        // category is known to exist.
        if (key.size() != 2 || !is_position(key[0])) return std::nullopt;
        const auto cat_pos = key[0].get<std::int64_t>();
        // A negative position is passed over rather than counted from the end.
        if (cat_pos < 0 || cat_pos >= static_cast<std::int64_t>(cats.size())) continue;
        Json& cat = cats[static_cast<std::size_t>(cat_pos)];
        Json& questions = cat[1];
        if (key[1] == "liste") {
            if (!value.is_array()) return std::nullopt;
            Json list = value;
            // The old question at position 7, the eighth, survives the replacement and moves to
            // the end. With ten old questions and a new list of five, the result has six: the five
            // new ones at 0 to 4 and the old number 7 at position 5. An old list of seven or fewer
            // is replaced outright.
            if (questions.size() > 7) {
                // Copied before the assignment below overwrites the list it lives in.
                Json kept = questions[7];
                // Only the answer is exchanged; the question keeps its wording. Without a
                // "tri_reco" entry, or when the kept item is not a [question, answer] pair, it is
                // carried over unchanged.
                if (tri_reco && kept.is_array() && kept.size() == 2) kept[1] = *tri_reco;
                list.push_back(std::move(kept));
            }
            questions = std::move(list);
            continue;
        }
        if (!is_position(key[1])) return std::nullopt;
        const auto q_pos = key[1].get<std::int64_t>();
        if (q_pos < 0 || q_pos >= static_cast<std::int64_t>(questions.size())) continue;
        // Replaces the whole item, question and answer together; the shape of `value` is not
        // checked here.
        questions[static_cast<std::size_t>(q_pos)] = value;
    }
    return cats;
}

}  // namespace

// Parsed on the first call and shared from then on, so callers may hold the reference for the life
// of the program.
const Json& FAQ_V47() {
    static const Json table = build_table(data::faq_v47());
    return table;
}

const Json& PLAN_FAQ() {
    static const Json table = build_table(data::plan_faq());
    return table;
}

const Json& ENT_FAQ() {
    static const Json table = build_table(data::ent_faq());
    return table;
}

// Returns by value on purpose of use: the caller patches and extends its copy while the parsed
// table stays as built, so each assembly starts from the same text.
Json _faq_data_base() {
    static const Json table = build_table(data::faq_base());
    return table;
}

Json& _faq_appliquer_v47(Json& data, const Json& patches) {
    if (!data.is_object()) return data;
    // Iterates by reference and writes only inside each language's content, never adding or
    // removing a language, so the iteration stays valid.
    for (auto& [lang, content] : data.items()) {
        // A language without patches of its own receives the English ones, which fit only if its
        // categories and questions stand in the same order as the English ones.
        const Json* lang_patches = patches.is_object() ? entry_or_english(patches, lang) : nullptr;
        if (!lang_patches) continue;
        // On nullopt the assignment is skipped and the old categories stay. Content that had no
        // "categories" key gains one here, possibly an empty array.
        if (auto cats = patched_categories(content, *lang_patches)) content["categories"] = std::move(*cats);
    }
    return data;
}

Json& _faq_appliquer_v47(Json& data) { return _faq_appliquer_v47(data, FAQ_V47()); }

Json _faq_data() {
    Json data = _faq_data_base();
    // Must come before the sections are appended: otherwise a patch whose position lies just past
    // the built-in categories would hit a section instead of being skipped.
    _faq_appliquer_v47(data);
    for (auto& [lang, content] : data.items()) {
        if (!content.is_object()) continue;
        Json cats = Json::array();
        auto found = content.find("categories");
        if (found != content.end()) {
            // A "categories" value that is not an array is left alone, and that language receives
            // neither section.
            if (!found->is_array()) continue;
            cats = *found;
        }
        // The plan section always precedes the Enterprise one. With the eight built-in categories
        // at 0 to 7, they land at 8 and 9. A table with neither the language nor English adds
        // nothing, and the next section moves up by one.
        if (const Json* plan = entry_or_english(PLAN_FAQ(), lang)) cats.push_back(*plan);
        if (const Json* ent = entry_or_english(ENT_FAQ(), lang)) cats.push_back(*ent);
        content["categories"] = std::move(cats);
    }
    return data;
}

const Json& faq_content(const Json& data, Language lang) { return language_map(data, lang); }

}  // namespace quenza::texts
