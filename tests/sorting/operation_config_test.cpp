/*
 * Checks the start values of a sort's settings and how those settings are written to JSON and read
 * back. Two starting points are kept apart: SortConfig::defaults() comes with its categories
 * filled in, while a plainly constructed SortConfig or OperationConfig has none and is what
 * missing or damaged JSON falls back to. Expected values are mostly built in code and compared
 * whole with ==. The remaining checks pin the order of the keys and the exact text, so a change to
 * either written form has to be made here too.
 */
#include "sorting/operation_config.h"

#include "sorting/tables.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using namespace quenza;
using namespace quenza::sorting;

TEST(SortConfigDefaults, StartValues) {
    const SortConfig c = SortConfig::defaults();
    EXPECT_EQ(c.format_mois, "chiffre_nom");
    EXPECT_FALSE(c.date_personnalisee_active);
    struct Row {
        const char* key;
        bool iso, annee, mois;
    };
    // Rows stand in the order in which the categories are iterated, because the loop below pairs
    // them by position and not by key.
    const Row rows[] = {
        {CAT_DOCUMENTS, true, true, true},   {CAT_IMAGES, false, true, true},    {CAT_VIDEOS, false, true, true},
        {CAT_MUSIQUE, true, false, false},   {CAT_GRAPHISME, true, true, true},  {CAT_ARCHIVES, true, false, false},
        {CAT_PROGRAMMES, true, false, false}, {CAT_CODE, true, false, false},    {CAT_AUTRES, true, false, false},
    };
    // Has to stop the test here: with a tenth category the loop would read rows[9], past the end
    // of the array.
    ASSERT_EQ(c.categories.size(), 9u);
    std::size_t i = 0;
    for (const auto& [key, opts] : c.categories) {
        EXPECT_EQ(key, rows[i].key);
        EXPECT_EQ(opts, CategoryOptions::make(rows[i].iso, rows[i].annee, rows[i].mois)) << key;
        ++i;
    }
    // The size is checked first because an empty map would pass the loop without testing anything.
    ASSERT_EQ(c.date_personnalisee_categories.size(), 9u);
    for (const auto& [key, ticked] : c.date_personnalisee_categories) EXPECT_FALSE(ticked) << key;
}

TEST(OperationConfigJson, KeysInOrderAndRoundTrip) {
    // The fields assigned below all move away from their start values (is_move from false to true,
    // filter_name_mode from "starts_with" to "contains"), so one that is lost while writing or
    // reading makes the round trip differ.
    OperationConfig c = OperationConfig::from_sort_config(SortConfig::defaults());
    c.lang = "IT";
    c.source = "/src/é";
    c.destination = "/dst";
    c.min_size_kb = 12;
    c.period_idx = 4;
    c.date_debut = "2024-01-01";
    c.filter_name_enabled = true;
    c.filter_name_query = "IMG";
    c.filter_name_mode = "contains";
    c.is_move = true;
    SortingPlan plan;
    plan.actif = true;
    plan.sans_regle = "a_classer";
    PlanRule rule;
    rule.dossier = "Clients";
    rule.mots = "dupont";
    plan.regles.push_back(rule);
    c.plan_rangement = std::make_shared<const SortingPlan>(plan);

    const Json j = c.to_json();
    // The keys are collected as the object iterates them, which has to be the order of writing: a
    // type that sorted its keys would put "categories" first instead of "lang".
    std::vector<std::string> keys;
    for (auto it = j.begin(); it != j.end(); ++it) keys.push_back(it.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"lang", "source", "destination", "ignore_sys", "min_size_kb",
                                              "period_idx", "date_debut", "date_fin", "filter_name_enabled",
                                              "filter_name_query", "filter_name_mode", "clean_empty", "format_mois",
                                              "date_personnalisee_active", "date_personnalisee_categories",
                                              "categories", "plan_rangement", "is_move"}));
    EXPECT_EQ(OperationConfig::from_json(j), c);
    // Only c loses its plan; j was written before and still has it, so the plan is the single
    // difference in the next comparison.
    c.plan_rangement.reset();
    // Plans compare by what they hold.
    EXPECT_NE(OperationConfig::from_json(j), c);
    // A missing plan is written as null and its key stays, so an operation has the same set of
    // keys with or without one.
    EXPECT_TRUE(c.to_json()["plan_rangement"].is_null());
    EXPECT_EQ(OperationConfig::from_json(c.to_json()), c);
}

TEST(OperationConfigJson, MissingKeysReadAsTheRulesDefaults) {
    // The key is spelled out because it is the text stored in the JSON; it has to equal
    // CAT_MUSIQUE. Its empty object yields a category without options, which is not the same as no
    // category.
    const OperationConfig c = OperationConfig::from_json(Json::parse(R"({"categories": {"Musique & Audio": {}}})"));
    EXPECT_EQ(c, [] {
        OperationConfig d;
        d.categories.set(CAT_MUSIQUE, CategoryOptions{});
        return d;
    }());
    EXPECT_TRUE(c.ignore_sys);
    EXPECT_EQ(c.filter_name_mode, "starts_with");
    EXPECT_FALSE(c.has_plan());
    // Options stay absent, so each reader can apply its own default.
    const CategoryOptions* music = c.categories.find(CAT_MUSIQUE);
    ASSERT_NE(music, nullptr);
    EXPECT_FALSE(music->isoler_racine.has_value());
    EXPECT_EQ(music->to_json(), Json::object());
    // A top level that is no object gives the defaults and does not throw.
    EXPECT_EQ(OperationConfig::from_json(Json("not an object")), OperationConfig{});
}

