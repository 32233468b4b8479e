// The workspace's own wording in the five languages, as the screens use it.

#include "enterprise/ui_helpers.h"
#include "texts/enterprise_texts.h"

#include <gtest/gtest.h>

#include <array>

namespace quenza::enterprise {
namespace {

// This order is also the column order of the five-language tables below: index 2 means Spanish
// both here and in each row. Moving a code means moving its column everywhere.
const std::array<const char*, 5> LANGUES = {"FR", "EN", "ES", "IT", "PT"};

// One text key and its expected wording, in the order of LANGUES. A row needs all five texts,
// because std::array fills the places left out with null pointers and still compiles.
struct Ligne {
    const char* cle;
    std::array<const char*, 5> textes;
};

// Texts are compared character for character, so accents, the curly apostrophe, the single "…"
// character and the space before a French colon all count. A change of wording has to be made both
// in the texts and here.
TEST(WorkspaceTexts, FiveLanguageTextsOfTheStripFieldDialogAndTimes) {
    // Placeholders are compared unfilled: "{n} min ago" must still hold its {n}, since the number
    // is put in later, when the text is used.
    const Ligne lignes[] = {
        {"mode_label", {"Utilisation :", "Use:", "Uso:", "Utilizzo:", "Utilização:"}},
        {"mode_solo", {"Un seul ordinateur", "One computer", "Un solo ordenador", "Un solo computer", "Um só computador"}},
        {"mode_team",
         {"Équipe · plusieurs ordinateurs", "Team · several computers", "Equipo · varios ordenadores",
          "Squadra · più computer", "Equipa · vários computadores"}},
        {"mode_change", {"Changer de mode", "Change mode", "Cambiar de modo", "Cambia modalità", "Mudar de modo"}},
        {"mode_leave_confirm",
         {"Ce poste quittera le plan d’équipe et reprendra son propre plan. Le plan d’équipe ne change pas pour les "
          "autres postes. Continuer ?",
          "This PC will leave the team plan and go back to its own plan. The team plan does not change for the other "
          "PCs. Continue?",
          "Este PC dejará el plan de equipo y volverá a su propio plan. El plan de equipo no cambia para los demás. "
          "¿Continuar?",
          "Questo PC lascerà il piano di squadra e tornerà al proprio piano. Il piano di squadra non cambia per gli "
          "altri PC. Continuare?",
          "Este PC vai sair do plano de equipa e voltar ao seu próprio plano. O plano de equipa não muda para os "
          "outros PCs. Continuar?"}},
        {"no_folder",
         {"Aucun dossier choisi", "No folder chosen", "Ninguna carpeta elegida", "Nessuna cartella scelta",
          "Nenhuma pasta escolhida"}},
        {"auto_remove", {"Retirer", "Remove", "Quitar", "Rimuovi", "Remover"}},
        {"auto_choose", {"Choisir…", "Choose…", "Elegir…", "Scegli…", "Escolher…"}},
        {"ok", {"Valider", "Confirm", "Validar", "Conferma", "Validar"}},
        {"cancel", {"Annuler", "Cancel", "Cancelar", "Annulla", "Cancelar"}},
        {"code_wrong", {"Code incorrect.", "Wrong code.", "Código incorrecto.", "Codice errato.", "Código incorreto."}},
        {"team_now", {"à l’instant", "just now", "ahora mismo", "proprio ora", "agora mesmo"}},
        {"team_min", {"il y a {n} min", "{n} min ago", "hace {n} min", "{n} min fa", "há {n} min"}},
        {"team_hours", {"il y a {n} h", "{n} h ago", "hace {n} h", "{n} h fa", "há {n} h"}},
        {"team_days", {"il y a {n} j", "{n} d ago", "hace {n} d", "{n} g fa", "há {n} d"}},
    };
    // Each of the 15 keys is read in each of the 5 languages, which makes 75 comparisons.
    // EXPECT_EQ lets the loop go on after a mismatch, so one run lists every wrong text.
    for (const Ligne& l : lignes) {
        for (std::size_t i = 0; i < LANGUES.size(); ++i) {
            // The language is printed with the key because some wordings are shared: "ok" is
            // "Validar" in both Spanish and Portuguese, so the text alone would not tell which one
            // failed.
            EXPECT_EQ(texte(texts::_ent_textes(texts::Language(LANGUES[i])), l.cle), l.textes[i]) << l.cle << " " << LANGUES[i];
        }
    }
    // The help wording lives in a table of its own, indexed by language code first and by key
    // second, so it cannot go through the loop above.
    const std::array<const char*, 5> aide = {"Aide", "Help", "Ayuda", "Aiuto", "Ajuda"};
    for (std::size_t i = 0; i < LANGUES.size(); ++i) {
        EXPECT_EQ(texte(texts::ENT_AIDE().at(LANGUES[i]), "_btn"), aide[i]) << LANGUES[i];
    }
    // The close label is compared in French and English only, unlike the button label just above.
    EXPECT_EQ(texte(texts::ENT_AIDE().at("FR"), "_close"), "Fermer");
    EXPECT_EQ(texte(texts::ENT_AIDE().at("EN"), "_close"), "Close");
}

// Rows here hold two texts, French then English, so they use a pair in place of Ligne, whose array
// expects five.
TEST(WorkspaceTexts, FrenchAndEnglishTextsOfThePageOverviewAndChoiceScreen) {
    const std::pair<const char*, std::array<const char*, 2>> lignes[] = {
        {"title", {"Entreprise", "Business"}},
        {"subtitle",
         {"Toutes les fonctions pour organiser les fichiers de votre entreprise.",
          "Every feature to organise your company’s files."}},
        {"tile_plan", {"Plan de rangement", "Filing plan"}},
        {"tile_auto", {"Rangement automatique", "Automatic filing"}},
        {"tile_team", {"Plan d’équipe", "Team plan"}},
        {"on", {"Actif", "On"}},
        {"off", {"Inactif", "Off"}},
        {"rules", {"{n} règle(s)", "{n} rule(s)"}},
        {"no_rules", {"Aucune règle", "No rules"}},
        {"tile_today", {"{n} rangé(s) aujourd’hui", "{n} filed today"}},
        {"tile_team_ok", {"À jour", "Up to date"}},
        {"tile_team_off", {"Hors ligne", "Offline"}},
        {"team_next_btn", {"Configurer l’équipe", "Set up the team"}},
        {"choice_chosen", {"Mode choisi", "Chosen mode"}},
        {"plan_title", {"Votre plan de rangement", "Your filing plan"}},
        {"plan_empty",
         {"Aucun dossier pour l’instant : créez votre plan à partir d’un modèle métier.",
          "No folders yet: create your plan from a business template."}},
        {"open_plan", {"Ouvrir le plan de rangement", "Open the filing plan"}},
        {"choice_title", {"Comment allez-vous utiliser QUENZA Entreprise ?", "How will you use QUENZA Business?"}},
        {"choice_later", {"Vous pourrez changer à tout moment.", "You can change this at any time."}},
        {"choice_solo_t", {"Un seul ordinateur", "One computer"}},
        {"choice_solo_d",
         {"Vous rangez les fichiers de ce PC avec votre plan. Pas de dossier partagé, pas de réglage d’équipe.",
          "You file this PC’s files with your plan. No shared folder, no team settings."}},
        {"choice_team_t", {"Plusieurs ordinateurs (équipe)", "Several computers (team)"}},
        {"choice_team_d",
         {"Toute l’équipe applique le même plan et range dans un dossier commun, ouvert depuis chaque poste.",
          "The whole team applies the same plan and files into a shared folder that every PC can open."}},
        {"choice_btn", {"Choisir", "Choose"}},
    };
    // t[0] goes with FR and t[1] with EN, for 24 keys and 48 comparisons. The message gives only
    // the key; the assertion that failed tells the language.
    for (const auto& [cle, t] : lignes) {
        EXPECT_EQ(texte(texts::_ent_textes(texts::FR), cle), t[0]) << cle;
        EXPECT_EQ(texte(texts::_ent_textes(texts::EN), cle), t[1]) << cle;
    }
    // "tabs" holds a list, not a single text, so it is read by position and the order of the tabs
    // is checked along with their names: index 2 must be "Automatique" in French and "Automatic"
    // in English. Inserting a tab shifts the ones after it and fails here.
    const std::array<const char*, 5> fr = {"Vue d’ensemble", "Plan de rangement", "Automatique", "Équipe", "Activité"};
    const std::array<const char*, 5> en = {"Overview", "Filing plan", "Automatic", "Team", "Activity"};
    for (std::size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(texts::_ent_textes(texts::FR).at("tabs").at(i), fr[i]);
        EXPECT_EQ(texts::_ent_textes(texts::EN).at("tabs").at(i), en[i]);
    }
    // ent_aide_texte returns a pair, and only its first part, the heading, is compared. The second
    // part can be reworded without touching this test.
    EXPECT_EQ(texts::ent_aide_texte(texts::FR, "debut").first, "Par où commencer ?");
    EXPECT_EQ(texts::ent_aide_texte(texts::EN, "debut").first, "Where do I start?");
    EXPECT_EQ(texts::ent_aide_texte(texts::FR, "mode").first, "Le mode d’utilisation");
    EXPECT_EQ(texts::ent_aide_texte(texts::EN, "mode").first, "Usage mode");
}

}  // namespace
}  // namespace quenza::enterprise
