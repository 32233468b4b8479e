#pragma once

// The index of the content already in a destination, built before a sort
// or simulation looks for duplicates: content hash -> one file with it.

#include "sorting/checkpoint.h"
#include "sorting/hash_cache.h"

#include <array>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace quenza::sorting {

namespace fs = std::filesystem;

// Path texts kept once each: the folder, shared by every path in it, and
// the last component. A run holds a few paths per file and few folders, so
// a path costs its name and a few numbers instead of its whole text. Every
// text comes back exactly as it was given, byte for byte.
class MagasinChemins {
public:
    using Id = std::uint32_t;

    MagasinChemins() = default;
    MagasinChemins(const MagasinChemins& o);
    MagasinChemins& operator=(const MagasinChemins& o);
    MagasinChemins(MagasinChemins&&) noexcept = default;
    MagasinChemins& operator=(MagasinChemins&&) noexcept = default;

    // Adds `chemin`, or finds it when it was added before (its id is then
    // the same); `meme_nom`, when given, is a path added before whose last
    // component is tried first, so a file that keeps its name on the way
    // costs no second copy of it.
    Id ajouter(std::string_view chemin, const Id* meme_nom = nullptr);
    std::string texte(Id id) const;
    // The same into `out`, whose room is kept for the next.
    void texte_dans(Id id, std::string& out) const;
    // Compares without making the text.
    bool egal(Id id, std::string_view chemin) const;
    std::size_t size() const { return entrees_.size(); }
    bool empty() const { return entrees_.empty(); }

private:
    // A name longer than this is kept whole on its own.
    static constexpr std::uint32_t BLOC = 65536;
    static constexpr std::uint16_t NOM_LONG = 0xFFFF;
    struct Entree {
        std::uint32_t dossier = 0;
        // Offset in the blocks (block * BLOC + offset), or the index of a
        // long name.
        std::uint32_t debut = 0;
        std::uint16_t longueur = 0;
    };
    // A slot: the id + 1 (0: empty) and 32 bits of its text's hash, so a
    // search passes other paths without reading their texts, and a growth
    // places every path again without making it.
    struct Case {
        std::uint32_t id = 0;
        std::uint32_t hachage = 0;
    };
    static std::uint32_t hachage_de(std::string_view chemin) {
        const std::size_t h = std::hash<std::string_view>{}(chemin);
        return static_cast<std::uint32_t>(h >> 32 ^ h);
    }
    std::string_view nom(const Entree& e) const;
    std::uint32_t dossier(std::string_view texte);
    // The slot of `chemin`'s id + 1, else an empty one.
    std::size_t case_de(std::string_view chemin, std::uint32_t h) const;
    void agrandir();

    // Folders, each ending with its separator ("" for a name with none);
    // a deque keeps each text where it is, so the views of the map stay.
    std::deque<std::string> dossiers_;
    std::unordered_map<std::string_view, std::uint32_t> par_dossier_;
    std::vector<std::string> blocs_;
    std::vector<std::string> longs_;
    std::deque<Entree> entrees_;
    // Every path once: open addressing over the ids, by the text's hash.
    std::vector<Case> cases_;
};

// A store of paths shared by the structures of one run, so each path is
// kept once for all of them; each structure has one of its own until it is
// given the run's. A copy shares the store, which only ever grows.
class MagasinPartage {
public:
    MagasinChemins* operator->() {
        if (!p_) {
            p_ = std::make_shared<MagasinChemins>();
        }
        return p_.get();
    }
    // (A structure with no store yet holds no path.)
    const MagasinChemins* operator->() const { return p_ ? p_.get() : &vide(); }
    const std::shared_ptr<MagasinChemins>& partage() {
        (void)operator->();
        return p_;
    }
    void remplacer(std::shared_ptr<MagasinChemins> p) { p_ = std::move(p); }

private:
    static const MagasinChemins& vide();
    std::shared_ptr<MagasinChemins> p_;
};

// Content hash -> full path (walked folder joined with the file name) of
// the destination file with that content met last in the walk, then of the
// files a run puts in place. A hash of the usual form (64 lower-case hex
// digits) is kept as its 32 bytes, the path in a store of folders and
// names: a run holds one entry per file of known content. Used as a map of
// texts; entries are handed out whole, made again from their parts.
class DestinationIndex {
public:
    using value_type = std::pair<std::string, std::string>;

    class const_iterator {
    public:
        using value_type = DestinationIndex::value_type;
        using difference_type = std::ptrdiff_t;
        struct Fleche {
            value_type paire;
            const value_type* operator->() const { return &paire; }
        };
        const_iterator() = default;
        value_type operator*() const { return index_->entree(position_); }
        Fleche operator->() const { return {**this}; }
        const_iterator& operator++();
        bool operator==(const const_iterator& o) const { return position_ == o.position_; }

    private:
        friend class DestinationIndex;
        const_iterator(const DestinationIndex* index, std::size_t position) : index_(index), position_(position) {}
        const DestinationIndex* index_ = nullptr;
        // Below the count of entries: an entry; then the texts of the other
        // form, in their own order.
        std::size_t position_ = 0;
    };
    using iterator = const_iterator;

    // Gives the path of `hash` its value once assigned.
    class Place {
    public:
        Place& operator=(std::string_view chemin) {
            index_.insert_or_assign(hash_, chemin);
            return *this;
        }

