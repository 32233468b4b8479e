#pragma once

// A file is read in full for its SHA-256 only when its transfer is verified
// or when it may have a duplicate (another listed file, or a destination
// file, of the same size); any other file is only tested with a one-byte
// read. The same rule weighs each file in the progress bar.

#include "operations/operation_data.h"
#include "sorting/checkpoint.h"
#include "sorting/hash_cache.h"

#include <atomic>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace quenza::operations {

namespace fs = std::filesystem;

// Sets the sizes shared by two or more listed files and forgets the
// destination sizes. Returns every listed size, or nullopt when a listed
// file has no recorded size (the indexing must then hash every file).
std::optional<SizeSet> _preparer_tailles_operation(DonneesOperation& donnees, const std::vector<fs::path>& fichiers);

// (readable, hash): the hash only when it was needed and computed.
struct Empreinte {
    bool lisible = false;
    std::optional<std::string> hash;
    bool operator==(const Empreinte&) const = default;
};

// Readability and, when needed, the SHA-256 of one source file. A file that
// vanished or cannot be read gives (false, none), as does a stop while it
// is hashed.
Empreinte _empreinte_utile(const fs::path& filepath, sorting::HashCache& cache, bool verification_requise,
                           DonneesOperation& donnees, const sorting::Checkpoint& checkpoint);

// SHA-256 through the persistent cache: the stored hash while the file's
// status is unchanged, else a fresh hash recorded in `cache` (when given)
// with `modifie` set. nullopt when the file cannot be read or the
// checkpoint said stop. Any thread; automatic sorting calls it too.
std::optional<std::string> _hash_avec_cache(const fs::path& filepath, sorting::HashCache* cache,
                                            const sorting::Checkpoint& checkpoint, std::atomic<bool>* modifie);

// Weight in byte equivalents: the fixed cost, plus the recorded size when
// the file is read in full; 1.0 when no size is known. Touches no file.
double _poids_progression(const fs::path& filepath, bool verification_requise, const DonneesOperation& donnees);

}  // namespace quenza::operations
