/*
 * Holds a fixed table of messages for automatic sorting and looks one up by language and key.
 * auto_texte reads the table through AUTO_TEXTES, which builds it at the first call and then hands
 * out the same object. French serves as the fallback at both levels, for a language the table
 * lacks and for a key the chosen language lacks. The marks in braces come back unchanged, so
 * filling them in is left to the caller.
 */
#include "enterprise/auto_texts.h"

namespace quenza::enterprise {

// The function-local static is parsed once, and C++ guarantees that this holds even when several
// threads make the first call together. The reference stays valid until the program's static
// objects are destroyed.
const Json& AUTO_TEXTES() {
    // The raw string lets the JSON quotes stand without C++ escapes, but the content must still be
    // valid JSON: a straight double quote inside a message needs a backslash, and the last entry
    // of a block takes no comma. Marks such as {file} and {aside} must keep the same spelling in
    // the five languages, since a caller fills them by name. The 20 in "auto_err_limit" is written
    // out, not a mark, so changing it means editing five texts.
    static const Json t = Json::parse(R"json({
 "FR": {
  "auto_err_save": "Les réglages n’ont pas pu être enregistrés ({error}). La modification n’est pas gardée.",
  "auto_err_limit": "Vous pouvez surveiller au plus 20 dossiers. Retirez-en un avant d’en ajouter un autre.",
  "auto_err_protected": "Ce dossier est un emplacement du système ou de QUENZA : choisissez-en un autre.",
  "auto_err_dest_watched": "Le dossier de destination ne peut pas être un dossier surveillé ni en contenir un.",
  "auto_err_watch_dest": "Ce dossier est la destination ou se trouve dedans : choisissez-en un autre.",
  "auto_err_startup": "Le démarrage avec la session n’a pas pu être réglé ({error}).",
  "auto_damaged": "Le fichier {file} était illisible. Il a été mis de côté sous le nom {aside} et un nouveau fichier est commencé. Aucun fichier n’a été déplacé.",
  "auto_damaged_kept": "Le fichier {file} est illisible et n’a pas pu être mis de côté. Il n’est pas modifié et le rangement automatique reste en pause tant que le problème demeure.",
  "auto_bad_name": "Certains fichiers restent à leur place car leur nom n’est pas un texte valide (UTF-8), par exemple : {path}"
 },
 "EN": {
  "auto_err_save": "The settings could not be saved ({error}). The change is not kept.",
  "auto_err_limit": "You can watch at most 20 folders. Remove one before adding another.",
  "auto_err_protected": "This folder is a system or QUENZA location: choose another one.",
  "auto_err_dest_watched": "The destination cannot be a watched folder nor contain one.",
  "auto_err_watch_dest": "This folder is the destination or lies inside it: choose another one.",
  "auto_err_startup": "Starting with the session could not be set up ({error}).",
  "auto_damaged": "The file {file} could not be read. It was set aside as {aside} and a new file is started. No file was moved.",
  "auto_damaged_kept": "The file {file} cannot be read and could not be set aside. It is left untouched and automatic sorting stays paused while the problem lasts.",
  "auto_bad_name": "Some files stay where they are because their names are not valid text (UTF-8), for example: {path}"
 },
 "ES": {
  "auto_err_save": "No se pudieron guardar los ajustes ({error}). El cambio no se conserva.",
  "auto_err_limit": "Puedes vigilar como máximo 20 carpetas. Quita una antes de añadir otra.",
  "auto_err_protected": "Esta carpeta es una ubicación del sistema o de QUENZA: elige otra.",
  "auto_err_dest_watched": "El destino no puede ser una carpeta vigilada ni contener una.",
  "auto_err_watch_dest": "Esta carpeta es el destino o está dentro de él: elige otra.",
  "auto_err_startup": "No se pudo configurar el inicio con la sesión ({error}).",
  "auto_damaged": "El archivo {file} no se podía leer. Se ha apartado con el nombre {aside} y se empieza uno nuevo. No se ha movido ningún archivo.",
  "auto_damaged_kept": "El archivo {file} no se puede leer y no se pudo apartar. No se modifica y la clasificación automática queda en pausa mientras dure el problema.",
  "auto_bad_name": "Algunos archivos se quedan en su sitio porque su nombre no es un texto válido (UTF-8), por ejemplo: {path}"
 },
 "IT": {
  "auto_err_save": "Non è stato possibile salvare le impostazioni ({error}). La modifica non viene mantenuta.",
  "auto_err_limit": "Puoi sorvegliare al massimo 20 cartelle. Rimuovine una prima di aggiungerne un’altra.",
  "auto_err_protected": "Questa cartella è una posizione del sistema o di QUENZA: scegline un’altra.",
  "auto_err_dest_watched": "La destinazione non può essere una cartella sorvegliata né contenerne una.",
  "auto_err_watch_dest": "Questa cartella è la destinazione o si trova al suo interno: scegline un’altra.",
  "auto_err_startup": "Non è stato possibile impostare l’avvio con la sessione ({error}).",
  "auto_damaged": "Il file {file} non era leggibile. È stato messo da parte con il nome {aside} e ne viene iniziato uno nuovo. Nessun file è stato spostato.",
  "auto_damaged_kept": "Il file {file} non è leggibile e non è stato possibile metterlo da parte. Non viene modificato e il riordino automatico resta in pausa finché il problema persiste.",
  "auto_bad_name": "Alcuni file restano al loro posto perché il loro nome non è un testo valido (UTF-8), ad esempio: {path}"
 },
 "PT": {
  "auto_err_save": "Não foi possível guardar as definições ({error}). A alteração não é mantida.",
  "auto_err_limit": "Pode vigiar no máximo 20 pastas. Retire uma antes de adicionar outra.",
  "auto_err_protected": "Esta pasta é um local do sistema ou do QUENZA: escolha outra.",
  "auto_err_dest_watched": "O destino não pode ser uma pasta vigiada nem conter uma.",
  "auto_err_watch_dest": "Esta pasta é o destino ou está dentro dele: escolha outra.",
  "auto_err_startup": "Não foi possível configurar o arranque com a sessão ({error}).",
  "auto_damaged": "O ficheiro {file} não podia ser lido. Foi posto de parte com o nome {aside} e começa-se um novo. Nenhum ficheiro foi movido.",
  "auto_damaged_kept": "O ficheiro {file} não pode ser lido e não foi possível pô-lo de parte. Não é alterado e a organização automática fica em pausa enquanto o problema durar.",
  "auto_bad_name": "Alguns ficheiros ficam no seu lugar porque o nome não é um texto válido (UTF-8), por exemplo: {path}"
 }
})json");
    return t;
}

// Two lookups in turn, language then key. ("EN", "auto_err_limit") gives the English sentence,
// ("DE", "auto_err_limit") the French one, and an unknown key gives an empty string in whichever
// language it is asked for.
std::string auto_texte(std::string_view lang, std::string_view cle) {
    const Json& t = AUTO_TEXTES();
    // Codes are compared exactly as written: "en" does not match "EN" and so ends in French.
    auto langue = t.find(std::string(lang));
    // Both branches name an element of the static table, so the reference copies nothing and
    // cannot outlive its target. The "FR" block must stay in the table: indexing a constant JSON
    // object does not create a missing key.
    const Json& table = langue != t.end() ? *langue : t["FR"];
    auto it = table.find(std::string(cle));
    // A value that is not a string counts as missing, so the lookup goes on to French instead of
    // failing in the conversion.
    if (it != table.end() && it->is_string()) {
        return it->get<std::string>();
    }
    // Reached when the chosen table has no text for the key. If that table was already the French
    // one, this second search finds nothing new and the result is empty.
    auto fr = t["FR"].find(std::string(cle));
    return fr != t["FR"].end() ? fr->get<std::string>() : std::string();
}

}  // namespace quenza::enterprise
