/*
 * Holds the wording of the filing plan's screens in five languages and serves it by language and
 * key. The wording sits in the program as JSON text, which is parsed once, on the first request,
 * into a single table keyed by language code. Every lookup goes through that table: first the
 * language is chosen, with French standing in for an unknown code, then the key is looked up
 * inside it. After the first request the table is constant, so lookups share it without locking.
 */
#include "sorting/plan_texts.h"

#include <cstdlib>
#include <utility>

namespace quenza::sorting {

namespace {

// One JSON object per language, kept as data so the five languages can be
// read side by side. Constant, so it is in place before any thread asks.
constexpr std::pair<const char*, const char*> CHUNKS[] = {
    {"FR",
     R"json({
 "title": "Plan de rangement",
 "enable": "Utiliser mon plan de rangement",
 "edit_btn": "🗂  Modifier mon plan de rangement",
 "summary_none": "Aucune règle pour l’instant : créez votre plan à partir d’un modèle métier.",
 "summary": "{n} règle(s) · fichiers sans règle : {mode}",
 "editor_title": "Mon plan de rangement",
 "editor_intro": "Créez vos dossiers et dites à QUENZA ce qui va dedans. Les règles sont lues de haut en bas : la première qui correspond au fichier gagne. Aucun fichier n’est supprimé et tout reste annulable.",
 "template_label": "Partir d’un modèle :",
 "template_apply": "Appliquer le modèle",
 "templates": {
  "artisan": "Artisan / Bâtiment",
  "immobilier": "Agence immobilière",
  "independant": "Indépendant / Bureau",
  "boutique": "Boutique / Commerce",
  "association": "Association",
  "vide": "Partir de zéro"
 },
 "col_folder": "Dossier de destination",
 "col_words": "Si le nom contient… (séparés par des virgules)",
 "col_type": "Type de fichier",
 "col_year": "Par année",
 "col_month": "Par mois",
 "ph_folder": "Ex. Factures",
 "ph_words": "Ex. facture, fact, avoir",
 "type_all": "Tous les types",
 "add_rule": "+ Ajouter une règle",
 "unmatched_label": "Fichiers qui ne correspondent à aucune règle :",
 "mode_quenza": "tri QUENZA habituel",
 "mode_a_classer": "dossier « À classer »",
 "mode_ignorer": "ne pas y toucher",
 "tips": "Astuces : « Clients/{client}/Devis » crée un dossier par client pour les fichiers nommés comme « 2026-10-15_Durand_Devis ». Vous pouvez aussi utiliser {annee} et {mois}. Un mot de 3 lettres ou moins doit correspondre à un mot entier du nom.",
 "test_label": "Tester un nom de fichier :",
 "test_placeholder": "Ex. 2026-10-15_Durand_Devis.pdf",
 "test_hint": "Tapez un nom de fichier pour voir où QUENZA le rangera.",
 "test_result": "→ {path}",
 "test_none_quenza": "Aucune règle ne correspond : tri QUENZA habituel.",
 "test_none_a_classer": "Aucune règle ne correspond : dossier « À classer ».",
 "test_none_ignorer": "Aucune règle ne correspond : le fichier n’est pas déplacé.",
 "cancel": "Annuler",
 "save": "Enregistrer",
 "err_folder": "Règle {n} : indiquez un dossier de destination.",
 "err_criteria": "Règle {n} : ajoutez au moins un mot ou choisissez un type de fichier.",
 "err_save": "Impossible d’enregistrer le plan. Vérifiez l’espace disque puis réessayez.",
 "err_max": "Nombre maximum de règles atteint.",
 "unsorted_folder": "À classer",
 "no_client": "Sans client",
 "help_body": "Avec le plan de rangement, c’est vous qui décidez où va chaque fichier.\n\n🗂 Créez vos dossiers (par exemple Devis, Factures, Photos chantiers) et indiquez pour chacun les mots que l’on trouve dans le nom des fichiers, ou leur type (photos, vidéos…).\n\n🔎 QUENZA lit uniquement le nom de chaque fichier, jamais son contenu. Les règles sont lues de haut en bas : la première qui correspond gagne.\n\n🛡 Les sécurités de QUENZA ne changent pas : simulation possible, doublons gérés comme d’habitude, aucun fichier supprimé et annulation possible.",
 "close": "Fermer",
 "damaged": "Le fichier de votre plan de rangement était illisible. Il a été mis de côté sous le nom « {path} » et rien n’a été écrit par-dessus. En attendant, le plan est vide : créez-en un nouveau ou faites réparer ce fichier.",
 "damaged_kept": "Le fichier de votre plan de rangement est illisible et n’a pas pu être mis de côté. Il reste tel quel sous le nom « {path} » et ne sera pas remplacé : le plan ne pourra pas être enregistré tant que ce fichier est là.",
 "unsaved_title": "Modifications non enregistrées",
 "unsaved_discard": "Vos modifications du plan ne sont pas enregistrées. Les abandonner et revenir au plan enregistré ?",
 "template_confirm": "Le modèle va remplacer toutes les règles affichées, y compris ce que vous avez tapé. Continuer ?",
 "delete_confirm": "Supprimer la règle {n} ? Elle quittera le plan au prochain enregistrement."
})json"},
    {"EN",
     R"json({
 "title": "Filing plan",
 "enable": "Use my filing plan",
 "edit_btn": "🗂  Edit my filing plan",
 "summary_none": "No rules yet: create your plan from a business template.",
 "summary": "{n} rule(s) · files without a rule: {mode}",
 "editor_title": "My filing plan",
 "editor_intro": "Create your folders and tell QUENZA what goes inside. Rules are read from top to bottom: the first one that matches the file wins. No file is ever deleted and everything can be undone.",
 "template_label": "Start from a template:",
 "template_apply": "Apply template",
 "templates": {
  "artisan": "Trades / Construction",
  "immobilier": "Real estate agency",
  "independant": "Freelancer / Office",
  "boutique": "Shop / Retail",
  "association": "Non-profit",
  "vide": "Start from scratch"
 },
 "col_folder": "Destination folder",
 "col_words": "If the name contains… (comma-separated)",
 "col_type": "File type",
 "col_year": "By year",
 "col_month": "By month",
 "ph_folder": "e.g. Invoices",
 "ph_words": "e.g. invoice, inv, credit note",
 "type_all": "All types",
 "add_rule": "+ Add a rule",
 "unmatched_label": "Files that match no rule:",
 "mode_quenza": "usual QUENZA sorting",
 "mode_a_classer": "“To sort” folder",
 "mode_ignorer": "leave them alone",
 "tips": "Tips: “Clients/{client}/Quotes” creates one folder per client for files named like “2026-10-15_Smith_Quote”. You can also use {year} and {month}. A word of 3 letters or fewer must match a whole word of the name.",
 "test_label": "Test a filename:",
 "test_placeholder": "e.g. 2026-10-15_Smith_Quote.pdf",
 "test_hint": "Type a filename to see where QUENZA will put it.",
 "test_result": "→ {path}",
 "test_none_quenza": "No rule matches: usual QUENZA sorting.",
 "test_none_a_classer": "No rule matches: “To sort” folder.",
 "test_none_ignorer": "No rule matches: the file is not moved.",
 "cancel": "Cancel",
 "save": "Save",
 "err_folder": "Rule {n}: enter a destination folder.",
 "err_criteria": "Rule {n}: add at least one word or choose a file type.",
 "err_save": "The plan could not be saved. Check the disk space and try again.",
 "err_max": "Maximum number of rules reached.",
 "unsorted_folder": "To sort",
 "no_client": "No client",
 "help_body": "With the filing plan, you decide where each file goes.\n\n🗂 Create your folders (for example Quotes, Invoices, Site photos) and list, for each one, the words found in the file names, or their type (photos, videos…).\n\n🔎 QUENZA only reads each file’s name, never its contents. Rules are read from top to bottom: the first one that matches wins.\n\n🛡 QUENZA’s safeguards stay the same: preview available, duplicates handled as usual, no file deleted and everything can be undone.",
 "close": "Close",
 "damaged": "The file of your filing plan could not be read. It was set aside as “{path}” and nothing was written over it. Until then the plan is empty: create a new one or have that file repaired.",
 "damaged_kept": "The file of your filing plan cannot be read and could not be set aside. It stays as it is under the name “{path}” and will not be replaced: the plan cannot be saved while that file is there.",
 "unsaved_title": "Unsaved changes",
 "unsaved_discard": "Your changes to the plan are not saved. Discard them and go back to the saved plan?",
 "template_confirm": "The template will replace every rule shown, including what you typed. Continue?",
 "delete_confirm": "Delete rule {n}? It leaves the plan when you next save."
})json"},
    {"ES",
     R"json({
 "title": "Plan de organización",
 "enable": "Usar mi plan de organización",
 "edit_btn": "🗂  Modificar mi plan de organización",
 "summary_none": "Todavía no hay reglas: crea tu plan a partir de una plantilla profesional.",
 "summary": "{n} regla(s) · archivos sin regla: {mode}",
 "editor_title": "Mi plan de organización",
 "editor_intro": "Crea tus carpetas y dile a QUENZA qué va dentro de cada una. Las reglas se leen de arriba abajo: gana la primera que coincide con el archivo. Nunca se elimina ningún archivo y todo se puede deshacer.",
 "template_label": "Partir de una plantilla:",
 "template_apply": "Aplicar la plantilla",
 "templates": {
  "artisan": "Oficios / Construcción",
  "immobilier": "Agencia inmobiliaria",
  "independant": "Autónomo / Oficina",
  "boutique": "Tienda / Comercio",
  "association": "Asociación",
  "vide": "Empezar desde cero"
 },
 "col_folder": "Carpeta de destino",
 "col_words": "Si el nombre contiene… (separadas por comas)",
 "col_type": "Tipo de archivo",
 "col_year": "Por año",
 "col_month": "Por mes",
 "ph_folder": "Ej. Facturas",
 "ph_words": "Ej. factura, fact, abono",
 "type_all": "Todos los tipos",
 "add_rule": "+ Añadir una regla",
 "unmatched_label": "Archivos que no coinciden con ninguna regla:",
 "mode_quenza": "clasificación habitual de QUENZA",
 "mode_a_classer": "carpeta «Por clasificar»",
 "mode_ignorer": "no tocarlos",
 "tips": "Consejos: «Clientes/{cliente}/Presupuestos» crea una carpeta por cliente para los archivos con nombres como «2026-10-15_Garcia_Presupuesto». También puedes usar {año} y {mes}. Una palabra de 3 letras o menos debe coincidir con una palabra entera del nombre.",
 "test_label": "Probar un nombre de archivo:",
 "test_placeholder": "Ej. 2026-10-15_Garcia_Presupuesto.pdf",
 "test_hint": "Escribe un nombre de archivo para ver dónde lo colocará QUENZA.",
 "test_result": "→ {path}",
 "test_none_quenza": "Ninguna regla coincide: clasificación habitual de QUENZA.",
 "test_none_a_classer": "Ninguna regla coincide: carpeta «Por clasificar».",
 "test_none_ignorer": "Ninguna regla coincide: el archivo no se mueve.",
 "cancel": "Cancelar",
 "save": "Guardar",
 "err_folder": "Regla {n}: indica una carpeta de destino.",
 "err_criteria": "Regla {n}: añade al menos una palabra o elige un tipo de archivo.",
 "err_save": "No se pudo guardar el plan. Comprueba el espacio en disco y vuelve a intentarlo.",
 "err_max": "Se ha alcanzado el número máximo de reglas.",
 "unsorted_folder": "Por clasificar",
 "no_client": "Sin cliente",
 "help_body": "Con el plan de organización, eres tú quien decide adónde va cada archivo.\n\n🗂 Crea tus carpetas (por ejemplo Presupuestos, Facturas, Fotos de obras) e indica para cada una las palabras que aparecen en el nombre de los archivos, o su tipo (fotos, vídeos…).\n\n🔎 QUENZA solo lee el nombre de cada archivo, nunca su contenido. Las reglas se leen de arriba abajo: gana la primera que coincide.\n\n🛡 Las protecciones de QUENZA no cambian: simulación disponible, duplicados gestionados como siempre, ningún archivo eliminado y todo se puede deshacer.",
 "close": "Cerrar",
 "damaged": "No se pudo leer el archivo de tu plan de organización. Se ha apartado con el nombre «{path}» y no se ha escrito nada encima. Mientras tanto el plan está vacío: crea uno nuevo o haz reparar ese archivo.",
 "damaged_kept": "No se puede leer el archivo de tu plan de organización y no se pudo apartar. Se queda tal cual con el nombre «{path}» y no se sustituirá: el plan no se podrá guardar mientras ese archivo esté ahí.",
 "unsaved_title": "Cambios sin guardar",
 "unsaved_discard": "Tus cambios del plan no se han guardado. ¿Descartarlos y volver al plan guardado?",
 "template_confirm": "La plantilla va a sustituir todas las reglas mostradas, incluido lo que has escrito. ¿Continuar?",
 "delete_confirm": "¿Eliminar la regla {n}? Saldrá del plan la próxima vez que guardes."
})json"},
    {"IT",
     R"json({
 "title": "Piano di archiviazione",
 "enable": "Usa il mio piano di archiviazione",
 "edit_btn": "🗂  Modifica il mio piano di archiviazione",
 "summary_none": "Ancora nessuna regola: crea il tuo piano partendo da un modello di settore.",
 "summary": "{n} regola/e · file senza regola: {mode}",
 "editor_title": "Il mio piano di archiviazione",
 "editor_intro": "Crea le tue cartelle e indica a QUENZA cosa va dentro. Le regole vengono lette dall’alto verso il basso: vince la prima che corrisponde al file. Nessun file viene eliminato e tutto resta annullabile.",
 "template_label": "Parti da un modello:",
 "template_apply": "Applica il modello",
 "templates": {
  "artisan": "Artigiano / Edilizia",
  "immobilier": "Agenzia immobiliare",
  "independant": "Libero professionista / Ufficio",
  "boutique": "Negozio / Commercio",
  "association": "Associazione",
  "vide": "Parti da zero"
 },
 "col_folder": "Cartella di destinazione",
 "col_words": "Se il nome contiene… (separate da virgole)",
 "col_type": "Tipo di file",
 "col_year": "Per anno",
 "col_month": "Per mese",
 "ph_folder": "Es. Fatture",
 "ph_words": "Es. fattura, fatt, nota di credito",
 "type_all": "Tutti i tipi",
 "add_rule": "+ Aggiungi una regola",
 "unmatched_label": "File che non corrispondono a nessuna regola:",
 "mode_quenza": "solito ordinamento QUENZA",
 "mode_a_classer": "cartella «Da archiviare»",
 "mode_ignorer": "non toccarli",
 "tips": "Suggerimenti: «Clienti/{cliente}/Preventivi» crea una cartella per ogni cliente per i file chiamati come «2026-10-15_Rossi_Preventivo». Puoi usare anche {anno} e {mese}. Una parola di 3 lettere o meno deve corrispondere a una parola intera del nome.",
 "test_label": "Prova un nome di file:",
 "test_placeholder": "Es. 2026-10-15_Rossi_Preventivo.pdf",
 "test_hint": "Digita un nome di file per vedere dove QUENZA lo archivierà.",
 "test_result": "→ {path}",
 "test_none_quenza": "Nessuna regola corrisponde: solito ordinamento QUENZA.",
 "test_none_a_classer": "Nessuna regola corrisponde: cartella «Da archiviare».",
 "test_none_ignorer": "Nessuna regola corrisponde: il file non viene spostato.",
 "cancel": "Annulla",
 "save": "Salva",
 "err_folder": "Regola {n}: indica una cartella di destinazione.",
 "err_criteria": "Regola {n}: aggiungi almeno una parola o scegli un tipo di file.",
 "err_save": "Impossibile salvare il piano. Controlla lo spazio su disco e riprova.",
 "err_max": "Numero massimo di regole raggiunto.",
 "unsorted_folder": "Da archiviare",
 "no_client": "Senza cliente",
 "help_body": "Con il piano di archiviazione sei tu a decidere dove va ogni file.\n\n🗂 Crea le tue cartelle (ad esempio Preventivi, Fatture, Foto cantieri) e indica per ciascuna le parole che si trovano nel nome dei file, oppure il loro tipo (foto, video…).\n\n🔎 QUENZA legge solo il nome di ogni file, mai il suo contenuto. Le regole vengono lette dall’alto verso il basso: vince la prima che corrisponde.\n\n🛡 Le protezioni di QUENZA non cambiano: simulazione disponibile, duplicati gestiti come sempre, nessun file eliminato e tutto resta annullabile.",
 "close": "Chiudi",
 "damaged": "Il file del tuo piano di archiviazione non era leggibile. È stato messo da parte con il nome «{path}» e non è stato sovrascritto. Nel frattempo il piano è vuoto: creane uno nuovo o fai riparare quel file.",
 "damaged_kept": "Il file del tuo piano di archiviazione non è leggibile e non è stato possibile metterlo da parte. Resta com’è con il nome «{path}» e non verrà sostituito: il piano non potrà essere salvato finché quel file è lì.",
 "unsaved_title": "Modifiche non salvate",
 "unsaved_discard": "Le modifiche al piano non sono salvate. Annullarle e tornare al piano salvato?",
 "template_confirm": "Il modello sostituirà tutte le regole visualizzate, compreso ciò che hai scritto. Continuare?",
 "delete_confirm": "Eliminare la regola {n}? Uscirà dal piano al prossimo salvataggio."
})json"},
    {"PT",
     R"json({
 "title": "Plano de arrumação",
 "enable": "Usar o meu plano de arrumação",
 "edit_btn": "🗂  Alterar o meu plano de arrumação",
 "summary_none": "Ainda não há regras: crie o seu plano a partir de um modelo de atividade.",
 "summary": "{n} regra(s) · ficheiros sem regra: {mode}",
 "editor_title": "O meu plano de arrumação",
 "editor_intro": "Crie as suas pastas e diga ao QUENZA o que vai para cada uma. As regras são lidas de cima para baixo: ganha a primeira que corresponde ao ficheiro. Nenhum ficheiro é eliminado e tudo pode ser anulado.",
 "template_label": "Partir de um modelo:",
 "template_apply": "Aplicar o modelo",
 "templates": {
  "artisan": "Artesão / Construção",
  "immobilier": "Agência imobiliária",
  "independant": "Independente / Escritório",
  "boutique": "Loja / Comércio",
  "association": "Associação",
  "vide": "Começar do zero"
 },
 "col_folder": "Pasta de destino",
 "col_words": "Se o nome contém… (separadas por vírgulas)",
 "col_type": "Tipo de ficheiro",
 "col_year": "Por ano",
 "col_month": "Por mês",
 "ph_folder": "Ex. Faturas",
 "ph_words": "Ex. fatura, ft, nota de crédito",
 "type_all": "Todos os tipos",
 "add_rule": "+ Adicionar uma regra",
 "unmatched_label": "Ficheiros que não correspondem a nenhuma regra:",
 "mode_quenza": "organização habitual do QUENZA",
 "mode_a_classer": "pasta «Por arrumar»",
 "mode_ignorer": "não lhes mexer",
 "tips": "Dicas: «Clientes/{cliente}/Orçamentos» cria uma pasta por cliente para os ficheiros com nomes como «2026-10-15_Silva_Orçamento». Também pode usar {ano} e {mês}. Uma palavra de 3 letras ou menos tem de corresponder a uma palavra inteira do nome.",
 "test_label": "Testar um nome de ficheiro:",
 "test_placeholder": "Ex. 2026-10-15_Silva_Orçamento.pdf",
 "test_hint": "Escreva um nome de ficheiro para ver onde o QUENZA o vai arrumar.",
 "test_result": "→ {path}",
 "test_none_quenza": "Nenhuma regra corresponde: organização habitual do QUENZA.",
 "test_none_a_classer": "Nenhuma regra corresponde: pasta «Por arrumar».",
 "test_none_ignorer": "Nenhuma regra corresponde: o ficheiro não é movido.",
 "cancel": "Cancelar",
 "save": "Guardar",
 "err_folder": "Regra {n}: indique uma pasta de destino.",
 "err_criteria": "Regra {n}: adicione pelo menos uma palavra ou escolha um tipo de ficheiro.",
 "err_save": "Não foi possível guardar o plano. Verifique o espaço em disco e tente novamente.",
 "err_max": "Número máximo de regras atingido.",
 "unsorted_folder": "Por arrumar",
 "no_client": "Sem cliente",
 "help_body": "Com o plano de arrumação, é você quem decide para onde vai cada ficheiro.\n\n🗂 Crie as suas pastas (por exemplo Orçamentos, Faturas, Fotos de obras) e indique, para cada uma, as palavras que aparecem no nome dos ficheiros, ou o seu tipo (fotos, vídeos…).\n\n🔎 O QUENZA lê apenas o nome de cada ficheiro, nunca o seu conteúdo. As regras são lidas de cima para baixo: ganha a primeira que corresponde.\n\n🛡 As proteções do QUENZA não mudam: simulação disponível, duplicados tratados como habitualmente, nenhum ficheiro eliminado e tudo pode ser anulado.",
 "close": "Fechar",
 "damaged": "Não foi possível ler o ficheiro do seu plano de arrumação. Foi posto de parte com o nome «{path}» e nada foi escrito por cima. Entretanto o plano está vazio: crie um novo ou mande reparar esse ficheiro.",
 "damaged_kept": "Não é possível ler o ficheiro do seu plano de arrumação e não foi possível pô-lo de parte. Fica como está com o nome «{path}» e não será substituído: o plano não poderá ser guardado enquanto esse ficheiro lá estiver.",
 "unsaved_title": "Alterações não guardadas",
 "unsaved_discard": "As suas alterações ao plano não estão guardadas. Abandoná-las e voltar ao plano guardado?",
 "template_confirm": "O modelo vai substituir todas as regras apresentadas, incluindo o que escreveu. Continuar?",
 "delete_confirm": "Eliminar a regra {n}? Sai do plano quando voltar a guardar."
})json"},
};

