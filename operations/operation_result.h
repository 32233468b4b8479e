#pragma once

// What a finished simulation or sort hands to the UI thread, and the end
// handlers a worker posts exactly one of as its last item.

#include <cstdint>
#include <deque>
#include <exception>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <unordered_map>
#include <vector>

namespace quenza::operations {

namespace fs = std::filesystem;

// Files per group key, in the order the keys first appeared. A group whose
// count falls back to 0 (a file placed earlier, then moved aside as a
// duplicate) is dropped, so every row names a folder that holds files.
class Repartition {
public:
    void ajouter(const std::string& cle, std::int64_t n = 1);
    std::int64_t compte(const std::string& cle) const;
    bool empty() const { return lignes_.empty(); }
    std::size_t size() const { return lignes_.size(); }
    std::int64_t total() const;
    auto begin() const { return lignes_.begin(); }
    auto end() const { return lignes_.end(); }
    bool operator==(const Repartition&) const = default;

private:
    std::vector<std::pair<std::string, std::int64_t>> lignes_;
};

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

    // Adds `chemin`; `meme_nom`, when given, is a path added before whose
    // last component is tried first, so a file that keeps its name on the
    // way costs no second copy of it.
    Id ajouter(std::string_view chemin, const Id* meme_nom = nullptr);
    std::string texte(Id id) const;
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
    std::string_view nom(const Entree& e) const;
    std::uint32_t dossier(std::string_view texte);

    // Folders, each ending with its separator ("" for a name with none);
    // a deque keeps each text where it is, so the views of the map stay.
    std::deque<std::string> dossiers_;
    std::unordered_map<std::string_view, std::uint32_t> par_dossier_;
    std::vector<std::string> blocs_;
    std::vector<std::string> longs_;
    std::deque<Entree> entrees_;
};

// One file placed (or, in a simulation, that would be placed): its group
// key, where it came from and where it ended (none in a simulation).
struct DetailFichier {
    std::string groupe;
    std::string src;
    std::optional<std::string> final_path;
    bool operator==(const DetailFichier&) const = default;
};

// The records of a run, each handed out whole, made again from a few
// numbers: the group keys and the paths are kept once each.
class ListeDetails {
public:
    ListeDetails() = default;
    ListeDetails(const std::vector<DetailFichier>& liste);  // NOLINT(google-explicit-constructor)
    ListeDetails& operator=(const std::vector<DetailFichier>& liste);

    void push_back(const DetailFichier& d);
    void push_back(std::string_view groupe, std::string_view src, const std::optional<std::string_view>& final_path);
    DetailFichier operator[](std::size_t i) const;
    std::size_t size() const { return lignes_.size(); }
    bool empty() const { return lignes_.empty(); }
    void reserve(std::size_t) {}
    void clear() { *this = ListeDetails(); }

    const std::string& groupe(std::size_t i) const { return groupes_[lignes_[i].groupe]; }
    std::string src(std::size_t i) const { return chemins_.texte(lignes_[i].src); }
    bool a_final(std::size_t i) const { return lignes_[i].final_path != SANS; }
    // Whether the record's source (or its final path) is `chemin`.
    bool src_est(std::size_t i, std::string_view chemin) const { return chemins_.egal(lignes_[i].src, chemin); }
    bool final_est(std::size_t i, std::string_view chemin) const {
        return a_final(i) && chemins_.egal(lignes_[i].final_path, chemin);
    }
    // A record moved elsewhere: its new key and final path.
    void deplacer(std::size_t i, std::string_view groupe, const std::optional<std::string_view>& final_path);

    class const_iterator {
    public:
        using value_type = DetailFichier;
        using difference_type = std::ptrdiff_t;
        const_iterator(const ListeDetails* l, std::size_t i) : l_(l), i_(i) {}
        DetailFichier operator*() const { return (*l_)[i_]; }
        const_iterator& operator++() {
            ++i_;
            return *this;
        }
        bool operator==(const const_iterator& o) const { return i_ == o.i_; }

    private:
        const ListeDetails* l_;
        std::size_t i_;
    };
    const_iterator begin() const { return {this, 0}; }
    const_iterator end() const { return {this, lignes_.size()}; }

    // The records, whole, are these.
    friend bool operator==(const ListeDetails& l, const std::vector<DetailFichier>& v);

private:
    static constexpr MagasinChemins::Id SANS = 0xFFFFFFFF;
    struct Ligne {
        std::uint32_t groupe = 0;
        MagasinChemins::Id src = 0;
        MagasinChemins::Id final_path = SANS;
    };
    std::uint32_t groupe_id(std::string_view groupe);

    std::vector<std::string> groupes_;
    std::unordered_map<std::string, std::uint32_t> par_groupe_;
    MagasinChemins chemins_;
    std::deque<Ligne> lignes_;
};

