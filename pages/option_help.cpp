#include "pages/option_help.h"

#include "platform/text_format.h"
#include "toolkit/button.h"
#include "toolkit/fonts.h"
#include "toolkit/frame.h"
#include "toolkit/label.h"
#include "toolkit/scrollable.h"

#include <map>

namespace quenza::pages {

using toolkit::KitButton;
using toolkit::KitFont;
using toolkit::KitFrame;
using toolkit::KitLabel;
using toolkit::List;
using toolkit::Options;
using toolkit::Value;
using toolkit::W;

namespace {

Value couleur(const services::Couleurs& c, const std::string& nom) {
    return services::couleur_ou_repli(c, nom, Value("#A78BFA"));
}

std::shared_ptr<KitFont> police(int taille, const char* poids = "normal") {
    return services::police_poids(taille, poids);
}

std::string texte_ou(const TexteTable& t, std::string_view cle, std::string_view defaut) {
    if (t) {
        if (auto v = t(cle)) return *v;
    }
    return std::string(defaut);
}

const TableTextes& table_de(const std::map<std::string, TableTextes>& tables, std::string_view lang) {
    static const TableTextes vide;
    auto it = tables.find(std::string(lang));
    return it != tables.end() ? it->second : vide;
}

ParametresAide depuis_table(const TableTextes& t, const char* titre_defaut) {
    ParametresAide p;
    auto titre = t.find("title");
    p.titre = titre != t.end() ? titre->second : titre_defaut;
    auto corps = t.find("body");
    p.corps = corps != t.end() ? corps->second : std::string();
    if (auto f = t.find("close"); f != t.end()) p.fermer = f->second;
    return p;
}

}  // namespace

std::string titre_fenetre_aide(const std::string& titre, const TexteTable& textes) {
    return format_text(texte_ou(textes, "help_title", "Aide — {title}"), {{"title", titre}});
}

std::string texte_fermer_aide(const ParametresAide& p, const TexteTable& textes) {
    return p.fermer ? *p.fermer : texte_ou(textes, "btn_close", "Fermer");
}

std::shared_ptr<toolkit::KitToplevel> _fenetre_aide(const std::shared_ptr<W>& master,
                                                     const services::Couleurs& palette, const TexteTable& textes,
                                                     const ParametresAide& p,
                                                     const std::function<void(W&)>& icone) {
    auto popup = W::make<toolkit::KitToplevel>(master);
    popup->title(titre_fenetre_aide(p.titre, textes));
    popup->geometry(p.taille);
    popup->resizable(false, false);
    popup->transient(Value(master));
    popup->grab_set();
    if (icone) {
        try {
            icone(*popup);
        } catch (const toolkit::KitError&) {
            // A window without its icon is still usable.
        }
    }
    std::weak_ptr<toolkit::KitToplevel> faible = popup;
    auto fermer = toolkit::Callback([faible] {
        if (auto w = faible.lock()) w->destroy();
    });

    auto cadre = W::make<KitFrame>(popup, Options{{"fg_color", couleur(palette, "surface")}, {"corner_radius", 0}});
    cadre->pack({{"fill", "both"}, {"expand", true}});
    W::make<KitLabel>(cadre, 38, 38,
                      Options{{"text", "?"},
                              {"corner_radius", 19},
                              {"fg_color", couleur(palette, "surface2")},
                              {"text_color", couleur(palette, p.couleur)},
                              {"font", police(17, "bold")}})
        ->pack({{"pady", List{24, 12}}});
    W::make<KitLabel>(cadre, Options{{"text", p.titre},
                                     {"text_color", couleur(palette, "text")},
                                     {"font", police(16, "bold")},
                                     {"anchor", "center"}})
        ->pack({{"fill", "x"}, {"padx", 30}});
    // The button is packed before the text, at the bottom: it keeps its
    // room whatever the length of the text, which scrolls in what is left.
    W::make<KitButton>(cadre, p.bouton.first, p.bouton.second,
                       Options{{"text", texte_fermer_aide(p, textes)},
                               {"command", fermer},
                               {"corner_radius", 9},
                               {"fg_color", couleur(palette, p.couleur)},
                               {"hover_color", couleur(palette, p.survol)},
                               {"text_color", couleur(palette, "white")}})
        ->pack({{"side", "bottom"}, {"pady", List{0, 20}}});
    auto zone = W::make<toolkit::KitScrollableFrame>(cadre, Options{{"fg_color", "transparent"}, {"corner_radius", 0}});
    zone->pack({{"fill", "both"}, {"expand", true}, {"padx", 20}, {"pady", List{12, 8}}});
    W::make<KitLabel>(zone, Options{{"text", p.corps},
                                    {"text_color", couleur(palette, "muted")},
                                    {"font", police(14)},
                                    {"justify", "left"},
                                    {"anchor", "w"},
                                    {"wraplength", 490}})
        ->pack({{"fill", "both"}, {"expand", true}, {"padx", 10}});
    popup->protocol("WM_DELETE_WINDOW", fermer);
    return popup;
}

std::optional<ParametresAide> aide_etape(int number, const TexteTable& textes) {
    const std::string n = std::to_string(number);
    std::string titre = texte_ou(textes, "step" + n, "Aide");
    if (auto pos = titre.find(". "); pos != std::string::npos) titre = titre.substr(pos + 2);
    const std::string corps = texte_ou(textes, "help_step" + n, "");
    if (corps.empty()) return std::nullopt;
    ParametresAide p;
    p.titre = titre;
    p.corps = corps;
    p.taille = "560x360";
    p.bouton = {130, 36};
    return p;
}

const TableTextes& _nettoyage_textes(std::string_view lang) {
    static const std::map<std::string, TableTextes> t = {
        {"FR",
         {{"title", "Nettoyage des sous-dossiers vides"},
          {"close", "Fermer"},
          {"body",
           "Lorsque cette option est activée, une fois que QUENZA a terminé son tri, il effectue le nettoyage des "
           "sous-dossiers devenus vides dans le dossier source.\n\n"
           "🧹 Seuls les dossiers qui ne contiennent plus aucun fichier sont supprimés. Si un dossier contient "
           "encore au moins un fichier, il est conservé et ne sera pas supprimé.\n\n"
           "💡 Le nettoyage intervient après le tri : il ne supprime aucun fichier."}}},
        {"EN",
         {{"title", "Cleaning empty subfolders"},
          {"close", "Close"},
          {"body",
           "When this option is enabled, once QUENZA has finished sorting, it cleans up subfolders that have become "
           "empty in the source folder.\n\n"
           "🧹 Only folders that contain no files are removed. If a folder still contains at least one file, it is "
           "kept and will not be deleted.\n\n"
           "💡 Cleaning takes place after sorting: no files are deleted."}}},
        {"ES",
         {{"title", "Limpieza de subcarpetas vacías"},
          {"close", "Cerrar"},
          {"body",
           "Cuando esta opción está activada, una vez que QUENZA termina de organizar los archivos, limpia las "
           "subcarpetas que hayan quedado vacías en la carpeta de origen.\n\n"
           "🧹 Solo se eliminan las carpetas que no contienen ningún archivo. Si una carpeta todavía contiene al "
           "menos un archivo, se conserva y no se elimina.\n\n"
           "💡 La limpieza se realiza después de la organización: no se elimina ningún archivo."}}},
        {"IT",
         {{"title", "Pulizia delle sottocartelle vuote"},
          {"close", "Chiudi"},
          {"body",
           "Quando questa opzione è attivata, una volta terminato l’ordinamento, QUENZA pulisce le sottocartelle "
           "rimaste vuote nella cartella di origine.\n\n"
           "🧹 Vengono eliminate solo le cartelle che non contengono più alcun file. Se una cartella contiene "
           "ancora almeno un file, viene mantenuta e non sarà eliminata.\n\n"
           "💡 La pulizia avviene dopo l’ordinamento: nessun file viene eliminato."}}},
        {"PT",
         {{"title", "Limpeza de subpastas vazias"},
          {"close", "Fechar"},
          {"body",
           "Quando esta opção está ativada, depois de o QUENZA terminar a organização, limpa as subpastas que "
           "tenham ficado vazias na pasta de origem.\n\n"
           "🧹 Apenas as pastas que não contêm nenhum ficheiro são eliminadas. Se uma pasta ainda contiver pelo "
           "menos um ficheiro, é mantida e não será eliminada.\n\n"
           "💡 A limpeza ocorre depois da organização: nenhum ficheiro é eliminado."}}},
    };
    return table_de(t, lang);
}

ParametresAide aide_nettoyage(std::string_view lang) {
    return depuis_table(_nettoyage_textes(lang), "Nettoyage des sous-dossiers vides");
}

const TableTextes& _filtre_nom_textes(std::string_view lang) {
    static const std::map<std::string, TableTextes> t = {
        {"FR",
         {{"title", "Filtrer par nom de fichier"},
          {"close", "Fermer"},
          {"body",
           "Elle permet de limiter l’organisation aux fichiers dont le nom correspond à votre recherche. \n\n"
           "🔎 Avec « Commence par », QUENZA sélectionne les fichiers dont le nom débute par le texte saisi. Avec "
           "« Contient », QUENZA sélectionne les fichiers dont le nom contient ce texte, même s’il se trouve au "
           "milieu du nom. \n\n"
           "💡 Le filtre concerne le nom du fichier, pas son contenu, et ne modifie pas la détection ni le "
           "traitement des doublons."}}},
        {"EN",
         {{"title", "Filter by filename"},
          {"close", "Close"},
          {"body",
           "It lets you limit organization to files whose names match your search. \n\n"
           "🔎 With “Starts with”, QUENZA selects files whose names begin with the entered text. With “Contains”, "
           "QUENZA selects files whose names contain that text, even when it appears in the middle of the name. "
           "\n\n"
           "💡 The filter applies to the filename, not its contents, and does not change duplicate detection or "
           "duplicate handling."}}},
        {"ES",
         {{"title", "Filtrar por nombre de archivo"},
          {"close", "Cerrar"},
          {"body",
           "Permite limitar la organización a los archivos cuyo nombre coincide con tu búsqueda. \n\n"
           "🔎 Con « Empieza por », QUENZA selecciona los archivos cuyo nombre comienza por el texto introducido. "
           "Con « Contiene », selecciona los archivos cuyo nombre contiene ese texto, aunque aparezca en medio del "
           "nombre. \n\n"
           "💡 El filtro se aplica al nombre del archivo, no a su contenido, y no modifica la detección ni el "
           "tratamiento de duplicados."}}},
        {"IT",
         {{"title", "Filtra per nome file"},
          {"close", "Chiudi"},
          {"body",
           "Permette di limitare l’organizzazione ai file il cui nome corrisponde alla ricerca. \n\n"
           "🔎 Con « Inizia con », QUENZA seleziona i file il cui nome inizia con il testo inserito. Con « "
           "Contiene », seleziona i file il cui nome contiene quel testo, anche se si trova al centro del nome. "
           "\n\n"
           "💡 Il filtro riguarda il nome del file, non il suo contenuto, e non modifica il rilevamento né la "
           "gestione dei duplicati."}}},
        {"PT",
         {{"title", "Filtrar pelo nome do ficheiro"},
          {"close", "Fechar"},
          {"body",
           "Permite limitar a organização aos ficheiros cujo nome corresponde à pesquisa. \n\n"
           "🔎 Com « Começa por », o QUENZA seleciona os ficheiros cujo nome começa pelo texto introduzido. Com « "
           "Contém », seleciona os ficheiros cujo nome contém esse texto, mesmo que esteja no meio do nome. \n\n"
           "💡 O filtro aplica-se ao nome do ficheiro, não ao conteúdo, e não altera a deteção nem o tratamento "
           "de duplicados."}}},
    };
    return table_de(t, lang);
}

ParametresAide aide_filtre_nom(std::string_view lang) {
    return depuis_table(_filtre_nom_textes(lang), "Filtrer par nom de fichier");
}

}  // namespace quenza::pages
