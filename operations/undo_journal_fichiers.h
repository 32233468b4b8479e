#pragma once

// The files a sort or an undo made, written down beside its records as they
// are made: the temporaries of its copies (by their name, drawn at random
// and written down before the file is made under it), and the copy a move
// across volumes renamed onto its target before the original went (by its
// device, inode, size and change time once it took its name). A file is
// removed later as the operation's own only while it is still the file
// written down, never because its name or a record's paths look like it: a
// user's file named like a temporary, or the twin of a file a record names,
// stays whatever the records say.
//
// One line per file, appended, never forced: a line lost with a power cut
// only leaves a file where it is. The records' own bytes are untouched, so
// every version reads them as before.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include <sys/stat.h>

namespace quenza::sorting {
class TemoinCreations;
}

namespace quenza::operations {

// Beside the journal: what the sort writing it made.
std::filesystem::path FICHIERS_FAITS_TRI();
// Beside the mark of an undo under way: what that undo made.
std::filesystem::path FICHIERS_FAITS_UNDO();

struct FichierFait {
    enum class Sorte { Temporaire, Copie };
    Sorte sorte = Sorte::Temporaire;
    std::filesystem::path chemin;
    std::uint64_t dev = 0;
    std::uint64_t ino = 0;
    std::int64_t size = 0;
    std::int64_t ctime_ns = 0;

    static FichierFait de_stat(Sorte sorte, const std::filesystem::path& chemin, const struct ::stat& st);
    // `st` (an lstat of `chemin`) is still this file: a temporary, a
    // regular file of one link under the very name written down; a placed
    // copy, the same device and inode with the size and change time it had
    // (any write, rename or change of mode since moves the change time).
    bool est(const struct ::stat& st) const;
};

// Every line of `fichier` that reads, in order; lines that do not are
// skipped (a line cut short by a kill).
std::vector<FichierFait> lire_fichiers_faits(const std::filesystem::path& fichier);

// The copies placed, by their path (the last one written for a path).
std::unordered_map<std::string, FichierFait> copies_posees(const std::vector<FichierFait>& faits);

// Removes every temporary of `faits` that is still the file written down.
// True when none is left behind: a folder missing (perhaps a share gone)
// or out of reach keeps its own.
bool retirer_temporaires_faits(const std::vector<FichierFait>& faits);

// The same for the temporaries written down in `fichier`; with `effacer`,
// the file goes too once none is left (its placed copies no longer count).
void retirer_temporaires_notes(const std::filesystem::path& fichier, bool effacer);

// Gives the file open at `fd` the modification time `mtime_ns` (the one
// recorded; a share that keeps whole seconds cut the copy's short) and
// syncs it, as the copy's bytes were. Errors leave the file as it is.
void poser_heure_modification(int fd, std::int64_t mtime_ns);

// Writes down, while it lives, every file the transfers make into
// `fichier` (the process-wide witness of the transfers; the one it
// replaced is put back when it goes).
class NoteurFichiersFaits {
public:
    explicit NoteurFichiersFaits(std::filesystem::path fichier);
    ~NoteurFichiersFaits();
    NoteurFichiersFaits(const NoteurFichiersFaits&) = delete;
    NoteurFichiersFaits& operator=(const NoteurFichiersFaits&) = delete;

private:
    std::shared_ptr<sorting::TemoinCreations> temoin_;
    std::shared_ptr<sorting::TemoinCreations> avant_;
};

}  // namespace quenza::operations
