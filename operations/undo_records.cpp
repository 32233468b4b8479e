/*
 * Turns undo data into JSON and back, and provides what surrounds it: tolerant readings of single
 * values, dated copies of damaged files, ids and timestamps. The value helpers build on one
 * another: member finds, is_empty_value judges, to_integer and value_text convert. Entries and
 * summaries are each described by one field list, which platform::write_fields and read_fields run
 * in both directions. State that outlives a call is small: a bounded set of logged values, a mutex
 * for copies, a fork counter, and per-thread stores of random words and of the current second's
 * text.
 */
#include "operations/undo_store.h"

#include "platform/blanks.h"
#include "platform/error_log.h"
#include "platform/os.h"
#include "platform/record_fields.h"
#include "platform/sort_date.h"
#include "sorting/durable_write.h"

#include <QRandomGenerator>

#include <openssl/rand.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <ctime>
#include <limits>
#include <mutex>
#include <pthread.h>
#include <set>
#include <unistd.h>

namespace quenza::operations {

namespace fs = std::filesystem;

namespace {

std::string trim(std::string_view s) { return std::string(sans_blancs(s)); }

// Reads a whole text as a decimal integer. Blanks around it and one leading sign are allowed;
// "12a", "1.5" or a value outside int64_t gives nullopt.
std::optional<std::int64_t> parse_decimal(std::string_view raw) {
    const std::string s = trim(raw);
    std::size_t i = 0;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
        negative = s[i] == '-';
        ++i;
    }
    // Refuses an empty text and a lone sign.
    if (i == s.size()) {
        return std::nullopt;
    }
    // Accumulated as a negative number so that INT64_MIN is reachable.
    std::int64_t value = 0;
    constexpr std::int64_t lo = std::numeric_limits<std::int64_t>::min();
    for (; i < s.size(); ++i) {
        if (s[i] < '0' || s[i] > '9') {
            return std::nullopt;
        }
        const int d = s[i] - '0';
        // Tests before multiplying, since signed overflow is undefined. With value at
        // -922337203685477580, the digit 8 gives a bound of -922337203685477580 and passes,
        // reaching INT64_MIN exactly; the digit 9 gives -922337203685477579 and is refused.
        if (value < (lo + d) / 10) {
            return std::nullopt;
        }
        value = value * 10 - d;
    }
    // The negative range reaches one further than the positive one, so 9223372036854775808 without
    // a minus sign gets this far; negating it would overflow.
    if (!negative) {
        if (value == lo) {
            return std::nullopt;
        }
        value = -value;
    }
    return value;
}

// Each distinct bad value is logged once, so a damaged record read again at
// every refresh does not fill the log.
void log_bad_count(std::string_view key, const Json& value) {
    static std::mutex guard;
    static std::set<std::string> seen;
    // Replacing invalid UTF-8 keeps dump from throwing on the very value being reported.
    std::string text = std::string(key) + " = " + value.dump(-1, ' ', false, Json::error_handler_t::replace);
    {
        // The lock covers only the set and is released before log_error. Once 256 distinct texts
        // are held, nothing more is logged, which bounds the set.
        std::lock_guard lock(guard);
        if (seen.size() >= 256 || !seen.insert(text).second) {
            return;
        }
    }
    log_error("Compteur non entier dans un enregistrement, lu comme 0 : " + text);
}

}  // namespace

// ---------------------------------------------------------------------------

std::string_view undo_entry_status_text(UndoEntryStatus status) {
    switch (status) {
        case UndoEntryStatus::Pending:
            return "pending";
        case UndoEntryStatus::Committed:
            return "committed";
        case UndoEntryStatus::Undone:
            return "undone";
    }
    // Reached only by a value outside the enumeration.
    return "pending";
}

// Searches through undo_entry_status_text, so the spellings stay in one place. The match is exact:
// "Undone" or a text with blanks around it gives nullopt.
std::optional<UndoEntryStatus> undo_entry_status_from_text(std::string_view text) {
    for (auto s : {UndoEntryStatus::Pending, UndoEntryStatus::Committed, UndoEntryStatus::Undone}) {
        if (undo_entry_status_text(s) == text) {
            return s;
        }
    }
    return std::nullopt;
}

