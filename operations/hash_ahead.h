#pragma once

// Hashing ahead of a run's loop. The loop takes one file at a time and may
// have to hash most of them; a few threads hash the next files it will read
// in full, a bounded number of files ahead, while it works on the current
// one. The loop still takes every decision at each file's turn: a hash taken
// ahead only spares it the reading, and only while the file's status is the
// one the hash was taken with (`_empreinte_utile`). While the pool lives, a
// video date the loop's thread still needs (`lire_date_video`: a copy
// already in the destination, a file this run moved, a video not reached
// ahead) is read by one of its threads, the loop waiting for the answer, so
// that the external probe never runs on the loop's thread.

#include "operations/hash_need.h"
#include "operations/operation_state.h"
#include "platform/worker_thread.h"
#include "sorting/hash_cache.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

namespace quenza::operations {

namespace fs = std::filesystem;

// The threads and window a run uses: min(8, processor count) threads (4
// when the count is unknown) and `HachageAnticipe::FENETRE`, or the test
// seam's.
std::size_t fils_hachage_anticipe();
std::size_t fenetre_hachage_anticipe();

class HachageAnticipe : private LecteurDatesVideo {
public:
    // Whether the loop will read the file at a position in full at its
    // turn, judged without touching it; asked before the loop starts, on
    // any of the threads.
    using Candidat = std::function<bool(std::size_t position, const fs::path& fichier)>;

    // Files hashed or being hashed ahead of the loop, at most.
    static constexpr std::size_t FENETRE = 64;

    // How the loop writes the cache: only each file's own key at its turn
    // (a hash taken ahead then needs no lookup), or anything at any time.
    enum class Ecritures { AuTourSeulement, Quelconques };

    // Picks, on the calling thread and the pool's, the candidates that have
    // no entry in `cache` that holds for them as they are now (a file whose
    // entry holds is left to the loop, which finds it there; one changed or
    // renamed back since its entry was made is hashed ahead as one with no
    // entry), then returns while `fils` threads hash them in the order
    // of `fichiers`, the list the loop walks (each path once). The cache is
    // read only before the constructor returns: the loop may write it
    // afterwards. The threads honour the run's pause and stop before every
    // block they read. With `fils` 0 nothing is hashed ahead.
    HachageAnticipe(const std::vector<fs::path>& fichiers, const Candidat& candidat, const sorting::HashCache& cache,
                    OperationRun& run, Ecritures ecritures, std::size_t fils = fils_hachage_anticipe(),
                    std::size_t fenetre = fenetre_hachage_anticipe());

    // Whether a candidate's internal date is also wanted at its turn, judged
    // without touching it; asked on any of the threads.
    using DateVoulue = std::function<bool(const fs::path& fichier)>;
    // The same, and for each candidate (cached or not) that `date_voulue`
    // names, the threads also read its internal date as the loop would
    // (`sorting::_lire_date_mp4`, which may start the external probe and
    // waits at most its limit for it).
    HachageAnticipe(const std::vector<fs::path>& fichiers, const Candidat& candidat, const sorting::HashCache& cache,
                    OperationRun& run, Ecritures ecritures, const DateVoulue& date_voulue,
                    std::size_t fils = fils_hachage_anticipe(), std::size_t fenetre = fenetre_hachage_anticipe());
    // The same for a list kept as the paths' texts: each path is made on
    // the thread that needs it, when it needs it.
    HachageAnticipe(const std::vector<std::string>& fichiers, const Candidat& candidat, const sorting::HashCache& cache,
                    OperationRun& run, Ecritures ecritures, const DateVoulue& date_voulue,
                    std::size_t fils = fils_hachage_anticipe(), std::size_t fenetre = fenetre_hachage_anticipe());
    // Stops the threads (each leaves at its next block) and joins them. On
    // the thread that made the pool, as the pool serves that thread's
    // `lire_date_video` while it lives.
    ~HachageAnticipe();
    HachageAnticipe(const HachageAnticipe&) = delete;
    HachageAnticipe& operator=(const HachageAnticipe&) = delete;

    // The loop's turn at `position`, positions taken in increasing order:
    // the hash taken ahead for that file (waiting while a thread finishes
    // it), or none: not taken (not a candidate, cached, not reached yet:
    // no thread takes it afterwards), unreadable or stopped. The loop may
    // take the parts of the answer; it lives until the next call. While it
    // waits for that file's thread, `pendant_attente` gets the bytes read
    // of it so far, every PAS_ATTENTE (on the calling thread, lock free).
    using Attente = std::function<void(std::uint64_t octets_lus)>;
    static constexpr std::chrono::milliseconds PAS_ATTENTE{100};
    HashAvance* prendre(std::size_t position, const Attente& pendant_attente = {});
    // The date read ahead for the file of the last `prendre`, or none; it
    // lives until the next call.
    // It also gives the dates read ahead of the run's other videos
    // (`DateAvance::lues`), while the pool lives.
    const DateAvance* date_prise() const { return date_courante_ ? &*date_courante_ : nullptr; }

