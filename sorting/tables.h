#pragma once

// Constant tables that decide what kind of file a file is and which files
// and folders the program never touches. Built once, read from any thread.

#include <cstdint>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace quenza {

// The nine category keys, in their fixed order; never translated.
inline constexpr const char* CAT_IMAGES = "Images & Photos";
inline constexpr const char* CAT_DOCUMENTS = "Documents & Bureautique";
inline constexpr const char* CAT_VIDEOS = "Vidéos & Films";
inline constexpr const char* CAT_MUSIQUE = "Musique & Audio";
inline constexpr const char* CAT_GRAPHISME = "Graphisme & Design";
inline constexpr const char* CAT_ARCHIVES = "Archives & Zips";
inline constexpr const char* CAT_PROGRAMMES = "Programmes & Executables";
inline constexpr const char* CAT_CODE = "Code & Développement";
inline constexpr const char* CAT_AUTRES = "Autres_Fichiers";

const std::vector<std::string>& CATEGORY_KEYS();

// The language codes, in the order the menus offer them.
const std::vector<std::string>& LANGUES_DISPONIBLES();

using CategoryExtensions = std::vector<std::pair<std::string, std::vector<std::string>>>;
// First eight keys, in order, each with its lower-case suffixes (leading dot).
const CategoryExtensions& EXTENSIONS_CATEGORIES();
// Suffix to category key, equal to the first match in table order.
const std::unordered_map<std::string, std::string>& EXTENSION_TO_CATEGORY();

// Category folder names ("cats") per language: lang -> ordered (key, name).
using CategoryNames = std::vector<std::pair<std::string, std::string>>;
const std::vector<std::pair<std::string, CategoryNames>>& CATEGORY_FOLDER_NAMES();
// The folder name of a category in a language (French for an unknown code);
// the key itself when the key is unknown.
std::string category_folder_name(const std::string& lang, const std::string& key);

// Month names ("months") per language, index 0 for January.
const std::vector<std::pair<std::string, std::vector<std::string>>>& MONTH_NAMES();
// The name of a month (1 to 12) in a language; French for an unknown code.
std::string month_name(const std::string& lang, int month);

// The duplicates-folder name of a language; French for an unknown code.
std::string duplicates_folder_name(const std::string& lang);

const std::unordered_set<std::string>& IGNORED_SYS_FILES();
const std::unordered_set<std::string>& IGNORED_SYS_EXTS();
const std::unordered_set<std::string>& NOMS_DOSSIERS_JAMAIS_PARCOURUS();

// The team's shared folder holds every station's plan, lock, versions and
// presence files: no manual or enterprise sort enters it, as source or as
// destination, whatever the letter case of its name.
inline constexpr const char* DOSSIER_EQUIPE_PARTAGE = "QUENZA_Equipe";
bool _est_dossier_equipe(const std::string& nom);

// Windows attribute masks; a mask matches when (attributes & mask) != 0.
constexpr std::uint32_t ATTR_WINDOWS_CACHE = 0x2;
constexpr std::uint32_t ATTR_WINDOWS_SYSTEME = 0x4;
constexpr std::uint32_t ATTR_CLOUD_EN_LIGNE = 0x441000;

// Reparse tags never followed: mount point (junction) and symbolic link.
const std::unordered_set<std::uint32_t>& TAGS_REPARSE_NON_SUIVIS();

}  // namespace quenza
