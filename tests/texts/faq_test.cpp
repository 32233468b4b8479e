// FAQ assembly: counts, patch positions, fallbacks and the patch rules.

#include "texts/faq.h"

#include <gtest/gtest.h>

namespace quenza::texts {
namespace {

// The order counts: AssembledCountsAndOrder compares this list with the order in which the
// assembled object yields its keys. It is not alphabetical, so a Json type that sorted its keys
// would fail there.
const std::vector<std::string> kLangs = {"FR", "EN", "ES", "IT", "PT"};

Json qa(const char* q, const char* a) { return Json::array({q, a}); }
// Gives [title, [[q0, a0], [q1, a1], ...]], the shape the FAQ tables use. Questions are numbered
// from zero, so an expected result can show which one survived a patch: "q7" is the eighth. The
// list grows by push_back because a braced list of string-led pairs would be read as a Json
// object.
Json category(const char* title, int n) {
    Json list = Json::array();
    for (int i = 0; i < n; ++i) list.push_back(qa(("q" + std::to_string(i)).c_str(), ("a" + std::to_string(i)).c_str()));
    return Json::array({title, list});
}
Json content_with(std::initializer_list<Json> cats) {
    Json list = Json::array();
    for (const auto& cat : cats) list.push_back(cat);
    Json c = Json::object();
    c["categories"] = std::move(list);
    return c;
}

TEST(Faq, AssembledCountsAndOrder) {
    const Json data = _faq_data();
    std::vector<std::string> langs;
    for (const auto& [lang, content] : data.items()) langs.push_back(lang);
    ASSERT_EQ(langs, kLangs);
    // Sizes of categories 0 to 8. They add up to 38, and the nine questions of category 9, checked
    // apart, bring the total to 47. A question added to one of these categories has to change both
    // its count here and the total.
    const std::vector<std::size_t> counts = {4, 4, 4, 3, 4, 4, 4, 4, 7};
    for (const auto& lang : kLangs) {
        const Json& cats = data.at(lang).at("categories");
        // An ASSERT, because the lines below index up to cats[9], and operator[] on a const Json
        // array does not check its bounds.
        ASSERT_EQ(cats.size(), 10u) << lang;
        std::size_t total = 0;
        for (std::size_t i = 0; i < counts.size(); ++i) {
            EXPECT_EQ(cats[i][1].size(), counts[i]) << lang << " category " << i;
            total += cats[i][1].size();
        }
        // Every language answers the same nine Enterprise questions.
        EXPECT_EQ(cats[9][1].size(), 9u) << lang;
        total += cats[9][1].size();
        EXPECT_EQ(total, 47u) << lang;
        EXPECT_EQ(cats[8], PLAN_FAQ().at(lang)) << lang;
        EXPECT_EQ(cats[9], ENT_FAQ().at(lang)) << lang;
    }
    EXPECT_EQ(data.at("FR").at("categories")[8][0], "Plan de rangement");
    EXPECT_EQ(data.at("IT").at("categories")[8][0], "Piano di archiviazione");
    EXPECT_EQ(data.at("PT").at("categories")[9][0], "Empresa: automático, equipa e anulação");
    EXPECT_EQ(data.at("FR").at("search"), "Rechercher dans les questions…");
    EXPECT_EQ(data.at("EN").at("no_result"), "No question matches your search.");
    // Compares addresses: an unknown code reads the French entry inside `data` itself, so the
    // result is valid only as long as `data` lives.
    EXPECT_EQ(&faq_content(data, Language("DE")), &data.at("FR"));
}

TEST(Faq, PatchesSitAtTheirPositionsInEveryLanguage) {
    // Each position is [category, question], both counted from zero. The comparison covers their
    // order too, so moving a patch within a table fails even if its effect is the same.
    const Json expected_keys = Json::parse("[[0,0],[0,3],[2,3],[4,0],[4,2],[6,0],[7,2],[7,3]]");
    const Json base = _faq_data_base();
    const Json data = _faq_data();
    for (const auto& lang : kLangs) {
        const Json& patches = FAQ_V47().at(lang);
        Json keys = Json::array();
        // A patch is [position, [question, answer]]: p[0] is where it goes and p[1] the pair that
        // replaces what was there.
        for (const auto& p : patches) keys.push_back(p[0]);
        EXPECT_EQ(keys, expected_keys) << lang;
        for (const auto& p : patches) {
            const auto c = p[0][0].get<std::size_t>(), q = p[0][1].get<std::size_t>();
            EXPECT_EQ(data.at(lang).at("categories")[c][1][q], p[1]) << lang << c << q;
            // The answer before patching must differ from the patch's, or the check above would
            // also pass if nothing had been applied.
            EXPECT_NE(base.at(lang).at("categories")[c][1][q][1], p[1][1]) << lang << c << q;
        }
    }
    // French and English patches only change the answer.
    for (const char* lang : {"FR", "EN"})
        for (const auto& p : FAQ_V47().at(lang)) {
            const auto c = p[0][0].get<std::size_t>(), q = p[0][1].get<std::size_t>();
            EXPECT_EQ(base.at(lang).at("categories")[c][1][q][0], p[1][0]) << lang << c << q;
        }
}

// Patches replace by position and insert nothing, so a second pass finds the same places and
// writes the same pairs. The second half empties a list in one result and expects a later call to
// give its four questions again.
TEST(Faq, PatchingTwiceEqualsPatchingOnceAndResultsAreIndependent) {
    Json once = _faq_data_base();
    _faq_appliquer_v47(once);
    Json twice = once;
    _faq_appliquer_v47(twice);
    EXPECT_EQ(once, twice);
    Json first = _faq_data();
    first["FR"]["categories"][0][1].clear();
    EXPECT_EQ(_faq_data().at("FR").at("categories")[0][1].size(), 4u);
}

// `content` is one language's entry before patching, `patches` its patch list and `expected` the
// whole entry afterwards, so a change outside the patched place fails as well.
struct PatchCase {
    const char* name;
    Json content;
    Json patches;
    Json expected;
};

class FaqPatch : public ::testing::TestWithParam<PatchCase> {};

// Data and table share the made-up code "XX", so the case's own patches are found and the English
// fallback stays out of play. The returned reference must be `data` itself: patching happens in
// place.
TEST_P(FaqPatch, Rule) {
    Json data = Json::object();
    data["XX"] = GetParam().content;
    Json table = Json::object();
    table["XX"] = GetParam().patches;
    Json& out = _faq_appliquer_v47(data, table);
    EXPECT_EQ(&out, &data);
    EXPECT_EQ(data.at("XX"), GetParam().expected);
}

// Takes the content by value, so the shared kTwo stays as it is while the expected result is
// derived from it.
Json replaced(Json content, std::size_t c, std::size_t q, Json value) {
    content["categories"][c][1][q] = std::move(value);
    return content;
}

// A holds q0 and q1, B holds q0. So [1,0] is the last valid position, [1,5] passes the end of B's
// list and [7,0] the end of the categories.
const Json kTwo = content_with({category("A", 2), category("B", 1)});
const Json kNine = content_with({category("A", 9)});

// A bad position skips that patch, but a key of the wrong length drops the language's whole list:
// the valid [0,0] patch before it leaves no trace. A "liste" key replaces a category's questions
// and keeps the old eighth, with the "tri_reco" text as its answer: nine questions become N and
// q7, while two leave N alone. The case names become test names, hence letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Rules, FaqPatch,
    ::testing::Values(
        PatchCase{"in_range_replaces", kTwo, Json::array({Json::array({Json::array({1, 0}), qa("Q", "A")})}),
                  replaced(kTwo, 1, 0, qa("Q", "A"))},
        PatchCase{"question_beyond_list_skipped", kTwo, Json::array({Json::array({Json::array({1, 5}), qa("Q", "A")})}), kTwo},
        PatchCase{"category_beyond_list_skipped", kTwo, Json::array({Json::array({Json::array({7, 0}), qa("Q", "A")})}), kTwo},
        PatchCase{"negative_position_skipped", kTwo, Json::array({Json::array({Json::array({-1, 0}), qa("Q", "A")})}), kTwo},
        PatchCase{"three_item_key_abandons_language", kTwo,
                  Json::array({Json::array({Json::array({0, 0}), qa("Q", "A")}),
                               Json::array({Json::array({0, 1, 2}), qa("Q", "A")})}),
                  kTwo},
        PatchCase{"category_not_a_pair_leaves_language", content_with({Json::array({"only title"})}),
                  Json::array({Json::array({Json::array({0, 0}), qa("Q", "A")})}), content_with({Json::array({"only title"})})},
        PatchCase{"liste_on_short_category_keeps_none", kTwo,
                  Json::array({Json::array({Json::array({0, "liste"}), Json::array({qa("N", "n")})}),
                               Json::array({"tri_reco", "reco"})}),
                  content_with({Json::array({"A", Json::array({qa("N", "n")})}), category("B", 1)})},
        PatchCase{"liste_keeps_eighth_with_tri_reco", kNine,
                  Json::array({Json::array({Json::array({0, "liste"}), Json::array({qa("N", "n")})}),
                               Json::array({"tri_reco", "reco"})}),
                  content_with({Json::array({"A", Json::array({qa("N", "n"), qa("q7", "reco")})})})},
        PatchCase{"tri_reco_alone_changes_nothing", kTwo, Json::array({Json::array({"tri_reco", "reco"})}), kTwo},
        PatchCase{"missing_categories_become_empty", Json::object({{"search", "s"}}),
                  Json::array({Json::array({Json::array({0, 0}), qa("Q", "A")})}),
                  Json::object({{"search", "s"}, {"categories", Json::array()}})}),
    [](const auto& info) { return std::string(info.param.name); });

// "DE" has no entry in the patch table and "XX" has an empty one; both take the English patches.
// In the second half the category has one question, so the patch at [0,0] lands and those further
// on are skipped as out of range.
TEST(Faq, LanguageWithoutPatchesOrSectionsUsesEnglish) {
    Json data = Json::object();
    data["DE"] = _faq_data_base().at("EN");
    _faq_appliquer_v47(data);
    const Json& cats = data.at("DE").at("categories");
    EXPECT_EQ(cats[0][1][0], FAQ_V47().at("EN")[0][1]);
    Json empty_patch = Json::object({{"XX", Json::array()}, {"EN", FAQ_V47().at("EN")}});
    Json one = Json::object({{"XX", content_with({category("A", 1)})}});
    _faq_appliquer_v47(one, empty_patch);
    EXPECT_EQ(one.at("XX").at("categories")[0][1][0], FAQ_V47().at("EN")[0][1]);
}

}  // namespace
}  // namespace quenza::texts
