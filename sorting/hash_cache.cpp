#include "sorting/hash_cache.h"

#include "platform/numeric.h"
#include "sorting/durable_write.h"
#include "sorting/posix_io.h"
#include "sorting/settings.h"

#include <openssl/evp.h>

#include <cerrno>
#include <cmath>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace quenza::sorting {

namespace {

std::error_code last_error() { return std::error_code(errno, std::generic_category()); }


struct FdCloser {
    int fd = -1;
    ~FdCloser() {
        if (fd >= 0) {
            ::close(fd);
        }
    }
};

struct MdCtxFree {
    void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
};

// Reads until `want` bytes or the end of the file, so that a block is always
// whole except the last one.
std::string to_hex(const unsigned char* d, unsigned int len) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    out.reserve(len * 2);
    for (unsigned int i = 0; i < len; ++i) {
        out.push_back(digits[d[i] >> 4]);
        out.push_back(digits[d[i] & 0x0f]);
    }
    return out;
}

// A stored number against a status value, by value; a text, a boolean or a
// fractional number never matches.
bool number_equals(const Json& j, std::int64_t v) {
    if (j.is_number_unsigned()) {
        return v >= 0 && j.get<std::uint64_t>() == static_cast<std::uint64_t>(v);
    }
    if (j.is_number_integer()) {
        return j.get<std::int64_t>() == v;
    }
    if (j.is_number_float()) {
        double d = j.get<double>();
        return std::isfinite(d) && d == std::trunc(d) && d >= -9.2233720368547758e18 && d < 9.2233720368547758e18 &&
               static_cast<std::int64_t>(d) == v;
    }
    return false;
}

bool number_equals(const Json& j, std::uint64_t v) {
    if (j.is_number_unsigned()) {
        return j.get<std::uint64_t>() == v;
    }
    if (j.is_number_integer()) {
        std::int64_t i = j.get<std::int64_t>();
        return i >= 0 && static_cast<std::uint64_t>(i) == v;
    }
    if (j.is_number_float()) {
        double d = j.get<double>();
        return std::isfinite(d) && d == std::trunc(d) && d >= 0 && d < 1.8446744073709552e19 &&
               static_cast<std::uint64_t>(d) == v;
    }
    return false;
}

// A member that is missing reads as -1, which no status value equals.
template <class T>
bool member_equals(const Json& e, const char* key, T v) {
    auto it = e.find(key);
    return it != e.end() && number_equals(*it, v);
}

constexpr const char* kMembers[] = {"mtime_ns", "ctime_ns", "st_dev", "st_ino", "size", "hash"};

// Loaded entries get the usual member order back; other members follow.
Json to_ordered(const nlohmann::json& v) {
    switch (v.type()) {
        case nlohmann::json::value_t::object: {
            Json out = Json::object();
            for (const char* k : kMembers) {
                auto it = v.find(k);
                if (it != v.end()) {
                    out[k] = to_ordered(*it);
                }
            }
            for (auto it = v.begin(); it != v.end(); ++it) {
                bool known = false;
                for (const char* k : kMembers) {
                    known = known || it.key() == k;
                }
                if (!known) {
                    out[it.key()] = to_ordered(it.value());
                }
            }
            return out;
        }
        case nlohmann::json::value_t::array: {
            Json out = Json::array();
            for (const auto& x : v) {
                out.push_back(to_ordered(x));
            }
            return out;
        }
        case nlohmann::json::value_t::string:
            return Json(v.get<std::string>());
        case nlohmann::json::value_t::boolean:
            return Json(v.get<bool>());
        case nlohmann::json::value_t::number_integer:
            return Json(v.get<std::int64_t>());
        case nlohmann::json::value_t::number_unsigned:
            return Json(v.get<std::uint64_t>());
        case nlohmann::json::value_t::number_float:
            return Json(v.get<double>());
        default:
            return Json();
    }
}

std::mutex g_save_mutex;

}  // namespace