// Returning by reference keeps the array type with its length, which the range-for in `build`
// needs; plain `auto` would decay to a pointer to the first pair. The five objects carry the same
// keys, and a key added to one has to be added to the others, because a missing key isn't borrowed
// from French. Some texts also depend on each other: `mode_a_classer` and `test_none_a_classer`
// quote the folder name held in `unsorted_folder` ("To sort" in English), so renaming that folder
// means editing all three in that language.
const auto& chunks() { return CHUNKS; }

// Parses every chunk into one object whose members are the language codes, so the result has the
// shape table["EN"]["save"] = "Save". It either returns all the languages or ends the process, and
// callers therefore have no partial table to handle. A further language needs only another pair in
// `CHUNKS`, since nothing here depends on their number.
Json build() {
    Json table = Json::object();
    // Both names are bound by reference to constant data, so nothing is copied before the parse.
    // `lang` is the code exactly as written in the pair, and that spelling is what later lookups
    // must use.
    for (const auto& [lang, text] : chunks()) {
        // The chunks are raw string literals, so the "\n" pairs in `help_body` reach the parser as
        // a backslash and a letter, and it is the parser that turns them into line breaks. For the
        // same reason a double quote inside a text must be escaped by JSON's rules, not by those
        // of C++; the texts avoid the matter by using typographic quotes. The `json` delimiter
        // lets a text contain a closing parenthesis followed by a quote without ending the
        // literal.
        auto value = parse_json(text);
        // A chunk that does not parse is a fault of this file, caught by its
        // tests; never ship a table with a language missing.
        if (!value || !value->is_object()) std::abort();
        // Reached only once the chunk is known to be an object, which the member lookups further
        // down rely on. That check stops at the top level: a misspelt or absent key passes it and
        // shows up later as an empty text from `plan_text`. The parsed tree is moved because
        // `value` is discarded at the end of each turn. If two chunks had the same code, the later
        // one would replace the earlier one.
        table[lang] = std::move(*value);
    }
    return table;
}

}  // namespace

