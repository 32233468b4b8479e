#pragma once

// Content hash of a file and the persistent cache of hashes kept between
// runs in hash_cache.json. A cached hash stands for a file only while the
// file's status (times, device, inode, size) is unchanged.

#include "platform/json.h"
#include "sorting/checkpoint.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <system_error>
#include <unordered_map>
#include <variant>

#include <sys/stat.h>

namespace quenza::sorting {

namespace fs = std::filesystem;

// Files are read in blocks of this size, with one checkpoint before each.
inline constexpr std::size_t HASH_BLOCK_SIZE = 1'048'576;

// The status values a cached hash was computed for, from one stat of the
// file taken through links.
struct FileStatus {
    std::int64_t mtime_ns = 0;
    std::int64_t ctime_ns = 0;
    std::uint64_t st_dev = 0;
    std::uint64_t st_ino = 0;
    std::uint64_t size = 0;
};

// The values of a stat already taken.
FileStatus file_status_from_stat(const struct ::stat& st);

// Stat of a file through links; nullopt and `ec` set when it cannot be taken.
std::optional<FileStatus> file_status(const fs::path& path, std::error_code& ec);

// One cache entry as hash_cache.json holds it, members in this order.
struct HashCacheEntry {
    std::int64_t mtime_ns = 0;
    std::int64_t ctime_ns = 0;
    std::uint64_t st_dev = 0;
    std::uint64_t st_ino = 0;
    std::uint64_t size = 0;
    std::string hash;

    static HashCacheEntry from_status(const FileStatus& status, std::string hash);
    Json to_json() const;
};

// One stored entry, standing for the JSON value it was read or set as: it is
// written, compared and judged exactly as that value. A cache holds one per
// hashed file, so the usual form (an object of exactly the six members in
// the order above, mtime_ns and ctime_ns whole numbers within int64,
// st_dev, st_ino and size whole numbers within uint64, hash 64 lower-case
// hex digits) is kept as its values and a binary digest, in a fraction of
// the room of the JSON. Any other value (extra or missing members, other
// types, fractions, numbers out of range, not an object) is kept as the
// JSON itself.
class HashCacheValue {
public:
    HashCacheValue() = default;  // null, as a fresh Json
    HashCacheValue(const Json& value);  // NOLINT(google-explicit-constructor): stands for that JSON
    HashCacheValue(Json&& value);       // NOLINT(google-explicit-constructor)
    explicit HashCacheValue(const HashCacheEntry& entry);

    // The JSON this entry stands for; numbers of the usual form come back
    // with the types of HashCacheEntry::to_json.
    Json to_json() const;
    // One member of that JSON; null when it is not an object or lacks it.
    Json operator[](const std::string& member) const;

    friend bool operator==(const HashCacheValue& a, const Json& b) { return a.to_json() == b; }
    friend bool operator==(const HashCacheValue& a, const HashCacheValue& b) { return a.to_json() == b.to_json(); }

private:
    struct Packed {
        std::int64_t mtime_ns;
        std::int64_t ctime_ns;
        std::uint64_t st_dev;
        std::uint64_t st_ino;
        std::uint64_t size;
        std::array<unsigned char, 32> digest;
    };
    std::variant<Json, Packed> value_;

    friend struct HashCacheValueAccess;
};

// Path text, exactly as the user of the cache spelled it -> the stored entry.
// Entries are kept as read from the file: a damaged one is judged (and
// rejected) only when consulted. A save writes them in the order of their
// path texts.
using HashCache = std::unordered_map<std::string, HashCacheValue>;

// SHA-256 of every byte of the file, as 64 lower-case hex digits. The
// checkpoint is consulted before every 1 MiB read, the final empty read
// included; nullopt with `ec` clear when it answered stop (no partial
// digest). File-system errors (missing file, a folder, a read failure) set
// `ec` and give nullopt. An empty checkpoint never stops.
std::optional<std::string> _calculer_hash_fichier(const fs::path& filepath, const Checkpoint& checkpoint,
                                                  std::error_code& ec);

// The same of an open file, read from its first byte.
std::optional<std::string> _calculer_hash_descripteur(int fd, const Checkpoint& checkpoint, std::error_code& ec);

// The cache read from CACHE_HASHES_FILE(); empty when the file is missing,
// unreadable, not UTF-8, not JSON or not an object. A damaged file is moved
// aside (sorting::move_aside_damaged) and logged rather than left for the
// next save to replace; being only a cache, nothing else is said. Never
// fails.
HashCache _charger_cache_hashes();
HashCache charger_cache_hashes_depuis(const fs::path& file);

// Replaces CACHE_HASHES_FILE() by `cache` in one step. A failure is
// absorbed: the previous file stays untouched and no temporary remains. An
// entry that cannot be written as UTF-8 is left out instead of failing the
// whole save. Saves of one process are serialised.
void _sauvegarder_cache_hashes(const HashCache& cache);
// Same, to another file; false when the file was not replaced.
bool sauvegarder_cache_hashes_vers(const HashCache& cache, const fs::path& file);

// The bytes a save writes: two-space indent, UTF-8 as is, "{}" when empty,
// no final line break. Entries that cannot be written are left out.
std::string cache_hashes_texte(const HashCache& cache);

// The stored hash of `key` when its entry matches `status` exactly in every
// value; nullopt when missing, damaged or stale.
std::optional<std::string> hash_cache_lookup(const HashCache& cache, const std::string& key,
                                             const FileStatus& status);

// Records a fresh hash under `key`, replacing any earlier entry.
void hash_cache_update(HashCache& cache, const std::string& key, const FileStatus& status, const std::string& hash);

// The whole validity rule: the stored hash when valid, else the file is
// hashed and, unless stopped, recorded with `status` (taken before hashing)
// and `changed` set. nullopt with `ec` clear: stopped; `ec` set: the
// file-system error of hashing.
std::optional<std::string> hash_cache_apply(HashCache& cache, const std::string& key, const fs::path& path,
                                            const FileStatus& status, const Checkpoint& checkpoint, bool& changed,
                                            std::error_code& ec);
// The same for a file already open, whose `status` was taken from its
// descriptor: the hash, when one is needed, is read from that descriptor.
std::optional<std::string> hash_cache_apply_descripteur(HashCache& cache, const std::string& key, int fd,
                                                        const FileStatus& status, const Checkpoint& checkpoint,
                                                        bool& changed, std::error_code& ec);

}  // namespace quenza::sorting
