/*
 * Decides for each listed file whether its turn needs a full SHA-256 or a one-byte read, from the
 * sizes recorded by the walk and those known at the destination. The size sets are prepared first;
 * the decision, the forecast for hashing ahead and the progress weights then consult them in
 * `DonneesOperation`. When a hash is needed, it comes from the cache, from one taken ahead, or
 * from a fresh read, and the last two are written back to the cache. Video dates go through a
 * per-thread reader when one is installed, and those already read are kept by path under a lock.
 */
#include "operations/hash_need.h"

#include "sorting/date_reader.h"
#include "sorting/settings.h"
#include "sorting/sized_file.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <unordered_map>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace quenza::operations {

namespace {

// A null set contains nothing. Where missing destination sizes must force a full read, the caller
// tests the pointer separately.
bool contient(const SizeSet* set, std::uint64_t taille) { return set && set->count(taille) != 0; }

// One byte read: proves the file can be opened and read without reading it.
// Plain calls: a stream would add a buffer per file. What is no longer a
// regular file (a pipe put in its place since its stat) is not waited on.
bool lisible_un_octet(const fs::path& filepath) {
    struct stat st {};
    const int fd = sorting::open_regular(filepath.c_str(), st);
    if (fd < 0) {
        return false;
    }
    unsigned char octet = 0;
    ssize_t n = 0;
    // A signal may interrupt the read before any byte arrives; that says nothing about the file,
    // so the read is tried again.
    do {
        n = ::read(fd, &octet, 1);
    } while (n < 0 && errno == EINTR);
    ::close(fd);
    // An empty file gives 0 and counts as readable; only -1 is a failure.
    return n >= 0;
}

// The same through a descriptor already open for reading.
bool lisible_un_octet(int fd) {
    unsigned char octet = 0;
    ssize_t n = 0;
    do {
        // `pread` at offset 0 leaves the descriptor's position where it was, so whoever lent it
        // can go on reading from the same place.
        n = ::pread(fd, &octet, 1, 0);
    } while (n < 0 && errno == EINTR);
    return n >= 0;
}

// The values sorting::file_status takes from the same stat.
sorting::FileStatus statut_de(const struct stat& st) { return sorting::file_status_from_stat(st); }

// The cache's validity rule (sorting::hash_cache_apply), with a hash taken
// ahead standing for a fresh one while the status is the same.
std::optional<std::string> hash_par_cache(const fs::path& filepath, const sorting::FileStatus& statut,
                                          sorting::HashCache& cache, const sorting::Checkpoint& checkpoint,
                                          std::atomic<bool>& modifie, HashAvance* avance) {
    const bool avance_valable = avance && meme_statut(avance->statut, statut);
    const auto& cle = texte_chemin(filepath);
    // The lookup is skipped only when the status still matches and the pool saw no entry. A hash
    // taken ahead under another status is ignored, and the cache is asked as usual.
    if (!(avance_valable && avance->absent_du_cache)) {
        if (auto stored = sorting::hash_cache_lookup(cache, cle, statut)) {
            return stored;
        }
    }
    // Moves the key, the entry and the hash out of `avance`, which is spent afterwards. An older
    // entry under the same key is replaced.
    if (avance_valable) {
        // The entry hash_cache_update makes of this status and hash.
        cache.insert_or_assign(std::move(avance->cle), std::move(avance->entree));
        modifie.store(true);
        return std::move(avance->hash);
    }
    // Read through one open, and only when it is the file of `statut`: a
    // file put under the name since would lend its bytes to that status.
    const sorting::RegularFile held(filepath);
    if (!held.is_open()) {
        return std::nullopt;
    }
    const sorting::FileStatus lu = statut_de(held.status());
    // Device and inode identify the file itself; size and times are not compared here. The entry
    // below is recorded under `statut`, taken before the reading, not under `lu`.
    if (lu.st_dev != statut.st_dev || lu.st_ino != statut.st_ino) {
        return std::nullopt;
    }
    std::error_code ec;
    auto h = sorting::_calculer_hash_descripteur(held.fd(), checkpoint, ec);
    // A stop or a read error gives no hash, and then neither the cache nor `modifie` is touched.
    if (h) {
        sorting::hash_cache_update(cache, cle, statut, *h);
        modifie.store(true);
    }
    return h;
}

}  // namespace

// None means no record, which differs from a recorded size of 0: an empty file still takes part in
// the duplicate test.
TailleEnregistree taille_enregistree(const fs::path& filepath, const DonneesOperation& donnees) {
    const auto it = donnees.operation_tailles.find(texte_chemin(filepath));
    if (it == donnees.operation_tailles.end()) {
        return std::nullopt;
    }
    return it->second;
}

