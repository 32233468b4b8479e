// Addition to the main texts: what start-up says of an interrupted sort
// (of copies, or whose journal could not be read in full), and what the undo and the
// history say of a damaged record of the last sort. Each language is one
// JSON value.

#include "texts/text_data.h"

namespace quenza::texts::data {

// Supplies the messages about an interrupted sort and a damaged sort record, as JSON text in five
// languages. Unlike a positional list, each language is one flat object from message key to
// sentence, and the same eleven keys appear in FR, EN, ES, IT and PT. The sentences are templates:
// braced names mark where a count, a folder or a file path goes, and this code fills in none of
// them. The table is built on the first call, then returned by const reference to each later
// caller, with no parsing or validation on the way.
const Chunks& recovery_texts() {
    // Keys and braced names are identifiers, so they stay the same in every language: {fichier} is
    // spelled that way in the English text too, and translating it would break the match with the
    // other languages. {n} goes with "line(s)" wording, so 1 and 12 both read acceptably.
    // recovery_destination_unknown is a bare noun phrase, with no capital or full stop, so that it
    // reads on in place of {destination}: "stayed in the destination folder of that sort". The
    // partly_read journal message still offers Undo for the other moved files; the
    // lines_unreadable one says that nothing was moved at start-up.
    static const Chunks chunks = {
        {"FR",
         R"json({
 "recovery_interrupted_copy": "Une opération de copie précédente a été interrompue. Vos fichiers d'origine n'ont pas bougé : seules les copies que QUENZA avait déjà faites sont dans la destination, et Annuler peut les retirer.",
 "recovery_nothing_to_put_back": "Une opération précédente a été interrompue. Elle a été remise en ordre : aucun fichier n'est à remettre à sa place.",
 "recovery_journal_partly_read": "Une opération précédente a été interrompue. {n} ligne(s) de son journal n’ont pas pu être lues : les fichiers qu’elles décrivent ne peuvent pas être remis à leur place avec Annuler et sont restés où le tri les avait mis, dans {destination}. Les autres fichiers déjà déplacés peuvent être remis à leur place avec Annuler. Le journal a été conservé tel quel : {journal}",
 "recovery_journal_lines_unreadable": "Une opération précédente a été interrompue et {n} ligne(s) de son journal n’ont pas pu être lues. Aucun fichier n’a été déplacé au démarrage : ceux que le tri avait déjà rangés sont restés dans {destination}, les autres dans leur dossier d’origine. Le journal a été conservé tel quel : {journal}",
 "recovery_journal_unprocessed": "Une opération précédente a été interrompue et son journal n’a pas pu être traité. Aucun fichier n’a été déplacé au démarrage : ceux que le tri avait déjà rangés sont restés dans {destination}, les autres dans leur dossier d’origine. Le journal a été conservé tel quel : {journal}",
 "recovery_destination_unknown": "le dossier de destination de ce tri",
 "undo_record_unreadable": "L’enregistrement du dernier tri ne peut pas être lu : aucun fichier n’a pu être remis à sa place à partir de lui, et rien n’a été déplacé. Les fichiers rangés par ce tri sont restés dans {destination}. L’enregistrement a été conservé tel quel : {fichier}",
 "undo_record_partly_read": "Une partie de l’enregistrement de ce tri n’a pas pu être lue : les fichiers qu’elle décrit sont restés où le tri les avait mis. L’enregistrement a été conservé tel quel : {fichier}",
 "history_record_unreadable": "⚠️ L’enregistrement du dernier tri ne peut pas être lu : Annuler ne peut pas remettre ses fichiers à leur place. Il a été conservé tel quel : {fichier}",
 "history_record_partly_read": "⚠️ Une partie de l’enregistrement du dernier tri ne peut pas être lue : seuls les fichiers qu’il décrit encore peuvent être remis à leur place avec Annuler. Il a été conservé tel quel : {fichier}",
 "history_row_record_damaged": "⚠️ Enregistrement de ce tri endommagé"
}
)json"
        },
        {"EN",
         R"json({
 "recovery_interrupted_copy": "A previous copy operation was interrupted. Your original files were not touched: only the copies QUENZA had already made are in the destination, and Undo can remove them.",
 "recovery_nothing_to_put_back": "A previous operation was interrupted. It has been put in order: no file needs to be put back.",
 "recovery_journal_partly_read": "A previous operation was interrupted. {n} line(s) of its journal could not be read: the files they describe cannot be put back with Undo and stayed where the sort had put them, in {destination}. The other files already moved can be put back with Undo. The journal was kept as it was: {journal}",
 "recovery_journal_lines_unreadable": "A previous operation was interrupted and {n} line(s) of its journal could not be read. No file was moved at start-up: those the sort had already filed stayed in {destination}, the others in their original folder. The journal was kept as it was: {journal}",
 "recovery_journal_unprocessed": "A previous operation was interrupted and its journal could not be processed. No file was moved at start-up: those the sort had already filed stayed in {destination}, the others in their original folder. The journal was kept as it was: {journal}",
 "recovery_destination_unknown": "the destination folder of that sort",
 "undo_record_unreadable": "The record of the last sort cannot be read: no file could be put back from it, and nothing was moved. The files filed by that sort stayed in {destination}. The record was kept as it was: {fichier}",
 "undo_record_partly_read": "Part of the record of this sort could not be read: the files it describes stayed where the sort had put them. The record was kept as it was: {fichier}",
 "history_record_unreadable": "⚠️ The record of the last sort cannot be read: Undo cannot put its files back. It was kept as it was: {fichier}",
 "history_record_partly_read": "⚠️ Part of the record of the last sort cannot be read: only the files it still describes can be put back with Undo. It was kept as it was: {fichier}",
 "history_row_record_damaged": "⚠️ Record of this sort damaged"
}
)json"
        },
        {"ES",
         R"json({
 "recovery_interrupted_copy": "Se interrumpió una operación de copia anterior. Tus archivos originales no se han movido: solo las copias que QUENZA ya había hecho están en el destino, y Deshacer puede quitarlas.",
 "recovery_nothing_to_put_back": "Se interrumpió una operación anterior. Se ha puesto en orden: no hay ningún archivo que devolver a su sitio.",
 "recovery_journal_partly_read": "Se interrumpió una operación anterior. No se pudieron leer {n} línea(s) de su registro: los archivos que describen no pueden volver a su sitio con Deshacer y se quedaron donde la clasificación los había puesto, en {destination}. Los demás archivos ya movidos pueden volver a su sitio con Deshacer. El registro se ha conservado tal cual: {journal}",
 "recovery_journal_lines_unreadable": "Se interrumpió una operación anterior y no se pudieron leer {n} línea(s) de su registro. No se ha movido ningún archivo al iniciar: los que la clasificación ya había ordenado se quedaron en {destination}, los demás en su carpeta de origen. El registro se ha conservado tal cual: {journal}",
 "recovery_journal_unprocessed": "Se interrumpió una operación anterior y su registro no se pudo procesar. No se ha movido ningún archivo al iniciar: los que la clasificación ya había ordenado se quedaron en {destination}, los demás en su carpeta de origen. El registro se ha conservado tal cual: {journal}",
 "recovery_destination_unknown": "la carpeta de destino de esa clasificación",
 "undo_record_unreadable": "El registro de la última clasificación no se puede leer: no se pudo devolver ningún archivo a su sitio a partir de él y no se ha movido nada. Los archivos ordenados por esa clasificación se quedaron en {destination}. El registro se ha conservado tal cual: {fichier}",
 "undo_record_partly_read": "Una parte del registro de esta clasificación no se pudo leer: los archivos que describe se quedaron donde la clasificación los había puesto. El registro se ha conservado tal cual: {fichier}",
 "history_record_unreadable": "⚠️ El registro de la última clasificación no se puede leer: Deshacer no puede devolver sus archivos a su sitio. Se ha conservado tal cual: {fichier}",
 "history_record_partly_read": "⚠️ Una parte del registro de la última clasificación no se puede leer: solo los archivos que aún describe pueden volver a su sitio con Deshacer. Se ha conservado tal cual: {fichier}",
 "history_row_record_damaged": "⚠️ Registro de esta clasificación dañado"
}
)json"
        },
        {"IT",
         R"json({
 "recovery_interrupted_copy": "Un'operazione di copia precedente è stata interrotta. I tuoi file originali non sono stati toccati: nella destinazione ci sono solo le copie già fatte da QUENZA, e Annulla può rimuoverle.",
 "recovery_nothing_to_put_back": "Un'operazione precedente è stata interrotta. È stata rimessa in ordine: nessun file deve tornare al suo posto.",
 "recovery_journal_partly_read": "Un'operazione precedente è stata interrotta. {n} riga/e del suo registro non sono state lette: i file che descrivono non possono tornare al loro posto con Annulla e sono rimasti dove il riordino li aveva messi, in {destination}. Gli altri file già spostati possono tornare al loro posto con Annulla. Il registro è stato conservato così com'è: {journal}",
 "recovery_journal_lines_unreadable": "Un'operazione precedente è stata interrotta e {n} riga/e del suo registro non sono state lette. Nessun file è stato spostato all'avvio: quelli che il riordino aveva già sistemato sono rimasti in {destination}, gli altri nella loro cartella d'origine. Il registro è stato conservato così com'è: {journal}",
 "recovery_journal_unprocessed": "Un'operazione precedente è stata interrotta e il suo registro non è stato elaborato. Nessun file è stato spostato all'avvio: quelli che il riordino aveva già sistemato sono rimasti in {destination}, gli altri nella loro cartella d'origine. Il registro è stato conservato così com'è: {journal}",
 "recovery_destination_unknown": "la cartella di destinazione di quel riordino",
 "undo_record_unreadable": "La registrazione dell'ultimo riordino non può essere letta: nessun file è potuto tornare al suo posto a partire da essa e non è stato spostato nulla. I file sistemati da quel riordino sono rimasti in {destination}. La registrazione è stata conservata così com'è: {fichier}",
 "undo_record_partly_read": "Una parte della registrazione di questo riordino non è stata letta: i file che descrive sono rimasti dove il riordino li aveva messi. La registrazione è stata conservata così com'è: {fichier}",
 "history_record_unreadable": "⚠️ La registrazione dell'ultimo riordino non può essere letta: Annulla non può rimettere i suoi file al loro posto. È stata conservata così com'è: {fichier}",
 "history_record_partly_read": "⚠️ Una parte della registrazione dell'ultimo riordino non può essere letta: solo i file che descrive ancora possono tornare al loro posto con Annulla. È stata conservata così com'è: {fichier}",
 "history_row_record_damaged": "⚠️ Registrazione di questo riordino danneggiata"
}
)json"
        },
        {"PT",
         R"json({
 "recovery_interrupted_copy": "Uma operação de cópia anterior foi interrompida. Os seus ficheiros originais não foram tocados: só as cópias já feitas pelo QUENZA estão no destino, e Desfazer pode removê-las.",
 "recovery_nothing_to_put_back": "Uma operação anterior foi interrompida. Foi posta em ordem: nenhum ficheiro precisa de voltar ao lugar.",
 "recovery_journal_partly_read": "Uma operação anterior foi interrompida. Não foi possível ler {n} linha(s) do seu registo: os ficheiros que descrevem não podem voltar ao lugar com Desfazer e ficaram onde a organização os tinha posto, em {destination}. Os outros ficheiros já movidos podem voltar ao lugar com Desfazer. O registo foi guardado tal como estava: {journal}",
 "recovery_journal_lines_unreadable": "Uma operação anterior foi interrompida e não foi possível ler {n} linha(s) do seu registo. Nenhum ficheiro foi movido no arranque: os que a organização já tinha arrumado ficaram em {destination}, os outros na sua pasta de origem. O registo foi guardado tal como estava: {journal}",
 "recovery_journal_unprocessed": "Uma operação anterior foi interrompida e o seu registo não pôde ser processado. Nenhum ficheiro foi movido no arranque: os que a organização já tinha arrumado ficaram em {destination}, os outros na sua pasta de origem. O registo foi guardado tal como estava: {journal}",
 "recovery_destination_unknown": "a pasta de destino dessa organização",
 "undo_record_unreadable": "O registo da última organização não pode ser lido: nenhum ficheiro pôde voltar ao lugar a partir dele e nada foi movido. Os ficheiros arrumados por essa organização ficaram em {destination}. O registo foi guardado tal como estava: {fichier}",
 "undo_record_partly_read": "Não foi possível ler uma parte do registo desta organização: os ficheiros que descreve ficaram onde a organização os tinha posto. O registo foi guardado tal como estava: {fichier}",
 "history_record_unreadable": "⚠️ O registo da última organização não pode ser lido: Desfazer não pode repor os seus ficheiros no lugar. Foi guardado tal como estava: {fichier}",
 "history_record_partly_read": "⚠️ Não é possível ler uma parte do registo da última organização: só os ficheiros que ainda descreve podem voltar ao lugar com Desfazer. Foi guardado tal como estava: {fichier}",
 "history_row_record_damaged": "⚠️ Registo desta organização danificado"
}
)json"
        },
    };
    // The reference stays usable for the rest of the run because the table has static storage, so
    // callers need not copy it. Raw literals pass backslashes and line breaks through untouched: a
    // straight double quote inside a sentence must be written \" for the JSON reader, while
    // apostrophes, straight or curly, need no escape. The sequence )json" must not occur in a
    // message, as it would end the literal early. Accented letters and the warning sign reach the
    // reader as the compiler encodes them, so the source has to be saved and compiled as UTF-8,
    // the encoding JSON expects.
    return chunks;
}

}  // namespace quenza::texts::data
