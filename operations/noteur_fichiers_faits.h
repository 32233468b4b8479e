#pragma once

// The files a sort or an undo made, written down beside its records as they
// are made: the temporaries of its copies (by their name, drawn at random
// and written down before the file is made under it), the copy a move
// across volumes renamed onto its target before the original went (by its
// device, inode, size and change time once it took its name, and the file
// it was copied from), and a file it renamed aside under a temporary's name
// to remove it (by the file it must be). Each line also holds the folder the
// file is in, by its device and inode as well as its path, since the folder
// may be renamed while the file is there, and the roots of the operation
// that wrote it: a file is looked for only below those roots, reached from
// them with no link on the way. A file is removed later as the operation's
// own only while it is still the file written down, never because its name
// or a record's paths look like it: a user's file named like a temporary,
// or the twin of a file a record names, stays whatever the records say.
//
// One line per file, appended, never forced: a line lost with a power cut
// only leaves a file where it is. Only the user can write the data folder
// and the program writes none but its own lines, so a line naming what the
// program never writes (a NUL inside a name, a path not in the form it
// writes, a name not of a temporary's form, a file outside its roots) is
// damage, and removes nothing; so does a line of an older version, which
// names no roots. The records' own bytes are untouched, so every version
// reads them as before.

#include "sorting/transfer.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include <sys/stat.h>

namespace quenza::operations {

// Beside the journal: what the sort writing it made.
std::filesystem::path FICHIERS_FAITS_TRI();
// Beside the mark of an undo under way: what that undo made.
std::filesystem::path FICHIERS_FAITS_UNDO();

// The side files are read only up to this size: far more than the lines of
// the largest sort, and what lies past it is counted as unreadable.
inline constexpr std::uint64_t FICHIERS_FAITS_MAX_OCTETS = std::uint64_t{1} << 30;
// A line longer than this (four paths of the longest names, in hex) is no
// line the program wrote.
inline constexpr std::size_t FICHIERS_FAITS_MAX_LIGNE = 64 * 1024;

struct FichierFait {
    // Temporaire: a copy's temporary. Copie: the copy a move across volumes
    // placed. MiseDeCote: a file renamed aside to be removed, under a
    // temporary's name.
    enum class Sorte { Temporaire, Copie, MiseDeCote };
    Sorte sorte = Sorte::Temporaire;
    std::filesystem::path chemin;
    // The folder it was in then; none when that could not be told.
    std::optional<sorting::IdentiteDossier> dossier;
    // The roots of the operation that wrote it down (normal form); none on
    // a line of an older version.
    std::vector<std::filesystem::path> racines;
    // The device and inode of each root then, where they could be told.
    std::vector<std::optional<sorting::IdentiteDossier>> racines_id;
    // Copie: the copy as placed. MiseDeCote: the file that was to go, its
    // size and modification time only with `signature`.
    std::uint64_t dev = 0;
    std::uint64_t ino = 0;
    std::int64_t size = 0;
    std::int64_t ctime_ns = 0;
    std::int64_t mtime_ns = 0;
    bool signature = false;
    // Copie: the device and inode of the file it was copied from (the file a
    // move across volumes then removes), when known.
    std::optional<sorting::IdentiteDossier> origine;
    // MiseDeCote: the name it had in its folder.
    std::string nom;