TEST(SortConfigJson, RoundTrip) {
    SortConfig c = SortConfig::defaults();
    c.date_personnalisee_active = true;
    // The other eight categories stay at false and must be written as well, or the map read back
    // would be shorter than this one.
    c.date_personnalisee_categories.set(CAT_IMAGES, true);
    c.categories[CAT_IMAGES].date_mode = "metadata";
    EXPECT_EQ(SortConfig::from_json(c.to_json()), c);
}

// Damaged values of each kind read as the rules read them: a flag by its
// truth, a text or a number of another type as the default, a member that
// is no object as nothing.
TEST(OperationConfigJson, DamagedValuesReadAsTheRulesRead) {
    struct Row {
        const char* name;
        const char* json;
        // An empty function means that the damaged JSON leaves the defaults untouched.
        std::function<void(OperationConfig&)> expected;  // applied to the defaults
    };
    const std::vector<Row> rows = {
        {"texts of another type", R"({"lang": 3, "source": ["/a"], "date_debut": null, "filter_name_mode": 5})",
         [](OperationConfig&) {}},
        {"flags take their truth",
         R"({"ignore_sys": 0, "filter_name_enabled": "oui", "clean_empty": [1], "is_move": 1,
             "date_personnalisee_active": {}})",
         [](OperationConfig& c) {
             // The {} given for date_personnalisee_active counts as false, like other empty
             // values. That is already the default, so it needs no line here.
             c.ignore_sys = false;
             c.filter_name_enabled = true;
             c.clean_empty = true;
             c.is_move = true;
         }},
        {"numbers that are no integers", R"({"min_size_kb": "12", "period_idx": 2.5})", [](OperationConfig&) {}},
        {"integers are taken", R"({"min_size_kb": 12, "period_idx": 3})",
         [](OperationConfig& c) {
             c.min_size_kb = 12;
             c.period_idx = 3;
         }},
        {"maps that are no objects", R"({"categories": [1], "date_personnalisee_categories": "Images"})",
         [](OperationConfig&) {}},
        {"flag map values take their truth", R"({"date_personnalisee_categories": {"Images": 1, "Vidéos": ""}})",
         [](OperationConfig& c) {
             // Both entries are kept, also the one whose empty text reads as false.
             c.date_personnalisee_categories.set("Images", true);
             c.date_personnalisee_categories.set("Vidéos", false);
         }},
        {"category options of another type",
         R"({"categories": {"Images": {"isoler_racine": 1, "trier_annee": null, "date_mode": 4}}})",
         [](OperationConfig& c) {
             // A null flag becomes a present false, whereas trier_mois, which the JSON does not
             // name, stays absent. The number given for date_mode is dropped, so that option stays
             // absent too.
             CategoryOptions o;
             o.isoler_racine = true;
             o.trier_annee = false;
             c.categories.set("Images", o);
         }},
        {"a null plan is none", R"({"plan_rangement": null})", [](OperationConfig&) {}},
    };
    for (const Row& r : rows) {
        OperationConfig expected;
        r.expected(expected);
        EXPECT_EQ(OperationConfig::from_json(Json::parse(r.json)), expected) << r.name;
    }

    // Of the four damaged members only the flag leaves a trace, since the text "x" counts as true;
    // the others read as the default or as an empty map.
    SortConfig live;
    live.date_personnalisee_active = true;
    EXPECT_EQ(SortConfig::from_json(Json::parse(R"({"format_mois": 1, "date_personnalisee_active": "x",
                                                   "categories": "Images", "date_personnalisee_categories": 0})")),
              live);
    EXPECT_EQ(SortConfig::from_json(Json::array()), SortConfig{});
    EXPECT_EQ(CategoryOptions::from_json(Json("Images")), CategoryOptions{});
}

// The written forms, byte for byte: every key of an operation, and only the
// options a category has.
TEST(OperationConfigJson, TheWrittenBytes) {
    SortConfig live;
    live.format_mois = "chiffre_nom";
    // The positions are isoler_racine, trier_annee, trier_mois and date_mode. The two without a
    // value get no key below, while the explicit false is written.
    live.categories.set("Images", CategoryOptions{true, std::nullopt, false, std::nullopt});
    live.date_personnalisee_categories.set("Images", true);
    EXPECT_EQ(live.to_json().dump(),
              R"({"format_mois":"chiffre_nom","date_personnalisee_active":false,)"
              R"("categories":{"Images":{"isoler_racine":true,"trier_mois":false}},)"
              R"("date_personnalisee_categories":{"Images":true}})");
    OperationConfig c = OperationConfig::from_sort_config(live);
    c.source = "/s";
    c.min_size_kb = 2;
    // What from_sort_config does not take from live keeps its start value, such as ignore_sys
    // true. The two category maps come in the opposite order to the one SortConfig writes, so
    // neither text can be derived from the other.
    EXPECT_EQ(c.to_json().dump(),
              R"({"lang":"","source":"/s","destination":"","ignore_sys":true,"min_size_kb":2,"period_idx":0,)"
              R"("date_debut":"","date_fin":"","filter_name_enabled":false,"filter_name_query":"",)"
              R"("filter_name_mode":"starts_with","clean_empty":false,"format_mois":"chiffre_nom",)"
              R"("date_personnalisee_active":false,"date_personnalisee_categories":{"Images":true},)"
              R"("categories":{"Images":{"isoler_racine":true,"trier_mois":false}},"plan_rangement":null,)"
              R"("is_move":false})");
}

}  // namespace
