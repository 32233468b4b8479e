/*
 * Writes JSON text, reads JSON files and picks fields out of parsed values. read_json_file checks
 * what stands at the path before opening it, then passes the text to the depth-limited parser, and
 * turns each failure into an outcome with a reason. The field helpers work on any value and answer
 * with the caller's fallback when the key or type does not fit.
 */
#include "platform/json.h"

#include <fstream>
#include <sstream>

namespace quenza {

std::string dump_json(const Json& value, int indent) {
    // Invalid UTF-8 inside a value is replaced rather than throwing mid-save.
    return value.dump(indent, ' ', false, Json::error_handler_t::replace);
}

std::optional<Json> parse_json(std::string_view text) {
    return parse_json(text.begin(), text.end());
}

JsonFileRead read_json_file(const std::filesystem::path& path) {
    JsonFileRead r;
    // Fills in the shared result and returns a copy. The value is stored only once parsing has
    // succeeded, so a damaged result carries null.
    auto damaged = [&r](std::string why) {
        r.outcome = JsonFileOutcome::Damaged;
        r.error = std::move(why);
        return r;
    };
    try {
        std::error_code ec;
        const auto st = std::filesystem::status(path, ec);
        // Tested before `ec`, which may also be set for a missing path: in the other order a
        // missing file would be reported as damaged.
        if (st.type() == std::filesystem::file_type::not_found) {
            // A dangling link is something at the path all the same.
            const auto link = std::filesystem::symlink_status(path, ec);
            if (link.type() == std::filesystem::file_type::symlink) {
                return damaged("link to nothing");
            }
            // Still Absent, as the result was built.
            return r;
        }
        if (ec) {
            return damaged(ec.message());
        }
        if (st.type() != std::filesystem::file_type::regular) {
            return damaged("not a regular file");
        }
        std::ifstream in(path, std::ios::binary);
        if (!in) {
            return damaged("cannot be opened");
        }
        std::ostringstream ss;
        ss << in.rdbuf();
        if (in.bad()) {
            return damaged("cannot be read");
        }
        std::string text = ss.str();
        // A byte-order mark written by another tool is not an error.
        if (text.size() >= 3 && static_cast<unsigned char>(text[0]) == 0xEF &&
            static_cast<unsigned char>(text[1]) == 0xBB && static_cast<unsigned char>(text[2]) == 0xBF) {
            text.erase(0, 3);
        }
        // Tested once the mark is gone, so a file holding nothing but the mark counts as empty
        // too.
        if (text.empty()) {
            return damaged("empty");
        }
        auto value = parse_json(text);
        if (!value) {
            return damaged("not JSON");
        }
        r.outcome = JsonFileOutcome::Read;
        r.value = std::move(*value);
        return r;
    } catch (const std::exception& e) {
        // A failure thrown on the way, such as a lack of memory, also becomes a Damaged result.
        return damaged(e.what());
    }
}

bool json_truthy(const Json& v) {
    switch (v.type()) {
        case Json::value_t::null:
        case Json::value_t::discarded:
            return false;
        case Json::value_t::boolean:
            return v.get<bool>();
        case Json::value_t::number_integer:
            return v.get<std::int64_t>() != 0;
        case Json::value_t::number_unsigned:
            // Read as unsigned, since such a value may lie above the signed 64-bit range.
            return v.get<std::uint64_t>() != 0;
        case Json::value_t::number_float:
            return v.get<double>() != 0.0;
        case Json::value_t::string:
            // Only the length counts: "0" and "false" are true.
            return !v.get_ref<const std::string&>().empty();
        case Json::value_t::array:
        case Json::value_t::object:
        case Json::value_t::binary:
            return !v.empty();
    }
    return false;
}

// Nothing is converted: for {"a": 5}, asking for "a" gives the fallback, not "5".
std::string json_string(const Json& obj, const char* key, const std::string& fallback) {
    if (obj.is_object()) {
        auto it = obj.find(key);
        if (it != obj.end() && it->is_string()) {
            return it->get<std::string>();
        }
    }
    return fallback;
}

std::int64_t json_int(const Json& obj, const char* key, std::int64_t fallback) {
    if (obj.is_object()) {
        auto it = obj.find(key);
        // True for signed and unsigned integers, not for floats: a stored 3.0 gives the fallback
        // here, while json_number takes both 3 and 3.0.
        if (it != obj.end() && it->is_number_integer()) {
            return it->get<std::int64_t>();
        }
    }
    return fallback;
}

double json_number(const Json& obj, const char* key, double fallback) {
    if (obj.is_object()) {
        auto it = obj.find(key);
        if (it != obj.end() && it->is_number()) {
            return it->get<double>();
        }
    }
    return fallback;
}

bool json_bool(const Json& obj, const char* key, bool fallback) {
    if (obj.is_object()) {
        auto it = obj.find(key);
        // Stricter than json_truthy: a stored 1 or "true" gives the fallback.
        if (it != obj.end() && it->is_boolean()) {
            return it->get<bool>();
        }
    }
    return fallback;
}

}  // namespace quenza
