#pragma once

// Records that list their stored fields once. A record's field list is a
// callable `fields(record, visit)` that calls `visit(key, member, rule)` for
// each stored key, in the order the record is written; the writer and the
// reader both walk it, so they cannot disagree on a key, and a field added
// is added to both. A rule is a type with
//   static void write(Json& out, const char* key, const T& member);
//   static R read(const Json& in, const char* key, T& member);
// where `read` returns void, or bool when it may refuse the whole record.
// Each reader keeps its own leniency (missing key, wrong type) in its rules.

#include "platform/json.h"

#include <type_traits>

namespace quenza::platform {

// The member written as nlohmann converts it.
struct WrittenAsIs {
    template <class T>
    static void write(Json& out, const char* key, const T& member) {
        out[key] = member;
    }
};

// The object of `record`, keys in the order of its field list.
template <class Record, class Fields>
Json write_fields(const Record& record, const Fields& fields) {
    Json out = Json::object();
    fields(record, [&out](const char* key, const auto& member, auto rule) {
        decltype(rule)::write(out, key, member);
    });
    return out;
}

// Reads every field of `in` into `record`; false when a rule refused the
// record (the other fields are read all the same).
template <class Record, class Fields>
bool read_fields(const Json& in, Record& record, const Fields& fields) {
    bool ok = true;
    fields(record, [&in, &ok](const char* key, auto& member, auto rule) {
        using Rule = decltype(rule);
        if constexpr (std::is_void_v<decltype(Rule::read(in, key, member))>) {
            Rule::read(in, key, member);
        } else if (!Rule::read(in, key, member)) {
            ok = false;
        }
    });
    return ok;
}

}  // namespace quenza::platform
