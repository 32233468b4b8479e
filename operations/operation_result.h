#pragma once

// What a finished simulation or sort hands to the UI thread, and the end
// handlers a worker posts exactly one of as its last item.

#include "sorting/destination_index.h"

#include <cstdint>
#include <deque>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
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
    bool operator==(const Repartition& autre) const { return lignes_ == autre.lignes_; }

private:
    std::vector<std::pair<std::string, std::int64_t>> lignes_;
    // Each key's row: a run adds once per file, over as many keys as it
    // has folders.
    std::unordered_map<std::string, std::size_t> rangs_;
};

using sorting::MagasinChemins;
using sorting::MagasinPartage;

// Path text -> value, for what a run notes of the files it put in place:
// each path (and a value that is a path text) kept once in a store of
// folders and names, found through a table of numbers. Used as a map;
// entries are handed out whole.
template <class V>
class TableChemins {
    static constexpr bool TEXTE = std::is_same_v<V, std::string>;
    using Stocke = std::conditional_t<TEXTE, MagasinChemins::Id, V>;
    static constexpr std::uint32_t VIDE = 0;
    static constexpr std::uint32_t OTEE = 0xFFFFFFFF;
    struct Entree {
        MagasinChemins::Id cle = 0;
        std::uint32_t empreinte = 0;
        Stocke valeur{};
    };

public:
    struct Paire {
        std::string first;
        V second;
    };

    class const_iterator {
    public:
        struct Fleche {
            Paire paire;
            const Paire* operator->() const { return &paire; }
        };
        Paire operator*() const { return table_->paire(entree_); }
        Fleche operator->() const { return {**this}; }
        bool operator==(const const_iterator& o) const { return entree_ == o.entree_; }

    private:
        friend class TableChemins;
        const_iterator(const TableChemins* t, std::size_t e) : table_(t), entree_(e) {}
        const TableChemins* table_;
        std::size_t entree_;
    };

    // Gives `cle` its value once assigned.
    class Place {
    public:
        Place& operator=(const V& valeur) {
            table_.poser(cle_, valeur);
            return *this;
        }
        operator V() const {  // NOLINT(google-explicit-constructor): reads as the value
            const auto it = table_.find(cle_);
            return it == table_.end() ? V{} : it->second;
        }

    private:
        friend class TableChemins;
        Place(TableChemins& t, std::string_view cle) : table_(t), cle_(cle) {}
        TableChemins& table_;
        std::string cle_;
    };

    std::size_t size() const { return vivantes_; }
    bool empty() const { return vivantes_ == 0; }
    const_iterator end() const { return {this, FIN}; }
    const_iterator find(std::string_view cle) const {
        if (cases_.empty()) {
            return end();
        }
        const std::uint32_t v = cases_[case_de(cle, empreinte_de(cle))];
        return v == VIDE ? end() : const_iterator(this, v - 1);
    }
    Place operator[](std::string_view cle) { return Place(*this, cle); }
    std::size_t erase(std::string_view cle) {
        if (cases_.empty()) {
            return 0;
        }
        const std::size_t i = case_de(cle, empreinte_de(cle));
        if (cases_[i] == VIDE) {
            return 0;
        }
        // The entry's room stays in the store: an entry is taken back only
        // when its transfer is, which is rare.
        cases_[i] = OTEE;
        --vivantes_;
        return 1;
    }
    void swap(TableChemins& o) noexcept { std::swap(*this, o); }
    // Keeps its paths in `magasin`, shared with the run's other records;
    // given before the first entry.
    void partager_magasin(std::shared_ptr<MagasinChemins> magasin) {
        if (entrees_.empty()) {
            chemins_.remplacer(std::move(magasin));
        }
    }

private:
    static constexpr std::size_t FIN = static_cast<std::size_t>(-1);
    static std::uint32_t empreinte_de(std::string_view cle) {
        return static_cast<std::uint32_t>(std::hash<std::string_view>{}(cle));
    }
    // The slot holding `cle`, else an empty one (never a removed one).
    std::size_t case_de(std::string_view cle, std::uint32_t empreinte) const {
        const std::size_t masque = cases_.size() - 1;
        for (std::size_t i = empreinte & masque;; i = (i + 1) & masque) {
            const std::uint32_t v = cases_[i];
            if (v == VIDE) {
                return i;
            }
            if (v != OTEE && entrees_[v - 1].empreinte == empreinte && chemins_->egal(entrees_[v - 1].cle, cle)) {
                return i;
            }
        }
    }
    void agrandir() {
        // At most three quarters full, removed slots counted, so a search ends.
        if (!cases_.empty() && 4 * (occupees_ + 1) <= 3 * cases_.size()) {
            return;
        }
        std::vector<std::uint32_t> anciennes;
        anciennes.swap(cases_);
        std::size_t taille = 16;
        while (taille < 2 * (vivantes_ + 1)) {
            taille *= 2;
        }
        cases_.assign(taille, VIDE);
        occupees_ = 0;
        for (const std::uint32_t v : anciennes) {
            if (v != VIDE && v != OTEE) {
                std::size_t i = entrees_[v - 1].empreinte & (taille - 1);
                while (cases_[i] != VIDE) {
                    i = (i + 1) & (taille - 1);
                }
                cases_[i] = v;
                ++occupees_;
            }
        }
    }
    Stocke stocker(const V& valeur, const MagasinChemins::Id& cle) {
        if constexpr (TEXTE) {
            return chemins_->ajouter(valeur, &cle);
        } else {
            return valeur;
        }
    }
    void poser(std::string_view cle, const V& valeur) {
        agrandir();
        const std::uint32_t empreinte = empreinte_de(cle);
        const std::size_t i = case_de(cle, empreinte);
        if (cases_[i] != VIDE) {
            Entree& e = entrees_[cases_[i] - 1];
            e.valeur = stocker(valeur, e.cle);
            return;
        }
        if (entrees_.size() >= OTEE - 1) {
            throw std::length_error("table des chemins pleine");
        }
        Entree e;
        e.cle = chemins_->ajouter(cle);
        e.empreinte = empreinte;
        e.valeur = stocker(valeur, e.cle);
        entrees_.push_back(e);
        cases_[i] = static_cast<std::uint32_t>(entrees_.size());
        ++occupees_;
        ++vivantes_;
    }
    Paire paire(std::size_t n) const {
        const Entree& e = entrees_[n];
        if constexpr (TEXTE) {
            return {chemins_->texte(e.cle), chemins_->texte(e.valeur)};
        } else {
            return {chemins_->texte(e.cle), e.valeur};
        }
    }