    // Pool threads alive in the process, for tests.
    static std::size_t fils_vivants();
    // Files a thread has taken so far, for tests.
    std::size_t prises();
    // Video dates the loop's thread had the threads read, for tests.
    std::size_t dates_demandees();

private:
    enum class Etat { EnCours, Fait };
    struct Case {
        std::size_t position = 0;
        Etat etat = Etat::Fait;
        std::optional<HashAvance> resultat;
        std::optional<DateAvance> date;
        std::atomic<std::uint64_t> octets_lus{0};  // by its thread, while EnCours
    };

    // A date the loop's thread waits for.
    struct Demande {
        const fs::path& chemin;
        bool faite = false;
        std::optional<SortDate> date;
    };

    std::optional<SortDate> lire_date(const fs::path& chemin) override;
    HachageAnticipe(const std::vector<fs::path>* chemins, const std::vector<std::string>* textes,
                    std::size_t taille, const Candidat& candidat, const sorting::HashCache& cache, OperationRun& run,
                    Ecritures ecritures, const DateVoulue& date_voulue, std::size_t fils, std::size_t fenetre);
    // The text and the path of the file at a position.
    const std::string& texte(std::size_t position) const {
        return chemins_ ? (*chemins_)[position].native() : (*textes_)[position];
    }
    template <typename F>
    decltype(auto) avec_chemin(std::size_t position, F&& f) const {
        if (chemins_) {
            return f((*chemins_)[position]);
        }
        const fs::path chemin((*textes_)[position]);
        return f(chemin);
    }

    void choisir();
    void travailler();
    std::optional<HashAvance> hacher(const fs::path& chemin, std::atomic<std::uint64_t>& octets_lus);
    static std::optional<DateAvance> dater(const fs::path& chemin);
    // The run's checkpoint, leaving a pause when the pool is cancelled.
    bool continuer();

    // The list the loop walks: its paths, or their texts.
    const std::vector<fs::path>* const chemins_;
    const std::vector<std::string>* const textes_;
    const std::size_t taille_;
    OperationRun& run_;
    const Ecritures ecritures_;
    // Per file: A_HACHER when a thread may hash it ahead, A_DATER when it
    // may read its date ahead.
    static constexpr char A_HACHER = 1;
    static constexpr char A_DATER = 2;
    std::vector<char> a_hacher_;

    std::mutex mutex_;
    std::condition_variable place_;  // room in the window, the choice made, or cancelled
    std::condition_variable fait_;   // a case finished, or a block of the choice
    std::vector<Case> cases_;        // ring of the window, by claim number
    std::size_t curseur_ = 0;        // next position a thread may look at
    std::size_t reclamees_ = 0;      // cases claimed so far
    std::size_t consommees_ = 0;     // cases handed to the loop (or dropped)
    std::atomic<bool> annule_{false};
    std::optional<HashAvance> courant_;
    std::optional<DateAvance> date_courante_;
    DatesVideoLues dates_lues_;
    std::function<void(const fs::path&)> apres_hachage_;
    // Threads started; the pool serves the loop's dates only when some are.
    std::size_t nombre_fils_ = 0;
    std::deque<Demande*> demandes_;  // served before any file of the window
    std::size_t dates_demandees_ = 0;
    std::optional<LecteurDatesVideoInstalle> installe_;

    // The choice, shared out in blocks between the threads and the caller.
    const Candidat* choix_candidat_ = nullptr;
    const DateVoulue* choix_date_ = nullptr;
    const sorting::HashCache* choix_cache_ = nullptr;
    std::atomic<std::size_t> bloc_suivant_{0};
    std::size_t blocs_faits_ = 0;
    std::size_t nombre_blocs_ = 0;
    bool choix_fait_ = false;

    // Last, so that it goes first: its threads use everything above.
    platform::WorkerThreads fils_;
};

// Test seam: while alive, runs hash ahead with `fils` threads and a window
// of `fenetre` files instead of the defaults, and pools made meanwhile call
// `apres_hachage` on their thread with each file they hashed.
class ScopedHachageAnticipe {
public:
    using Observateur = std::function<void(const fs::path&)>;
    explicit ScopedHachageAnticipe(std::size_t fils, std::size_t fenetre = HachageAnticipe::FENETRE,
                                   Observateur apres_hachage = {});
    ~ScopedHachageAnticipe();
    ScopedHachageAnticipe(const ScopedHachageAnticipe&) = delete;
    ScopedHachageAnticipe& operator=(const ScopedHachageAnticipe&) = delete;
};

}  // namespace quenza::operations
