#pragma once

// Fills "{name}" and "{name:02d}" placeholders of a text with named values.
// A placeholder with no value is left as it stands, so a missing value shows
// instead of failing.

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace quenza {

using FormatValue = std::variant<std::string, std::int64_t, double>;

struct FormatArg {
    std::string name;
    FormatValue value;

    FormatArg(std::string n, std::string v) : name(std::move(n)), value(std::move(v)) {}
    FormatArg(std::string n, const char* v) : name(std::move(n)), value(std::string(v)) {}
    FormatArg(std::string n, std::string_view v) : name(std::move(n)), value(std::string(v)) {}
    FormatArg(std::string n, int v) : name(std::move(n)), value(static_cast<std::int64_t>(v)) {}
    FormatArg(std::string n, long v) : name(std::move(n)), value(static_cast<std::int64_t>(v)) {}
    FormatArg(std::string n, long long v) : name(std::move(n)), value(static_cast<std::int64_t>(v)) {}
    FormatArg(std::string n, unsigned long v) : name(std::move(n)), value(static_cast<std::int64_t>(v)) {}
    FormatArg(std::string n, unsigned long long v) : name(std::move(n)), value(static_cast<std::int64_t>(v)) {}
    FormatArg(std::string n, double v) : name(std::move(n)), value(v) {}
};

// Supported specs: [0][width][,][.precision][d|f|s]; "{{" and "}}" give a brace.
std::string format_text(std::string_view tmpl, const std::vector<FormatArg>& args);
inline std::string format_text(std::string_view tmpl, std::initializer_list<FormatArg> args) {
    return format_text(tmpl, std::vector<FormatArg>(args));
}

// Names of the placeholders of a text, in order of appearance.
std::vector<std::string> placeholder_names(std::string_view tmpl);

}  // namespace quenza
