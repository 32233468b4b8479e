// Completeness and lookups of the interface text tables.

#include "texts/assistant_texts.h"
#include "texts/enterprise_texts.h"
#include "texts/texts.h"
#include "platform/text_format.h"
#include "sorting/tables.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

#include <algorithm>
#include <set>

namespace quenza::texts {
namespace {

const std::vector<std::string> kLangs = {"FR", "EN", "ES", "IT", "PT"};

std::multiset<std::string> placeholders(const std::string& text) {
    auto names = placeholder_names(text);
    return {names.begin(), names.end()};
}

// Every French key exists in `lang` with the same kind of value, the same
// list lengths and the same placeholders; and `lang` holds nothing more.
void expect_same_shape(const Json& fr, const Json& other, const std::string& where,
                       const std::set<std::string>& french_only = {}) {
    ASSERT_EQ(fr.type(), other.type()) << where;
    if (fr.is_string()) {
        EXPECT_EQ(placeholders(fr.get<std::string>()), placeholders(other.get<std::string>())) << where;
        EXPECT_FALSE(other.get<std::string>().empty()) << where;
    } else if (fr.is_array()) {
        ASSERT_EQ(fr.size(), other.size()) << where;
        for (std::size_t i = 0; i < fr.size(); ++i) expect_same_shape(fr[i], other[i], where + "[" + std::to_string(i) + "]");
    } else if (fr.is_object()) {
        for (const auto& [key, value] : fr.items()) {
            if (french_only.count(key)) {
                EXPECT_FALSE(other.contains(key)) << where << "." << key;
                continue;
            }
            ASSERT_TRUE(other.contains(key)) << where << "." << key;
            expect_same_shape(value, other.at(key), where + "." + key);
        }
        for (const auto& [key, value] : other.items()) EXPECT_TRUE(fr.contains(key)) << where << " extra " << key;
    }
}

// Dummy values for every placeholder of a text; formatting must leave no
// brace behind, which catches a misspelt or unbalanced placeholder.
void expect_formats_cleanly(const Json& value, const std::string& where) {
    if (value.is_string()) {
        const auto text = value.get<std::string>();
        std::vector<FormatArg> args;
        for (const auto& name : placeholder_names(text)) args.emplace_back(name, 7);
        const auto out = format_text(text, args);
        EXPECT_EQ(out.find_first_of("{}"), std::string::npos) << where << ": " << out;
    } else if (value.is_array() || value.is_object()) {
        for (const auto& [key, item] : value.items()) expect_formats_cleanly(item, where + "." + key);
    }
}

struct TableCase {
    const char* name;
    const Json* (*table)();
    std::set<std::string> french_only;
};

Json ui_table_copy() {
    Json t = Json::object();
    for (const auto& l : kLangs) t[l] = _ui_texts(l, "FR");
    return t;
}
Json design_table_copy() {
    Json t = Json::object();
    for (const auto& l : kLangs) t[l] = _design_texts(l);
    return t;
}

const Json* ui_ptr() { static const Json t = ui_table_copy(); return &t; }
const Json* design_ptr() { static const Json t = design_table_copy(); return &t; }
const Json* texts_ptr() { return &TEXTS(); }
const Json* v42_ptr() { return &V42_TEXTS(); }
const Json* ent_ptr() { return &ENT_TEXTS(); }
const Json* v32_ptr() { return &TEXTES_V32(); }

class TableCompleteness : public ::testing::TestWithParam<TableCase> {};

TEST_P(TableCompleteness, EveryLanguageHoldsEveryFrenchKeyWithTheSamePlaceholders) {
    const Json& table = *GetParam().table();
    ASSERT_TRUE(table.is_object());
    std::vector<std::string> langs;
    for (const auto& [lang, map] : table.items()) langs.push_back(lang);
    EXPECT_EQ(langs, kLangs);
    for (const auto& lang : kLangs)
        expect_same_shape(table.at("FR"), table.at(lang), std::string(GetParam().name) + "." + lang,
                          lang == "FR" ? std::set<std::string>{} : GetParam().french_only);
}

TEST_P(TableCompleteness, EveryTextFormatsWithNoBraceLeft) {
    const Json& table = *GetParam().table();
    for (const auto& lang : kLangs) expect_formats_cleanly(table.at(lang), std::string(GetParam().name) + "." + lang);
}

INSTANTIATE_TEST_SUITE_P(Tables, TableCompleteness,
                         ::testing::Values(TableCase{"texts", texts_ptr, {}},
                                           TableCase{"ui", ui_ptr, {"msg_updates_not_configured"}},
                                           TableCase{"design", design_ptr, {}}, TableCase{"v42", v42_ptr, {}},
                                           TableCase{"ent", ent_ptr, {}}, TableCase{"assistant", v32_ptr, {}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(TextsTable, FolderNamesAreTheOnesTheSortCreates) {
    for (const auto& lang : kLangs) {
        const Json& map = texts_map(lang);
        for (int m = 1; m <= 12; ++m) EXPECT_EQ(map.at("months").at(std::to_string(m)), month_name(lang, m)) << lang << m;
        for (const auto& key : CATEGORY_KEYS()) EXPECT_EQ(map.at("cats").at(key), category_folder_name(lang, key));
        EXPECT_EQ(map.at("folder_duplicates"), duplicates_folder_name(lang));
    }
    EXPECT_EQ(texts_map("FR").at("months").at("9"), "Septembre");
}

TEST(TextsTable, LateAdditionsAreMergedIntoEveryLanguage) {
    for (const auto& lang : kLangs) {
        for (const char* key : {"nav_auto", "tel_body", "settings_tel", "v31_btn_files", "v31_err_file", "v31_open_location"})
            EXPECT_TRUE(texts_map(lang).contains(key)) << lang << " " << key;
    }
}

TEST(TextsTable, QuotedTextsStandAsWritten) {
    EXPECT_EQ(texte("FR", "btn_launch"), "Lancer le tri");
    EXPECT_EQ(texte("EN", "btn_launch").rfind("⚡ ", 0), 0u);
    EXPECT_EQ(texte("ES", "btn_pause"), "|| Pausar");
    EXPECT_EQ(texte("IT", "btn_pause"), "|| Pausa");
    EXPECT_EQ(texte("PT", "history"), "Histórico");
    EXPECT_EQ(texte("IT", "btn_undo"), "↩️ Annulla");
    const auto year = format_text(texts_map("FR").at("periods")[3].get<std::string>(), {{"year", 2026}});
    EXPECT_EQ(year, "Année en cours (2026)");
    const auto title = format_text(texte("FR", "help_title"), {{"title", "Choisissez le dossier à ranger"}});
    EXPECT_EQ(title, "Aide — Choisissez le dossier à ranger");
}

struct LookupCase {
    const char* name;
    const char* lang;
    const char* key;
    const char* fallback;
    const char* expected;
};

class TextLookup : public ::testing::TestWithParam<LookupCase> {};

TEST_P(TextLookup, FallsBackToFrenchThenToTheLiteral) {
    const auto& c = GetParam();
    EXPECT_EQ(texte(c.lang, c.key, c.fallback), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TextLookup,
    ::testing::Values(LookupCase{"unknown_language_reads_french", "DE", "btn_undo", "x", "↩️ Annuler"},
                      LookupCase{"known_language", "ES", "btn_undo", "x", "↩️ Deshacer"},
                      LookupCase{"missing_key_gives_literal", "EN", "no_such_key", "Aide", "Aide"},
                      LookupCase{"missing_key_unknown_language", "DE", "no_such_key", "Fermer", "Fermer"},
                      LookupCase{"empty_language_reads_french", "", "help_label", "", "Aide"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(V42Texts, LookupFallsBackToFrenchPerLanguage) {
    EXPECT_EQ(_t42("DE", "cloud_ignored"), _t42("FR", "cloud_ignored"));
    EXPECT_NE(_t42("IT", "cloud_ignored"), _t42("FR", "cloud_ignored"));
    EXPECT_EQ(_t42("FR", "legal_licence"), "Licence d’utilisation");
    EXPECT_EQ(_t42("FR", "legal_cgv"), "Conditions générales de vente");
    EXPECT_EQ(_t42("EN", "no_such_key"), "");
}

TEST(UiTexts, LanguageSelectionAndCopies) {
    EXPECT_TRUE(_ui_texts("FR", "EN").contains("msg_updates_not_configured"));
    EXPECT_FALSE(_ui_texts("EN", "FR").contains("msg_updates_not_configured"));
    EXPECT_TRUE(_ui_texts("DE", "FR").empty());
    EXPECT_EQ(_ui_texts("", "IT"), _ui_texts("IT", "FR"));
    EXPECT_TRUE(_design_texts("DE").empty());
    // The recovery warning reads these two from this table in every language.
    for (const auto& lang : kLangs) {
        EXPECT_TRUE(_ui_texts(lang, "FR").contains("msg_undo_title")) << lang;
        EXPECT_TRUE(_ui_texts(lang, "FR").contains("msg_recovery_interrupted")) << lang;
        EXPECT_TRUE(_design_texts(lang).contains("settings_account")) << lang;
    }
    Json mine = _ui_texts("FR", "FR");
    mine["close_running"] = "changed";
    EXPECT_NE(_ui_texts("FR", "FR").at("close_running"), "changed");
    Json design = _design_texts("FR");
    design.erase("home");
    EXPECT_TRUE(_design_texts("FR").contains("home"));
    EXPECT_EQ(format_text(_ui_texts("EN", "FR").at("eta_hm").get<std::string>(), {{"h", 1}, {"m", 5}}), "≈ 1 h 05");
}

TEST(EnterpriseTexts, AssembledTable) {
    for (const auto& lang : kLangs) {
        const Json& map = _ent_textes(lang);
        EXPECT_EQ(map.size(), 202u) << lang;
        EXPECT_EQ(map.at("tabs").size(), 5u);
        EXPECT_EQ(map.at("auto_delays").size(), 3u);
        EXPECT_EQ(map.at("auto_never").size(), 4u);
    }
    EXPECT_EQ(_ent_textes("PT").at("tile_team_off"), "Sem ligação");
    EXPECT_EQ(_ent_textes("FR").at("organize_line"),
              "Le plan de rangement ne s’applique pas ici : la page Organiser fait le tri QUENZA habituel. Pour "
              "ranger avec votre plan, utilisez l’onglet Entreprise.");
    EXPECT_EQ(&_ent_textes("DE"), &_ent_textes("FR"));
    EXPECT_EQ(_ent_textes("EN").at("nav"), "Business");
    EXPECT_EQ(_ent_textes("IT").at("title"), "Azienda");
}

TEST(AssistantTexts, LanguagesAndTipsPerPage) {
    EXPECT_EQ(_masc_textes("IT").at("ecrire"), "Scrivi a Solvane");
    EXPECT_EQ(&_masc_textes("DE"), &_masc_textes("FR"));
    const std::vector<std::pair<std::string, std::size_t>> counts = {
        {"home", 3}, {"organize", 3}, {"history", 2}, {"faq", 1}, {"reviews", 1}, {"entreprise", 3}};
    for (const auto& lang : kLangs)
        for (const auto& [page, n] : counts) EXPECT_EQ(_masc_conseils_page(lang, page).size(), n) << lang << page;
    const auto home = _masc_conseils_page("FR", "home");
    EXPECT_EQ(_masc_conseils_page("FR", "settings"), home);
    EXPECT_EQ(_masc_conseils_page("FR", ""), home);
    for (const auto& lang : kLangs) EXPECT_EQ(_masc_textes(lang).size(), 23u + 12u) << lang;
    const auto failed = format_text(_masc_textes("EN").at("support_echec").get<std::string>(), {{"email", "help@x.example"}});
    EXPECT_EQ(failed, "Sending failed (no Internet connection?). Try again, or write to help@x.example.");
}

}  // namespace
}  // namespace quenza::texts
