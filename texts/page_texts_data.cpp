// Texts the organise page, its help windows, the unfinished-sort guard and the
// summary once kept beside their code, one section per use. Each language is
// one JSON value; long ones are split into adjacent literals.

#include "texts/text_data.h"

namespace quenza::texts::data {

// Pairs each language code with a JSON object of section -> key -> text, which TEXTES_PAGES()
// hands to build_table. The five languages hold the same seven sections with the same keys.
// Section and key names are the literals used in page_texts.cpp, such as "garde" and "titre", so
// they stay untranslated and a rename has to be made there and in all five languages. Key names
// differ between help windows: "nettoyage" and "filtre_nom" use title, body and close, while
// "date_personnalisee" uses help_title, help_body and help_close beside its other keys.
const Chunks& page_texts() {
    // In these raw literals \n is a backslash and an n, which the JSON reader turns into a line
    // break; a real line break inside a JSON string would be invalid. The {n} in each "garde"
    // message must survive translation, as the file count goes there. Some wordings are tied
    // together: that message quotes the start button, the "filtre_nom" body quotes starts_with and
    // contains from "resume", and "fallback" states the same modified-date rule as help_body.
    // "colon" carries its own spacing, " : " in French and ": " elsewhere, so it is a text to
    // translate too.
    static const Chunks chunks = {
        {"FR",
         R"json({
 "garde": {
  "titre": "Le tri précédent n'est pas terminé",
  "message": "Le tri précédent a été arrêté avant la fin ({n} fichier(s) déjà rangés). Il peut encore être annulé.\n\nSi vous lancez un nouveau tri maintenant, vous ne pourrez plus annuler le précédent.\n\nPour continuer quand même, cliquez à nouveau sur « Lancer le tri ».",
  "action": "Annuler d'abord le tri précédent"
 },
 "date_personnalisee": {
  "off": "Activer le tri par date personnalisé",
  "description": "Choisissez le critère de date pour chaque catégorie.",
  "modification": "Date de modification",
  "creation": "Date de création",
  "metadata": "Métadonnée",
  "metadata_image": "Date EXIF",
  "metadata_video": "Date interne de la vidéo",
  "metadata_document": "Métadonnée du document",
  "fallback": "Si la métadonnée n’existe pas, la date de modification est utilisée.",
  "select_all": "Tout sélectionner",
  "deselect_all": "Tout désélectionner",
  "help_title": "À propos du tri par date personnalisé",
  "help_close": "Fermer",
  "help_body": "Elle permet de choisir, indépendamment pour chaque catégorie, la date utilisée pour le tri. \n\n📅 Exemple : Photos → date de modification, Documents → date de création, Vidéos → date interne de la vidéo. \n\n⚠️ Lorsqu’une métadonnée spécialisée n’est pas disponible ou exploitable, QUENZA utilise automatiquement la date de modification du fichier. Ce réglage ne modifie pas la détection ni le traitement des doublons."
 },
 "nettoyage": {
  "title": "Nettoyage des sous-dossiers vides",
  "close": "Fermer",
  "body": "Lorsque cette option est activée, une fois que QUENZA a terminé son tri, il effectue le nettoyage des sous-dossiers devenus vides dans le dossier source.\n\n🧹 Seuls les dossiers qui ne contiennent plus aucun fichier sont supprimés. Si un dossier contient encore au moins un fichier, il est conservé et ne sera pas supprimé.\n\n💡 Le nettoyage intervient après le tri : il ne supprime aucun fichier."
 },
 "filtre_nom": {
  "title": "Filtrer par nom de fichier",
  "close": "Fermer",
  "body": "Elle permet de limiter l’organisation aux fichiers dont le nom correspond à votre recherche. \n\n🔎 Avec « Commence par », QUENZA sélectionne les fichiers dont le nom débute par le texte saisi. Avec « Contient », QUENZA sélectionne les fichiers dont le nom contient ce texte, même s’il se trouve au milieu du nom. \n\n💡 Le filtre concerne le nom du fichier, pas son contenu, et ne modifie pas la détection ni le traitement des doublons."
 },
 "lancement": {
  "aucune_action": "Veuillez choisir Déplacer ou Copier avant de lancer le tri.",
  "emplacement_protege": "Pour protéger le système, QUENZA ne peut pas utiliser la racine du disque système ni un dossier système critique comme source ou destination."
 },
 "resume": {
  "move": "Déplacement",
  "copy": "Copie",
  "aucune": "Aucune action sélectionnée",
  "configured": "catégories configurées",
  "min": "Taille min.",
  "period": "Période",
  "custom": "Dates personnalisées",
  "filtre": "Filtre par nom",
  "colon": " : ",
  "starts_with": "Commence par",
  "contains": "Contient"
 },
 "non_traites": {
  "titre": "⚠️ Rangement terminé avec des fichiers non traités",
  "sous_titre": "Aucun fichier n'a été perdu : ceux qui n'ont pas pu être rangés sont restés à leur place."
 }
}
)json"
        },
        {"EN",
         R"json({
 "garde": {
  "titre": "The previous sort is not finished",
  "message": "The previous sort was stopped before the end ({n} file(s) already sorted). It can still be undone.\n\nIf you start a new sort now, you will no longer be able to undo the previous one.\n\nTo continue anyway, click \"Start sorting\" again.",
  "action": "Undo the previous sort first"
 },
 "date_personnalisee": {
  "off": "Enable custom date sorting",
  "description": "Choose the date criterion for each category.",
  "modification": "Modified date",
  "creation": "Creation date",
  "metadata": "Metadata",
  "metadata_image": "EXIF date",
  "metadata_video": "Video internal date",
  "metadata_document": "Document metadata",
  "fallback": "If metadata is unavailable, the modified date is used.",
  "select_all": "Select all",
  "deselect_all": "Deselect all",
  "help_title": "About custom date sorting",
  "help_close": "Close",
  "help_body": "It lets you choose, independently for each category, which date is used for sorting. \n\n📅 For example: Photos → modified date, Documents → creation date, Videos → internal video date. \n\n⚠️ If specialized metadata is unavailable or cannot be read, QUENZA automatically uses the file’s modified date. This setting does not change duplicate detection or duplicate handling."
 },
 "nettoyage": {
  "title": "Cleaning empty subfolders",
  "close": "Close",
  "body": "When this option is enabled, once QUENZA has finished sorting, it cleans up subfolders that have become empty in the source folder.\n\n🧹 Only folders that contain no files are removed. If a folder still contains at least one file, it is kept and will not be deleted.\n\n💡 Cleaning takes place after sorting: no files are deleted."
 },
 "filtre_nom": {
  "title": "Filter by filename",
  "close": "Close",
  "body": "It lets you limit organization to files whose names match your search. \n\n🔎 With “Starts with”, QUENZA selects files whose names begin with the entered text. With “Contains”, QUENZA selects files whose names contain that text, even when it appears in the middle of the name. \n\n💡 The filter applies to the filename, not its contents, and does not change duplicate detection or duplicate handling."
 },
 "lancement": {
  "aucune_action": "Please choose Move or Copy before starting the sort.",
  "emplacement_protege": "To protect the system, QUENZA cannot use the system drive root or a critical system folder as source or destination."
 },
 "resume": {
  "move": "Move",
  "copy": "Copy",
  "aucune": "No action selected",
  "configured": "categories configured",
  "min": "Min. size",
  "period": "Period",
  "custom": "Custom dates",
  "filtre": "Name filter",
  "colon": ": ",
  "starts_with": "Starts with",
  "contains": "Contains"
 },
 "non_traites": {
  "titre": "⚠️ Sorting finished with unprocessed files",
  "sous_titre": "No file was lost: the files that could not be sorted stayed where they were."
 }
}
)json"
        },
        {"ES",
         R"json({
 "garde": {
  "titre": "La organización anterior no ha terminado",
  "message": "La organización anterior se detuvo antes del final ({n} archivo(s) ya organizados). Todavía se puede deshacer.\n\nSi inicias una nueva organización ahora, ya no podrás deshacer la anterior.\n\nPara continuar de todos modos, vuelve a hacer clic en « Iniciar ».",
  "action": "Deshacer primero la anterior"
 },
 "date_personnalisee": {
  "off": "Activar clasificación por fecha personalizada",
  "description": "Elige el criterio de fecha para cada categoría.",
  "modification": "Fecha de modificación",
  "creation": "Fecha de creación",
  "metadata": "Metadatos",
  "metadata_image": "Fecha EXIF",
  "metadata_video": "Fecha interna del vídeo",
  "metadata_document": "Metadatos del documento",
  "fallback": "Si no hay metadatos, se usa la fecha de modificación.",
  "select_all": "Seleccionar todo",
  "deselect_all": "Deseleccionar todo",
  "help_title": "Sobre la clasificación por fecha personalizada",
  "help_close": "Cerrar",
  "help_body": "Permite elegir de forma independiente, para cada categoría, qué fecha se utiliza para clasificar. \n\n📅 Por ejemplo: Fotos → fecha de modificación, Documentos → fecha de creación, Vídeos → fecha interna del vídeo. \n\n⚠️ Si los metadatos especializados no están disponibles o no se pueden leer, QUENZA utiliza automáticamente la fecha de modificación del archivo. Esta opción no modifica la detección ni el tratamiento de duplicados."
 },
 "nettoyage": {
  "title": "Limpieza de subcarpetas vacías",
  "close": "Cerrar",
  "body": "Cuando esta opción está activada, una vez que QUENZA termina de organizar los archivos, limpia las subcarpetas que hayan quedado vacías en la carpeta de origen.\n\n🧹 Solo se eliminan las carpetas que no contienen ningún archivo. Si una carpeta todavía contiene al menos un archivo, se conserva y no se elimina.\n\n💡 La limpieza se realiza después de la organización: no se elimina ningún archivo."
 },
 "filtre_nom": {
  "title": "Filtrar por nombre de archivo",
  "close": "Cerrar",
  "body": "Permite limitar la organización a los archivos cuyo nombre coincide con tu búsqueda. \n\n🔎 Con « Empieza por », QUENZA selecciona los archivos cuyo nombre comienza por el texto introducido. Con « Contiene », selecciona los archivos cuyo nombre contiene ese texto, aunque aparezca en medio del nombre. \n\n💡 El filtro se aplica al nombre del archivo, no a su contenido, y no modifica la detección ni el tratamiento de duplicados."
 },
 "lancement": {
  "aucune_action": "Elige Mover o Copiar antes de iniciar la clasificación.",
  "emplacement_protege": "Para proteger el sistema, QUENZA no puede utilizar la raíz del disco del sistema ni una carpeta crítica del sistema como origen o destino."
 },
 "resume": {
  "move": "Mover",
  "copy": "Copiar",
  "aucune": "Ninguna acción seleccionada",
  "configured": "categorías configuradas",
  "min": "Tamaño mín.",
  "period": "Período",
  "custom": "Fechas personalizadas",
  "filtre": "Filtro por nombre",
  "colon": ": ",
  "starts_with": "Empieza por",
  "contains": "Contiene"
 },
 "non_traites": {
  "titre": "⚠️ Clasificación terminada con archivos sin procesar",
  "sous_titre": "No se ha perdido ningún archivo: los que no se pudieron clasificar se quedaron en su sitio."
 }
}
)json"
        },
        {"IT",
         R"json({
 "garde": {
  "titre": "Il riordino precedente non è terminato",
  "message": "Il riordino precedente è stato interrotto prima della fine ({n} file già riordinati). Può ancora essere annullato.\n\nSe avvii ora un nuovo riordino, non potrai più annullare il precedente.\n\nPer continuare comunque, fai di nuovo clic su « Avvia ».",
  "action": "Annulla prima il riordino precedente"
 },
 "date_personnalisee": {
  "off": "Attiva ordinamento per data personalizzato",
  "description": "Scegli il criterio della data per ogni categoria.",
  "modification": "Data di modifica",
  "creation": "Data di creazione",
  "metadata": "Metadati",
  "metadata_image": "Data EXIF",
  "metadata_video": "Data interna del video",
  "metadata_document": "Metadati del documento",
  "fallback": "Se i metadati non sono disponibili, viene usata la data di modifica.",
  "select_all": "Seleziona tutto",
  "deselect_all": "Deseleziona tutto",
  "help_title": "Informazioni sull’ordinamento per data personalizzato",
  "help_close": "Chiudi",
  "help_body": "Permette di scegliere, in modo indipendente per ogni categoria, quale data utilizzare per l’ordinamento. \n\n📅 Esempio: Foto → data di modifica, Documenti → data di creazione, Video → data interna del video. \n\n⚠️ Se i metadati specializzati non sono disponibili o non possono essere letti, QUENZA usa automaticamente la data di modifica del file. Questa impostazione non modifica il rilevamento né la gestione dei duplicati."
 },
 "nettoyage": {
  "title": "Pulizia delle sottocartelle vuote",
  "close": "Chiudi",
  "body": "Quando questa opzione è attivata, una volta terminato l’ordinamento, QUENZA pulisce le sottocartelle rimaste vuote nella cartella di origine.\n\n🧹 Vengono eliminate solo le cartelle che non contengono più alcun file. Se una cartella contiene ancora almeno un file, viene mantenuta e non sarà eliminata.\n\n💡 La pulizia avviene dopo l’ordinamento: nessun file viene eliminato."
 },
 "filtre_nom": {
  "title": "Filtra per nome file",
  "close": "Chiudi",
  "body": "Permette di limitare l’organizzazione ai file il cui nome corrisponde alla ricerca. \n\n🔎 Con « Inizia con », QUENZA seleziona i file il cui nome inizia con il testo inserito. Con « Contiene », seleziona i file il cui nome contiene quel testo, anche se si trova al centro del nome. \n\n💡 Il filtro riguarda il nome del file, non il suo contenuto, e non modifica il rilevamento né la gestione dei duplicati."
 },
 "lancement": {
  "aucune_action": "Scegli Sposta o Copia prima di avviare il riordino.",
  "emplacement_protege": "Per proteggere il sistema, QUENZA non può utilizzare la radice del disco di sistema né una cartella di sistema critica come origine o destinazione."
 },
 "resume": {
  "move": "Spostamento",
  "copy": "Copia",
  "aucune": "Nessuna azione selezionata",
  "configured": "categorie configurate",
  "min": "Dim. min.",
  "period": "Periodo",
  "custom": "Date personalizzate",
  "filtre": "Filtro per nome",
  "colon": ": ",
  "starts_with": "Inizia con",
  "contains": "Contiene"
 },
 "non_traites": {
  "titre": "⚠️ Riordino terminato con file non elaborati",
  "sous_titre": "Nessun file è andato perso: quelli che non è stato possibile riordinare sono rimasti al loro posto."
 }
}
)json"
        },
        {"PT",
         R"json({
 "garde": {
  "titre": "A organização anterior não terminou",
  "message": "A organização anterior foi interrompida antes do fim ({n} ficheiro(s) já organizados). Ainda pode ser anulada.\n\nSe iniciar agora uma nova organização, já não poderá anular a anterior.\n\nPara continuar mesmo assim, clique novamente em « Iniciar ».",
  "action": "Anular primeiro a anterior"
 },
 "date_personnalisee": {
  "off": "Ativar ordenação por data personalizada",
  "description": "Escolha o critério de data para cada categoria.",
  "modification": "Data de modificação",
  "creation": "Data de criação",
  "metadata": "Metadados",
  "metadata_image": "Data EXIF",
  "metadata_video": "Data interna do vídeo",
  "metadata_document": "Metadados do documento",
  "fallback": "Se os metadados não estiverem disponíveis, é usada a data de modificação.",
  "select_all": "Selecionar tudo",
  "deselect_all": "Desmarcar tudo",
  "help_title": "Sobre a ordenação por data personalizada",
  "help_close": "Fechar",
  "help_body": "Permite escolher, de forma independente para cada categoria, qual a data usada na ordenação. \n\n📅 Exemplo: Fotografias → data de modificação, Documentos → data de criação, Vídeos → data interna do vídeo. \n\n⚠️ Se os metadados especializados não estiverem disponíveis ou não puderem ser lidos, o QUENZA usa automaticamente a data de modificação do ficheiro. Esta opção não altera a deteção nem o tratamento de duplicados."
 },
 "nettoyage": {
  "title": "Limpeza de subpastas vazias",
  "close": "Fechar",
  "body": "Quando esta opção está ativada, depois de o QUENZA terminar a organização, limpa as subpastas que tenham ficado vazias na pasta de origem.\n\n🧹 Apenas as pastas que não contêm nenhum ficheiro são eliminadas. Se uma pasta ainda contiver pelo menos um ficheiro, é mantida e não será eliminada.\n\n💡 A limpeza ocorre depois da organização: nenhum ficheiro é eliminado."
 },
 "filtre_nom": {
  "title": "Filtrar pelo nome do ficheiro",
  "close": "Fechar",
  "body": "Permite limitar a organização aos ficheiros cujo nome corresponde à pesquisa. \n\n🔎 Com « Começa por », o QUENZA seleciona os ficheiros cujo nome começa pelo texto introduzido. Com « Contém », seleciona os ficheiros cujo nome contém esse texto, mesmo que esteja no meio do nome. \n\n💡 O filtro aplica-se ao nome do ficheiro, não ao conteúdo, e não altera a deteção nem o tratamento de duplicados."
 },
 "lancement": {
  "aucune_action": "Escolha Mover ou Copiar antes de iniciar a organização.",
  "emplacement_protege": "Para proteger o sistema, o QUENZA não pode utilizar a raiz do disco do sistema nem uma pasta crítica do sistema como origem ou destino."
 },
 "resume": {
  "move": "Mover",
  "copy": "Copiar",
  "aucune": "Nenhuma ação selecionada",
  "configured": "categorias configuradas",
  "min": "Tamanho mín.",
  "period": "Período",
  "custom": "Datas personalizadas",
  "filtre": "Filtro por nome",
  "colon": ": ",
  "starts_with": "Começa por",
  "contains": "Contém"
 },
 "non_traites": {
  "titre": "⚠️ Organização concluída com ficheiros não tratados",
  "sous_titre": "Nenhum ficheiro foi perdido: os que não puderam ser organizados ficaram no seu lugar."
 }
}
)json"
        },
    };
    // Returns the static itself, so the reference outlives the call and the texts are not copied.
    // They are still unparsed at this point, so a JSON mistake above compiles and appears only
    // when the table is built. Values must be strings: page_texts.cpp leaves out a number or a
    // nested object placed under a key.
    return chunks;
}

}  // namespace quenza::texts::data
