/*
 * Supplies the paths, patterns and lists that the rest of the program reads as settings. A file's
 * path is its folder, asked of the platform again on every call, joined to a fixed name; nothing
 * here checks that the file exists. Lists and patterns are function statics, built once at the
 * first call even when several threads make it, and returned by const reference, so they need no
 * start-up order.
 */
#include "sorting/settings.h"

#include "platform/os.h"

namespace quenza {

fs::path APP_DATA_DIR() { return platform::app_data_dir(); }
fs::path LOG_DIR() { return platform::log_dir(); }

#define QUENZA_DATA_FILE(fn, name) \
    fs::path fn() { return APP_DATA_DIR() / std::string(name); }
QUENZA_DATA_FILE(PROFILE_FILE, PROFILE_FILE_NAME)
QUENZA_DATA_FILE(HISTORIQUE_FILE, HISTORIQUE_FILE_NAME)
QUENZA_DATA_FILE(UNDO_DETAILS_FILE, UNDO_DETAILS_FILE_NAME)
QUENZA_DATA_FILE(UNDO_JOURNAL_FILE, UNDO_JOURNAL_FILE_NAME)
QUENZA_DATA_FILE(CACHE_HASHES_FILE, CACHE_HASHES_FILE_NAME)
QUENZA_DATA_FILE(PLAN_RANGEMENT_FILE, PLAN_RANGEMENT_FILE_NAME)
QUENZA_DATA_FILE(ENT_CONFIG_FILE, ENT_CONFIG_FILE_NAME)
QUENZA_DATA_FILE(ENT_ACTIVITE_FILE, ENT_ACTIVITE_FILE_NAME)
QUENZA_DATA_FILE(ENT_ACTIVITE_ARCHIVE_FILE, ENT_ACTIVITE_ARCHIVE_FILE_NAME)
QUENZA_DATA_FILE(AUTO_DEJA_LA_FILE, AUTO_DEJA_LA_FILE_NAME)
QUENZA_DATA_FILE(ENT_RAPPORTS_DIR, ENT_RAPPORTS_DIR_NAME)
QUENZA_DATA_FILE(STATS_FILE, STATS_FILE_NAME)
QUENZA_DATA_FILE(PLAN_EQUIPE_CACHE_FILE, PLAN_EQUIPE_CACHE_FILE_NAME)
QUENZA_DATA_FILE(MASCOTTE_FILE, MASCOTTE_FILE_NAME)
#undef QUENZA_DATA_FILE

#define QUENZA_LOG_FILE(fn, name) \
    fs::path fn() { return LOG_DIR() / std::string(name); }
QUENZA_LOG_FILE(LOG_FILE, LOG_FILE_NAME)
QUENZA_LOG_FILE(SESSION_FILE, SESSION_FILE_NAME)
QUENZA_LOG_FILE(PLANTAGE_FILE, PLANTAGE_FILE_NAME)
QUENZA_LOG_FILE(RAPPORTS_ETAT_FILE, RAPPORTS_ETAT_FILE_NAME)
QUENZA_LOG_FILE(DEMARRAGE_FILE, DEMARRAGE_FILE_NAME)
QUENZA_LOG_FILE(AFFICHAGE_LOG_FILE, AFFICHAGE_LOG_FILE_NAME)
#undef QUENZA_LOG_FILE

const QRegularExpression& RE_CHEMIN() {
    // An apostrophe between two letters or digits belongs to the name
    // ("L'Oréal"); any other one ends the path, as a closing quote does.
    static const QRegularExpression re(
        QStringLiteral(R"((?:[A-Za-z]:[\\/]|\\\\)(?:[^\r\n"'<>|]|(?<=[\p{L}\p{N}])'(?=[\p{L}\p{N}]))*)"));
    // Spaces are accepted inside a path, so the match runs on into the words after it: "C:\a\b.pdf
    // not found" is taken whole.
    return re;
}

// One to five ASCII letters or digits count only before white space, the end, or one of ) , ]
// which stays out of the match. In "x.tar.gz" a dot follows ".tar", so that is passed over and
// group 1 is "gz".
const QRegularExpression& RE_EXT() {
    static const QRegularExpression re(QStringLiteral(R"(\.([A-Za-z0-9]{1,5})(?=\s|$|[),\]]))"));
    return re;
}

int APP_MAJOR() {
    std::string_view v = APP_VERSION;
    // For "1.1.3" the dot is at index 1, so "1" is read. Without a dot, substr takes the whole
    // text; std::stoi throws when it does not begin with a number.
    return std::stoi(std::string(v.substr(0, v.find('.'))));
}

std::string update_manifest_url(std::string_view pattern, int major) {
    std::string url(pattern);
    const std::string n = std::to_string(major);
    // The search resumes behind the number just put in. With major 1, "/{major}/latest.json"
    // becomes "/1/latest.json"; a pattern without the placeholder comes back unchanged.
    for (auto pos = url.find("{major}"); pos != std::string::npos; pos = url.find("{major}", pos + n.size())) {
        url.replace(pos, 7, n);
    }
    return url;
}

std::string update_manifest_url() { return update_manifest_url(QUENZA_UPDATE_MANIFEST_URL, APP_MAJOR()); }

// Spanish and Portuguese share "Duplicados", so a folder's name does not always tell its language.
const std::vector<std::pair<std::string, std::string>>& DUPLICATES_FOLDER_NAMES_BY_LANG() {
    static const std::vector<std::pair<std::string, std::string>> v = {
        {"FR", "Doublons"}, {"EN", "Duplicates"}, {"ES", "Duplicados"}, {"IT", "Duplicati"}, {"PT", "Duplicados"}};
    return v;
}

const std::vector<std::string>& DUPLICATES_FOLDER_LEGACY_NAMES() {
    static const std::vector<std::string> v = {"_QUENZA_Duplicates", "Doublons_Isoles",     "Isolated_Duplicates",
                                               "Duplicados_Aislados", "Duplicati_Isolati", "Duplicados_Isolados"};
    return v;
}

const std::vector<std::string>& PLAN_MODES_SANS_REGLE() {
    static const std::vector<std::string> v = {"quenza", "a_classer", "ignorer"};
    return v;
}

const std::vector<std::string>& PLAN_TYPES() {
    static const std::vector<std::string> v = {"all",
                                               "Images & Photos",
                                               "Documents & Bureautique",
                                               "Vidéos & Films",
                                               "Musique & Audio",
                                               "Graphisme & Design",
                                               "Archives & Zips",
                                               "Code & Développement",
                                               "Programmes & Executables",
                                               "Autres_Fichiers"};
    return v;
}

const std::vector<std::string>& PLAN_MODELES_ORDRE() {
    static const std::vector<std::string> v = {"artisan", "immobilier", "independant", "boutique", "association", "vide"};
    return v;
}

// Four names plus COM1 to COM9 and LPT1 to LPT9 make 22. They are in capitals while Windows
// ignores case in them, so a comparison has to fold case.
const std::vector<std::string>& PLAN_NOMS_RESERVES() {
    static const std::vector<std::string> v = [] {
        std::vector<std::string> out = {"CON", "PRN", "AUX", "NUL"};
        for (const char* p : {"COM", "LPT"}) {
            for (int i = 1; i <= 9; ++i) {
                out.push_back(std::string(p) + std::to_string(i));
            }
        }
        return out;
    }();
    return v;
}

// The closing brace must follow the word: "{cliente}" fails on "client" and goes on to "cliente",
// and "{ client }" is no variable. Group 1 keeps the case typed, as "ANNÉE" from "{ANNÉE}".
const QRegularExpression& PLAN_MOTIF_VARIABLE() {
    static const QRegularExpression re(
        QString::fromUtf8(R"(\{(annee|année|year|ano|año|anno|mois|month|mes|mese|mês|client|cliente)\})"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption);
    return re;
}

}  // namespace quenza