std::vector<TailleEnregistree> tailles_enregistrees(const std::vector<fs::path>& fichiers,
                                                    const DonneesOperation& donnees) {
    std::vector<TailleEnregistree> tailles;
    tailles.reserve(fichiers.size());
    for (const auto& f : fichiers) {
        tailles.push_back(taille_enregistree(f, donnees));
    }
    return tailles;
}

void oublier_tailles_par_chemin(DonneesOperation& donnees) {
    // Computed before the swap, which empties the map. The `||` keeps the flag true when this is
    // called again on a map already empty.
    donnees.tailles_oubliees = donnees.tailles_oubliees || !donnees.operation_tailles.empty();
    // Swapping with a temporary gives back the bucket array too, which `clear()` may keep.
    std::unordered_map<std::string, std::uint64_t>().swap(donnees.operation_tailles);
}

std::vector<TailleEnregistree> tailles_enregistrees(const std::vector<std::string>& fichiers,
                                                    const DonneesOperation& donnees) {
    std::vector<TailleEnregistree> tailles;
    tailles.reserve(fichiers.size());
    for (const auto& f : fichiers) {
        // The text is itself the map's key, so no path is built for the lookup.
        const auto it = donnees.operation_tailles.find(f);
        tailles.push_back(it == donnees.operation_tailles.end() ? TailleEnregistree{} : TailleEnregistree{it->second});
    }
    return tailles;
}

std::optional<SizeSet> _preparer_tailles_operation(DonneesOperation& donnees, const std::vector<fs::path>& fichiers) {
    return preparer_tailles_enregistrees(donnees, tailles_enregistrees(fichiers, donnees));
}

// For recorded sizes 5, none, 5, 9 the sorted list is 5, 5, 9: the shared set becomes {5}, and the
// result is nullopt because one size is missing. The shared set is thus filled even when nullopt
// is returned. Without the gap the result would be {5, 9}.
std::optional<SizeSet> preparer_tailles_enregistrees(DonneesOperation& donnees,
                                                     const std::vector<TailleEnregistree>& enregistrees) {
    // Sizes counted by sorting them: runs of equal sizes are the shared ones.
    std::vector<std::uint64_t> tailles;
    tailles.reserve(enregistrees.size());
    bool incomplet = false;
    for (const auto& t : enregistrees) {
        if (!t) {
            incomplet = true;
            continue;
        }
        tailles.push_back(*t);
    }
    std::sort(tailles.begin(), tailles.end());
    donnees.operation_tailles_doublons.clear();
    SizeSet toutes;
    toutes.reserve(tailles.size());
    for (std::size_t i = 0; i < tailles.size();) {
        // `j` stops at the first different size, so `j - i` is how many files have this size and
        // the next run starts at `j`.
        std::size_t j = i + 1;
        while (j < tailles.size() && tailles[j] == tailles[i]) {
            ++j;
        }
        toutes.insert(tailles[i]);
        if (j - i > 1) {
            donnees.operation_tailles_doublons.insert(tailles[i]);
        }
        i = j;
    }
    // Until destination sizes are set again, their absence makes the decision functions ask for a
    // full read of every file.
    donnees.operation_tailles_destination.reset();
    if (incomplet) {
        return std::nullopt;
    }
    return toutes;
}

std::optional<std::string> _hash_avec_cache(const fs::path& filepath, sorting::HashCache* cache,
                                            const sorting::Checkpoint& checkpoint, std::atomic<bool>* modifie) {
    std::error_code ec;
    const auto status = sorting::file_status(filepath, ec);
    if (!status) {
        // Status unreadable: the content may still be; no cache entry.
        return sorting::_calculer_hash_fichier(filepath, checkpoint, ec);
    }
    if (!cache) {
        return sorting::_calculer_hash_fichier(filepath, checkpoint, ec);
    }
    bool changed = false;
    auto h = sorting::hash_cache_apply(*cache, filepath.string(), filepath, *status, checkpoint, changed, ec);
    // The flag is only ever raised here, never lowered, so callers on several threads can share
    // one. `modifie` may be null.
    if (changed && modifie) {
        modifie->store(true);
    }
    return h;
}

