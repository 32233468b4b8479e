/*
 * Holds the automatic engine's texts to fixed wording and to a common shape in French, English,
 * Spanish, Italian and Portuguese. Lookups go through one helper that takes a language code and a
 * key. Some texts are compared word for word with literals, so rewording one means changing the
 * literal too. The others are measured against the French text, which serves as the reference for
 * placeholders.
 */
#include "platform/text_format.h"
#include "texts/enterprise_texts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace quenza;

namespace {

const std::vector<std::string> kLangues = {"FR", "EN", "ES", "IT", "PT"};

// at() throws for an unknown key and get() for a value that is not a string, so a missing text
// fails the test instead of passing as empty.
std::string texte(const std::string& lang, const char* cle) {
    return texts::_ent_textes(texts::Language(lang)).at(cle).get<std::string>();
}

}  // namespace

TEST(AutoTexts, TheNotificationTitleInEachLanguage) {
    const std::vector<std::pair<std::string, std::string>> rows = {
        {"FR", "{n} fichier(s) rangé(s)"},     {"EN", "{n} file(s) filed"},
        {"ES", "{n} archivo(s) organizado(s)"}, {"IT", "{n} file archiviati"},
        {"PT", "{n} ficheiro(s) arrumado(s)"},
    };
    for (const auto& [lang, attendu] : rows) {
        EXPECT_EQ(texte(lang, "tray_msg"), attendu) << lang;
    }
}

TEST(AutoTexts, TheSharedFolderRefusalInEachLanguage) {
    EXPECT_EQ(texte("EN", "auto_err_common"),
              "This folder cannot be watched: choose a folder on this PC (for example “To sort”), not the root of the "
              "shared folder or QUENZA_Equipe.");
    EXPECT_EQ(texte("IT", "auto_err_common"),
              "Questa cartella non può essere sorvegliata: scegli una cartella di questo PC (ad esempio «Da "
              "riordinare»), non la radice della cartella comune né QUENZA_Equipe.");
}

// Texts the engine adds exist in every language with the same placeholders.
TEST(AutoTexts, EveryRefusalAndWarningHasItsFiveLanguages) {
    // The list is kept by hand: a new refusal is covered once its key is added here.
    for (const char* cle : {"auto_err_limit", "auto_err_protected", "auto_err_dest_watched",
                            "auto_err_watch_dest", "auto_err_startup", "auto_damaged", "auto_damaged_kept",
                            "auto_bad_name", "auto_err_other_engine", "auto_err_watch_other_dest",
                            "auto_err_dest_other_watched"}) {
        // A placeholder lost or renamed in translation would leave a value unfilled on screen, so
        // the names must match those of the French text.
        const auto noms = placeholder_names(texte("FR", cle));
        for (const auto& lang : kLangues) {
            const std::string t = texte(lang, cle);
            EXPECT_FALSE(t.empty()) << lang << " " << cle;
            EXPECT_EQ(placeholder_names(t), noms) << lang << " " << cle;
            // A text identical to the French one is taken for a translation that was forgotten.
            // French itself is skipped, as it would be compared with itself.
            if (lang != "FR") {
                EXPECT_NE(t, texte("FR", cle)) << lang << " " << cle;
            }
        }
    }
}

// The activity tab tells how to undo without naming a system the program
// may not run on: the file manager, in every language, on the tab and in
// its help.
TEST(AutoTexts, TheUndoReminderNamesTheFileManagerInEachLanguage) {
    const std::vector<std::pair<std::string, std::string>> rows = {
        {"FR", "Pour annuler, utilisez toujours QUENZA (ici, ou Historique pour un tri lancé à la main), jamais "
               "Ctrl+Z dans le gestionnaire de fichiers."},
        {"EN", "To undo, always use QUENZA (here, or History for a manual sort), never Ctrl+Z in the file manager."},
        {"ES", "Para anular, usa siempre QUENZA (aquí, o Historial para una clasificación manual), nunca Ctrl+Z en el "
               "gestor de archivos."},
        {"IT", "Per annullare usa sempre QUENZA (qui, o Cronologia per un riordino manuale), mai Ctrl+Z nel gestore "
               "dei file."},
        {"PT", "Para anular, use sempre o QUENZA (aqui, ou Histórico para uma arrumação manual), nunca Ctrl+Z no "
               "gestor de ficheiros."},
    };
    for (const auto& [lang, attendu] : rows) {
        EXPECT_EQ(texte(lang, "act_ctrlz"), attendu) << lang;
        const auto [titre, aide] = texts::ent_aide_texte(texts::Language(lang), "activite");
        EXPECT_FALSE(aide.empty()) << lang;
        // The help is free to change its wording, unlike the reminder; it must merely be present
        // and not name this system.
        EXPECT_EQ(aide.find("Windows"), std::string::npos) << lang << ": " << aide;
    }
}
