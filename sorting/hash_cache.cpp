#include "sorting/hash_cache.h"

#include "platform/error_log.h"
#include "platform/numeric.h"
#include "sorting/durable_write.h"
#include "sorting/posix_io.h"
#include "sorting/settings.h"
#include "sorting/sized_file.h"

#include <openssl/evp.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <fcntl.h>
#include <iterator>
#include <limits>
#include <memory>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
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

int hex_value(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    return -1;
}

// Only lower-case digits: any other spelling must be written back as it was.
bool digest_from_hex(const std::string& hex, std::array<unsigned char, 32>& out) {
    if (hex.size() != 64) {
        return false;
    }
    for (std::size_t i = 0; i < 32; ++i) {
        const int hi = hex_value(hex[2 * i]);
        const int lo = hex_value(hex[2 * i + 1]);
        if (hi < 0 || lo < 0) {
            return false;
        }
        out[i] = static_cast<unsigned char>(hi << 4 | lo);
    }
    return true;
}

// Whole numbers only: a float, even 5.0, is written back as 5.0.
template <class J>
bool whole_int64(const J& j, std::int64_t& out) {
    if (j.is_number_unsigned()) {
        const auto u = j.template get<std::uint64_t>();
        if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
            return false;
        }
        out = static_cast<std::int64_t>(u);
        return true;
    }
    if (j.is_number_integer()) {
        out = j.template get<std::int64_t>();
        return true;
    }
    return false;
}

template <class J>
bool whole_uint64(const J& j, std::uint64_t& out) {
    if (j.is_number_unsigned()) {
        out = j.template get<std::uint64_t>();
        return true;
    }
    if (j.is_number_integer()) {
        const auto i = j.template get<std::int64_t>();
        if (i < 0) {
            return false;
        }
        out = static_cast<std::uint64_t>(i);
        return true;
    }
    return false;
}

}  // namespace

// The one place that sees how a value is held.
struct HashCacheValueAccess {
    using Packed = HashCacheValue::Packed;

    // `members` in the order of kMembers.
    template <class J>
    static std::optional<Packed> pack(const J* const (&members)[6]) {
        Packed p{};
        if (!whole_int64(*members[0], p.mtime_ns) || !whole_int64(*members[1], p.ctime_ns) ||
            !whole_uint64(*members[2], p.st_dev) || !whole_uint64(*members[3], p.st_ino) ||
            !whole_uint64(*members[4], p.size) || !members[5]->is_string() ||
            !digest_from_hex(members[5]->template get_ref<const std::string&>(), p.digest)) {
            return std::nullopt;
        }
        return p;
    }

    // An object set in memory keeps its member order, so the usual form
    // is the six members in that order and nothing else.
    static std::optional<Packed> pack(const Json& j) {
        if (!j.is_object() || j.size() != 6) {
            return std::nullopt;
        }
        const Json* members[6];
        std::size_t i = 0;
        for (auto it = j.begin(); it != j.end(); ++it, ++i) {
            if (it.key() != kMembers[i]) {
                return std::nullopt;
            }
            members[i] = &it.value();
        }
        return pack(members);
    }

    static HashCacheValue from(const Packed& p) {
        HashCacheValue v;
        v.value_ = p;
        return v;
    }

    static const Packed* packed(const HashCacheValue& v) { return std::get_if<Packed>(&v.value_); }
    static const Json* raw(const HashCacheValue& v) { return std::get_if<Json>(&v.value_); }
};

namespace {

using Packed = HashCacheValueAccess::Packed;

std::string digest_hex(const Packed& p) { return to_hex(p.digest.data(), static_cast<unsigned int>(p.digest.size())); }

}  // namespace

HashCacheValue::HashCacheValue(const Json& value) {
    if (auto p = HashCacheValueAccess::pack(value)) {
        value_ = *p;
    } else {
        value_ = value;
    }
}