namespace {

// The rule of `_empreinte_utile` for a file whose stat was taken (`vu`
// false when it failed); `enregistree()` gives the walk's size of the file,
// asked only when the size decides.
template <typename Enregistree>
Empreinte empreinte_vue(const fs::path& filepath, bool vu, const struct stat& st, sorting::HashCache& cache,
                        bool verification_requise, DonneesOperation& donnees, const sorting::Checkpoint& checkpoint,
                        HashAvance* avance, Enregistree&& enregistree, int fd_lecture = -1) {
    bool besoin = verification_requise;
    // With verification required the size test is skipped, and a hash is attempted even when the
    // stat failed.
    if (!besoin) {
        // No size, as for fs::file_size: gone, or not a regular file.
        if (!vu || !S_ISREG(st.st_mode)) {
            return {false, std::nullopt};
        }
        const auto actuelle = static_cast<std::uint64_t>(st.st_size);
        const TailleEnregistree taille = enregistree();
        const SizeSet* destination =
            donnees.operation_tailles_destination ? &*donnees.operation_tailles_destination : nullptr;
        // `!taille` comes first because the next test dereferences it. The shared sizes were
        // counted from recorded values, so a file recorded at 100 and now at 120 is read in full:
        // its new size was never counted. At an unchanged 100 it is read in full only if 100 is
        // shared, is present at the destination, or the destination sizes are unknown.
        besoin = !taille || actuelle != *taille || !destination ||
                 contient(&donnees.operation_tailles_doublons, actuelle) || contient(destination, actuelle);
    }
    if (besoin) {
        std::optional<std::string> h;
        if (vu) {
            h = hash_par_cache(filepath, statut_de(st), cache, checkpoint, donnees.cache_hashes_modifie, avance);
        } else {
            // Status unreadable: the content may still be; no cache entry.
            std::error_code ec;
            h = sorting::_calculer_hash_fichier(filepath, checkpoint, ec);
        }
        // No hash, whether from a failed read or a stop, is reported as not readable.
        if (h) {
            return {true, std::move(h)};
        }
        return {false, std::nullopt};
    }
    // The one-byte read alone settles readability here, and no hash is returned.
    return {fd_lecture >= 0 ? lisible_un_octet(fd_lecture) : lisible_un_octet(filepath), std::nullopt};
}

// Leaves `fd_lecture` at its default of -1, so a one-byte read opens the path itself.
template <typename Enregistree>
Empreinte empreinte(const fs::path& filepath, sorting::HashCache& cache, bool verification_requise,
                    DonneesOperation& donnees, const sorting::Checkpoint& checkpoint, HashAvance* avance,
                    Enregistree&& enregistree) {
    // One stat serves the size test and the cache's status.
    struct stat st {};
    const bool vu = ::stat(filepath.c_str(), &st) == 0;
    return empreinte_vue(filepath, vu, st, cache, verification_requise, donnees, checkpoint, avance,
                         std::forward<Enregistree>(enregistree));
}

}  // namespace

Empreinte _empreinte_utile(const fs::path& filepath, sorting::HashCache& cache, bool verification_requise,
                           DonneesOperation& donnees, const sorting::Checkpoint& checkpoint,
                           HashAvance* avance) {
    // The lambda captures by reference, which holds because it is called before this function
    // returns. The map lookup happens only if the size has to decide.
    return empreinte(filepath, cache, verification_requise, donnees, checkpoint, avance,
                     [&] { return taille_enregistree(filepath, donnees); });
}

Empreinte _empreinte_utile(const fs::path& filepath, TailleEnregistree taille, sorting::HashCache& cache,
                           bool verification_requise, DonneesOperation& donnees, const sorting::Checkpoint& checkpoint,
                           HashAvance* avance) {
    return empreinte(filepath, cache, verification_requise, donnees, checkpoint, avance, [taille] { return taille; });
}

Empreinte _empreinte_vue(const fs::path& filepath, const struct ::stat* st, TailleEnregistree taille,
                         sorting::HashCache& cache, bool verification_requise, DonneesOperation& donnees,
                         const sorting::Checkpoint& checkpoint, HashAvance* avance, int fd_lecture) {
    // Stands in when `st` is null, only to give the reference something to bind to: with `vu`
    // false its fields are not read.
    static const struct stat aucun {};
    return empreinte_vue(filepath, st != nullptr, st ? *st : aucun, cache, verification_requise, donnees, checkpoint,
                         avance, [taille] { return taille; }, fd_lecture);
}

// Each field catches a different change: a rewrite that puts the modification time back still
// moves ctime, and another file renamed into place has its own inode.
bool meme_statut(const sorting::FileStatus& a, const sorting::FileStatus& b) {
    return a.mtime_ns == b.mtime_ns && a.ctime_ns == b.ctime_ns && a.st_dev == b.st_dev && a.st_ino == b.st_ino &&
           a.size == b.size;
}