    private:
        friend class DestinationIndex;
        Place(DestinationIndex& index, std::string hash) : index_(index), hash_(std::move(hash)) {}
        DestinationIndex& index_;
        std::string hash_;
    };

    std::size_t size() const { return vivantes_ + autres_.size(); }
    bool empty() const { return size() == 0; }
    const_iterator begin() const;
    const_iterator end() const { return {this, fin()}; }
    const_iterator find(std::string_view hash) const;
    std::size_t count(std::string_view hash) const { return find(hash) == end() ? 0 : 1; }
    // (An entry already there is left as it is.)
    std::pair<const_iterator, bool> emplace(std::string_view hash, std::string_view chemin);
    void insert_or_assign(std::string_view hash, std::string_view chemin);
    Place operator[](std::string_view hash) { return Place(*this, std::string(hash)); }
    std::size_t erase(std::string_view hash);
    void clear() { *this = DestinationIndex(); }
    void swap(DestinationIndex& o) noexcept { std::swap(*this, o); }
    // From now on the paths are kept in `magasin` (those held already too).
    void partager_magasin(const std::shared_ptr<MagasinChemins>& magasin);

    // The same entries, whatever the order they were made in.
    bool operator==(const DestinationIndex& o) const;

private:
    using Condensat = std::array<std::uint8_t, 32>;
    static constexpr std::uint32_t VIDE = 0;
    static constexpr std::uint32_t OTEE = 0xFFFFFFFF;
    struct Entree {
        Condensat condensat{};
        MagasinChemins::Id chemin = 0;
        bool vivante = true;
    };
    // The slot of `c`'s entry (its number + 1), or the first free slot.
    std::size_t case_de(const Condensat& c) const;
    void agrandir();
    std::size_t fin() const { return entrees_.size() + autres_.size(); }
    value_type entree(std::size_t position) const;
    std::size_t position_autre(std::map<std::string, std::string>::const_iterator it) const;

    std::deque<Entree> entrees_;
    // Open addressing over the entries, by the first bytes of the digest.
    std::vector<std::uint32_t> cases_;
    std::size_t occupees_ = 0;  // slots not empty, removed ones included
    std::size_t vivantes_ = 0;
    MagasinPartage chemins_;
    // Hashes of any other form, as texts.
    std::map<std::string, std::string> autres_;
};

using IndexProgress = std::function<void(std::int64_t scanned, std::int64_t total_connu)>;

// The hash cache's file as an index starts from, and the paths of its
// entries that no longer existed as it was read (wherever they lie): a walk
// that completes drops those still gone. Both are had before the walk, so
// a caller may have them read on a thread of its own meanwhile.
struct CacheDepart {
    HashCache cache;
    std::vector<std::string> disparues;
};
CacheDepart lire_cache_depart();

struct IndexationOptions {
    // The operation's language; the index is the same in every language.
    std::string lang;
    // (scanned, 0) while counting, then (scanned, total); throttled to one
    // call per 0.25 s except the forced ones. Runs on the indexing thread.
    IndexProgress progress_callback;
    // Sizes worth hashing (the source sizes); nullopt hashes every file.
    std::optional<std::unordered_set<std::uint64_t>> tailles_utiles;
    // The running operation's checkpoint; empty when none runs.
    Checkpoint checkpoint;
    // Called just before a file is read to be hashed; lets tests count reads.
    std::function<void(const fs::path&)> avant_lecture;
    // The caller's cache, used and updated in place of the file's: the file
    // is then neither loaded, pruned nor saved here (the caller saves).
    HashCache* cache = nullptr;
    // Without `cache`: how the file's cache is had, when the caller began
    // reading it earlier (on a thread of its own); empty reads it here.
    std::function<CacheDepart()> cache_lu;
    // Folders whose own files (not those of their sub-folders) are left out,
    // matched by device and inode: the watched folders of automatic sorting,
    // whose new arrivals are not yet the destination's content.
    std::vector<fs::path> fichiers_exclus_de;
};

struct IndexationDestination {
    // nullopt when the operation was stopped: a stopped walk never passes for
    // an empty destination.
    std::optional<DestinationIndex> index;
    // The loaded cache with every entry computed so far, pruned and saved
    // only when the walk completed; the caller goes on using it. Empty when
    // the caller gave its own.
    HashCache cache;
    // Sizes of every destination file that passed the stat and the cloud
    // filter (the operation's _operation_tailles_destination); meaningful
    // only when the walk completed.
    std::unordered_set<std::uint64_t> tailles_destination;
    // Files left out because they could not be read; each is logged.
    std::vector<fs::path> fichiers_illisibles;

    bool arretee() const { return !index.has_value(); }
};

// Indexes `dossier_destination` in two passes (count, then stat, cache and
// hash), never entering duplicates folders, system folders, links or
// junctions, skipping online-only placeholders and leftover temporary
// copies. Loads the hash cache, reuses its valid entries, drops entries of
// paths that no longer exist and saves it when it changed.
IndexationDestination _obtenir_indexation_destination(const fs::path& dossier_destination,
                                                      const IndexationOptions& options = {});

// A hidden temporary of an interrupted copy: "." + name + ".QUENZA-copy-" +
// 32 lower-case hex digits + ".tmp".
bool est_copie_temporaire(const std::string& nom);

}  // namespace quenza::sorting
