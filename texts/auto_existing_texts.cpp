#include "texts/auto_existing_texts.h"

namespace quenza::texts {

namespace {

AutoExistingTexts make(const char* titre, const char* premier, const char* second, const char* action) {
    return AutoExistingTexts{titre, std::string(premier) + "\n\n" + second, action};
}

}  // namespace

const std::vector<std::pair<std::string, AutoExistingTexts>>& V47_AUTO_EXISTANTS() {
    static const std::vector<std::pair<std::string, AutoExistingTexts>> table = {
        {"FR", make("Fichiers déjà présents",
                    "{n} fichier(s) sont déjà dans le dossier surveillé. Le rangement automatique range les fichiers "
                    "qui arrivent à partir de maintenant.",
                    "Voulez-vous aussi ranger ceux qui sont déjà là ? (Les sous-dossiers ne sont pas touchés.)",
                    "Les ranger aussi")},
        {"EN", make("Files already there",
                    "{n} file(s) are already in the watched folder. Automatic sorting handles files that arrive from "
                    "now on.",
                    "Do you also want to sort the ones already there? (Subfolders are not touched.)", "Sort them too")},
        {"ES", make("Archivos ya presentes",
                    "{n} archivo(s) ya están en la carpeta vigilada. La clasificación automática ordena los archivos "
                    "que llegan a partir de ahora.",
                    "¿Quieres clasificar también los que ya están? (Las subcarpetas no se tocan.)",
                    "Clasificarlos también")},
        {"IT", make("File già presenti",
                    "{n} file sono già nella cartella sorvegliata. Il riordino automatico sistema i file che arrivano "
                    "da adesso in poi.",
                    "Vuoi riordinare anche quelli già presenti? (Le sottocartelle non vengono toccate.)",
                    "Riordina anche questi")},
        {"PT", make("Ficheiros já presentes",
                    "{n} ficheiro(s) já estão na pasta vigiada. A organização automática trata os ficheiros que chegam "
                    "a partir de agora.",
                    "Quer organizar também os que já lá estão? (As subpastas não são tocadas.)",
                    "Organizá-los também")},
    };
    return table;
}

const AutoExistingTexts& _auto_textes_existants(Language lang) {
    const auto& table = V47_AUTO_EXISTANTS();
    for (const auto& [code, texts] : table) {
        if (code == lang.code()) {
            return texts;
        }
    }
    return table.front().second;
}

}  // namespace quenza::texts
