#pragma once

// The files of one automatic-sorting engine: the activity journal, its
// archive and the already-there store, written whole by the compact atomic
// writer; the latest undo report; archiving of old entries. A file that
// exists but cannot be read is moved aside before anything is written in
// its place, so a later save never destroys what could not be read.

#include "autosort/auto_records.h"
#include "platform/json.h"
#include "platform/sort_date.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace quenza::autosort {

namespace fs = std::filesystem;

// The engine files by role. "EnCours" is the write-ahead file of the moves
// of the batch in progress, "Annulation" that of the undo in progress.
enum class RoleFichier { Activite, Archive, DejaLa, EnCours, Annulation };

struct NomsFichiersAuto {
    std::string activite;
    std::string archive;
    std::string deja_la;
    std::string en_cours;
    std::string annulation;

    const std::string& nom(RoleFichier role) const;
};

// The enterprise engine's names and the personal engine's.
const NomsFichiersAuto& FICHIERS_ENTREPRISE();
const NomsFichiersAuto& FICHIERS_PARTICULIER();

// Where one engine keeps what it writes, told once when it is made.
struct CheminsMoteur {
    // The folder of the engine's own files, and their names.
    fs::path dossier;
    NomsFichiersAuto noms;
    // The undo reports folder both engines share.
    fs::path dossier_rapports;
    // The hash cache file the batch worker shares with the manual sort.
    fs::path fichier_cache_hashes;

    fs::path fichier(RoleFichier role) const { return dossier / noms.nom(role); }
};

// Writes `data` as compact JSON (no blanks, non-ASCII as is) to `path`: a
// temporary `path` + "." + pid + ".tmp", flushed, synced and renamed over
// the target, the folder synced. False (target untouched, no temporary
// left) when the folder cannot be made, a write fails or a text is not
// valid UTF-8.
bool _ecrire_json_compact(const fs::path& path, const Json& data);

// What reading an engine file gave.
enum class EtatLecture {
    Absent,       // no file: defaults
    Lu,           // read and of the expected shape
    MisDeCote,    // damaged: moved aside under `mis_de_cote`, defaults
    Bloque,       // damaged and could not be moved aside: never overwrite it
};

struct LectureJson {
    EtatLecture etat = EtatLecture::Absent;
    Json valeur;
    fs::path mis_de_cote;
};

// Reads a JSON file whose top level must satisfy `forme`. A byte-order mark
// is accepted. A file that cannot be used (unreadable, not UTF-8, not JSON,
// another shape) is renamed beside itself as every damaged data file is
// ("<name>.endommage-YYYYMMDD-HHMMSS" from `maintenant`, never over another
// file) and logged; anything else standing there (a folder) is left and
// reported Bloque.
LectureJson lire_fichier_moteur(const fs::path& path, bool (*forme)(const Json&), const SortDate& maintenant);

// The names of watched files that journal entries which could not be read
// may have put back: each entry's own name and the free names an undo gives
// beside it ("name (2).ext", a shortened stem for a long name), or any name
// at all for an entry that names no file.
struct NomsAGarder {
    bool tous = false;
    std::vector<std::string> noms;

    bool vide() const { return !tous && noms.empty(); }
    // Takes in what an unreadable element still names.
    void ajouter_entree(const Json& element);
    bool couvre(const std::string& nom) const;
};

// The journal as read at an engine start. A file that parses but holds an
// entry that cannot be read is set aside whole, as a damaged file is
// (etat MisDeCote, or Bloque when it could not be moved), and the entries
// that read are written back at once in its place; `entier` tells them
// from what a file that did not parse leaves (nothing).
struct LectureJournal {
    EtatLecture etat = EtatLecture::Absent;
    fs::path mis_de_cote;
    bool entier = false;
    std::vector<ActivityEntry> entrees;
    NomsAGarder a_garder;
};

LectureJournal lire_journal_moteur(const fs::path& path, const SortDate& maintenant);

// Each regular file at the top level of the watched folders whose name
// `garde` covers joins its folder's snapshot. A folder without a snapshot is
// left for its first pass, which takes all it holds, unless every name is
// to be kept: then it is photographed now.
void garder_en_place(AlreadyThereStore& store, const std::vector<std::string>& dossiers, const NomsAGarder& garde);

// The journal's objects in file order; other elements are dropped.
std::vector<ActivityEntry> entrees_depuis_json(const Json& tableau);
Json entrees_vers_json(const std::vector<ActivityEntry>& entrees);

// Archive cut-off: `maintenant` minus 90 days, as "t" is written.
std::string limite_archivage(const SortDate& maintenant);
// The date an entry is judged on: the later of "t" and "annule_le", so an
// undo made late in an entry's life does not run out (and free the file for
// filing again) soon after.
std::string date_archivage(const ActivityEntry& e);

// Moves the old entries of `journal` to the archive file, in front of what
// it holds. Nothing moves when the archive exists and cannot be read, or
// when writing it fails. True when entries moved (the caller saves the
// journal).
bool archiver_ancien(std::vector<ActivityEntry>& journal, const fs::path& archive, const SortDate& maintenant);

// Entries filed today (by "t") and not undone.
int compte_aujourdhui(const std::vector<ActivityEntry>& journal, const SortDate& maintenant);

// The greatest "annulation_*.txt" name of the reports folder; nullopt when
// none or when the folder cannot be listed.
std::optional<fs::path> _auto_trouver_dernier_rapport(const fs::path& dossier_rapports);

}  // namespace quenza::autosort
