#pragma once

// Process-wide settings and limits, fixed for the life of the program.

#include <QRegularExpression>

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quenza {

namespace fs = std::filesystem;

// Limits.
constexpr std::int64_t MAX_UPDATE_DOWNLOAD_BYTES = 536'870'912;
constexpr std::int64_t MAX_XMP_SCAN_BYTES = 8'388'608;
constexpr std::int64_t MAX_OFFICE_CORE_XML_BYTES = 4'194'304;
constexpr int MAX_MP4_ATOM_DEPTH = 20;
constexpr std::int64_t MAX_VIDEO_METADATA_SCAN_BYTES = 8'388'608;
constexpr std::int64_t FRAIS_FIXE_PROGRESSION_OCTETS = 2'097'152;
constexpr int MAX_UNIQUE_NAME_COLLISIONS = 1'000;
constexpr int HISTORIQUE_MAX_OPERATIONS = 30;
constexpr int ENT_ACTIVITE_JOURS = 90;
constexpr int PLAN_MAX_REGLES = 100;

// Folders: the data folder and its "logs" folder.
fs::path APP_DATA_DIR();
fs::path LOG_DIR();

// Data-file names, in the data folder.
inline constexpr std::string_view PROFILE_FILE_NAME = "profile.json";
inline constexpr std::string_view HISTORIQUE_FILE_NAME = "undo_history.json";
inline constexpr std::string_view UNDO_DETAILS_FILE_NAME = "undo_details.json";
inline constexpr std::string_view UNDO_JOURNAL_FILE_NAME = "undo_journal.jsonl";
inline constexpr std::string_view CACHE_HASHES_FILE_NAME = "hash_cache.json";
inline constexpr std::string_view PLAN_RANGEMENT_FILE_NAME = "plan_rangement.json";
inline constexpr std::string_view ENT_CONFIG_FILE_NAME = "entreprise.json";
inline constexpr std::string_view ENT_ACTIVITE_FILE_NAME = "activite_auto.json";
inline constexpr std::string_view ENT_ACTIVITE_ARCHIVE_FILE_NAME = "activite_auto_archive.json";
inline constexpr std::string_view AUTO_DEJA_LA_FILE_NAME = "auto_deja_presents.json";
inline constexpr std::string_view ENT_RAPPORTS_DIR_NAME = "rapports";
inline constexpr std::string_view STATS_FILE_NAME = "statistiques.json";
inline constexpr std::string_view PLAN_EQUIPE_CACHE_FILE_NAME = "plan_equipe_cache.json";
inline constexpr std::string_view MASCOTTE_FILE_NAME = "mascotte.json";

// Complete paths of the data files (data folder joined with the name).
fs::path PROFILE_FILE();
fs::path HISTORIQUE_FILE();
fs::path UNDO_DETAILS_FILE();
fs::path UNDO_JOURNAL_FILE();
fs::path CACHE_HASHES_FILE();
fs::path PLAN_RANGEMENT_FILE();
fs::path ENT_CONFIG_FILE();
fs::path ENT_ACTIVITE_FILE();
fs::path ENT_ACTIVITE_ARCHIVE_FILE();
fs::path AUTO_DEJA_LA_FILE();
fs::path ENT_RAPPORTS_DIR();
fs::path STATS_FILE();
fs::path PLAN_EQUIPE_CACHE_FILE();
fs::path MASCOTTE_FILE();

// Files of the logs folder.
inline constexpr std::string_view LOG_FILE_NAME = "erreurs.log";
inline constexpr std::string_view SESSION_FILE_NAME = "session_en_cours.json";
inline constexpr std::string_view PLANTAGE_FILE_NAME = "plantage.log";
inline constexpr std::string_view RAPPORTS_ETAT_FILE_NAME = "rapports.json";
inline constexpr std::string_view DEMARRAGE_FILE_NAME = "demarrage.txt";
inline constexpr std::string_view AFFICHAGE_LOG_FILE_NAME = "affichage.log";
fs::path LOG_FILE();
fs::path SESSION_FILE();
fs::path PLANTAGE_FILE();
fs::path RAPPORTS_ETAT_FILE();
fs::path DEMARRAGE_FILE();
fs::path AFFICHAGE_LOG_FILE();

// Anonymiser patterns: a Windows path up to the end of the line, a double
// quote, "<", ">", "|" or an apostrophe that is not inside a name, and the
// extension found in it.
const QRegularExpression& RE_CHEMIN();
const QRegularExpression& RE_EXT();

// Version and updates.
inline constexpr std::string_view APP_VERSION = "1.1.3";
// The first dot-separated part of the version.
int APP_MAJOR();
// Addresses of the maker's services; deployment values.
inline constexpr std::string_view QUENZA_UPDATE_MANIFEST_URL = "https://updates.quenza.app/{major}/latest.json";
// Ed25519 key of the update manifest, URL-safe base64 without padding. Empty
// until a deployment supplies one: every manifest is then rejected.
inline constexpr std::string_view QUENZA_UPDATE_PUBLIC_KEY_B64 = "";
inline constexpr std::string_view QUENZA_UPDATE_DOWNLOAD_URL = "https://quenza.app/mises-a-jour";
inline constexpr std::string_view QUENZA_TELEMETRY_URL = "https://api.quenza.app/v1/event";
inline constexpr std::string_view QUENZA_RAPPORT_URL = "https://api.quenza.app/v1/rapport";
inline constexpr std::string_view QUENZA_SUPPORT_EMAIL = "support@quenza.app";
inline constexpr std::string_view QUENZA_CONTACT_EMAIL = "contact@quenza.app";
inline constexpr std::string_view QUENZA_SUPPORT_FORM_URL = "https://formsubmit.co/ajax/support@quenza.app";
inline constexpr std::string_view QUENZA_CONTACT_PAGE_URL = "https://quenza.app/contact";
// The manifest address of this version's major.
std::string update_manifest_url();
// `pattern` with every "{major}" replaced by the decimal text of `major`.
std::string update_manifest_url(std::string_view pattern, int major);

// Duplicates folders.
inline constexpr std::string_view DUPLICATES_FOLDER_NAME = "_QUENZA_Duplicates";
const std::vector<std::pair<std::string, std::string>>& DUPLICATES_FOLDER_NAMES_BY_LANG();
const std::vector<std::string>& DUPLICATES_FOLDER_LEGACY_NAMES();

// Sorting-plan settings.
const std::vector<std::string>& PLAN_MODES_SANS_REGLE();
const std::vector<std::string>& PLAN_TYPES();
const std::vector<std::string>& PLAN_MODELES_ORDRE();
const std::vector<std::string>& PLAN_NOMS_RESERVES();
// A date or client variable of a plan's folder text, in any letter case.
const QRegularExpression& PLAN_MOTIF_VARIABLE();

}  // namespace quenza
