// Enterprise help topics: label references and their cleaning.

#include "texts/enterprise_texts.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace quenza::texts {
namespace {

struct CleanCase {
    // Becomes the suffix of the generated test name, so it must be unique and use only characters
    // GoogleTest accepts there.
    const char* name;
    const char* raw;
    const char* expected;
};

class LabelCleaning : public ::testing::TestWithParam<CleanCase> {};

TEST_P(LabelCleaning, KeepsWhatTheButtonSays) { EXPECT_EQ(nettoyer_label(GetParam().raw), GetParam().expected); }

// Cleaning trims both ends: a leading icon or plus sign, a trailing arrow, and a trailing
// placeholder with or without its parentheses. An opening « or ( survives because it belongs to
// the label, and "Équipe" guards against taking a non-ASCII letter for an icon.
INSTANTIATE_TEST_SUITE_P(
    Cases, LabelCleaning,
    ::testing::Values(CleanCase{"icon_and_spaces", "🔍  Simulation", "Simulation"},
                      CleanCase{"counter_in_parentheses", "↶  Annuler cette journée ({n})", "Annuler cette journée"},
                      CleanCase{"trailing_arrow", "Partager mon avis →", "Partager mon avis"},
                      CleanCase{"bare_placeholder", "vu {quand}", "vu"},
                      CleanCase{"guillemet_kept", "« Tri avancé »", "« Tri avancé »"},
                      CleanCase{"opening_parenthesis_kept", "(équipe) postes", "(équipe) postes"},
                      CleanCase{"accented_start_kept", "Équipe", "Équipe"},
                      CleanCase{"plus_sign_dropped", "+ Ajouter une règle", "Ajouter une règle"}),
    [](const auto& info) { return std::string(info.param.name); });

// Wraps one entry in a French-only table: "history" and "Historique" give {"FR": {"history":
// "Historique"}}.
Json sample_sources_table(const char* key, Json value) {
    Json map = Json::object();
    map[key] = std::move(value);
    return Json::object({{"FR", map}});
}

TEST(EnterpriseHelp, ReferencesResolveInTheRequestedLanguage) {
    // The English side has tabs but neither run_sim nor nested, which lets the test tell a missing
    // English label from a French one used in its place.
    const Json ent = Json::object(
        {{"FR", Json::object({{"tabs", Json::array({"Vue", "Plan", "Auto", "Équipe", "Activité"})},
                              {"run_sim", "🔍  Simulation"},
                              {"nested", Json::object({{"inner", "→ Dedans →"}})}})},
         {"EN", Json::object({{"tabs", Json::array({"Overview", "Plan", "Auto", "Team", "Activity"})}})}});
    const Json plan = sample_sources_table("templates", Json::object({{"vide", "Partir de zéro"}}));
    const Json texts = sample_sources_table("history", "Historique");
    const Json v42 = sample_sources_table("x", "y");
    // The sources are given the addresses of these four locals, so the tables must outlive every
    // lookup made below. References starting with E and T read the first table, P the second and X
    // the third.
    const HelpSources sources{&ent, &plan, &texts, &v42};
    // The body mixes good and bad references on purpose. {T:3} counts from zero, so it picks
    // "Équipe"; {T:9} is past the end, {T:x} is no number, {E:tabs} stops on an array and
    // {E:missing} has no entry.
    const Json aide = Json::object(
        {{"FR", Json::object({{"_btn", "Aide"},
                              {"t", Json::array({"Titre", "« {T:3} » « {T:9} » « {T:x} » {E:run_sim} {E:tabs} "
                                                          "{P:templates.vide} {E:nested.inner} {X:history} "
                                                          "{E:missing} {client} {annee}"})}})},
         {"EN", Json::object({{"_btn", "Help"}})}});
    const auto [title, body] = ent_aide_texte(texts::FR, "t", aide, sources);
    EXPECT_EQ(title, "Titre");
    // Each bad reference leaves an empty string while the text around it stays, hence the double
    // spaces. Labels arrive cleaned, so "→ Dedans →" becomes "Dedans". {client} and {annee} have
    // no letter and colon, so they pass through untouched.
    EXPECT_EQ(body, "« Équipe » «  » «  » Simulation  Partir de zéro Dedans Historique  {client} {annee}");
    // The English map has no such topic: the French topic, English labels;
    // a key the English table lacks gives an empty label, not the French one.
    const auto en = ent_aide_texte(texts::EN, "t", aide, sources);
    // Searching backwards from position 0 can only match at the start, which makes this a prefix
    // test. Index 3 of the English tabs is "Team".
    EXPECT_EQ(en.second.rfind("« Team »", 0), 0u);
    // An unknown topic gives a pair of empty strings, not an error.
    EXPECT_EQ(ent_aide_texte(texts::FR, "absent", aide, sources), (std::pair<std::string, std::string>{}));
    EXPECT_EQ(ent_aide_texte(texts::Language("DE"), "t", aide, sources).first, "Titre");
}

TEST(EnterpriseHelp, EveryShippedTopicResolvesCompletely) {
    const std::vector<std::string> topics = {"debut", "choix", "mode", "ensemble", "lancer", "modeles", "regles",
                                             "sans_regle", "tester", "auto", "auto_surveilles", "auto_dest",
                                             "auto_reglages", "auto_jamais", "equipe", "equipe_dossier",
                                             "equipe_code", "equipe_postes", "equipe_plan", "activite"};
    for (const char* lang : {"FR", "EN", "ES", "IT", "PT"}) {
        const Json& map = ENT_AIDE().at(lang);
        EXPECT_TRUE(map.at("_btn").is_string());
        EXPECT_TRUE(map.at("_close").is_string());
        for (const auto& key : topics) {
            const auto [title, body] = ent_aide_texte(texts::Language(lang), key);
            // Non-empty does not prove translated: a topic missing from one language comes back in
            // French. The comparison with the French table further down catches that case.
            EXPECT_FALSE(title.empty()) << lang << key;
            EXPECT_FALSE(body.empty()) << lang << key;
            // No reference may be left in the resolved text. One that resolves to nothing also
            // passes here, since it simply disappears; the visible-label test covers that.
            EXPECT_FALSE(AIDE_REF().match(QString::fromStdString(body)).hasMatch()) << lang << key;
        }
    }
    const auto debut = ent_aide_texte(texts::FR, "debut").second;
    EXPECT_NE(debut.find("« Équipe »"), std::string::npos);
    EXPECT_NE(debut.find("« Simulation »"), std::string::npos);
    const auto regles = ent_aide_texte(texts::FR, "regles").second;
    // Folder variables are part of what the user has to type, so resolving the labels must leave
    // them in the text.
    EXPECT_NE(regles.find("{client}"), std::string::npos);
    EXPECT_NE(regles.find("{annee}"), std::string::npos);
    EXPECT_EQ(ENT_AIDE().at("IT").at("_btn"), "Aiuto");
    EXPECT_EQ(ENT_AIDE().at("PT").at("_close"), "Fechar");
}

// Collects the references as written, braces included, in order and with repeats, so comparing two
// lists also notices a swapped or doubled one.
std::vector<std::string> references(const std::string& text) {
    std::vector<std::string> out;
    auto it = AIDE_REF().globalMatch(QString::fromStdString(text));
    while (it.hasNext()) out.push_back(it.next().captured(0).toStdString());
    return out;
}

// Counts blank-line breaks plus one: "a\n\nb\n\nc" gives 3, and an empty body gives 1.
std::size_t paragraphs(const std::string& body) {
    std::size_t n = 1;
    for (auto p = body.find("\n\n"); p != std::string::npos; p = body.find("\n\n", p + 2)) ++n;
    return n;
}

TEST(EnterpriseHelp, EveryLanguageMirrorsTheFrenchTopics) {
    const Json& fr = ENT_AIDE().at("FR");
    // Twenty topics plus the two button labels, _btn and _close. Adding a topic means changing
    // this number and the topic lists in the other tests.
    ASSERT_EQ(fr.size(), 22u);
    for (const char* lang : {"EN", "ES", "IT", "PT"}) {
        const Json& map = ENT_AIDE().at(lang);
        // Equal sizes are required before the loop, because f advances in step with it and is not
        // checked against its own end.
        ASSERT_EQ(map.size(), fr.size()) << lang;
        auto f = fr.begin();
        for (auto it = map.begin(); it != map.end(); ++it, ++f) {
            ASSERT_EQ(it.key(), f.key()) << lang;
            // Keys starting with an underscore hold a plain string, not a title and body pair, so
            // indexing them would fail.
            if (it.key()[0] == '_') continue;
            const auto title = (*it)[0].get<std::string>();
            const auto body = (*it)[1].get<std::string>();
            const auto fr_body = (*f)[1].get<std::string>();
            // Same steps and the same controls named, in the same order.
            EXPECT_EQ(paragraphs(body), paragraphs(fr_body)) << lang << ' ' << it.key();
            // Title and body are joined before comparing. A translation must therefore name its
            // controls in the French order, even where its grammar would prefer another.
            EXPECT_EQ(references(title + body), references((*f)[0].get<std::string>() + fr_body))
                << lang << ' ' << it.key();
            // Three newlines in a row would still count as one break in paragraphs(), so they need
            // their own check.
            EXPECT_EQ(body.find("\n\n\n"), std::string::npos) << lang << ' ' << it.key();
        }
    }
}

// Looks up each reference separately, because a failed one leaves only an empty gap in the
// finished text. Group 1 of the match is the letter that picks the table, group 2 the path inside
// it.
TEST(EnterpriseHelp, EveryReferenceNamesAVisibleLabelInItsLanguage) {
    const HelpSources sources = default_help_sources();
    for (const char* lang : {"FR", "EN", "ES", "IT", "PT"}) {
        for (const auto& [key, topic] : ENT_AIDE().at(lang).items()) {
            if (key[0] == '_') continue;
            const auto text = topic[0].get<std::string>() + topic[1].get<std::string>();
            auto it = AIDE_REF().globalMatch(QString::fromStdString(text));
            while (it.hasNext()) {
                const auto m = it.next();
                const std::string letter = m.captured(1).toStdString();
                EXPECT_FALSE(ent_aide_label(texts::Language(lang), letter[0], m.captured(2).toStdString(), sources).empty())
                    << lang << ' ' << key << ' ' << m.captured(0).toStdString();
            }
        }
    }
}

struct PlanLabelCase {
    const char* lang;
    const char* enable;
    const char* vide;
    // The label together with the quotation marks its language uses, as it must read inside the
    // finished help text.
    const char* in_modeles;
    const char* in_regles;
};

TEST(EnterpriseHelp, PlanLabelsResolveWithAccentsInEveryLanguage) {
    const std::vector<PlanLabelCase> rows = {
        {"FR", "Utiliser mon plan de rangement", "Partir de zéro", "« Partir de zéro »", "{annee}"},
        {"EN", "Use my filing plan", "Start from scratch", "“Start from scratch”", "{year}"},
        {"ES", "Usar mi plan de organización", "Empezar desde cero", "«Empezar desde cero»", "{año}"},
        {"IT", "Usa il mio piano di archiviazione", "Parti da zero", "«Parti da zero»", "{anno}"},
        {"PT", "Usar o meu plano de arrumação", "Começar do zero", "«Começar do zero»", "{mês}"},
    };
    const HelpSources sources = default_help_sources();
    for (const auto& r : rows) {
        EXPECT_EQ(ent_aide_label(texts::Language(r.lang), 'P', "enable", sources), r.enable);
        // The dot steps into a nested map: first "templates", then "vide".
        EXPECT_EQ(ent_aide_label(texts::Language(r.lang), 'P', "templates.vide", sources), r.vide);
        // A path that stops on the nested map itself names no label.
        EXPECT_EQ(ent_aide_label(texts::Language(r.lang), 'P', "templates", sources), "");
        // Ties the two sides together: the button label inserted in the help must match the
        // wording checked above, in the same language.
        EXPECT_NE(ent_aide_texte(texts::Language(r.lang), "modeles").second.find(r.in_modeles), std::string::npos) << r.lang;
        // Folder variables shown to the user stay as written.
        EXPECT_NE(ent_aide_texte(texts::Language(r.lang), "regles").second.find(r.in_regles), std::string::npos) << r.lang;
    }
    // The plan's own folder names appear in the no-rule help.
    EXPECT_NE(ent_aide_texte(texts::IT, "sans_regle").second.find("«Da archiviare»"), std::string::npos);
    EXPECT_NE(ent_aide_texte(texts::FR, "sans_regle").second.find("« À classer »"), std::string::npos);
    EXPECT_NE(ent_aide_texte(texts::FR, "regles").second.find("« Sans client »"), std::string::npos);
}

TEST(EnterpriseHelp, EnglishTitles) {
    // Covers the same twenty topics as the completeness test. Titles are compared exactly, so the
    // curly apostrophe in "The manager’s code" matters, and a French fallback for a missing
    // English topic would fail here.
    const std::vector<std::pair<const char*, const char*>> titles = {
        {"debut", "Where do I start?"},
        {"choix", "One computer or a team?"},
        {"mode", "Usage mode"},
        {"ensemble", "Reading the overview"},
        {"lancer", "File now with your plan"},
        {"modeles", "Starting from a business template"},
        {"regles", "Writing a rule"},
        {"sans_regle", "Files without a rule"},
        {"tester", "Testing a file name"},
        {"auto", "Automatic filing"},
        {"auto_surveilles", "Watched folders"},
        {"auto_dest", "Where to file"},
        {"auto_reglages", "Automatic filing settings"},
        {"auto_jamais", "What QUENZA never touches"},
        {"equipe", "The team plan"},
        {"equipe_dossier", "The shared folder"},
        {"equipe_code", "The manager’s code"},
        {"equipe_postes", "Team computers"},
        {"equipe_plan", "Changing a shared plan"},
        {"activite", "Activity and undo"},
    };
    for (const auto& [key, title] : titles) EXPECT_EQ(ent_aide_texte(texts::EN, key).first, title) << key;
}

}  // namespace
}  // namespace quenza::texts
