// Enterprise help topics: label references and their cleaning.

#include "app/enterprise_texts.h"

#include <gtest/gtest.h>

namespace quenza::app {
namespace {

struct CleanCase {
    // Becomes the last part of the test's name, so it must be unique and hold just letters, digits
    // and underscores, as GoogleTest requires.
    const char* name;
    const char* raw;
    const char* expected;
};

class LabelCleaning : public ::testing::TestWithParam<CleanCase> {};

TEST_P(LabelCleaning, KeepsWhatTheButtonSays) { EXPECT_EQ(nettoyer_label(GetParam().raw), GetParam().expected); }

// The cases pair what is trimmed with what looks alike but stays. "↶  Annuler cette journée ({n})"
// loses its symbol and spaces in front and the whole "({n})" behind, whereas the parenthesis that
// opens "(équipe) postes" is part of the label. The É of "Équipe" must count as a letter, not as a
// symbol to strip.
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

// Wraps one entry as a French-only table: "history" and "Historique" give {"FR": {"history":
// "Historique"}}. With no other language in it, a lookup elsewhere finds no map.
Json sample_sources_table(const char* key, Json value) {
    Json map = Json::object();
    map[key] = std::move(value);
    return Json::object({{"FR", map}});
}

TEST(EnterpriseHelp, ReferencesResolveInTheRequestedLanguage) {
    // The tabs are an ordered list because topics refer to them by position; the nested object
    // serves the dotted key. English has the tabs alone, so other references have no English
    // label.
    const Json ent = Json::object(
        {{"FR", Json::object({{"tabs", Json::array({"Vue", "Plan", "Auto", "Équipe", "Activité"})},
                              {"run_sim", "🔍  Simulation"},
                              {"nested", Json::object({{"inner", "→ Dedans →"}})}})},
         {"EN", Json::object({{"tabs", Json::array({"Overview", "Plan", "Auto", "Team", "Activity"})}})}});
    const Json plan = sample_sources_table("templates", Json::object({{"vide", "Partir de zéro"}}));
    const Json texts = sample_sources_table("history", "Historique");
    const Json v42 = sample_sources_table("x", "y");
    // Holds pointers to the four tables above, which must stay alive for as long as the sources
    // are used.
    const HelpSources sources{&ent, &plan, &texts, &v42};
    const Json aide = Json::object(
        {{"FR", Json::object({{"_btn", "Aide"},
                              {"t", Json::array({"Titre", "« {T:3} » « {T:9} » « {T:x} » {E:run_sim} {E:tabs} "
                                                          "{P:templates.vide} {E:nested.inner} {X:history} "
                                                          "{E:missing} {client} {annee}"})}})},
         {"EN", Json::object({{"_btn", "Help"}})}});
    const auto [title, body] = ent_aide_texte("FR", "t", aide, sources);
    EXPECT_EQ(title, "Titre");
    // Tab positions count from 0, so {T:3} is Équipe. Position 9 is out of range and x is no
    // number: both give nothing between the guillemets. The labels come out cleaned, as in
    // "Simulation" and "Dedans". {E:tabs} names a list and {E:missing} no entry, so each leaves an
    // empty text and thus two spaces in a row. {client} and {annee} lack the letter and colon of a
    // reference and stay as written.
    EXPECT_EQ(body, "« Équipe » «  » «  » Simulation  Partir de zéro Dedans Historique  {client} {annee}");
    // The English map has no such topic: the French topic, English labels;
    // a key the English table lacks gives an empty label, not the French one.
    const auto en = ent_aide_texte("EN", "t", aide, sources);
    // A search from the end limited to position 0 is a test for the beginning: the French topic
    // now opens with the English tab.
    EXPECT_EQ(en.second.rfind("« Team »", 0), 0u);
    // An unknown topic is no error but a pair of empty texts.
    EXPECT_EQ(ent_aide_texte("FR", "absent", aide, sources), (std::pair<std::string, std::string>{}));
    // A language with no map at all also falls back to the French topic.
    EXPECT_EQ(ent_aide_texte("DE", "t", aide, sources).first, "Titre");
}

TEST(EnterpriseHelp, EveryShippedTopicResolvesCompletely) {
    // Topics are listed by hand, so one added to the shipped table is checked here once its key is
    // added too.
    const std::vector<std::string> topics = {"debut", "choix", "mode", "ensemble", "lancer", "modeles", "regles",
                                             "sans_regle", "tester", "auto", "auto_surveilles", "auto_dest",
                                             "auto_reglages", "auto_jamais", "equipe", "equipe_dossier",
                                             "equipe_code", "equipe_postes", "equipe_plan", "activite"};
    for (const char* lang : {"FR", "EN", "ES", "IT", "PT"}) {
        // at() throws when a language is missing, which fails the test instead of adding an empty
        // map.
        const Json& map = ENT_AIDE().at(lang);
        EXPECT_TRUE(map.at("_btn").is_string());
        EXPECT_TRUE(map.at("_close").is_string());
        for (const auto& key : topics) {
            // Without the last two arguments the call reads the shipped topics and label tables.
            const auto [title, body] = ent_aide_texte(lang, key);
            EXPECT_FALSE(title.empty()) << lang << key;
            EXPECT_FALSE(body.empty()) << lang << key;
            // A reference left in the text would be shown to the user as braces. Plain
            // placeholders such as {client} do not count: the rules topic keeps them, as checked
            // below, and still has to pass here.
            EXPECT_FALSE(AIDE_REF().match(QString::fromStdString(body)).hasMatch()) << lang << key;
        }
    }
    const auto debut = ent_aide_texte("FR", "debut").second;
    // An unknown reference turns into an empty text, which the loop above would not notice, so two
    // labels are checked by their words.
    EXPECT_NE(debut.find("« Équipe »"), std::string::npos);
    EXPECT_NE(debut.find("« Simulation »"), std::string::npos);
    const auto regles = ent_aide_texte("FR", "regles").second;
    EXPECT_NE(regles.find("{client}"), std::string::npos);
    EXPECT_NE(regles.find("{annee}"), std::string::npos);
    EXPECT_EQ(ENT_AIDE().at("IT").at("_btn"), "Aiuto");
    EXPECT_EQ(ENT_AIDE().at("PT").at("_close"), "Fechar");
}

}  // namespace
}  // namespace quenza::app
