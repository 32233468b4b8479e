/*
 * Picks the folder that holds duplicates under a destination root, lists the names such a folder
 * can bear, and removes empty folders below a given one. The clean-up gathers the sub-folders it
 * may enter, empties them recursively, then deletes those left with nothing in them. The folder it
 * is started on is never removed itself.
 */
#include "sorting/duplicates_folders.h"

#include "platform/numeric.h"
#include "platform/os.h"
#include "sorting/protected_paths.h"
#include "sorting/settings.h"
#include "sorting/tables.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <vector>

namespace quenza::sorting {

namespace {

constexpr const char* kNomParDefaut = "Doublons";

// The lambda takes unsigned char because std::tolower is undefined for negative values, which
// bytes above 127 can be as plain char.
std::string minuscules(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

std::string majuscules(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return s;
}

// The source walk's own skips: what it never enters, the clean-up never
// enters nor removes either.
bool hors_parcours(const fs::directory_entry& entry, const CheminsProteges& proteges) {
    const std::string nom = entry.path().filename().string();
    // A name that is not text: the walk left it in place, and said so.
    if (!is_valid_utf8(nom)) {
        return true;
    }
    if (NOMS_DOSSIERS_JAMAIS_PARCOURUS().count(minuscules(nom)) != 0 || _est_dossier_equipe(nom)) {
        return true;
    }
    if (_emplacement_systeme_protege(entry.path(), proteges, false)) {
        return true;
    }
    const AttributsEntree attr = _attributs_windows_entree(entry);
    if (TAGS_REPARSE_NON_SUIVIS().count(attr.tag_reparse) != 0) {
        return true;
    }
    // Dot names count as hidden even when no attribute says so.
    return (!nom.empty() && nom[0] == '.') || (attr.attributs & (ATTR_WINDOWS_CACHE | ATTR_WINDOWS_SYSTEME)) != 0;
}

// A folder that can't be opened counts as not empty, so it is kept.
bool liste_vide(const fs::path& dossier) {
    std::error_code ec;
    fs::directory_iterator it(dossier, ec);
    return !ec && it == fs::directory_iterator();
}

// Children are cleaned before they are tested: with a/b/c holding no files, the call on b removes
// c, the call on a then finds b empty, and so on upwards.
void nettoyer(const fs::path& dossier, const CheminsProteges& proteges) {
    std::vector<fs::path> sous_dossiers;
    std::error_code ec;
    fs::directory_iterator it(dossier, ec);
    if (ec) {
        return;
    }
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        std::error_code ec_entree;
        // The link itself is examined, not its target, so a link to a folder is not entered.
        const fs::file_status st = it->symlink_status(ec_entree);
        if (!ec_entree && fs::is_directory(st) && !hors_parcours(*it, proteges)) {
            sous_dossiers.push_back(it->path());
        }
    }
    // A failed increment also ends the loop, so only `ec` tells a full listing from a broken one.
    if (ec) {
        // A listing that failed midway is skipped with everything below it.
        return;
    }
    for (const auto& sous : sous_dossiers) {
        nettoyer(sous, proteges);
    }
    for (const auto& sous : sous_dossiers) {
        // rmdir only ever removes an empty folder: never a file or a link
        // that took the folder's place meanwhile.
        if (liste_vide(sous)) {
            ::rmdir(sous.c_str());
        }
    }
}

}  // namespace

std::set<std::string> _noms_dossiers_doublons() {
    std::set<std::string> noms;
    for (const auto& [code, nom] : DUPLICATES_FOLDER_NAMES_BY_LANG()) {
        noms.insert(nom);
    }
    for (const auto& nom : DUPLICATES_FOLDER_LEGACY_NAMES()) {
        noms.insert(nom);
    }
    return noms;
}

// An empty `lang` means "FR", "en" is looked up as "EN", and a code not in the table gives
// kNomParDefaut. Nothing is created here: the returned path may not exist yet.
fs::path _dossier_doublons(const fs::path& racine_destination, const std::string& lang) {
    const std::string code = majuscules(lang.empty() ? std::string("FR") : lang);
    std::string voulu = kNomParDefaut;
    for (const auto& [c, nom] : DUPLICATES_FOLDER_NAMES_BY_LANG()) {
        if (c == code) {
            voulu = nom;
            break;
        }
    }
    // The wanted name comes first, so a folder named in another language is reused only when the
    // wanted one is absent.
    std::vector<std::string> candidats{voulu};
    for (const auto& [c, nom] : DUPLICATES_FOLDER_NAMES_BY_LANG()) {
        if (nom != voulu) {
            candidats.push_back(nom);
        }
    }
    for (const auto& nom : candidats) {
        std::error_code ec;
        if (fs::is_directory(racine_destination / nom, ec)) {
            return racine_destination / nom;
        }
    }
    return racine_destination / voulu;
}

void _nettoyer_dossiers_vides(const fs::path& dossier) {
    if (dossier.empty()) {
        return;
    }
    // The protected paths are obtained once and passed down the whole recursion.
    nettoyer(dossier, _chemins_systeme_proteges());
}

}  // namespace quenza::sorting
