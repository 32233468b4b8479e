#pragma once

// What a finished simulation or sort hands to the UI thread, and the end
// handlers a worker posts exactly one of as its last item.

#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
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

// One file placed (or, in a simulation, that would be placed): its group
// key, where it came from and where it ended (none in a simulation). The
// paths are kept as their text: a run holds one record per file, and a
// path object costs several times its text.
struct DetailFichier {
    std::string groupe;
    std::string src;
    std::optional<std::string> final_path;
    bool operator==(const DetailFichier&) const = default;
};

// The per-file records, then every file the run set out to process, then
// the files and folders the walk left in place because their names are not
// UTF-8, as shown (the bytes that are not text escaped as "\xHH").
struct SortResultDetails {
    std::vector<DetailFichier> liste;
    std::vector<std::string> fichiers;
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
    const std::vector<DetailFichier>& details() const { return details_; }
    // Hands the records over at the end of a run; the registry is then spent.
    std::vector<DetailFichier> prendre_details() {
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
    std::vector<DetailFichier> details_;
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
