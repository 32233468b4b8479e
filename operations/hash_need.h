#pragma once

// A file is read in full for its SHA-256 only when its transfer is verified
// or when it may have a duplicate (another listed file, or a destination
// file, of the same size); any other file is only tested with a one-byte
// read. The same rule weighs each file in the progress bar.

#include "operations/operation_data.h"
#include "platform/sort_date.h"
#include "sorting/checkpoint.h"
#include "sorting/hash_cache.h"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include <sys/stat.h>

namespace quenza::operations {

namespace fs = std::filesystem;

// A path's text as the run's maps are keyed, without a copy where the path
// already holds that text.
inline decltype(auto) texte_chemin(const fs::path& p) {
    if constexpr (std::is_same_v<fs::path::string_type, std::string>) {
        return (p.native());
    } else {
        return p.string();
    }
}

// The walk's size of a listed file; none when the walk could not read it.
using TailleEnregistree = std::optional<std::uint64_t>;
TailleEnregistree taille_enregistree(const fs::path& filepath, const DonneesOperation& donnees);
// The same for every file of a list, in its order: a run that needs a
// file's recorded size several times looks it up once. The functions below
// that take a recorded size give what their path forms give.
std::vector<TailleEnregistree> tailles_enregistrees(const std::vector<fs::path>& fichiers,
                                                    const DonneesOperation& donnees);
std::vector<TailleEnregistree> tailles_enregistrees(const std::vector<std::string>& fichiers,
                                                    const DonneesOperation& donnees);

// Lets the walk's map of sizes by path go once a run holds every size in
// its list's order: a path and a size per file less for the rest of the
// run. The weights still count sizes as recorded; a size looked up by path
// afterwards is unknown (such a file is read in full).
void oublier_tailles_par_chemin(DonneesOperation& donnees);

// Sets the sizes shared by two or more listed files and forgets the
// destination sizes. Returns every listed size, or nullopt when a listed
// file has no recorded size (the indexing must then hash every file).
std::optional<SizeSet> _preparer_tailles_operation(DonneesOperation& donnees, const std::vector<fs::path>& fichiers);
std::optional<SizeSet> preparer_tailles_enregistrees(DonneesOperation& donnees,
                                                     const std::vector<TailleEnregistree>& tailles);

// (readable, hash): the hash only when it was needed and computed.
struct Empreinte {
    bool lisible = false;
    std::optional<std::string> hash;
    bool operator==(const Empreinte&) const = default;
};

// A file's hash taken ahead of its turn, with the status the file had just
// before it was read. It stands for the file only while that status is
// unchanged, as a cache entry does.
struct HashAvance {
    sorting::FileStatus statut;
    std::string hash;
    // The cache key and the entry the cache records for that status and
    // hash, made ahead too.
    std::string cle;
    sorting::HashCache::mapped_type entree;
    // The cache had no entry for the key when the pool looked, and nothing
    // but this file's own turn writes that key: no lookup is needed.
    bool absent_du_cache = false;
};

// A video's internal date read ahead of its turn (none when it has none),
// with the status the file had both before and after the reading. It stands
// for the file only while that status is unchanged.
class DatesVideoLues;
struct DateAvance {
    sorting::FileStatus statut;
    std::optional<SortDate> date;
    // The dates the run's pool has read of other videos, for the copy the
    // file is compared with; may be null.
    const DatesVideoLues* lues = nullptr;
};

// Videos' internal dates read by a run's pool, by path, each with the status
// the file had before and after the reading. Safe under concurrent use.
class DatesVideoLues {
public:
    void noter(const std::string& chemin, const sorting::FileStatus& statut, const std::optional<SortDate>& date);
    // The date read of that file (perhaps none) while its status is the one
    // it had then; nullopt when it was not read or has changed since.
    std::optional<std::optional<SortDate>> trouver(const fs::path& chemin) const;

private:
    struct Lue {
        sorting::FileStatus statut;
        std::optional<SortDate> date;
    };
    mutable std::mutex mutex_;
    std::unordered_map<std::string, Lue> dates_;
};

// A video's internal date as `sorting::_lire_date_mp4` reads it (it may
// start the external probe). While a run's hashing pool lives on the
// calling thread's loop, one of the pool's threads reads it and the caller
// waits for the answer; elsewhere it is read on the calling thread.
std::optional<SortDate> lire_date_video(const fs::path& chemin);

// What `lire_date_video` hands its reads to on one thread while it is
// installed there (the hashing pool of that thread's loop).
class LecteurDatesVideo {
public:
    virtual std::optional<SortDate> lire_date(const fs::path& chemin) = 0;

protected:
    ~LecteurDatesVideo() = default;
};

// Installs `lecteur` for the calling thread; the one installed before is
// back once this is gone (destroyed on the same thread).
class LecteurDatesVideoInstalle {
public:
    explicit LecteurDatesVideoInstalle(LecteurDatesVideo& lecteur);
    ~LecteurDatesVideoInstalle();
    LecteurDatesVideoInstalle(const LecteurDatesVideoInstalle&) = delete;
    LecteurDatesVideoInstalle& operator=(const LecteurDatesVideoInstalle&) = delete;

private:
    LecteurDatesVideo* precedent_;
};

// Readability and, when needed, the SHA-256 of one source file. A file that
// vanished or cannot be read gives (false, none), as does a stop while it
// is hashed. A hash taken ahead (`avance`, whose parts may be taken) is used
// only when the cache has no valid entry and the file's status is still the
// one it was taken with; the result and the cache are then the same as if
// the file had been hashed now.
Empreinte _empreinte_utile(const fs::path& filepath, sorting::HashCache& cache, bool verification_requise,
                           DonneesOperation& donnees, const sorting::Checkpoint& checkpoint,
                           HashAvance* avance = nullptr);
Empreinte _empreinte_utile(const fs::path& filepath, TailleEnregistree taille, sorting::HashCache& cache,
                           bool verification_requise, DonneesOperation& donnees, const sorting::Checkpoint& checkpoint,
                           HashAvance* avance = nullptr);

// The same for a file whose stat (links followed) the caller has just
// taken; `st` null when it failed. `fd_lecture`, when not -1, is the file
// open for reading, which its one-byte read goes through (with no second
// open of its path).
Empreinte _empreinte_vue(const fs::path& filepath, const struct ::stat* st, TailleEnregistree taille,
                         sorting::HashCache& cache, bool verification_requise, DonneesOperation& donnees,
                         const sorting::Checkpoint& checkpoint, HashAvance* avance = nullptr, int fd_lecture = -1);

// Every value of the two statuses is the same.
bool meme_statut(const sorting::FileStatus& a, const sorting::FileStatus& b);

// The status sorting::file_status gives, for a regular file only (links
// followed); nullopt for anything else or when it cannot be taken.
std::optional<sorting::FileStatus> statut_fichier_regulier(const fs::path& filepath);

// Whether the file's turn will read it in full, judged from the walk's
// record alone (nothing is read): the rule of `_empreinte_utile` with the
// recorded size standing for the current one. Safe on any thread while the
// run's data is not written.
bool _hachage_complet_prevu(const fs::path& filepath, bool verification_requise, const DonneesOperation& donnees);
bool _hachage_complet_prevu(TailleEnregistree taille, bool verification_requise, const DonneesOperation& donnees);

// SHA-256 through the persistent cache: the stored hash while the file's
// status is unchanged, else a fresh hash recorded in `cache` (when given)
// with `modifie` set. nullopt when the file cannot be read or the
// checkpoint said stop. Any thread; automatic sorting calls it too.
std::optional<std::string> _hash_avec_cache(const fs::path& filepath, sorting::HashCache* cache,
                                            const sorting::Checkpoint& checkpoint, std::atomic<bool>* modifie);

// Weight in byte equivalents: the fixed cost, plus the recorded size when
// the file is read in full; 1.0 when no size is known. Touches no file.
double _poids_progression(const fs::path& filepath, bool verification_requise, const DonneesOperation& donnees);
double _poids_progression(TailleEnregistree taille, bool verification_requise, const DonneesOperation& donnees);

}  // namespace quenza::operations
