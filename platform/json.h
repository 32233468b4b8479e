#pragma once

// The one JSON value type of the program: keeps key order, exact 64-bit
// integers, and is written with 2-space indentation and non-ASCII as is.

#include <nlohmann/json.hpp>

#include <filesystem>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quenza {

using Json = nlohmann::ordered_json;

// Text of a value as the data files hold it: 2-space indent, UTF-8 kept.
std::string dump_json(const Json& value, int indent = 2);

// Deepest nesting of arrays and objects a document may have. Files and
// replies come from other people and other programs; a value nested deeper
// is refused while it is read, so that nothing built from one ever copies,
// writes or walks it one call per level (100,000 levels fit in 200 KB).
inline constexpr int JSON_DEPTH_MAX = 64;

// A SAX reader run with the depth limit: every event goes on to `inner`,
// except the opening of an array or object past JSON_DEPTH_MAX, which ends
// the parse as a failure before `inner` sees it.
template <class Sax>
class DepthLimitedSax {
public:
    explicit DepthLimitedSax(Sax& inner) : inner_(inner) {}

    // The parse ended on a value nested too deep.
    bool too_deep() const { return too_deep_; }

    bool null() { return inner_.null(); }
    bool boolean(bool v) { return inner_.boolean(v); }
    bool number_integer(Json::number_integer_t v) { return inner_.number_integer(v); }
    bool number_unsigned(Json::number_unsigned_t v) { return inner_.number_unsigned(v); }
    bool number_float(Json::number_float_t v, const Json::string_t& s) { return inner_.number_float(v, s); }
    bool string(Json::string_t& v) { return inner_.string(v); }
    bool binary(Json::binary_t& v) { return inner_.binary(v); }
    bool start_object(std::size_t n) { return open() && inner_.start_object(n); }
    bool key(Json::string_t& k) { return inner_.key(k); }
    bool end_object() {
        --depth_;
        return inner_.end_object();
    }
    bool start_array(std::size_t n) { return open() && inner_.start_array(n); }
    bool end_array() {
        --depth_;
        return inner_.end_array();
    }
    bool parse_error(std::size_t at, const std::string& token, const nlohmann::detail::exception& e) {
        return inner_.parse_error(at, token, e);
    }

private:
    bool open() {
        if (depth_ >= JSON_DEPTH_MAX) {
            too_deep_ = true;
            return false;
        }
        ++depth_;
        return true;
    }

    Sax& inner_;
    int depth_ = 0;
    bool too_deep_ = false;
};

// Runs a SAX reader over JSON text (any character range the parser reads)
// with the depth limit; false when it is not JSON, nested too deep, or
// refused by `sax`.
template <class It, class Sax>
bool sax_parse_json(It first, It last, Sax& sax) {
    DepthLimitedSax<Sax> limited(sax);
    return Json::sax_parse(first, last, &limited);
}

// Parses a character range with the depth limit; nullopt when it is not
// JSON or nested too deep. `keep`, when set, is called as the parser's
// callback is: a value it refuses is dropped as soon as it is read (a value
// the top level drops reads as null).
template <class It>
std::optional<Json> parse_json(It first, It last, const Json::parser_callback_t& keep = nullptr) {
    Json result;
    if (keep) {
        nlohmann::detail::json_sax_dom_callback_parser<Json> builder(result, keep, false);
        if (!sax_parse_json(first, last, builder) || builder.is_errored()) {
            return std::nullopt;
        }
        if (result.is_discarded()) {
            result = nullptr;
        }
        return result;
    }
    nlohmann::detail::json_sax_dom_parser<Json> builder(result, false);
    if (!sax_parse_json(first, last, builder) || builder.is_errored()) {
        return std::nullopt;
    }
    return result;
}

// Parses text with the depth limit; nullopt when it is not JSON or nested
// too deep.
std::optional<Json> parse_json(std::string_view text);

// What reading a data file met. A missing file and a damaged one must not
// be confused: the first reads as defaults, the second holds something the
// user had and must never be silently replaced by the next save.
enum class JsonFileOutcome {
    Absent,   // nothing at the path
    Read,     // a JSON document, whatever its shape
    Damaged,  // something is there but gives no document: empty, not JSON,
              // nested too deep, invalid UTF-8, unreadable, or not a
              // regular file (a folder)
};

struct JsonFileRead {
    JsonFileOutcome outcome = JsonFileOutcome::Absent;
    Json value;          // the document when Read, else null
    std::string error;   // why when Damaged (for the error log), else ""

    bool absent() const { return outcome == JsonFileOutcome::Absent; }
    bool damaged() const { return outcome == JsonFileOutcome::Damaged; }
    // Read like an optional document: true only when Read.
    explicit operator bool() const { return outcome == JsonFileOutcome::Read; }
    const Json& operator*() const { return value; }
    const Json* operator->() const { return &value; }
};

// Reads a JSON file (a link is followed). A leading UTF-8 byte-order mark,
// which other editors add, is skipped. Never throws.
JsonFileRead read_json_file(const std::filesystem::path& path);

// The truth value of a stored value: null, false, 0, 0.0, "", [] and {} are
// false, everything else true.
bool json_truthy(const Json& value);

// Field reads that fall back to a default when the key is missing or of
// another type, so that a damaged file reads as defaults.
std::string json_string(const Json& obj, const char* key, const std::string& fallback = {});
std::int64_t json_int(const Json& obj, const char* key, std::int64_t fallback = 0);
double json_number(const Json& obj, const char* key, double fallback = 0.0);
bool json_bool(const Json& obj, const char* key, bool fallback = false);

}  // namespace quenza
