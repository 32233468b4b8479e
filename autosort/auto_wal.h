#pragma once

// The write-ahead file of a batch: every move the batch worker makes is
// written down ("pending", with its whole journal entry) and forced to disk
// before the file is touched, then confirmed ("committed") once it has
// arrived. The activity journal itself is saved only at the end of the
// batch; a crash in between leaves this file, and the next start puts every
// move it finds done into the journal, so no file is ever moved without a
// record.

#include "autosort/auto_records.h"
#include "operations/noteur_fichiers_faits.h"

#include <filesystem>
#include <sys/stat.h>
#include <functional>
#include <string>
#include <unordered_set>
#include <vector>

namespace quenza::autosort {

namespace fs = std::filesystem;

// One line per event: {"etat":"pending","entree":{...}},
// {"etat":"committed","id":"..."} or {"etat":"abandoned","id":"..."}.
class JournalAvance {
public:
    explicit JournalAvance(fs::path fichier);
    ~JournalAvance();
    JournalAvance(const JournalAvance&) = delete;
    JournalAvance& operator=(const JournalAvance&) = delete;

    // Both false when the line could not be made durable: the caller then
    // leaves the file where it is (pending) or relies on what is on disk
    // (committed).
    bool annoncer(const ActivityEntry& entree);
    bool confirmer(const std::string& id);
    // The announced move failed: whatever stands at the target and the
    // source is not a move made.
    bool abandonner(const std::string& id);
    void fermer();

    const fs::path& fichier() const { return fichier_; }

private:
    bool ecrire(const std::string& ligne);
    // The line that settles the announced move `id` as `etat`.
    bool marquer(const char* etat, const std::string& id);

    fs::path fichier_;
    int fd_ = -1;
    bool cree_ = false;
};

// What the start-up found in a write-ahead file left by the last run.
struct Reprise {
    // Moves that happened, with their entries, in the order they were made.
    std::vector<ActivityEntry> faits;
    // Moves announced but not made: the file is still at its source.
    int non_faits = 0;
    // Moves that cannot be told apart (neither file, or two different files
    // at both places): left as they are and logged.
    int incertains = 0;
};

// Reads the write-ahead file and, for each announced move whose id is not in
// `ids_connus`, decides from the disk whether it happened:
// - confirmed: done;
// - abandoned: not done, whatever stands at the destination;
// - only the destination exists: done (killed before the confirmation);
// - only the source exists: not done; a leftover temporary copy of it
//   beside the destination is removed (see retirer_faits_avance);
// - both exist with the same content, on two volumes: a move across volumes
//   killed after its verified copy was in place and before the source went;
//   the source is removed to finish it, and it counts as done (on one volume
//   they are two files);
// - otherwise: left alone and logged; with no destination, a leftover
//   temporary copy beside it is removed all the same.
// A missing file gives nothing. Torn or unreadable lines are skipped.
Reprise _auto_reconcilier(const fs::path& fichier, const std::unordered_set<std::string>& ids_connus);

// One line of a write-ahead file: an announcement with its entry, or the
// confirmation or abandon of an id.
struct LigneAvance {
    bool confirme = false;
    bool abandonne = false;
    ActivityEntry entree;  // an announcement's
    std::string id;        // both
};

// The readable lines of a write-ahead file, in file order; torn or
// unreadable lines are skipped, a missing file gives none.
std::vector<LigneAvance> lire_journal_avance(const fs::path& fichier);

// Removes the hidden temporaries that a copy towards `destination` killed
// midway left beside it, by their names: only for a write-ahead file of an
// older version, which wrote down nothing it made.
void retirer_copies_temporaires(const fs::path& destination);

// Beside the write-ahead file `journal_avance`: the files its moves made
// (copies' temporaries, files renamed aside to be removed), written down as
// they are made.
fs::path fichier_faits_avance(const fs::path& journal_avance);

// While it lives, every file the transfers make is written down beside
// `journal_avance`, each with `racines`, the folders the moves work in (a
// file is looked for later only below them). The record is there from the
// start, so that a write-ahead file without one is known as an older
// version's.
class TemoinAvance {
public:
    TemoinAvance(const fs::path& journal_avance, std::vector<fs::path> racines);

private:
    operations::NoteurFichiersFaits noteur_;
};

// Removes what the moves of `journal_avance` made and left, as written down
// beside it, while it is still the file written down; with `effacer`, the
// record goes too once nothing is left to look for.
void retirer_faits_avance(const fs::path& journal_avance, bool effacer);

// Both regular files with the same bytes (SHA-256), each read through the
// one open that checked it; false on any doubt.
bool meme_contenu(const fs::path& a, const fs::path& b);
// `copie` is the verified copy of `original` this program made: both
// regular files (never links), two files and not one under two names, the
// copy its own user's, of the same bytes and the original's modification
// time (within the two seconds a coarse file system keeps). `vu` receives
// the original's status as it was read, for a removal of that very file.
bool copie_verifiee(const fs::path& original, const fs::path& copie, struct ::stat& vu);

// Removes the write-ahead file once its moves are in the journal, then what
// its moves made and left (the record of it too once nothing is left to
// look for); true when the write-ahead file is gone.
bool effacer_journal_avance(const fs::path& fichier);

// Test seam: while alive, `refuser` is asked before each line ("pending" or
// "committed") and a true answer fails the line as a full disk would.
class ScopedJournalAvanceFault {
public:
    using Refus = std::function<bool(const std::string& etat, const std::string& id)>;
    explicit ScopedJournalAvanceFault(Refus refuser);
    ~ScopedJournalAvanceFault();
    ScopedJournalAvanceFault(const ScopedJournalAvanceFault&) = delete;
    ScopedJournalAvanceFault& operator=(const ScopedJournalAvanceFault&) = delete;

private:
    Refus refuser_;
};

}  // namespace quenza::autosort
