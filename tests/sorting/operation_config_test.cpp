#include "sorting/operation_config.h"

#include "sorting/tables.h"

#include <gtest/gtest.h>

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
    const Row rows[] = {
        {CAT_DOCUMENTS, true, true, true},   {CAT_IMAGES, false, true, true},    {CAT_VIDEOS, false, true, true},
        {CAT_MUSIQUE, true, false, false},   {CAT_GRAPHISME, true, true, true},  {CAT_ARCHIVES, true, false, false},
        {CAT_PROGRAMMES, true, false, false}, {CAT_CODE, true, false, false},    {CAT_AUTRES, true, false, false},
    };
    ASSERT_EQ(c.categories.size(), 9u);
    std::size_t i = 0;
    for (const auto& [key, opts] : c.categories) {
        EXPECT_EQ(key, rows[i].key);
        EXPECT_EQ(opts, CategoryOptions::make(rows[i].iso, rows[i].annee, rows[i].mois)) << key;
        ++i;
    }
    ASSERT_EQ(c.date_personnalisee_categories.size(), 9u);
    for (const auto& [key, ticked] : c.date_personnalisee_categories) EXPECT_FALSE(ticked) << key;
}

TEST(OperationConfigJson, KeysInOrderAndRoundTrip) {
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
    std::vector<std::string> keys;
    for (auto it = j.begin(); it != j.end(); ++it) keys.push_back(it.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"lang", "source", "destination", "ignore_sys", "min_size_kb",
                                              "period_idx", "date_debut", "date_fin", "filter_name_enabled",
                                              "filter_name_query", "filter_name_mode", "clean_empty", "format_mois",
                                              "date_personnalisee_active", "date_personnalisee_categories",
                                              "categories", "plan_rangement", "is_move"}));
    EXPECT_EQ(OperationConfig::from_json(j), c);
    c.plan_rangement.reset();
    // Plans compare by what they hold.
    EXPECT_NE(OperationConfig::from_json(j), c);
    EXPECT_TRUE(c.to_json()["plan_rangement"].is_null());
    EXPECT_EQ(OperationConfig::from_json(c.to_json()), c);
}

TEST(OperationConfigJson, MissingKeysReadAsTheRulesDefaults) {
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
    EXPECT_EQ(OperationConfig::from_json(Json("not an object")), OperationConfig{});
}

TEST(SortConfigJson, RoundTrip) {
    SortConfig c = SortConfig::defaults();
    c.date_personnalisee_active = true;
    c.date_personnalisee_categories.set(CAT_IMAGES, true);
    c.categories[CAT_IMAGES].date_mode = "metadata";
    EXPECT_EQ(SortConfig::from_json(c.to_json()), c);
}

}  // namespace