std::optional<FileStatus> file_status(const fs::path& path, std::error_code& ec) {
    ec.clear();
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        ec = last_error();
        return std::nullopt;
    }
    FileStatus s;
    s.mtime_ns = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1'000'000'000LL + st.st_mtim.tv_nsec;
    s.ctime_ns = static_cast<std::int64_t>(st.st_ctim.tv_sec) * 1'000'000'000LL + st.st_ctim.tv_nsec;
    s.st_dev = static_cast<std::uint64_t>(st.st_dev);
    s.st_ino = static_cast<std::uint64_t>(st.st_ino);
    s.size = static_cast<std::uint64_t>(st.st_size);
    return s;
}

HashCacheEntry HashCacheEntry::from_status(const FileStatus& s, std::string hash) {
    return HashCacheEntry{s.mtime_ns, s.ctime_ns, s.st_dev, s.st_ino, s.size, std::move(hash)};
}

Json HashCacheEntry::to_json() const {
    Json j = Json::object();
    j["mtime_ns"] = mtime_ns;
    j["ctime_ns"] = ctime_ns;
    j["st_dev"] = st_dev;
    j["st_ino"] = st_ino;
    j["size"] = size;
    j["hash"] = hash;
    return j;
}

std::optional<std::string> _calculer_hash_fichier(const fs::path& filepath, const Checkpoint& checkpoint,
                                                  std::error_code& ec) {
    ec.clear();
    std::unique_ptr<EVP_MD_CTX, MdCtxFree> ctx(EVP_MD_CTX_new());
    if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr) != 1) {
        ec = std::make_error_code(std::errc::not_enough_memory);
        return std::nullopt;
    }
    FdCloser file{::open(filepath.c_str(), O_RDONLY | O_CLOEXEC)};
    if (file.fd < 0) {
        ec = last_error();
        return std::nullopt;
    }
    // Left uninitialised: zeroing the block cost more than hashing a small
    // file. A fresh allocation per call lands in the heap's reused memory,
    // which reads faster than one block kept per thread.
    auto block = std::make_unique_for_overwrite<unsigned char[]>(HASH_BLOCK_SIZE);
    unsigned char* buf = block.get();
    for (;;) {
        if (!continue_at(checkpoint)) {
            return std::nullopt;
        }
        ssize_t n = read_full(file.fd, buf, HASH_BLOCK_SIZE);
        if (n < 0) {
            ec = last_error();
            return std::nullopt;
        }
        if (n == 0) {
            break;
        }
        EVP_DigestUpdate(ctx.get(), buf, static_cast<std::size_t>(n));
    }
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    if (EVP_DigestFinal_ex(ctx.get(), digest, &len) != 1) {
        ec = std::make_error_code(std::errc::io_error);
        return std::nullopt;
    }
    return to_hex(digest, len);
}

HashCache charger_cache_hashes_depuis(const fs::path& file) {
    HashCache cache;
    FdCloser in{::open(file.c_str(), O_RDONLY | O_CLOEXEC)};
    if (in.fd < 0) {
        return cache;
    }
    std::string text;
    char buf[65536];
    for (;;) {
        ssize_t n = ::read(in.fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return cache;
        }
        if (n == 0) {
            break;
        }
        text.append(buf, static_cast<std::size_t>(n));
    }
    // A byte-order mark is not JSON: such a file reads as empty, like any
    // other damage, and the next save writes a sound one. The map-based
    // parser keeps loading linear in the number of entries.
    if (text.size() >= 3 && text.compare(0, 3, "\xEF\xBB\xBF") == 0) {
        return cache;
    }
    nlohmann::json doc = nlohmann::json::parse(text, nullptr, false);
    if (doc.is_discarded() || !doc.is_object()) {
        return cache;
    }
    for (auto it = doc.begin(); it != doc.end(); ++it) {
        cache.emplace_hint(cache.end(), it.key(), to_ordered(it.value()));
    }
    return cache;
}

