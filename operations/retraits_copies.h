#pragma once

// The removal threads of a copy undo. On a file system that frees a file's
// blocks on the spot (online discard with no journal) each unlink waits on
// the device; a few removals at once keep the device busy where one waits on
// each in turn, and their waits overlap the hashing of the next copies. A
// removal counts as done only once it has returned: the undo's walk applies
// the outcomes on its own thread. No thread is started for an undo of moves.

#include "operations/undo_worker.h"
#include "sorting/root_guard.h"
#include "sorting/transfer.h"

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <filesystem>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace quenza::operations {

// Removes the verified copies on threads of their own while the walk goes
// on to the next ones.
class RetraitsCopies {
public:
    struct Fait {
        std::size_t i = 0;
        bool compte = false;
        bool retire = false;
        // Another file than the copy judged was under its name: it stays.
        bool changee = false;
        std::error_code ec;
    };

    RetraitsCopies();
    ~RetraitsCopies() { terminer(); }
    RetraitsCopies(const RetraitsCopies&) = delete;
    RetraitsCopies& operator=(const RetraitsCopies&) = delete;

    // Once every removal handed over is done: the threads end. Each
    // removal closes the folder it reached, so the emptied ones can go (a
    // share may refuse to remove a folder still open).
    void terminer();

    // Hands the removal of `p` over, the file `dev`/`ino` judged there; with
    // no thread (none could start) it is done here at once.
    // With `racine`, the folder is reached beneath that held root with no
    // link at any level, at the removal itself.
    void retirer(std::size_t i, const std::filesystem::path& p, bool compte, const sorting::SignatureSource& vue,
                 const sorting::RootGuard* racine);

    // A removal of this path is handed over and not yet applied.
    bool en_attente(const std::string& p) const { return chemins_.count(p) > 0; }
    bool vide() const { return chemins_.empty(); }

    // The removals that have returned so far; with `toutes`, waits for
    // every one handed over.
    std::vector<Fait> prendre(bool toutes);

private:
    struct Demande {
        std::size_t i;
        std::filesystem::path p;
        bool compte;
        // The copy as judged: removed only while it is still that.
        sorting::SignatureSource vue;
        const sorting::RootGuard* racine;
    };
    static constexpr std::size_t FILS = 4;
    static constexpr std::size_t EN_AVANCE = 256;

    // As many threads as start; none at all leaves the removals to the walk.
    void demarrer();
    Fait retirer_ici(const Demande& d) const;
    // The copy judged removed from its folder, reached beneath the root
    // with no link at any level at the removal itself (a link on the way,
    // or a folder renamed away since, fails the removal); by its path when
    // it is not below the root. A folder held from an earlier removal would
    // still lead to a folder renamed away since.
    static sorting::FsStatus supprimer(const Demande& d, std::error_code& ec);
    void oublier(std::size_t i);
    void boucle();

    const RetraitCopie retrait_;
    std::mutex m_;
    // The removal threads wait on the first for work, the walk on the
    // second for room in the queue or for the removals to be done.
    std::condition_variable cv_travail_;
    std::condition_variable cv_parcours_;
    std::deque<Demande> file_;
    std::vector<Fait> faites_;
    std::size_t en_cours_ = 0;
    bool fin_ = false;
    bool sans_fil_ = false;
    // The walk's thread only: the paths handed over and not yet applied,
    // and the entry each is for.
    std::unordered_multiset<std::string> chemins_;
    std::unordered_map<std::size_t, std::string> index_;
    std::vector<std::thread> fils_;
};

}  // namespace quenza::operations
