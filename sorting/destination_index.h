#pragma once

// The index of the content already in a destination, built before a sort
// or simulation looks for duplicates: content hash -> one file with it.

#include "sorting/checkpoint.h"
#include "sorting/hash_cache.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace quenza::sorting {

namespace fs = std::filesystem;

// Content hash -> full path (walked folder joined with the file name) of
// the destination file with that content met last in the walk. Held as
// text: a path object keeps a copy of every component besides.
using DestinationIndex = std::unordered_map<std::string, std::string>;

using IndexProgress = std::function<void(std::int64_t scanned, std::int64_t total_connu)>;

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
