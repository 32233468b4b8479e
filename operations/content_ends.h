#pragma once

// Among the listed files of one size, a file whose first and last blocks
// match no other's has no copy among them, and needs no full read to prove
// it. Before the loop of a simulation or of a move sort within one volume,
// the blocks of every file whose size no destination file has are read
// once, in a few threads; at its turn, a file whose blocks met another's is
// hashed in full as before, one whose blocks met none is not read at all:
// its blocks proved it readable. A file alone of its size has only its
// first block read, which spares its turn the read that proves it readable.
// Two files are still duplicates only when their full hashes match: the
// blocks only decide which files need that hash.
//
// The blocks stand for a file only while its status is the one they were
// read with. A file changed since is hashed at its turn, and from then on
// every file of its size is: those passed already are handed back to be
// hashed at once, the later ones are hashed at their turns. The duplicates
// found are then those that hashing every file of a shared size finds.

#include "operations/hash_need.h"
#include "sorting/checkpoint.h"
#include "sorting/hash_cache.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace quenza::operations {

namespace fs = std::filesystem;

class BoutsContenus {
public:
    // Bytes read at each end of a file; a file of at most twice this is
    // read whole.
    static constexpr std::size_t BLOC = 4096;

    // Reads the blocks of the files of `fichiers` (recorded sizes in
    // `tailles`, same order) whose size is not among the destination's,
    // with `fils` threads besides the caller (none: the caller alone).
    // Nothing is read when the destination's sizes are unknown, nor for a
    // size whose files all have an entry in `cache`
    // (their turns find their hashes there). A size with a file whose blocks
    // cannot be read, or read when the checkpoint said stop, keeps the size
    // rule for all its files.
    BoutsContenus(const std::vector<std::string>& fichiers, const std::vector<TailleEnregistree>& tailles,
                  const DonneesOperation& donnees, const sorting::HashCache& cache,
                  const sorting::Checkpoint& checkpoint, std::size_t fils);

    // Whether the blocks of the file at `position` met no other's: unless
    // it or a file of its size changes, its turn does not read it in full.
    bool seul_de_ses_bouts(std::size_t position) const;
    // Whether the file at `position` will be read in full at its turn, as
    // far as is known before the loop (its recorded size `taille`). Safe on
    // any thread while no turn is taken.
    bool complet_prevu(std::size_t position, TailleEnregistree taille, const DonneesOperation& donnees) const;
    // Its weight in the progress bar (`_poids_progression`'s, without its
    // size when it will not be read in full).
    double poids(std::size_t position, TailleEnregistree taille, const DonneesOperation& donnees) const;

    // A file passed earlier without a full hash, with the number its
    // caller noted for it (SANS_NOTE when none).
    static constexpr std::uint32_t SANS_NOTE = 0xFFFFFFFFu;
    struct Passe {
        std::size_t position = 0;
        std::uint32_t note = SANS_NOTE;
    };
    struct Tour {
        Empreinte empreinte;
        // The files passed earlier without a full hash that must now be
        // hashed, in increasing positions: this file was hashed with a size
        // of theirs and its blocks did not stand for it.
        std::vector<Passe> a_hacher;
    };
    // The turn of the file at `position` (`_empreinte_utile`, with the
    // blocks read before the loop standing for a full read where they may).
    // A file whose transfer is `verifie` is always hashed, and counts as any
    // hashed file for the others of its size. Turns are taken in increasing
    // positions. `ouvert`: the status of the file as the caller just opened
    // it (a regular file, not through a link), which stands for its stat;
    // `fd_lecture`, that descriptor when it is open for reading (else -1).
    Tour tour(std::size_t position, const fs::path& filepath, TailleEnregistree taille, sorting::HashCache& cache,
              DonneesOperation& donnees, const sorting::Checkpoint& checkpoint, HashAvance* avance,
              bool verifie = false, const struct ::stat* ouvert = nullptr, int fd_lecture = -1);
    // Keeps `note` with the file at `position`, whose turn just passed it
    // without a full hash; handed back with it in `Tour::a_hacher`.
    void noter_passe(std::size_t position, std::uint32_t note);

    // Files whose blocks were read, and of those, the ones whose blocks met
    // no other's.
    std::size_t lus() const { return lus_; }
    std::size_t sans_hachage() const { return sans_hachage_; }

private:
    struct Membre {
        sorting::FileStatus statut;
        std::uint32_t position = 0;
        std::uint32_t groupe = 0;
        std::uint32_t note = SANS_NOTE;
        bool lu = false;     // `statut` is the one its blocks were read with
        bool passe = false;  // its turn is over and it was not hashed
    };
    struct Groupe {
        std::uint64_t taille = 0;
        std::uint32_t debut = 0;  // its members' indices in `ordre_`
        std::uint32_t fin = 0;
        bool revu = false;  // every file of this size is hashed from now on
    };
    // A member's entry in `rang_`: its index + 1, and this bit when its
    // blocks met no other's.
    static constexpr std::uint32_t SEUL = 0x80000000u;

    // The files of `tailles`' first `n` whose size no destination file has.
    void choisir_membres(const std::vector<TailleEnregistree>& tailles, const DonneesOperation& donnees,
                         std::size_t n);
    void grouper_par_taille();
    // Reads the members' blocks and marks those that met no other's.
    void lire(const std::vector<std::string>& fichiers, const sorting::HashCache& cache,
              const sorting::Checkpoint& checkpoint, std::size_t fils);
    // That reading, shared by its threads, and one thread's share of it.
    struct Lecture;
    struct Lecteur;

    Membre* membre(std::size_t position);
    Groupe* groupe_de_taille(std::uint64_t taille);

    // Members in list order, as the loop meets them.
    std::vector<Membre> membres_;
    // Members' indices by size, then by position; groups by size.
    std::vector<std::uint32_t> ordre_;
    std::vector<Groupe> groupes_;
    // Per listed position: its member's entry, 0 when it has none.
    std::vector<std::uint32_t> rang_;
    std::size_t lus_ = 0;
    std::size_t sans_hachage_ = 0;
};

// Test seam: while alive, `apres` is called on the caller's thread once the
// blocks of a run are read, before its loop starts.
class ScopedApresBouts {
public:
    explicit ScopedApresBouts(std::function<void()> apres);
    ~ScopedApresBouts();
    ScopedApresBouts(const ScopedApresBouts&) = delete;
    ScopedApresBouts& operator=(const ScopedApresBouts&) = delete;
};

}  // namespace quenza::operations
