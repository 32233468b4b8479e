/*
 * Keeps the translated texts of the plan window consistent with each other and with the code that
 * reads them. The French table is the reference: every other language must have its keys in the
 * same order and, apart from the tips, the same placeholders. Further tests check that the tips
 * name variables the folder pattern accepts, that keys assembled at run time exist, and that
 * lookups fall back as a whole table.
 */
#include "sorting/plan_texts.h"

#include "platform/text_format.h"
#include "sorting/plan_templates.h"
#include "sorting/settings.h"
#include "sorting/tables.h"

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QString>

#include <set>
#include <string>
#include <vector>

using namespace quenza::sorting;
using quenza::Json;

namespace {

// Returns the distinct names found between braces. Unicode properties are switched on so that \w
// also accepts accented letters, as in {année} or {mês}.
std::set<std::string> placeholders(const std::string& text) {
    static const QRegularExpression re(QStringLiteral(R"(\{(\w+)\})"), QRegularExpression::UseUnicodePropertiesOption);
    std::set<std::string> out;
    auto it = re.globalMatch(QString::fromStdString(text));
    while (it.hasNext()) out.insert(it.next().captured(1).toStdString());
    return out;
}

// The folder variables of a text, lower-cased as the plan reads them.
std::vector<std::string> folder_variables(const std::string& text) {
    // A vector, unlike the set above, keeps order and repeats; the tips test relies on the
    // position of each variable.
    std::vector<std::string> out;
    auto it = quenza::PLAN_MOTIF_VARIABLE().globalMatch(QString::fromStdString(text));
    while (it.hasNext()) out.push_back(it.next().captured(1).toLower().toStdString());
    return out;
}

TEST(PlanTexts, EveryLanguageHasTheFrenchKeysInOrderWithTheSamePlaceholders) {
    const Json& fr = PLAN_TEXTS().at("FR");
    ASSERT_EQ(fr.size(), 47u);
    std::vector<std::string> langs;
    for (const auto& [lang, map] : PLAN_TEXTS().items()) langs.push_back(lang);
    // The languages aren't in alphabetical order, so this holds only while Json keeps its keys in
    // insertion order.
    EXPECT_EQ(langs, quenza::LANGUES_DISPONIBLES());

    for (const auto& lang : quenza::LANGUES_DISPONIBLES()) {
        const Json& map = PLAN_TEXTS().at(lang);
        // Fatal, because f advances together with it below and would run past the end of the
        // French table if this map were longer.
        ASSERT_EQ(map.size(), fr.size()) << lang;
        auto f = fr.begin();
        for (auto it = map.begin(); it != map.end(); ++it, ++f) {
            ASSERT_EQ(it.key(), f.key()) << lang;
            const std::string& key = it.key();
            // The only nested entry: an object of template names, whose keys must follow
            // PLAN_MODELES_ORDRE(). It leaves the loop early because the checks below need a
            // string.
            if (key == "templates") {
                std::vector<std::string> keys;
                for (const auto& [k, name] : it->items()) {
                    keys.push_back(k);
                    EXPECT_TRUE(name.is_string() && !name.get<std::string>().empty()) << lang << k;
                }
                EXPECT_EQ(keys, quenza::PLAN_MODELES_ORDRE()) << lang;
                continue;
            }
            ASSERT_TRUE(it->is_string()) << lang << key;
            const auto text = it->get<std::string>();
            EXPECT_FALSE(text.empty()) << lang << key;
            // The folder variables of the tips are named in each language
            // (checked below).
            if (key == "tips") continue;
            EXPECT_EQ(placeholders(text), placeholders(f->get<std::string>())) << lang << key;
            // The comparison with French can't notice a name that is wrong in both texts. Filling
            // in n, mode and path, then looking for a leftover brace, does.
            const auto filled = quenza::format_text(text, {{"n", 3}, {"mode", "m"}, {"path", "p"}});
            EXPECT_EQ(filled.find('{'), std::string::npos) << lang << key;
        }
    }
}

TEST(PlanTexts, TipsNameVariablesThePlanUnderstands) {
    // Lower case only, since folder_variables() lowers what it finds. Accented and plain spellings
    // are both listed.
    const std::set<std::string> annee = {"annee", "ano", "anno", "year", "année", "año"};
    const std::set<std::string> mois = {"month", "mês", "mes", "mese", "mois"};
    for (const auto& lang : quenza::LANGUES_DISPONIBLES()) {
        const auto tips = plan_text(lang, "tips");
        const auto vars = folder_variables(tips);
        // Every brace in the tips is a variable the folder pattern accepts.
        ASSERT_EQ(vars.size(), placeholders(tips).size()) << lang << tips;
        // Fatal, as vars[0] to vars[2] are read next. The tips must show client, year and month in
        // that order; the client word is checked only by not being a year or a month.
        ASSERT_EQ(vars.size(), 3u) << lang;
        EXPECT_FALSE(annee.count(vars[0]) || mois.count(vars[0])) << lang << " client first";
        EXPECT_TRUE(annee.count(vars[1])) << lang << vars[1];
        EXPECT_TRUE(mois.count(vars[2])) << lang << vars[2];
    }
}

TEST(PlanTexts, ModeKeysTheReadersBuildExistEverywhere) {
    for (const auto& lang : quenza::LANGUES_DISPONIBLES()) {
        const auto dossier = plan_text(lang, "unsorted_folder");
        for (const auto& mode : quenza::PLAN_MODES_SANS_REGLE()) {
            // The key is put together from the mode name. plan_text() returns an empty string for
            // a key it doesn't find, so a new mode without its two texts fails here.
            EXPECT_FALSE(plan_text(lang, "mode_" + mode).empty()) << lang << mode;
            EXPECT_FALSE(plan_text(lang, "test_none_" + mode).empty()) << lang << mode;
        }
        // The labels of the "a_classer" mode name the very folder it creates.
        EXPECT_NE(plan_text(lang, "mode_a_classer").find(dossier), std::string::npos) << lang;
        EXPECT_NE(plan_text(lang, "test_none_a_classer").find(dossier), std::string::npos) << lang;
        // The folder names can be reached through two functions, and both must give the same text,
        // or the labels would name a folder other than the one used.
        EXPECT_EQ(plan_unsorted_folder_name(lang), dossier);
        EXPECT_EQ(plan_no_client_name(lang), plan_text(lang, "no_client"));
        // The help window shows four paragraphs.
        const auto body = plan_text(lang, "help_body");
        // Starts at one because n separators divide n + 1 paragraphs: three blank lines give four.
        // The search resumes two characters on, past the separator just counted. The check below
        // rules out three newlines in a row, which would blur that count.
        std::size_t paragraphs = 1;
        for (auto p = body.find("\n\n"); p != std::string::npos; p = body.find("\n\n", p + 2)) ++paragraphs;
        EXPECT_EQ(paragraphs, 4u) << lang;
        EXPECT_EQ(body.find("\n\n\n"), std::string::npos) << lang;
    }
}

// One row of fixed wording per language, so that an accidental edit of the table shows up.
struct Given {
    const char* lang;
    const char* title;
    const char* unsorted;
    const char* no_client;
    const char* vide;
};

TEST(PlanTexts, GivenWordingAndWholeTableFallback) {
    const std::vector<Given> rows = {
        {"FR", "Plan de rangement", "À classer", "Sans client", "Partir de zéro"},
        {"EN", "Filing plan", "To sort", "No client", "Start from scratch"},
        {"ES", "Plan de organización", "Por clasificar", "Sin cliente", "Empezar desde cero"},
        {"IT", "Piano di archiviazione", "Da archiviare", "Senza cliente", "Parti da zero"},
        {"PT", "Plano de arrumação", "Por arrumar", "Sem cliente", "Começar do zero"},
    };
    for (const auto& r : rows) {
        EXPECT_EQ(plan_text(r.lang, "title"), r.title);
        EXPECT_EQ(plan_text(r.lang, "unsorted_folder"), r.unsorted);
        EXPECT_EQ(plan_text(r.lang, "no_client"), r.no_client);
        // Read through the table itself, because plan_text() yields nothing for the nested
        // "templates" entry.
        EXPECT_EQ(_plan_textes(r.lang).at("templates").at("vide"), r.vide);
    }
    // Addresses are compared, not contents: an unknown language gets the French table itself,
    // neither a copy nor a mix filled in key by key.
    EXPECT_EQ(&_plan_textes("DE"), &PLAN_TEXTS().at("FR"));
    EXPECT_EQ(&_plan_textes(""), &PLAN_TEXTS().at("FR"));
    EXPECT_EQ(&_plan_textes("IT"), &PLAN_TEXTS().at("IT"));
    // A missing key and an entry that isn't a string both give an empty string instead of an
    // exception.
    EXPECT_EQ(plan_text("FR", "absent"), "");
    EXPECT_EQ(plan_text("FR", "templates"), "");
    // The mode label is itself a looked-up text, inserted into the summary as a value.
    EXPECT_EQ(quenza::format_text(plan_text("FR", "summary"), {{"n", 2}, {"mode", plan_text("FR", "mode_quenza")}}),
              "2 règle(s) · fichiers sans règle : tri QUENZA habituel");
}

}  // namespace