std::string_view operation_status_text(OperationStatus status) {
    switch (status) {
        case OperationStatus::Committed:
            return "committed";
        case OperationStatus::Partial:
            return "partial";
        case OperationStatus::Pending:
            return "pending";
        case OperationStatus::Undone:
            return "undone";
        case OperationStatus::Stopped:
            return "stopped";
    }
    return "committed";
}

// A new status has to join this list as well as the switch above, or its text would be written but
// not read back.
std::optional<OperationStatus> operation_status_from_text(std::string_view text) {
    for (auto s : {OperationStatus::Committed, OperationStatus::Partial, OperationStatus::Pending,
                   OperationStatus::Undone, OperationStatus::Stopped}) {
        if (operation_status_text(s) == text) {
            return s;
        }
    }
    return std::nullopt;
}

// ---------------------------------------------------------------------------

bool is_empty_value(const Json* value) { return value == nullptr || !json_truthy(*value); }

// Returns a pointer into obj, good only while obj lives and is not modified. A non-object and a
// missing key both give nullptr, while a stored null gives a pointer to a null value; status_of
// depends on that difference.
const Json* member(const Json& obj, std::string_view key) {
    if (!obj.is_object()) {
        return nullptr;
    }
    auto it = obj.find(key);
    return it == obj.end() ? nullptr : &*it;
}

std::optional<std::int64_t> to_integer(const Json& value) {
    switch (value.type()) {
        case Json::value_t::boolean:
            return value.get<bool>() ? 1 : 0;
        case Json::value_t::number_integer:
            return value.get<std::int64_t>();
        // The JSON parser stores non-negative integers as unsigned, so ordinary sizes come this
        // way. Above the int64_t maximum they are refused rather than wrapped.
        case Json::value_t::number_unsigned: {
            const auto u = value.get<std::uint64_t>();
            if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
                return std::nullopt;
            }
            return static_cast<std::int64_t>(u);
        }
        case Json::value_t::number_float: {
            // Fractions are cut toward zero, 3.9 to 3 and -3.9 to -3. The range is tested before
            // the cast, which is undefined for a double that int64_t cannot hold; -2^63 itself is
            // exact and accepted.
            const double d = std::trunc(value.get<double>());
            // 2^63 is the first double beyond int64.
            if (!std::isfinite(d) || d >= 9223372036854775808.0 || d < -9223372036854775808.0) {
                return std::nullopt;
            }
            return static_cast<std::int64_t>(d);
        }
        case Json::value_t::string:
            return parse_decimal(value.get_ref<const std::string&>());
        default:
            return std::nullopt;
    }
}

// A missing or empty member is a quiet 0, while a non-empty one that to_integer cannot read is
// logged and also gives 0. The text "12" gives 12, and negative numbers pass through.
std::int64_t read_count(const Json& obj, std::string_view key) {
    const Json* v = member(obj, key);
    if (is_empty_value(v)) {
        return 0;
    }
    if (auto n = to_integer(*v)) {
        return *n;
    }
    log_bad_count(key, *v);
    return 0;
}

std::string value_text(const Json* value) {
    if (value == nullptr || value->is_null()) {
        return {};
    }
    if (value->is_string()) {
        return trim(value->get_ref<const std::string&>());
    }
    // Other values read as their compact JSON, so an id stored as the number 12 gives the same
    // text as the string "12".
    return trim(value->dump(-1, ' ', false, Json::error_handler_t::replace));
}

// The first key with a non-empty value wins, so the order of keys is the order of preference.
// Strings keep their blanks, unlike in value_text.
std::string first_text(const Json& entry, std::initializer_list<const char*> keys) {
    for (const char* key : keys) {
        const Json* v = member(entry, key);
        if (!is_empty_value(v)) {
            return v->is_string() ? v->get<std::string>() : value_text(v);
        }
    }
    return {};
}

// Only a missing status means "committed"; a null one gives "" through value_text. A string is
// returned untrimmed and unchecked, so the result may lie outside the known statuses.
std::string status_of(const Json& entry) {
    const Json* s = member(entry, "status");
    if (s == nullptr) {
        return "committed";
    }
    return s->is_string() ? s->get<std::string>() : value_text(s);
}

std::string normalize_operation_id(const Json& record) { return value_text(member(record, "operation_id")); }

std::string entry_id_text(const Json& entry) { return value_text(member(entry, "id")); }