// The whole table, for callers that need more than one text or more than one language. The
// reference points at an object that lives until the program's static objects are destroyed, so it
// may be kept and read without copying.
const Json& PLAN_TEXTS() {
    // A function-local static is built by the first caller while others arriving at the same
    // moment wait, so `build` runs once even with several threads. It also puts the parsing off
    // until a text is needed, so a static object in another source file can ask for a text during
    // start-up without depending on initialisation order. The price is that a malformed chunk ends
    // the program at that first request and not at launch.
    static const Json table = build();
    return table;
}

// Picks the texts of one language and returns a reference into the shared table, not a copy. This
// is also the way to reach the nested `templates` object, which `plan_text` can't return because
// it isn't a string: take this map, then its `templates` member, then a key such as "artisan",
// which gives "Trades / Construction" for "EN".
const Json& _plan_textes(std::string_view lang) {
    const Json& table = PLAN_TEXTS();
    // The match is exact and case-sensitive: "EN" finds English, whereas "en", "en-US" and an
    // empty code find nothing and get French. Callers must pass the code in upper case, as in
    // `CHUNKS`. The view is copied into a string to serve as the key, so it needn't be
    // null-terminated or outlive the call. `find` reports an absent language without touching the
    // table, which is constant and can't gain an entry.
    auto it = table.find(std::string(lang));
    // `at` would throw if French were absent, but `build` has either stored that chunk or ended
    // the process. The "FR" pair must therefore stay in `CHUNKS` even if other languages come and
    // go.
    return it != table.end() ? *it : table.at("FR");
}

// Returns one text as its own string, so the caller may change it freely, for instance to fill in
// placeholders. Those come back as written: `summary` still contains {n} and {mode}, and
// `test_result` still contains {path}. The meaning of {n} depends on the text, being a count of
// rules in `summary` but the number of one rule in `err_folder`.
std::string plan_text(std::string_view lang, std::string_view key) {
    // The fallback to French is settled here, for the language as a whole. With "DE" the key
    // "close" gives "Fermer", but a key absent from the English object gives an empty string and
    // not the French wording.
    const Json& map = _plan_textes(lang);
    auto it = map.find(std::string(key));
    // The order of the tests matters: `it` may be read only once it is known not to be the end,
    // and the conversion to a string suits only a string value. An unknown key and a key holding
    // an object, such as `templates`, both give an empty string, so a caller can't tell a mistyped
    // key from a text that isn't plain, and no error is raised for either.
    return it != map.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace quenza::sorting