    MagasinPartage chemins_;
    std::deque<Entree> entrees_;
    std::vector<std::uint32_t> cases_;
    std::size_t occupees_ = 0;
    std::size_t vivantes_ = 0;
};

// One file placed (or, in a simulation, that would be placed): its group
// key, where it came from and where it ended (none in a simulation).
struct DetailFichier {
    std::string groupe;
    std::string src;
    std::optional<std::string> final_path;
    bool operator==(const DetailFichier&) const = default;
};

// Walks a list by position, each element handed out whole by the list's
// operator[].
template <class Liste, class Valeur>
class ParPosition {
public:
    using value_type = Valeur;
    using difference_type = std::ptrdiff_t;
    ParPosition(const Liste* l, std::size_t i) : l_(l), i_(i) {}
    Valeur operator*() const { return (*l_)[i_]; }
    ParPosition& operator++() {
        ++i_;
        return *this;
    }
    bool operator==(const ParPosition& o) const { return i_ == o.i_; }

private:
    const Liste* l_;
    std::size_t i_;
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
    // Keeps its paths in `magasin`, shared with the run's other records;
    // given before the first record.
    void partager_magasin(std::shared_ptr<MagasinChemins> magasin) {
        if (lignes_.empty()) {
            chemins_.remplacer(std::move(magasin));
        }
    }
    const std::shared_ptr<MagasinChemins>& magasin() { return chemins_.partage(); }

    const std::string& groupe(std::size_t i) const { return groupes_[lignes_[i].groupe]; }
    std::string src(std::size_t i) const { return chemins_->texte(lignes_[i].src); }
    bool a_final(std::size_t i) const { return lignes_[i].final_path != SANS; }
    // Its final path; "" when it has none.
    std::string final_texte(std::size_t i) const { return a_final(i) ? chemins_->texte(lignes_[i].final_path) : ""; }
    // Whether the record's source (or its final path) is `chemin`.
    bool src_est(std::size_t i, std::string_view chemin) const { return chemins_->egal(lignes_[i].src, chemin); }
    bool final_est(std::size_t i, std::string_view chemin) const {
        return a_final(i) && chemins_->egal(lignes_[i].final_path, chemin);
    }
    // A record moved elsewhere: its new key and final path.
    void deplacer(std::size_t i, std::string_view groupe, const std::optional<std::string_view>& final_path);

    using const_iterator = ParPosition<ListeDetails, DetailFichier>;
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
    MagasinPartage chemins_;
    std::deque<Ligne> lignes_;
};