    static FichierFait de_stat(Sorte sorte, const std::filesystem::path& chemin, const struct ::stat& st);
    // `st` (an lstat of the file at its place) is still this file: a
    // temporary, a regular file of one link under the very name written
    // down; a placed copy, the same device and inode with the size and
    // change time it had (any write, rename or change of mode since moves
    // the change time); a file set aside, the same device and inode (size
    // and time with `signature`).
    bool est(const struct ::stat& st) const;
    // The root of its operation it lies strictly below; empty when it
    // names none (an older line), which leaves it alone.
    std::filesystem::path racine() const;
    // The identity that root had then, if written down.
    std::optional<sorting::IdentiteDossier> racine_id() const;
};

// What reading a side file met.
struct LectureFaits {
    // Something is at its name, whatever it is.
    bool present = false;
    // A regular file, opened without following a link and read to its end
    // (or to the bound).
    bool lu = false;
    std::size_t lignes = 0;
    // Lines that give no file (not JSON, naming what the program never
    // writes, longer than a line can be, the last one cut short, past the
    // bound).
    std::size_t lignes_illisibles = 0;
    // Read whole: every line it holds is one the program writes.
    bool entier() const { return lu && lignes_illisibles == 0; }
};

// Every line of `fichier` that reads, in order; `lecture` says what was
// met. Opened as the other records are: never through a link, never
// waiting on a pipe or a device put at its name, a regular file only, read
// up to a bound.
std::vector<FichierFait> lire_fichiers_faits(const std::filesystem::path& fichier, LectureFaits* lecture = nullptr);

// The copies placed that lie below their roots, by their path (the last
// one written for a path).
std::unordered_map<std::string, FichierFait> copies_posees(const std::vector<FichierFait>& faits);

// Where the files written down are now. Each is looked for below its root,
// every name on the way resolved with no link: in the folder its path names
// while that is still the folder written down (its device and inode), else
// in the folder of that identity found again below the root (the folder
// was renamed meanwhile). A folder handed out stays open until the next
// call.
class LieuxFaits {
public:
    enum class Etat {
        // Found: `dossier` holds its folder, `chemin` is its path now.
        Ici,
        // Its root, or its folder, cannot be reached now (a share gone, its
        // mount point bare): to be looked for again later.
        HorsDeVue,
        // Its folder is no longer below its root (moved out or removed);
        // `dossier` and `chemin` are then those of the folder now at its
        // path, if one is (a name drawn at random found there is still its
        // own: a share mounted again numbers its folders anew).
        Parti,
        // The line names no root it lies below: nothing of it is touched.
        SansRacine,
    };
    struct Lieu {
        Etat etat = Etat::SansRacine;
        int dossier = -1;
        std::filesystem::path chemin;
    };

    LieuxFaits();
    ~LieuxFaits();
    LieuxFaits(const LieuxFaits&) = delete;
    LieuxFaits& operator=(const LieuxFaits&) = delete;

    Lieu trouver(const FichierFait& f);
    // The folder of the root `racine` (one of `f`'s) and the relative path
    // of `chemin` below it, reached with no link; -1 when it cannot be.
    int dossier_sous(const std::filesystem::path& racine, const std::filesystem::path& chemin);

private:
    struct Etats;
    std::unique_ptr<Etats> e_;
};

// What the removal of what was written down left.
struct RestesFaits {
    // Something to look for again later (a folder out of reach).
    bool a_revoir = false;
    // Where something written down may still be that could not be removed:
    // the folder last written down for a file whose folder is no longer
    // below its root, a file set aside whose name could not be given back.
    std::vector<std::filesystem::path> laisses;
};

// Removes every temporary and every file set aside of `faits` that is still
// the file written down, wherever its folder is now below its root; a file
// set aside that is another file than the one to remove goes back to its
// name. True when nothing is left to look for later.
bool retirer_temporaires_faits(const std::vector<FichierFait>& faits, RestesFaits* restes = nullptr);

// The same for what is written down in `fichier`; with `effacer`, the file
// goes too once nothing is left to look for (its placed copies no longer
// count). A side file that is no regular file (a link, a pipe) holds no
// record: it goes with `effacer`.
void retirer_temporaires_notes(const std::filesystem::path& fichier, bool effacer);

// Gives the file open at `fd` the modification time `mtime_ns` (the one
// recorded; a share that keeps whole seconds cut the copy's short) and
// syncs it, as the copy's bytes were. Errors leave the file as it is.
void poser_heure_modification(int fd, std::int64_t mtime_ns);

// Writes down, while it lives, every file the transfers make into
// `fichier` (the process-wide witness of the transfers; the one it
// replaced is put back when it goes), each line with `racines`, the roots
// of the operation that makes them.
class NoteurFichiersFaits {
public:
    NoteurFichiersFaits(std::filesystem::path fichier, std::vector<std::filesystem::path> racines);
    ~NoteurFichiersFaits();
    NoteurFichiersFaits(const NoteurFichiersFaits&) = delete;
    NoteurFichiersFaits& operator=(const NoteurFichiersFaits&) = delete;

private:
    std::shared_ptr<sorting::TemoinCreations> temoin_;
    std::shared_ptr<sorting::TemoinCreations> avant_;
};

}  // namespace quenza::operations
