// Addition to the main texts: file list of the summary window and the error notice.
// Each language is one JSON value; long ones are split into adjacent
// literals.

#include "texts/text_data.h"

namespace quenza::texts::data {

// Supplies the wording for the file list, in which a label and a value are joined by the caller.
// Labels such as v31_from carry no colon of their own; v31_colon holds it, because French puts a
// space before the colon and the other four languages do not. "Se trouve dans" followed by " : "
// and a path, against "Currently in" followed by ": ", shows the difference, so a fixed ": " in
// code would be wrong for French. v31_err_file is a whole sentence with its colon already inside
// and needs no v31_colon.
const Chunks& texts_v31() {
    // The json delimiter of the raw literals is needed here: v31_save_txt ends in (Ctrl+F)
    // followed directly by a double quote, and that pair of characters would close a literal
    // written with the plain R"( form in the middle of the object. Only the full closing sequence
    // with json in it ends the text. {n} in v31_and_more counts the files not listed on the spot:
    // with 20 files of which 5 are shown, it is 15. {f} in v31_err_file receives the file; both
    // names must stay the same in all five languages.
    static const Chunks chunks = {
        {"FR",
         R"json({
 "v31_btn_files": "📄 Voir la liste des fichiers",
 "v31_files_title": "Liste des fichiers",
 "v31_files_hint": "Chaque dossier avec les fichiers qu’il recevra, et l’endroit où se trouve chaque fichier. Pour chercher un fichier précis, ouvrez la liste en texte puis faites Ctrl+F.",
 "v31_sim_note": "Simulation : aucun fichier n’a été déplacé. Voici ce que QUENZA ferait.",
 "v31_from": "Se trouve dans",
 "v31_came_from": "Venait de",
 "v31_renamed": "renommé, nom d’origine",
 "v31_colon": " : ",
 "v31_save_txt": "💾 Ouvrir en texte (Ctrl+F)",
 "v31_open_first": "📂 Montrer le 1er fichier non traité",
 "v31_and_more": "… et {n} autre(s) : voir la liste des fichiers",
 "v31_unprocessed_why": "Souvent : fichier ouvert dans un autre programme, protégé, ou illisible. Fermez-le puis relancez : il sera traité.",
 "v31_err_file": "Fichier concerné : {f}",
 "v31_open_location": "📂 Ouvrir l’emplacement"
}
)json"
        },
        {"EN",
         R"json({
 "v31_btn_files": "📄 See the list of files",
 "v31_files_title": "List of files",
 "v31_files_hint": "Each folder with the files it will receive, and where each file currently is. To look for a specific file, open the list as text and press Ctrl+F.",
 "v31_sim_note": "Simulation: no file has been moved. This is what QUENZA would do.",
 "v31_from": "Currently in",
 "v31_came_from": "Came from",
 "v31_renamed": "renamed, original name",
 "v31_colon": ": ",
 "v31_save_txt": "💾 Open as text (Ctrl+F)",
 "v31_open_first": "📂 Show the 1st unprocessed file",
 "v31_and_more": "… and {n} more: see the list of files",
 "v31_unprocessed_why": "Usually: the file is open in another program, protected, or unreadable. Close it and run again: it will be processed.",
 "v31_err_file": "File concerned: {f}",
 "v31_open_location": "📂 Open file location"
}
)json"
        },
        {"ES",
         R"json({
 "v31_btn_files": "📄 Ver la lista de archivos",
 "v31_files_title": "Lista de archivos",
 "v31_files_hint": "Cada carpeta con los archivos que recibirá, y dónde se encuentra cada archivo. Para buscar un archivo concreto, abre la lista como texto y pulsa Ctrl+F.",
 "v31_sim_note": "Simulación: no se ha movido ningún archivo. Esto es lo que haría QUENZA.",
 "v31_from": "Se encuentra en",
 "v31_came_from": "Venía de",
 "v31_renamed": "renombrado, nombre original",
 "v31_colon": ": ",
 "v31_save_txt": "💾 Abrir como texto (Ctrl+F)",
 "v31_open_first": "📂 Mostrar el 1.er archivo no procesado",
 "v31_and_more": "… y {n} más: ver la lista de archivos",
 "v31_unprocessed_why": "A menudo: archivo abierto en otro programa, protegido o ilegible. Ciérralo y vuelve a empezar: se procesará.",
 "v31_err_file": "Archivo afectado: {f}",
 "v31_open_location": "📂 Abrir la ubicación"
}
)json"
        },
        {"IT",
         R"json({
 "v31_btn_files": "📄 Vedi l’elenco dei file",
 "v31_files_title": "Elenco dei file",
 "v31_files_hint": "Ogni cartella con i file che riceverà, e dove si trova ogni file. Per cercare un file preciso, apri l’elenco come testo e premi Ctrl+F.",
 "v31_sim_note": "Simulazione: nessun file è stato spostato. Ecco cosa farebbe QUENZA.",
 "v31_from": "Si trova in",
 "v31_came_from": "Proveniva da",
 "v31_renamed": "rinominato, nome originale",
 "v31_colon": ": ",
 "v31_save_txt": "💾 Apri come testo (Ctrl+F)",
 "v31_open_first": "📂 Mostra il 1° file non elaborato",
 "v31_and_more": "… e altri {n}: vedi l’elenco dei file",
 "v31_unprocessed_why": "Spesso: file aperto in un altro programma, protetto o illeggibile. Chiudilo e riavvia: verrà elaborato.",
 "v31_err_file": "File interessato: {f}",
 "v31_open_location": "📂 Apri il percorso"
}
)json"
        },
        {"PT",
         R"json({
 "v31_btn_files": "📄 Ver a lista de ficheiros",
 "v31_files_title": "Lista de ficheiros",
 "v31_files_hint": "Cada pasta com os ficheiros que vai receber, e onde se encontra cada ficheiro. Para procurar um ficheiro específico, abra a lista como texto e prima Ctrl+F.",
 "v31_sim_note": "Simulação: nenhum ficheiro foi movido. Eis o que o QUENZA faria.",
 "v31_from": "Encontra-se em",
 "v31_came_from": "Vinha de",
 "v31_renamed": "mudado de nome, nome original",
 "v31_colon": ": ",
 "v31_save_txt": "💾 Abrir como texto (Ctrl+F)",
 "v31_open_first": "📂 Mostrar o 1.º ficheiro não processado",
 "v31_and_more": "… e mais {n}: ver a lista de ficheiros",
 "v31_unprocessed_why": "Muitas vezes: ficheiro aberto noutro programa, protegido ou ilegível. Feche-o e volte a iniciar: será processado.",
 "v31_err_file": "Ficheiro em causa: {f}",
 "v31_open_location": "📂 Abrir a localização"
}
)json"
        },
    };
    // Returns the one shared table by const reference, without copying the literals. It is built
    // on the first call and never changed afterwards, which is why concurrent readers need no
    // lock. The line break before each closing delimiter belongs to the string, but JSON ignores
    // white space after the object.
    return chunks;
}

}  // namespace quenza::texts::data