std::optional<sorting::FileStatus> statut_fichier_regulier(const fs::path& filepath) {
    struct stat st {};
    if (::stat(filepath.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        return std::nullopt;
    }
    return statut_de(st);
}

bool _hachage_complet_prevu(const fs::path& filepath, bool verification_requise, const DonneesOperation& donnees) {
    // Verification answers at once and spares the map lookup.
    return verification_requise || _hachage_complet_prevu(taille_enregistree(filepath, donnees), false, donnees);
}

// A forecast that the turn may contradict. A file recorded at 100, with 100 in neither set, gives
// false here, yet is read in full at its turn if its size has become 120.
bool _hachage_complet_prevu(TailleEnregistree taille, bool verification_requise, const DonneesOperation& donnees) {
    if (verification_requise || !taille) {
        return true;
    }
    const SizeSet* destination =
        donnees.operation_tailles_destination ? &*donnees.operation_tailles_destination : nullptr;
    return !destination || contient(&donnees.operation_tailles_doublons, *taille) || contient(destination, *taille);
}

double _poids_progression(const fs::path& filepath, bool verification_requise, const DonneesOperation& donnees) {
    // An empty map means sizes were never recorded only if they were not let go since; the flag
    // tells the two apart. With no sizes at all, files weigh the same.
    if (donnees.operation_tailles.empty() && !donnees.tailles_oubliees) {
        return 1.0;
    }
    return _poids_progression(taille_enregistree(filepath, donnees), verification_requise, donnees);
}

double _poids_progression(TailleEnregistree enregistree, bool verification_requise, const DonneesOperation& donnees) {
    if (donnees.operation_tailles.empty() && !donnees.tailles_oubliees) {
        return 1.0;
    }
    // An unknown size counts as 0, so such a file weighs the fixed cost alone whatever `complet`
    // says. A recorded 500 adds 500 to that cost if the file is to be read in full, and nothing
    // otherwise.
    const std::uint64_t taille = enregistree.value_or(0);
    const SizeSet* destination =
        donnees.operation_tailles_destination ? &*donnees.operation_tailles_destination : nullptr;
    const bool complet = verification_requise || !destination || contient(&donnees.operation_tailles_doublons, taille) ||
                         contient(destination, taille);
    return static_cast<double>(FRAIS_FIXE_PROGRESSION_OCTETS) + (complet ? static_cast<double>(taille) : 0.0);
}

namespace {

// One pointer per thread, null at first: installing a reader on one thread leaves the reads of the
// others direct.
thread_local LecteurDatesVideo* t_lecteur_dates = nullptr;

}  // namespace

std::optional<SortDate> lire_date_video(const fs::path& chemin) {
    if (t_lecteur_dates) {
        return t_lecteur_dates->lire_date(chemin);
    }
    return sorting::_lire_date_mp4(chemin);
}

// The previous reader is saved by the initialiser before the body overwrites it. Only a pointer is
// kept, so `lecteur` must outlive this object.
LecteurDatesVideoInstalle::LecteurDatesVideoInstalle(LecteurDatesVideo& lecteur) : precedent_(t_lecteur_dates) {
    t_lecteur_dates = &lecteur;
}

// Nested installations must end in reverse order. If A is installed, then B, and A goes first, B
// would later put A's reader back.
LecteurDatesVideoInstalle::~LecteurDatesVideoInstalle() { t_lecteur_dates = precedent_; }

// A video without a date is recorded too, so that it is not taken for one never read. A later
// reading of the same path replaces the earlier one.
void DatesVideoLues::noter(const std::string& chemin, const sorting::FileStatus& statut,
                           const std::optional<SortDate>& date) {
    std::lock_guard lock(mutex_);
    dates_.insert_or_assign(chemin, Lue{statut, date});
}

std::optional<std::optional<SortDate>> DatesVideoLues::trouver(const fs::path& chemin) const {
    // Copied under the lock so that the stat below runs without it, and a slow file system does
    // not hold up threads recording dates.
    Lue lue;
    {
        std::lock_guard lock(mutex_);
        const auto it = dates_.find(texte_chemin(chemin));
        if (it == dates_.end()) {
            return std::nullopt;
        }
        lue = it->second;
    }
    const auto statut = statut_fichier_regulier(chemin);
    if (statut && meme_statut(*statut, lue.statut)) {
        // The date is wrapped in the outer optional: a video known to have no date gives a filled
        // outer value holding none, unlike the nullopt for unread or changed files.
        return lue.date;
    }
    return std::nullopt;
}

}  // namespace quenza::operations