HashCacheValue::HashCacheValue(Json&& value) {
    if (auto p = HashCacheValueAccess::pack(value)) {
        value_ = *p;
    } else {
        value_ = std::move(value);
    }
}

HashCacheValue::HashCacheValue(const HashCacheEntry& e) {
    Packed p{e.mtime_ns, e.ctime_ns, e.st_dev, e.st_ino, e.size, {}};
    if (digest_from_hex(e.hash, p.digest)) {
        value_ = p;
    } else {
        value_ = e.to_json();
    }
}

Json HashCacheValue::to_json() const {
    if (const Packed* p = std::get_if<Packed>(&value_)) {
        return HashCacheEntry{p->mtime_ns, p->ctime_ns, p->st_dev, p->st_ino, p->size, digest_hex(*p)}.to_json();
    }
    return std::get<Json>(value_);
}

Json HashCacheValue::operator[](const std::string& member) const {
    const Json j = to_json();
    if (!j.is_object()) {
        return Json();
    }
    auto it = j.find(member);
    return it == j.end() ? Json() : *it;
}

std::optional<FileStatus> file_status(const fs::path& path, std::error_code& ec) {
    ec.clear();
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        ec = last_error();
        return std::nullopt;
    }
    return file_status_from_stat(st);
}

FileStatus file_status_from_stat(const struct ::stat& st) {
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

std::optional<std::string> _calculer_hash_descripteur(int fd, const Checkpoint& checkpoint, std::error_code& ec) {
    ec.clear();
    // The digest is fetched from the provider once: an implicit fetch per
    // file costs more than hashing a small file.
    static EVP_MD* const sha256 = EVP_MD_fetch(nullptr, "SHA256", nullptr);
    std::unique_ptr<EVP_MD_CTX, MdCtxFree> ctx(EVP_MD_CTX_new());
    if (!ctx || EVP_DigestInit_ex(ctx.get(), sha256 ? sha256 : EVP_sha256(), nullptr) != 1) {
        ec = std::make_error_code(std::errc::not_enough_memory);
        return std::nullopt;
    }
    // From the first byte, wherever an earlier read of the same descriptor
    // left it.
    if (::lseek(fd, 0, SEEK_SET) < 0) {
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
        ssize_t n = read_full(fd, buf, HASH_BLOCK_SIZE);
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

std::optional<std::string> _calculer_hash_fichier(const fs::path& filepath, const Checkpoint& checkpoint,
                                                  std::error_code& ec) {
    ec.clear();
    struct stat st {};
    FdCloser file{open_regular(filepath.c_str(), st)};
    if (file.fd < 0) {
        ec = last_error();
        return std::nullopt;
    }
    return _calculer_hash_descripteur(file.fd, checkpoint, ec);
}

namespace {

// The file read a block at a time as the parser asks for characters, so
// that a load never holds the whole text next to the cache it builds.
class FileChars {
public:
    explicit FileChars(int fd) : fd_(fd), buf_(std::make_unique_for_overwrite<char[]>(kBlock)) {}

    bool at_end() {
        if (pos_ < len_) {
            return false;
        }
        if (done_) {
            return true;
        }
        fill();
        return pos_ >= len_;
    }
    char current() const { return buf_[pos_]; }
    void advance() { ++pos_; }
    bool failed() const { return failed_; }

    // The first bytes of the file, fewer when it is shorter.
    std::string_view head(std::size_t n) {
        at_end();
        return std::string_view(buf_.get() + pos_, std::min(n, len_ - pos_));
    }

private:
    static constexpr std::size_t kBlock = 65536;

    // Fills a whole block unless the file ends first.
    void fill() {
        pos_ = 0;
        len_ = 0;
        while (len_ < kBlock) {
            ssize_t n = ::read(fd_, buf_.get() + len_, kBlock - len_);
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n <= 0) {
                failed_ = n < 0;
                done_ = true;
                return;
            }
            len_ += static_cast<std::size_t>(n);
        }
    }

    int fd_;
    std::unique_ptr<char[]> buf_;
    std::size_t pos_ = 0;
    std::size_t len_ = 0;
    bool done_ = false;
    bool failed_ = false;
};

struct FileCharIterator {
    using iterator_category = std::input_iterator_tag;
    using value_type = char;
    using difference_type = std::ptrdiff_t;
    using pointer = const char*;
    using reference = char;

    FileChars* chars = nullptr;  // null: the end

    char operator*() const { return chars->current(); }
    FileCharIterator& operator++() {
        chars->advance();
        return *this;
    }
    FileCharIterator operator++(int) {
        FileCharIterator before = *this;
        chars->advance();
        return before;
    }
    friend bool operator==(const FileCharIterator& a, const FileCharIterator& b) {
        return (!a.chars || a.chars->at_end()) == (!b.chars || b.chars->at_end());
    }
};

// Builds the cache from parser events. An entry whose members are all plain
// values (every entry the program writes) is gathered in a reused list and
// packed with no tree built; any other value is built as the tree the
// parser would have made and kept in the usual member order.
class CacheLoader {
public:
    explicit CacheLoader(HashCache& cache) : cache_(cache) {}

    bool null() { return scalar(nlohmann::json()); }
    bool boolean(bool v) { return scalar(nlohmann::json(v)); }
    bool number_integer(std::int64_t v) { return scalar(nlohmann::json(v)); }
    bool number_unsigned(std::uint64_t v) { return scalar(nlohmann::json(v)); }
    bool number_float(double v, const std::string&) { return scalar(nlohmann::json(v)); }
    bool string(std::string& v) { return scalar(nlohmann::json(std::move(v))); }
    bool binary(nlohmann::json::binary_t&) { return false; }

    bool start_object(std::size_t) { return open(nlohmann::json::object()); }
    bool start_array(std::size_t) {
        if (depth_ == 0) {
            return false;  // the file must be one object
        }
        return open(nlohmann::json::array());
    }
    bool end_object() { return close(); }
    bool end_array() { return close(); }

    bool key(std::string& k) {
        if (depth_ == 1) {
            key_ = std::move(k);
        } else {
            member_key_ = std::move(k);
        }
        return true;
    }

    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) { return false; }

private:
    bool scalar(nlohmann::json&& v) {
        if (depth_ == 0) {
            return false;  // the file must be one object
        }
        if (depth_ == 1) {
            store(HashCacheValue(to_ordered(v)));
        } else if (flat_) {
            members_.emplace_back(std::move(member_key_), std::move(v));
        } else {
            place(std::move(v));
        }
        return true;
    }

    bool open(nlohmann::json&& container) {
        if (depth_ == 0) {
            depth_ = 1;
            return true;
        }
        if (depth_ == 1 && container.is_object()) {
            flat_ = true;
            members_.clear();
        } else if (depth_ == 1) {
            flat_ = false;
            root_ = std::move(container);
            stack_.assign(1, &root_);
        } else {
            if (flat_) {
                // A nested value: the entry is built as a tree after all.
                flat_ = false;
                root_ = nlohmann::json::object();
                for (auto& [k, v] : members_) {
                    root_[k] = std::move(v);
                }
                stack_.assign(1, &root_);
            }
            stack_.push_back(place(std::move(container)));
        }
        ++depth_;
        return true;
    }

    bool close() {
        --depth_;
        if (depth_ == 1) {
            if (flat_) {
                finish_flat();
            } else {
                store(HashCacheValue(to_ordered(root_)));
                root_ = nullptr;
                stack_.clear();
            }
        } else if (depth_ > 1) {
            stack_.pop_back();
        }
        return true;
    }

    nlohmann::json* place(nlohmann::json&& v) {
        nlohmann::json& parent = *stack_.back();
        if (parent.is_object()) {
            // A repeated member keeps its last value, as in a parsed tree.
            nlohmann::json& slot = parent[member_key_];
            slot = std::move(v);
            return &slot;
        }
        parent.push_back(std::move(v));
        return &parent.back();
    }

    void finish_flat() {
        const nlohmann::json* found[6] = {};
        bool usual = members_.size() == 6;
        for (std::size_t m = 0; usual && m < members_.size(); ++m) {
            std::size_t i = 0;
            while (i < 6 && members_[m].first != kMembers[i]) {
                ++i;
            }
            usual = i < 6 && !found[i];
            if (usual) {
                found[i] = &members_[m].second;
            }
        }
        if (usual) {
            if (auto p = HashCacheValueAccess::pack(found)) {
                store(HashCacheValueAccess::from(*p));
                return;
            }
        }
        nlohmann::json object = nlohmann::json::object();
        for (auto& [k, v] : members_) {
            object[k] = std::move(v);
        }
        store(HashCacheValue(to_ordered(object)));
    }

    void store(HashCacheValue&& v) {
        // Saved files come in key order, where the hint makes each insertion
        // constant time; a repeated key keeps its last value.
        cache_.insert_or_assign(cache_.end(), key_, std::move(v));
    }

    HashCache& cache_;
    int depth_ = 0;
    std::string key_;
    std::string member_key_;
    bool flat_ = false;
    std::vector<std::pair<std::string, nlohmann::json>> members_;
    nlohmann::json root_;
    std::vector<nlohmann::json*> stack_;
};

}  // namespace

namespace {

// A damaged cache is only a cache: the run starts from an empty one. It is
// still moved aside rather than replaced by the next save, and logged. Only
// the very file that was read goes: a save may have replaced it meanwhile.
void mettre_de_cote_cache(const fs::path& file, const struct stat& lu, const char* raison) {
    std::lock_guard lock(g_save_mutex);
    struct stat maintenant {};
    if (::lstat(file.c_str(), &maintenant) != 0 || maintenant.st_dev != lu.st_dev || maintenant.st_ino != lu.st_ino) {
        return;
    }
    const Result<fs::path> moved = move_aside_damaged(file);
    log_error("Cache des empreintes illisible (" + log_name(file) + ") : " + raison +
              (moved ? " ; mis de côté sous " + log_name(moved.payload) + ", le tri repart d'un cache vide"
                     : " ; laissé en place (" + moved.message + "), le tri repart d'un cache vide"));
}

}  // namespace

HashCache charger_cache_hashes_depuis(const fs::path& file) {
    HashCache cache;
    FdCloser in{::open(file.c_str(), O_RDONLY | O_CLOEXEC)};
    if (in.fd < 0) {
        return cache;  // missing, or nothing this process may read
    }
    struct stat lu {};
    if (::fstat(in.fd, &lu) != 0) {
        return cache;
    }
    FileChars chars(in.fd);
    // A byte-order mark is not JSON: such a file is damaged like any other.
    if (chars.head(3) == "\xEF\xBB\xBF") {
        mettre_de_cote_cache(file, lu, "marque d'ordre des octets");
        return cache;
    }
    CacheLoader loader(cache);
    const bool parsed = sax_parse_json(FileCharIterator{&chars}, FileCharIterator{}, loader);
    if (!parsed || chars.failed()) {
        cache.clear();
        mettre_de_cote_cache(file, lu, chars.failed() ? "lecture impossible" : "pas un objet JSON");
    }
    return cache;
}

HashCache _charger_cache_hashes() { return charger_cache_hashes_depuis(CACHE_HASHES_FILE()); }

namespace {

// Without a byte to escape, a valid key is written as it stands.
bool needs_escape(const std::string& text) {
    for (char c : text) {
        if (static_cast<unsigned char>(c) < 0x20 || c == '"' || c == '\\') {
            return true;
        }
    }
    return false;
}

template <class T>
void append_number(std::string& out, T v) {
    char digits[24];
    const auto r = std::to_chars(digits, digits + sizeof digits, v);
    out.append(digits, r.ptr);
}

// An entry of the usual form, with the bytes a dump of its JSON at the
// cache's second level gives.
void append_packed(std::string& out, const Packed& p) {
    out += "{\n    \"mtime_ns\": ";
    append_number(out, p.mtime_ns);
    out += ",\n    \"ctime_ns\": ";
    append_number(out, p.ctime_ns);
    out += ",\n    \"st_dev\": ";
    append_number(out, p.st_dev);
    out += ",\n    \"st_ino\": ";
    append_number(out, p.st_ino);
    out += ",\n    \"size\": ";
    append_number(out, p.size);
    out += ",\n    \"hash\": \"";
    static const char* digits = "0123456789abcdef";
    for (unsigned char b : p.digest) {
        out += digits[b >> 4];
        out += digits[b & 0x0f];
    }
    out += "\"\n  }";
}

// The file's text, handed to `rendre` a piece at a time so that a save never
// holds the whole text.
template <typename Rendre>
void produire_texte_cache(const HashCache& cache, Rendre&& rendre) {
    std::string out = "{";
    bool first = true;
    std::string key_text;
    std::string value_text;
    // In the order of the path texts, byte by byte: the same cache always
    // gives the same file.
    std::vector<const HashCache::value_type*> entrees;
    entrees.reserve(cache.size());
    for (const auto& entree : cache) {
        entrees.push_back(&entree);
    }
    std::sort(entrees.begin(), entrees.end(), [](const auto* a, const auto* b) { return a->first < b->first; });
    for (const HashCache::value_type* entree : entrees) {
        const auto& [key, value] = *entree;
        const Packed* packed = HashCacheValueAccess::packed(value);
        key_text.clear();
        value_text.clear();
        try {
            if (!is_valid_utf8(key)) {
                continue;
            }
            if (needs_escape(key)) {
                key_text = Json(key).dump(-1, ' ', false, Json::error_handler_t::strict);
            }
            if (!packed) {
                value_text = HashCacheValueAccess::raw(value)->dump(2, ' ', false, Json::error_handler_t::strict);
            }
        } catch (const Json::exception&) {
            // One unwritable entry must not keep every later save from
            // happening; it is simply hashed again next time.
            continue;
        }
        out += first ? "\n" : ",\n";
        first = false;
        out += "  ";
        if (key_text.empty()) {
            out += '"';
            out += key;
            out += '"';
        } else {
            out += key_text;
        }
        out += ": ";
        if (packed) {
            append_packed(out, *packed);
        } else {
            // Nested lines move in by one level; a dumped string holds no
            // raw line break, so every '\n' starts a line.
            for (char c : value_text) {
                out += c;
                if (c == '\n') {
                    out += "  ";
                }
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
        return !write_file_durably(file, produce);
    } catch (const std::exception&) {
        // The writer has removed its temporary.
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
    if (found == cache.end()) {
        return std::nullopt;
    }
    if (const Packed* p = HashCacheValueAccess::packed(found->second)) {
        if (p->mtime_ns != status.mtime_ns || p->ctime_ns != status.ctime_ns || p->st_dev != status.st_dev ||
            p->st_ino != status.st_ino || p->size != status.size) {
            return std::nullopt;
        }
        return digest_hex(*p);
    }
    const Json& e = *HashCacheValueAccess::raw(found->second);
    if (!e.is_object()) {
        return std::nullopt;
    }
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
    cache.insert_or_assign(key, HashCacheValue(HashCacheEntry::from_status(status, hash)));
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

std::optional<std::string> hash_cache_apply_descripteur(HashCache& cache, const std::string& key, int fd,
                                                        const FileStatus& status, const Checkpoint& checkpoint,
                                                        bool& changed, std::error_code& ec) {
    ec.clear();
    if (auto stored = hash_cache_lookup(cache, key, status)) {
        return stored;
    }
    auto fresh = _calculer_hash_descripteur(fd, checkpoint, ec);
    if (fresh) {
        hash_cache_update(cache, key, status, *fresh);
        changed = true;
    }
    return fresh;
}

}  // namespace quenza::sorting