// Path texts in order, each handed out whole, kept once each in a store.
class ListeTextes {
public:
    ListeTextes() = default;
    // Takes the texts over, letting each go once it is kept.
    ListeTextes(std::vector<std::string>&& textes);  // NOLINT(google-explicit-constructor)
    ListeTextes(const std::vector<std::string>& textes);  // NOLINT(google-explicit-constructor)

    void push_back(std::string_view texte) { ids_.push_back(chemins_.ajouter(texte)); }
    void emplace_back(std::string_view texte) { push_back(texte); }
    std::string operator[](std::size_t i) const { return chemins_.texte(ids_[i]); }
    std::size_t size() const { return ids_.size(); }
    bool empty() const { return ids_.empty(); }

    class const_iterator {
    public:
        using value_type = std::string;
        using difference_type = std::ptrdiff_t;
        const_iterator(const ListeTextes* l, std::size_t i) : l_(l), i_(i) {}
        std::string operator*() const { return (*l_)[i_]; }
        const_iterator& operator++() {
            ++i_;
            return *this;
        }
        bool operator==(const const_iterator& o) const { return i_ == o.i_; }

    private:
        const ListeTextes* l_;
        std::size_t i_;
    };
    const_iterator begin() const { return {this, 0}; }
    const_iterator end() const { return {this, ids_.size()}; }

private:
    MagasinChemins chemins_;
    std::deque<MagasinChemins::Id> ids_;
};

// The per-file records, then every file the run set out to process, then
// the files and folders the walk left in place because their names are not
// UTF-8, as shown (the bytes that are not text escaped as "\xHH").
struct SortResultDetails {
    ListeDetails liste;
    ListeTextes fichiers;
    std::vector<std::string> noms_illisibles;
};

// A file the run could not process and why.
struct EchecFichier {
    fs::path chemin;
    std::string raison;
};

struct ResultatOperation {
    std::int64_t fichiers_valides = 0;
    std::int64_t doublons = 0;
    Repartition repartition;
    bool is_simulation = false;
    std::int64_t erreurs = 0;
    std::optional<SortResultDetails> details;
    std::vector<EchecFichier> echecs;
};

// The group key of a destination folder: the folder relative to the
// destination root ("." for the root itself). None when the folder does not
// lie under the root, which no file may be sent to.
std::optional<std::string> cle_groupe(const fs::path& dossier, const fs::path& racine);

// The records and per-group counts of a run, kept so that they always say
// where files end: when a file placed earlier by the run is moved aside as a
// duplicate, its own record moves to the duplicates key instead of a second
// record being added, so the counts of a folder match what it holds.
class RegistreDetails {
public:
    // A file at a normal place; `reference` is the path the run's content
    // map knows it by (its new place in a sort, its source in a simulation).
    void normal(const std::string& cle, const fs::path& src, const std::optional<fs::path>& final_path,
                const fs::path& reference);
    // The same for a file that no later file can be found a duplicate of
    // (its content was not hashed): nothing is kept to find it again.
    void normal(const std::string& cle, const fs::path& src, const std::optional<fs::path>& final_path);
    // An incoming file sent to the duplicates folder.
    void doublon(const fs::path& src, const std::optional<fs::path>& final_path);
    // The file known as `reference` leaves its normal place for the
    // duplicates folder (at `final_path`).
    void ecarter(const fs::path& reference, const std::optional<fs::path>& final_path);

    // Room for the records of a run of `n` files, made once.
    void reserver(std::size_t n) { details_.reserve(n); }

    const Repartition& repartition() const { return repartition_; }
    const ListeDetails& details() const { return details_; }
    // Hands the records over at the end of a run; the registry is then spent.
    ListeDetails prendre_details() {
        index_.clear();
        autres_.clear();
        return std::move(details_);
    }

private:
    // A record known by a reference: its number, and whether the reference
    // is its source or its final path. Found by the reference's hash and
    // checked against the record itself, so no path is kept twice.
    struct Reference {
        std::size_t position = 0;
        bool par_source = false;
    };
    std::unordered_multimap<std::size_t, Reference>::iterator trouver(const std::string& reference);

    Repartition repartition_;
    ListeDetails details_;
    std::unordered_multimap<std::size_t, Reference> index_;
    // References that are neither the source nor the final path of their
    // record (no caller makes one today).
    std::unordered_map<std::string, std::size_t> autres_;
};

// The three ends, each run on the UI thread. The stop end carries the
// stopped sort's own operation id, and only once that sort has journalled a
// file: a stop before any journal line must never relabel an earlier sort.
enum class RacineInjoignable { Destination, Source };

struct FinsOperation {
    std::function<void(const ResultatOperation&)> fin_traitement;
    std::function<void(bool is_simulation, const std::optional<std::string>& operation_id)> fin_operation_arret;
    std::function<void(std::exception_ptr exc)> fin_operation_erreur;
    // A sort whose destination or source could no longer be reached: ended
    // as stopped, with the files filed before it left for the undo.
    std::function<void(RacineInjoignable racine, const std::optional<std::string>& operation_id)>
        fin_operation_injoignable;
};

}  // namespace quenza::operations
