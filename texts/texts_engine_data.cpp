// Texts of the engine, the pages and the shell that once had a copy at the call
// site or a branch per language; merged into the main table. Each language is
// one JSON value; long ones are split into adjacent literals.

#include "texts/text_data.h"

namespace quenza::texts::data {

// Hands out the message table as one entry per language, in the order FR, EN, ES, IT, PT, each
// pairing a language code with a complete JSON object. The five objects hold the same keys, and
// readers such as texte() take a key with no fallback text, so a key added, renamed or removed
// here has to change in all five. The undo_reason_ texts tell the user why a file was left as it
// is: they state what was found (gone, changed, outside the folder, protected) and often what
// QUENZA does about it, so a change in the undo rules may make a sentence untrue.
const Chunks& texts_engine() {
    // Placeholders are plain text to the compiler and to JSON: {n} is a count, {p} stands in
    // export_open_failed, and {e} ends the two undo reasons about a failed deletion or move. They
    // must be spelt alike in each language, since a replacement such as remplacer() that finds no
    // match leaves the sentence unchanged and the detail is lost. With {p} replaced by list.csv,
    // "Could not open {p}" becomes "Could not open list.csv". There is one sentence per key
    // whatever the count, hence forms such as "copy(ies)", which must read acceptably for 1 as
    // well as for 12.
    static const Chunks chunks = {
        {"FR",
         R"json({
 "undo_original_changed": "L'original a changé depuis le tri : QUENZA garde la copie.",
 "msg_undo_success_copies": "L'opération a été annulée : {n} copie(s) faites par QUENZA ont été retirées. Vos fichiers d'origine n'ont pas bougé.",
 "history_records_skipped": "⚠️ {n} opération(s) de l’historique illisible(s) : elles ne sont pas affichées.",
 "history_read_error": "⚠️ L’historique n’a pas pu être lu.",
 "export_open_failed": "Impossible d'ouvrir {p}",
 "profile_save_failed_title": "Profil",
 "profile_save_failed": "Le profil n'a pas pu être enregistré sur cet ordinateur. Vérifiez que le dossier de données de QUENZA est accessible en écriture.",
 "support_heading": "✉  Assistance",
 "undo_category_conflict": "Conflit",
 "undo_category_error": "Erreur",
 "undo_reason_invalid": "Entrée ou état non valide.",
 "undo_reason_pending_unknown": "Entrée en attente : impossible de déterminer l'état du fichier.",
 "undo_reason_paths_missing": "Source ou destination manquante.",
 "undo_reason_source_outside": "Le fichier source n'est pas dans le dossier source du tri.",
 "undo_reason_destination_outside": "Le fichier de destination n'est pas dans le dossier de destination du tri.",
 "undo_reason_original_gone": "L'original n'existe plus : QUENZA garde la copie.",
 "undo_reason_copy_changed": "La copie a été modifiée depuis le tri : QUENZA la garde.",
 "undo_reason_delete_failed": "Suppression de la copie impossible (fichier ouvert ou accès refusé) : {e}",
 "undo_reason_destination_gone": "Le fichier de destination n'existe plus.",
 "undo_reason_source_exists": "Le fichier source existe déjà : QUENZA ne l'écrase pas.",
 "undo_reason_size_changed": "La taille du fichier de destination a changé.",
 "undo_reason_content_changed": "Le contenu du fichier de destination a changé.",
 "undo_reason_move_failed": "Déplacement impossible (fichier ouvert ou accès refusé) : {e}",
 "undo_reason_not_a_file": "Ce chemin n'est pas un fichier ordinaire (dossier ou lien) : QUENZA n'y touche pas.",
 "undo_reason_protected": "Le dossier d'origine est un emplacement protégé du système : QUENZA n'y écrit pas.",
 "undo_reason_interrupted": "Annulation interrompue : ce fichier et les suivants n'ont pas été traités.",
 "close_plan_unsaved": "Vos modifications du plan de rangement ne sont pas enregistrées. Enregistrez le plan avant de fermer QUENZA, sinon elles seront perdues."
}
)json"
        },
        {"EN",
         R"json({
 "undo_original_changed": "The original has changed since the sort: QUENZA keeps the copy.",
 "msg_undo_success_copies": "The operation was undone: {n} copy(ies) made by QUENZA were removed. Your original files were not touched.",
 "history_records_skipped": "⚠️ {n} history operation(s) could not be read: they are not shown.",
 "history_read_error": "⚠️ The history could not be read.",
 "export_open_failed": "Could not open {p}",
 "profile_save_failed_title": "Profile",
 "profile_save_failed": "The profile could not be saved on this computer. Check that the QUENZA data folder can be written to.",
 "support_heading": "✉  Support",
 "undo_category_conflict": "Conflict",
 "undo_category_error": "Error",
 "undo_reason_invalid": "Invalid entry or state.",
 "undo_reason_pending_unknown": "Pending entry: the state of the file cannot be determined.",
 "undo_reason_paths_missing": "Missing source or destination.",
 "undo_reason_source_outside": "The source file is not in the sort's source folder.",
 "undo_reason_destination_outside": "The destination file is not in the sort's destination folder.",
 "undo_reason_original_gone": "The original no longer exists: QUENZA keeps the copy.",
 "undo_reason_copy_changed": "The copy has been changed since the sort: QUENZA keeps it.",
 "undo_reason_delete_failed": "The copy could not be deleted (file open or access denied): {e}",
 "undo_reason_destination_gone": "The destination file no longer exists.",
 "undo_reason_source_exists": "The source file already exists: QUENZA does not overwrite it.",
 "undo_reason_size_changed": "The size of the destination file has changed.",
 "undo_reason_content_changed": "The content of the destination file has changed.",
 "undo_reason_move_failed": "The file could not be moved (file open or access denied): {e}",
 "undo_reason_not_a_file": "This path is not an ordinary file (folder or link): QUENZA leaves it alone.",
 "undo_reason_protected": "The original folder is a protected system location: QUENZA does not write there.",
 "undo_reason_interrupted": "Undo interrupted: this file and the following ones were not processed.",
 "close_plan_unsaved": "Your changes to the filing plan are not saved. Save the plan before closing QUENZA, or they will be lost."
}
)json"
        },
        {"ES",
         R"json({
 "undo_original_changed": "El original ha cambiado desde la organización: QUENZA conserva la copia.",
 "msg_undo_success_copies": "La operación se ha deshecho: se han quitado {n} copia(s) hechas por QUENZA. Tus archivos originales no se han movido.",
 "history_records_skipped": "⚠️ {n} operación(es) del historial ilegible(s): no se muestran.",
 "history_read_error": "⚠️ No se ha podido leer el historial.",
 "export_open_failed": "No se ha podido abrir {p}",
 "profile_save_failed_title": "Perfil",
 "profile_save_failed": "No se ha podido guardar el perfil en este ordenador. Comprueba que se puede escribir en la carpeta de datos de QUENZA.",
 "support_heading": "✉  Soporte",
 "undo_category_conflict": "Conflicto",
 "undo_category_error": "Error",
 "undo_reason_invalid": "Entrada o estado no válido.",
 "undo_reason_pending_unknown": "Entrada pendiente: no se puede determinar el estado del archivo.",
 "undo_reason_paths_missing": "Falta el origen o el destino.",
 "undo_reason_source_outside": "El archivo de origen no está en la carpeta de origen de la organización.",
 "undo_reason_destination_outside": "El archivo de destino no está en la carpeta de destino de la organización.",
 "undo_reason_original_gone": "El original ya no existe: QUENZA conserva la copia.",
 "undo_reason_copy_changed": "La copia se ha modificado desde la organización: QUENZA la conserva.",
 "undo_reason_delete_failed": "No se ha podido eliminar la copia (archivo abierto o acceso denegado): {e}",
 "undo_reason_destination_gone": "El archivo de destino ya no existe.",
 "undo_reason_source_exists": "El archivo de origen ya existe: QUENZA no lo sobrescribe.",
 "undo_reason_size_changed": "El tamaño del archivo de destino ha cambiado.",
 "undo_reason_content_changed": "El contenido del archivo de destino ha cambiado.",
 "undo_reason_move_failed": "No se ha podido mover el archivo (archivo abierto o acceso denegado): {e}",
 "undo_reason_not_a_file": "Esta ruta no es un archivo normal (carpeta o enlace): QUENZA no la toca.",
 "undo_reason_protected": "La carpeta de origen es una ubicación protegida del sistema: QUENZA no escribe en ella.",
 "undo_reason_interrupted": "Deshacer interrumpido: este archivo y los siguientes no se han procesado.",
 "close_plan_unsaved": "Tus cambios del plan de organización no se han guardado. Guarda el plan antes de cerrar QUENZA; si no, se perderán."
}
)json"
        },
        {"IT",
         R"json({
 "undo_original_changed": "L'originale è cambiato dopo il riordino: QUENZA conserva la copia.",
 "msg_undo_success_copies": "L'operazione è stata annullata: {n} copia(e) fatte da QUENZA sono state rimosse. I tuoi file originali non sono stati toccati.",
 "history_records_skipped": "⚠️ {n} operazione/i della cronologia illeggibile/i: non vengono mostrate.",
 "history_read_error": "⚠️ Non è stato possibile leggere la cronologia.",
 "export_open_failed": "Impossibile aprire {p}",
 "profile_save_failed_title": "Profilo",
 "profile_save_failed": "Non è stato possibile salvare il profilo su questo computer. Verifica che la cartella dei dati di QUENZA sia accessibile in scrittura.",
 "support_heading": "✉  Assistenza",
 "undo_category_conflict": "Conflitto",
 "undo_category_error": "Errore",
 "undo_reason_invalid": "Voce o stato non valido.",
 "undo_reason_pending_unknown": "Voce in sospeso: impossibile determinare lo stato del file.",
 "undo_reason_paths_missing": "Origine o destinazione mancante.",
 "undo_reason_source_outside": "Il file di origine non è nella cartella di origine del riordino.",
 "undo_reason_destination_outside": "Il file di destinazione non è nella cartella di destinazione del riordino.",
 "undo_reason_original_gone": "L'originale non esiste più: QUENZA conserva la copia.",
 "undo_reason_copy_changed": "La copia è stata modificata dopo il riordino: QUENZA la conserva.",
 "undo_reason_delete_failed": "Impossibile eliminare la copia (file aperto o accesso negato): {e}",
 "undo_reason_destination_gone": "Il file di destinazione non esiste più.",
 "undo_reason_source_exists": "Il file di origine esiste già: QUENZA non lo sovrascrive.",
 "undo_reason_size_changed": "La dimensione del file di destinazione è cambiata.",
 "undo_reason_content_changed": "Il contenuto del file di destinazione è cambiato.",
 "undo_reason_move_failed": "Impossibile spostare il file (file aperto o accesso negato): {e}",
 "undo_reason_not_a_file": "Questo percorso non è un file normale (cartella o collegamento): QUENZA non lo tocca.",
 "undo_reason_protected": "La cartella di origine è una posizione protetta del sistema: QUENZA non vi scrive.",
 "undo_reason_interrupted": "Annullamento interrotto: questo file e i successivi non sono stati elaborati.",
 "close_plan_unsaved": "Le modifiche al piano di archiviazione non sono salvate. Salva il piano prima di chiudere QUENZA, altrimenti andranno perse."
}
)json"
        },
        {"PT",
         R"json({
 "undo_original_changed": "O original foi alterado desde a organização: o QUENZA mantém a cópia.",
 "msg_undo_success_copies": "A operação foi anulada: {n} cópia(s) feitas pelo QUENZA foram removidas. Os seus ficheiros originais não foram tocados.",
 "history_records_skipped": "⚠️ {n} operação(ões) do histórico ilegível(is): não são apresentadas.",
 "history_read_error": "⚠️ Não foi possível ler o histórico.",
 "export_open_failed": "Não foi possível abrir {p}",
 "profile_save_failed_title": "Perfil",
 "profile_save_failed": "Não foi possível guardar o perfil neste computador. Verifique se a pasta de dados do QUENZA permite escrita.",
 "support_heading": "✉  Suporte",
 "undo_category_conflict": "Conflito",
 "undo_category_error": "Erro",
 "undo_reason_invalid": "Entrada ou estado inválido.",
 "undo_reason_pending_unknown": "Entrada pendente: não é possível determinar o estado do ficheiro.",
 "undo_reason_paths_missing": "Origem ou destino em falta.",
 "undo_reason_source_outside": "O ficheiro de origem não está na pasta de origem da organização.",
 "undo_reason_destination_outside": "O ficheiro de destino não está na pasta de destino da organização.",
 "undo_reason_original_gone": "O original já não existe: o QUENZA mantém a cópia.",
 "undo_reason_copy_changed": "A cópia foi alterada desde a organização: o QUENZA mantém-na.",
 "undo_reason_delete_failed": "Não foi possível eliminar a cópia (ficheiro aberto ou acesso negado): {e}",
 "undo_reason_destination_gone": "O ficheiro de destino já não existe.",
 "undo_reason_source_exists": "O ficheiro de origem já existe: o QUENZA não o substitui.",
 "undo_reason_size_changed": "O tamanho do ficheiro de destino mudou.",
 "undo_reason_content_changed": "O conteúdo do ficheiro de destino mudou.",
 "undo_reason_move_failed": "Não foi possível mover o ficheiro (ficheiro aberto ou acesso negado): {e}",
 "undo_reason_not_a_file": "Este caminho não é um ficheiro comum (pasta ou ligação): o QUENZA não lhe toca.",
 "undo_reason_protected": "A pasta de origem é uma localização protegida do sistema: o QUENZA não escreve nela.",
 "undo_reason_interrupted": "Anulação interrompida: este ficheiro e os seguintes não foram tratados.",
 "close_plan_unsaved": "As suas alterações ao plano de arrumação não estão guardadas. Guarde o plano antes de fechar o QUENZA; caso contrário, serão perdidas."
}
)json"
        },
    };
    // The reference stays valid until the static is destroyed at program exit, so callers need no
    // copy. The table is filled during the first call; C++ makes other threads that arrive
    // meanwhile wait for it, and later calls only return it. The compiler sees the JSON as mere
    // characters: a missing comma, a comma after the last entry or an unescaped double quote
    // inside a text still compiles and shows up only when the object is parsed. Accents and signs
    // such as ⚠️ are stored as bytes, so the source must keep its UTF-8 encoding.
    return chunks;
}

}  // namespace quenza::texts::data