// Path texts in order, each handed out whole, kept once each in a store.
class ListeTextes {
public:
    ListeTextes() = default;
    // Takes the texts over, letting each go once it is kept.
    ListeTextes(std::vector<std::string>&& textes);  // NOLINT(google-explicit-constructor)
    ListeTextes(const std::vector<std::string>& textes);  // NOLINT(google-explicit-constructor)
    // The same, the texts kept in `magasin` (the run's, which holds most
    // of them already).
    ListeTextes(std::vector<std::string>&& textes, std::shared_ptr<MagasinChemins> magasin);

    void push_back(std::string_view texte) { ids_.push_back(chemins_->ajouter(texte)); }
    void emplace_back(std::string_view texte) { push_back(texte); }
    std::string operator[](std::size_t i) const { return chemins_->texte(ids_[i]); }
    std::size_t size() const { return ids_.size(); }
    bool empty() const { return ids_.empty(); }

    using const_iterator = ParPosition<ListeTextes, std::string>;
    const_iterator begin() const { return {this, 0}; }
    const_iterator end() const { return {this, ids_.size()}; }

private:
    MagasinPartage chemins_;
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

// Where a record's file ends, if known: a view of the path the caller holds
// through the call, so that naming it costs no copy of the path.
class CheminFinal {
public:
    CheminFinal(const fs::path& p) : texte_(p.native()) {}
    CheminFinal(const std::optional<fs::path>& p) {
        if (p) {
            texte_ = p->native();
        }
    }
    CheminFinal(std::nullopt_t) {}
    std::optional<std::string_view> texte() const { return texte_; }

private:
    std::optional<std::string_view> texte_;
};

// The records and per-group counts of a run, kept so that they always say
// where files end: when a file placed earlier by the run is moved aside as a
// duplicate, its own record moves to the duplicates key instead of a second
// record being added, so the counts of a folder match what it holds.
class RegistreDetails {
public:
    // A file at a normal place; `reference` is the path the run's content
    // map knows it by (its new place in a sort, its source in a simulation).
    void normal(const std::string& cle, const fs::path& src, CheminFinal final_path, const fs::path& reference);
    // The same for a file that no later file can be found a duplicate of
    // (its content was not hashed): nothing is kept to find it again.
    // Returns the record's number.
    std::size_t normal(const std::string& cle, const fs::path& src, CheminFinal final_path);
    // The record numbered `numero`, made by the form above, is from now on
    // known by its source: its content was hashed after all.
    void connaitre_par_source(std::size_t numero);
    // The latest record at `final_path` is from now on known by it: its
    // content was hashed after its turn. Looked for from the last record
    // back; false when there is none.
    bool connaitre_par_final(const fs::path& final_path);
    // An incoming file sent to the duplicates folder.
    void doublon(const fs::path& src, CheminFinal final_path);
    // The file known as `reference` leaves its normal place for the
    // duplicates folder (at `final_path`).
    void ecarter(const fs::path& reference, CheminFinal final_path);

    // Room for the records of a run of `n` files, made once.
    void reserver(std::size_t n) { details_.reserve(n); }
    // The records keep their paths in the run's store.
    void partager_magasin(std::shared_ptr<MagasinChemins> magasin) { details_.partager_magasin(std::move(magasin)); }

    const Repartition& repartition() const { return repartition_; }
    const ListeDetails& details() const { return details_; }
    // Hands the records over at the end of a run; the registry is then spent.
    ListeDetails prendre_details() {
        std::vector<std::uint32_t>().swap(cases_);
        occupees_ = 0;
        autres_.clear();
        return std::move(details_);
    }

private:
    // The records known by a reference, in a table of numbers: each slot
    // holds a record's number + 1, its top bit set when the reference is
    // the record's source rather than its final path. Found by the
    // reference's hash and checked against the record itself, so no path
    // is kept twice.
    static constexpr std::uint32_t VIDE = 0;
    static constexpr std::uint32_t OTEE = 0xFFFFFFFF;
    static constexpr std::uint32_t PAR_SOURCE = 0x80000000;
    std::size_t empreinte(std::uint32_t valeur) const;
    bool connue(std::uint32_t valeur, const std::string& reference) const;
    // The slot of `reference`, else an empty one.
    std::size_t trouver(const std::string& reference) const;
    void indexer(const std::string& reference, std::size_t position, bool par_source);
    void oter(std::size_t slot) {
        cases_[slot] = OTEE;
    }

    Repartition repartition_;
    ListeDetails details_;
    std::vector<std::uint32_t> cases_;
    std::size_t occupees_ = 0;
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