bool is_file_entry(const Json& item) {
    if (!item.is_object()) {
        return false;
    }
    for (const char* key : {"operation_id", "source", "destination"}) {
        if (is_empty_value(member(item, key))) {
            return false;
        }
    }
    // Hash and size are tested for null rather than emptiness, so a record with size 0 and no hash
    // still counts as a file entry.
    const Json* hash = member(item, "hash");
    const Json* size = member(item, "size");
    return (hash != nullptr && !hash->is_null()) || (size != nullptr && !size->is_null());
}

// Checks types only: a missing or null member passes, and status and the counts are not looked at.
bool membres_bien_types(const Json& record) {
    if (!record.is_object()) {
        return false;
    }
    auto est = [&](const char* key, auto&& test) {
        const Json* v = member(record, key);
        return v == nullptr || v->is_null() || test(*v);
    };
    const auto texte = [](const Json& v) { return v.is_string(); };
    const auto texte_ou_entier = [](const Json& v) { return v.is_string() || v.is_number_integer(); };
    // Sizes and times as the readers take them: numbers, or texts that
    // spell an integer.
    const auto entier = [](const Json& v) { return v.is_number() || (v.is_string() && to_integer(v).has_value()); };
    for (const char* key : {"source", "destination", "type", "timestamp", "hash", "operation_source_root",
                            "operation_destination_root"}) {
        if (!est(key, texte)) {
            return false;
        }
    }
    // Ids may also be integers, because value_text reads both forms alike.
    for (const char* key : {"id", "operation_id"}) {
        if (!est(key, texte_ou_entier)) {
            return false;
        }
    }
    for (const char* key : {"size", "mtime_ns"}) {
        if (!est(key, entier)) {
            return false;
        }
    }
    return true;
}

