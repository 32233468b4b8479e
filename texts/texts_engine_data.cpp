// Texts of the engine, the pages and the shell that once had a copy at the call
// site or a branch per language; merged into the main table. Each language is
// one JSON value; long ones are split into adjacent literals.

#include "texts/text_data.h"

namespace quenza::texts::data {

const Chunks& texts_engine() {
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
 "support_heading": "✉  Assistance"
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
 "support_heading": "✉  Support"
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
 "support_heading": "✉  Soporte"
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
 "support_heading": "✉  Assistenza"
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
 "support_heading": "✉  Suporte"
}
)json"
        },
    };
    return chunks;
}

}  // namespace quenza::texts::data
