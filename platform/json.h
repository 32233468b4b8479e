#pragma once

// The one JSON value type of the program: keeps key order, exact 64-bit
// integers, and is written with 2-space indentation and non-ASCII as is.

#include <nlohmann/json.hpp>

#include <filesystem>
#include <optional>
#include <string>

namespace quenza {

using Json = nlohmann::ordered_json;

// Text of a value as the data files hold it: 2-space indent, UTF-8 kept.
std::string dump_json(const Json& value, int indent = 2);

// Parses text; nullopt when it is not JSON.
std::optional<Json> parse_json(std::string_view text);

// What reading a data file met. A missing file and a damaged one must not
// be confused: the first reads as defaults, the second holds something the
// user had and must never be silently replaced by the next save.
enum class JsonFileOutcome {
    Absent,   // nothing at the path
    Read,     // a JSON document, whatever its shape
    Damaged,  // something is there but gives no document: empty, not JSON,
              // invalid UTF-8, unreadable, or not a regular file (a folder)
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
