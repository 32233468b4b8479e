#pragma once

// The records of automatic sorting: the change signature of a file, one
// filed file of the activity journal, one file handed to the batch worker,
// and the names that stood in each watched folder when watching began.

#include "platform/json.h"
#include "platform/sort_date.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include <sys/stat.h>

namespace quenza::autosort {

namespace fs = std::filesystem;

// Size in bytes and modification time in nanoseconds of one stat: equal
// signatures mean the file is taken as unchanged. Stored as a JSON array of
// two exact integers.
struct FileSignature {
    std::int64_t taille = 0;
    std::int64_t mtime_ns = 0;

    bool operator==(const FileSignature&) const = default;
    Json to_json() const;
    // nullopt unless the value is an array of exactly two integers.
    static std::optional<FileSignature> from_json(const Json& value);
};

FileSignature _auto_signature(const struct ::stat& st);

// One file moved by automatic sorting. Every key may be missing in a stored
// entry (an older or hand-edited file); those the engine makes carry the
// first nine. A key of the wrong type reads as missing. Keys the program
// does not know are kept, after its own, so a save never loses them.
struct ActivityEntry {
    std::optional<std::string> id;
    std::optional<std::string> t;
    std::optional<std::string> src;
    std::optional<std::string> dst;
    std::optional<std::string> nom;
    std::optional<std::int64_t> taille;
    std::optional<std::string> racine;
    std::optional<bool> annule;
    std::optional<bool> doublon;
    // Present after an undo.
    std::optional<bool> bloque;
    std::optional<std::string> restaure;
    // The signature as stored; an empty list matches no file.
    std::optional<std::vector<std::int64_t>> sig;
    std::optional<std::string> annule_le;
    Json autres = Json::object();

    // The stored object: known keys in their fixed order, then the others.
    Json to_json() const;
    static ActivityEntry from_json(const Json& object);

    std::string id_texte() const { return id.value_or(std::string()); }
    std::string t_texte() const { return t.value_or(std::string()); }
    bool est_annule() const { return annule.value_or(false); }
    // Undone and not released: a missing "bloque" counts as blocked.
    bool est_bloque() const { return est_annule() && bloque.value_or(true); }

    bool operator==(const ActivityEntry&) const = default;
};

// False for an element of a journal that the program cannot have written
// as it stands: not an object, none of an entry's keys, one of them of the
// wrong type, a signature that is not a pair, or an undone entry still
// blocked that does not say where its file went back. Such an entry may
// have been the block on a file put back, so it is never taken as it reads.
bool entree_lisible(const Json& element);

// What still reads of a damaged journal: the entries whose objects parse
// on their own, in file order, and whether nothing else stood between
// them (no stretch of the file was lost).
struct JournalRecupere {
    std::vector<ActivityEntry> entrees;
    bool complet = false;
};

// Reads the text of a journal that did not parse as a whole. Entries are
// found where the engine starts each of its objects (`{"id":`), so one
// damaged entry costs that entry only; each piece goes through the JSON
// reader on its own.
JournalRecupere recuperer_journal(std::string_view texte);

// The bytes of a regular file, links not followed; nullopt when it cannot
// be read or holds more than `max_octets`.
std::optional<std::string> lire_fichier_borne(const fs::path& chemin, std::size_t max_octets);

// One ready file handed to the batch worker, as the pass decided it.
struct AutoBatchItem {
    std::string src;
    std::string dossier_cible;
    std::string nom;
    std::int64_t taille = 0;
    std::string racine;
    FileSignature sig;

    Json to_json() const;
    bool operator==(const AutoBatchItem&) const = default;
};

// The names of one snapshot, in the order they were added.
class NameSet {
public:
    NameSet() = default;
    NameSet(std::initializer_list<std::string> noms);

    // False when the name was already there.
    bool ajouter(const std::string& nom);
    // False when the name was not there.
    bool retirer(const std::string& nom);
    bool contient(const std::string& nom) const { return index_.count(nom) != 0; }
    std::size_t size() const { return ordre_.size(); }
    bool empty() const { return ordre_.empty(); }
    const std::vector<std::string>& noms() const { return ordre_; }
    void clear();

    bool operator==(const NameSet& o) const { return ordre_ == o.ordre_; }

private:
    std::vector<std::string> ordre_;
    std::unordered_set<std::string> index_;
};

// Folder key -> the names at its top level when watching began. Keys keep
// the order they were first added in; replacing a snapshot keeps its place.
class AlreadyThereStore {
public:
    NameSet* trouver(const std::string& cle);
    const NameSet* trouver(const std::string& cle) const;
    void remplacer(const std::string& cle, NameSet noms);
    void retirer(const std::string& cle);
    bool contient(const std::string& cle) const { return trouver(cle) != nullptr; }
    std::size_t size() const { return entrees_.size(); }
    bool empty() const { return entrees_.empty(); }
    const std::vector<std::pair<std::string, NameSet>>& entrees() const { return entrees_; }

    // The stored object: keys in their order, each with its names sorted by
    // code point.
    Json to_json() const;
    // Object members whose value is an array; other members are dropped,
    // elements that are not texts are kept as their JSON text, a repeated
    // name counts once.
    static AlreadyThereStore from_json(const Json& object);

    bool operator==(const AlreadyThereStore&) const = default;

private:
    std::vector<std::pair<std::string, NameSet>> entrees_;
};

// Letter case as the platform compares paths: Linux paths are case
// sensitive, so "A.txt" and "a.txt" stay two files.
std::string normaliser_casse(std::string chemin);

// The real path of a folder (absolute, "." and ".." collapsed, links
// followed as far as the path exists), case-normalised; the case-normalised
// text itself when it cannot be resolved. Never fails.
std::string _auto_cle_dossier(std::string_view dossier);

// True when both paths name one folder after resolution; an empty path, a
// NUL character or a resolution error gives false.
bool meme_dossier(std::string_view a, std::string_view b);

// True when `chemin` lies strictly below `dossier`, both resolved as above;
// false on any doubt.
bool dans_dossier(std::string_view chemin, std::string_view dossier);

// "YYYY-MM-DDTHH:MM:SS" of a local time, without fraction or zone.
std::string horodatage_local(const SortDate& quand);

// 12 lower-case hex digits: the start of a fresh random UUID.
std::string nouvel_identifiant();

}  // namespace quenza::autosort