namespace {

// Pads to two digits: 7 gives "07" and 12 gives "12".
std::string deux_chiffres(int v) { return (v < 10 ? "0" : "") + std::to_string(v); }

// The name is precise to the second: at 7:08:09 it ends in "-070809". Two copies in the same
// second would get the same name, which copier_de_cote settles with a number.
std::string nom_de_cote(const fs::path& fichier) {
    const SortDate now = SortDate::now();
    return fichier.filename().string() + ".endommage-" + std::to_string(now.year()) + deux_chiffres(now.month()) +
           deux_chiffres(now.day()) + "-" + deux_chiffres(now.hour()) + deux_chiffres(now.minute()) +
           deux_chiffres(now.second());
}

// The bytes of a small data file; nullopt when it cannot be read.
std::optional<std::string> octets(const fs::path& p) {
    // symlink_status does not follow links, so a link is refused even when it leads to a regular
    // file. An empty file gives "", which is distinct from nullopt.
    std::error_code ec;
    if (!fs::is_regular_file(fs::symlink_status(p, ec))) {
        return std::nullopt;
    }
    try {
        std::ifstream in(p, std::ios::binary);
        if (!in) {
            return std::nullopt;
        }
        std::string out((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (in.bad()) {
            return std::nullopt;
        }
        return out;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

}  // namespace

namespace {

// Looks beside the file for an earlier copy with the same bytes. The prefix must match the one
// nom_de_cote builds. Sizes are compared before contents, so only candidates of equal length are
// read.
fs::path copie_identique(const fs::path& fichier, const std::string& contenu) {
    const std::string prefixe = fichier.filename().string() + ".endommage-";
    std::error_code ec;
    // With the error_code forms, a directory that cannot be walked ends the loop instead of
    // throwing, and the answer is an empty path, as when no copy matches.
    for (fs::directory_iterator it(fichier.parent_path(), ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code sec;
        if (it->path().filename().string().starts_with(prefixe) && fs::is_regular_file(it->symlink_status(sec)) &&
            it->file_size(sec) == contenu.size() && octets(it->path()) == contenu) {
            return it->path();
        }
    }
    return {};
}

}  // namespace

// Keeps the damaged bytes beside the original, which is left in place. Gives the path of the copy,
// new or already there, or an empty path when the file cannot be read or no copy could be written.
// nouvelle, if given, ends up true only for a copy made by this call.
fs::path copier_de_cote(const fs::path& fichier, bool* nouvelle) {
    // Readers on two threads may meet the same damage at once: one copy.
    static std::mutex copie_mutex;
    // Held through both search and write, so a second thread finds the first one's copy instead of
    // writing another.
    std::lock_guard lock(copie_mutex);
    if (nouvelle) {
        *nouvelle = false;
    }
    const std::optional<std::string> contenu = octets(fichier);
    if (!contenu) {
        return {};
    }
    // A copy kept at an earlier start: the same bytes are kept once.
    if (fs::path deja = copie_identique(fichier, *contenu); !deja.empty()) {
        return deja;
    }
    const std::string base = nom_de_cote(fichier);
    // Tries base, then base-2 up to base-1000.
    for (int n = 1; n <= 1000; ++n) {
        const fs::path cible = fichier.parent_path() / (n == 1 ? base : base + "-" + std::to_string(n));
        // Published whole under a free name: a half-written copy never
        // passes for the kept record, and nothing is ever replaced.
        const std::error_code wec = sorting::write_file_durably(cible, *contenu, sorting::DurableWriteMode::NoReplace);
        if (!wec) {
            if (nouvelle) {
                *nouvelle = true;
            }
            return cible;
        }
        // Only a taken name leads to the next number; another error, such as a full disk, gives up
        // at once.
        if (wec != std::errc::file_exists) {
            return {};
        }
    }
    return {};
}

namespace {

// Bumped in every child a fork makes, so a child draws its ids afresh
// without asking the system for its process id at every id.
std::atomic<std::uint64_t> g_generation_fork{1};

// The static's initialization registers the fork handler once per process. new_uuid_hex calls this
// before it fills a reserve, so the handler is in place before a fork can copy a filled one.
std::uint64_t generation_fork() {
    static const bool note = [] {
        ::pthread_atfork(nullptr, nullptr, [] { g_generation_fork.fetch_add(1, std::memory_order_relaxed); });
        return true;
    }();
    (void)note;
    return g_generation_fork.load(std::memory_order_relaxed);
}

// Writes exactly two characters with no terminator, keeping only the last two digits of v; the
// caller provides the room.
void deux_chiffres(unsigned v, char* out) {
    out[0] = static_cast<char>('0' + v / 10 % 10);
    out[1] = static_cast<char>('0' + v % 10);
}

}  // namespace

std::string new_uuid_hex() {
    // 16 random bytes, with the version-4 and variant bits, written as QUuid
    // writes an Id128: 32 lower-case digits. Drawn a few hundred at a time
    // from OpenSSL's generator, seeded by the system: the system's source
    // itself costs a sort's thread microseconds per id where the processor
    // instruction traps (virtual machines). A child process draws afresh,
    // so it never repeats its parent's ids.
    thread_local std::uint32_t reserve[256];
    // Starting at 256 makes the reserve look used up, so a thread's first call draws before
    // reading it.
    thread_local std::size_t pris = 256;
    thread_local std::uint64_t tire_en = 0;
    const std::uint64_t generation = generation_fork();
    // An id takes four 32-bit words, so one draw serves 64 ids. After a fork the child's
    // generation differs from the copied tire_en, and what is left of the inherited reserve is
    // dropped.
    if (pris + 4 > 256 || tire_en != generation) {
        // RAND_bytes reports success with 1; on another result the whole reserve is filled from
        // Qt's system generator.
        if (RAND_bytes(reinterpret_cast<unsigned char*>(reserve), sizeof reserve) != 1) {
            QRandomGenerator::system()->fillRange(reserve);
        }
        pris = 0;
        tire_en = generation;
    }
    unsigned char b[16];
    std::memcpy(b, reserve + pris, sizeof b);
    pris += 4;
    // Only the marked bits are fixed and the others stay random: 0xa7 becomes 0x47 here, and 0xf1
    // becomes 0xb1 on the next line.
    b[6] = static_cast<unsigned char>((b[6] & 0x0f) | 0x40);
    b[8] = static_cast<unsigned char>((b[8] & 0x3f) | 0x80);
    static const char* const chiffres = "0123456789abcdef";
    std::string out(32, '0');
    for (std::size_t i = 0; i < 16; ++i) {
        // The high half of the byte goes first: 0x4b gives "4b".
        out[2 * i] = chiffres[b[i] >> 4];
        out[2 * i + 1] = chiffres[b[i] & 0x0f];
    }
    return out;
}

std::string utc_timestamp_now() {
    using namespace std::chrono;
    const auto now = system_clock::now();
    const auto us = duration_cast<microseconds>(now.time_since_epoch()).count();
    std::time_t secs = static_cast<std::time_t>(us / 1'000'000);
    long micros = static_cast<long>(us % 1'000'000);
    // Division rounds toward zero, so a time before 1970 leaves a negative remainder: -1
    // microsecond becomes second -1 plus 999999.
    if (micros < 0) {
        micros += 1'000'000;
        --secs;
    }
    // The date and time of day are made once per second of the clock; a
    // sort stamps many records in each.
    thread_local std::time_t seconde = std::numeric_limits<std::time_t>::min();
    thread_local std::string debut;
    // The cached text belongs to the thread, so it needs no lock. It is rebuilt whenever secs
    // differs, also when the clock goes back.
    if (secs != seconde) {
        std::tm tm{};
        ::gmtime_r(&secs, &tm);
        char buf[48];
        std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d", tm.tm_year + 1900, tm.tm_mon + 1,
                      tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
        debut = buf;
        seconde = secs;
    }
    std::string out;
    // 13 is the fraction's 7 characters plus the 6 of the offset.
    out.reserve(debut.size() + 13);
    out += debut;
    // A whole second is written without a fraction, so the length of the result varies.
    if (micros != 0) {
        const auto m = static_cast<unsigned>(micros);
        // A dot and six digits fill the array with no terminator, hence the append by size. 1234
        // microseconds split into 00, 12 and 34, giving ".001234".
        char fraction[7] = {'.'};
        deux_chiffres(m / 10000, fraction + 1);
        deux_chiffres(m / 100 % 100, fraction + 3);
        deux_chiffres(m % 100, fraction + 5);
        out.append(fraction, sizeof fraction);
    }
    out += "+00:00";
    return out;
}

// ---------------------------------------------------------------------------

namespace {

// How each stored member is read. Readers are lenient: a missing or
// mistyped member reads as its fallback; only an entry's status refuses.
struct Text : platform::WrittenAsIs {
    // The member's default is the fallback.
    static void read(const Json& j, const char* key, std::string& v) { v = json_string(j, key, v); }
};
// Any value, as trimmed text.
struct AnyText : platform::WrittenAsIs {
    static void read(const Json& j, const char* key, std::string& v) { v = value_text(member(j, key)); }
};
struct Integer : platform::WrittenAsIs {
    static void read(const Json& j, const char* key, std::int64_t& v) { v = json_int(j, key); }
};
struct Flag : platform::WrittenAsIs {
    static void read(const Json& j, const char* key, bool& v) { v = json_bool(j, key, false); }
};
struct Count : platform::WrittenAsIs {
    static void read(const Json& j, const char* key, std::int64_t& v) { v = read_count(j, key); }
};
// Written only when set.
struct WhenSet {
    static void write(Json& j, const char* key, const std::optional<std::int64_t>& v) {
        if (v) j[key] = *v;
    }
};
struct OptionalCount : WhenSet {
    static void read(const Json& j, const char* key, std::optional<std::int64_t>& v) {
        // An absent count stays unset, while a present but unreadable one becomes 0.
        if (member(j, key) != nullptr) v = read_count(j, key);
    }
};
struct OptionalInteger : WhenSet {
    static void read(const Json& j, const char* key, std::optional<std::int64_t>& v) {
        // Takes JSON integers only: 12.0 or "12" leaves v as it was, where OptionalAnyInteger
        // below would read 12.
        if (const Json* m = member(j, key); m != nullptr && m->is_number_integer()) v = m->get<std::int64_t>();
    }
};
// Present but not an integer: none.
struct OptionalAnyInteger : WhenSet {
    static void read(const Json& j, const char* key, std::optional<std::int64_t>& v) {
        if (const Json* m = member(j, key); m != nullptr) v = to_integer(*m);
    }
};
// Always written, null when none.
struct Hash {
    static void write(Json& j, const char* key, const std::optional<std::string>& v) {
        // The key is written even without a hash; the compact list in undo_list.cpp requires
        // "hash" to be present.
        j[key] = v ? Json(*v) : Json(nullptr);
    }
    static void read(const Json& j, const char* key, std::optional<std::string>& v) {
        if (const Json* h = member(j, key); h != nullptr && h->is_string()) v = h->get<std::string>();
    }
};
// The "type" key, there only for a copy.
struct CopyType {
    static void write(Json& j, const char* key, bool copie) {
        // An entry that is not a copy gets no "type" key at all, which is why the member is
        // optional in the compact list.
        if (copie) j[key] = UNDO_TYPE_COPIE;
    }
    static void read(const Json& j, const char* key, bool& copie) { copie = json_string(j, key) == UNDO_TYPE_COPIE; }
};
// Missing reads "committed"; anything but one of the three refuses the
// entry.
struct EntryStatus {
    static void write(Json& j, const char* key, UndoEntryStatus v) { j[key] = undo_entry_status_text(v); }
    // Returns a result, unlike the other readers here: false is the refusal that makes
    // UndoEntry::from_json give nullopt.
    static bool read(const Json& j, const char* key, UndoEntryStatus& v) {
        const Json* status = member(j, key);
        if (status == nullptr) {
            v = UndoEntryStatus::Committed;
            return true;
        }
        // A null or numeric status counts as unknown, not as missing, and is refused along with
        // unlisted texts; v is then left unchanged.
        const auto s = status->is_string() ? undo_entry_status_from_text(status->get_ref<const std::string&>())
                                           : std::nullopt;
        if (s) v = *s;
        return s.has_value();
    }
};

// Names and order are those of MEMBRES in undo_list.cpp. A record whose members come in another
// order does not fit the compact form there and is kept whole.
constexpr auto entry_fields = [](auto& e, auto&& visit) {
    visit("id", e.id, Text{});
    visit("type", e.copie, CopyType{});
    visit("operation_id", e.operation_id, Text{});
    visit("operation_input_count", e.operation_input_count, Count{});
    visit("operation_source_root", e.operation_source_root, Text{});
    visit("operation_destination_root", e.operation_destination_root, Text{});
    visit("source", e.source, Text{});
    visit("destination", e.destination, Text{});
    visit("hash", e.hash, Hash{});
    visit("size", e.size, Integer{});
    visit("mtime_ns", e.mtime_ns, OptionalInteger{});
    visit("timestamp", e.timestamp, Text{});
    visit("status", e.status, EntryStatus{});
    visit("operation_duplicate_count", e.operation_duplicate_count, OptionalCount{});
};

// operation_id is read with AnyText, so a summary that stores it as a number still yields its
// text.
constexpr auto summary_fields = [](auto& s, auto&& visit) {
    visit("_quenza_summary", s.quenza_summary, Flag{});
    visit("operation_id", s.operation_id, AnyText{});
    visit("timestamp", s.timestamp, Text{});
    visit("source", s.source, Text{});
    visit("destination", s.destination, Text{});
    visit("count", s.count, Count{});
    visit("input_count", s.input_count, Count{});
    visit("duplicates", s.duplicates, Count{});
    visit("status", s.status, Text{});
    visit("tri_number", s.tri_number, OptionalAnyInteger{});
};

}  // namespace

Json UndoEntry::to_json() const { return platform::write_fields(*this, entry_fields); }

std::optional<UndoEntry> UndoEntry::from_json(const Json& value) {
    UndoEntry e;
    if (!value.is_object() || !platform::read_fields(value, e, entry_fields)) {
        return std::nullopt;
    }
    return e;
}

std::vector<Json> to_json_list(const std::vector<UndoEntry>& entries) {
    std::vector<Json> out;
    out.reserve(entries.size());
    for (const auto& e : entries) {
        out.push_back(e.to_json());
    }
    return out;
}

Json JournalEvent::to_json() const {
    Json j = Json::object();
    j["id"] = id;
    j["status"] = status;
    j["entry"] = entry;
    return j;
}

// Compact JSON escapes line breaks inside strings, so an event fits on one line; no newline is
// added. The strict handler throws on invalid UTF-8, which gives nullopt rather than altered text.
std::optional<std::string> JournalEvent::line() const {
    try {
        return to_json().dump(-1, ' ', false, Json::error_handler_t::strict);
    } catch (const Json::exception&) {
        return std::nullopt;
    }
}

Json OperationSummary::to_json() const { return platform::write_fields(*this, summary_fields); }

std::optional<OperationSummary> OperationSummary::from_json(const Json& value) {
    OperationSummary s;
    if (!value.is_object()) {
        return std::nullopt;
    }
    // The result is not tested because no reader in summary_fields can refuse: an object with none
    // of the members still gives a summary made of fallbacks.
    platform::read_fields(value, s, summary_fields);
    return s;
}

}  // namespace quenza::operations