HashCache _charger_cache_hashes() { return charger_cache_hashes_depuis(CACHE_HASHES_FILE()); }

namespace {

// The file's text, handed to `rendre` a piece at a time so that a save never
// holds the whole text.
template <typename Rendre>
void produire_texte_cache(const HashCache& cache, Rendre&& rendre) {
    std::string out = "{";
    bool first = true;
    for (const auto& [key, value] : cache) {
        std::string key_text;
        std::string value_text;
        try {
            if (!is_valid_utf8(key)) {
                continue;
            }
            key_text = Json(key).dump(-1, ' ', false, Json::error_handler_t::strict);
            value_text = value.dump(2, ' ', false, Json::error_handler_t::strict);
        } catch (const Json::exception&) {
            // One unwritable entry must not keep every later save from
            // happening; it is simply hashed again next time.
            continue;
        }
        out += first ? "\n" : ",\n";
        first = false;
        out += "  ";
        out += key_text;
        out += ": ";
        // Nested lines move in by one level; a dumped string holds no raw
        // line break, so every '\n' starts a line.
        for (char c : value_text) {
            out += c;
            if (c == '\n') {
                out += "  ";
            }
        }
        if (out.size() >= 64 * 1024) {
            if (!rendre(out)) {
                return;
            }
            out.clear();
        }
    }
    out += first ? "}" : "\n}";
    rendre(out);
}

}  // namespace

std::string cache_hashes_texte(const HashCache& cache) {
    std::string text;
    produire_texte_cache(cache, [&text](const std::string& piece) {
        text += piece;
        return true;
    });
    return text;
}

bool sauvegarder_cache_hashes_vers(const HashCache& cache, const fs::path& file) {
    try {
        std::lock_guard lock(g_save_mutex);
        const auto produce = [&cache](const DurableWriteSink& sink) {
            std::error_code ec;
            produire_texte_cache(cache, [&](const std::string& piece) {
                ec = sink(piece);
                return !ec;
            });
            return ec;
        };
        return !write_file_durably(file, produce, pid_temp_path(file));
    } catch (const std::exception&) {
        std::error_code ignored;
        fs::remove(pid_temp_path(file), ignored);
        return false;
    }
}

void _sauvegarder_cache_hashes(const HashCache& cache) {
    try {
        sauvegarder_cache_hashes_vers(cache, CACHE_HASHES_FILE());
    } catch (...) {
        // A save never fails its caller.
    }
}

std::optional<std::string> hash_cache_lookup(const HashCache& cache, const std::string& key,
                                             const FileStatus& status) {
    auto found = cache.find(key);
    if (found == cache.end() || !found->second.is_object()) {
        return std::nullopt;
    }
    const Json& e = found->second;
    auto h = e.find("hash");
    if (h == e.end() || !h->is_string() || h->get_ref<const std::string&>().empty()) {
        return std::nullopt;
    }
    if (!member_equals(e, "mtime_ns", status.mtime_ns) || !member_equals(e, "ctime_ns", status.ctime_ns) ||
        !member_equals(e, "st_dev", status.st_dev) || !member_equals(e, "st_ino", status.st_ino) ||
        !member_equals(e, "size", status.size)) {
        return std::nullopt;
    }
    return h->get<std::string>();
}

void hash_cache_update(HashCache& cache, const std::string& key, const FileStatus& status, const std::string& hash) {
    cache[key] = HashCacheEntry::from_status(status, hash).to_json();
}

std::optional<std::string> hash_cache_apply(HashCache& cache, const std::string& key, const fs::path& path,
                                            const FileStatus& status, const Checkpoint& checkpoint, bool& changed,
                                            std::error_code& ec) {
    ec.clear();
    if (auto stored = hash_cache_lookup(cache, key, status)) {
        return stored;
    }
    auto fresh = _calculer_hash_fichier(path, checkpoint, ec);
    if (fresh) {
        hash_cache_update(cache, key, status, *fresh);
        changed = true;
    }
    return fresh;
}

}  // namespace quenza::sorting
