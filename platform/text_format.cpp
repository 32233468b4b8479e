/*
 * Renders a template in one pass from left to right, copying plain text and replacing each
 * placeholder it can resolve. format_text finds the braces and the argument, and apply_spec parses
 * the spec and turns the value into padded text; when it returns false, the placeholder is copied
 * unchanged. Inserted values are not scanned again, so braces inside a value come out as they are.
 * placeholder_names walks a template by similar brace rules but only collects names.
 */
#include "platform/text_format.h"

#include "platform/numeric.h"

#include <cstdio>

namespace quenza {

namespace {

bool is_name_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// Expects digits alone, without sign or decimal point, which callers keep apart. It works from the
// right so that groups of three line up with the units: 1234567 becomes 1,234,567.
std::string group_thousands(const std::string& digits) {
    std::string out;
    int n = 0;
    for (auto it = digits.rbegin(); it != digits.rend(); ++it) {
        if (n > 0 && n % 3 == 0) {
            out.insert(out.begin(), ',');
        }
        out.insert(out.begin(), *it);
        ++n;
    }
    return out;
}

// Applies a format spec ("02d", ".1f") to a value; false when it is not understood.
bool apply_spec(const FormatValue& v, std::string_view spec, std::string& out) {
    bool zero = false;
    int width = 0;
    bool comma = false;
    int precision = -1;
    char type = 0;
    std::size_t i = 0;
    // Only the first 0 is the fill flag; later zeros belong to the width, so 010d means zero fill
    // and width 10. The parts are read in one fixed order, each optional.
    if (i < spec.size() && spec[i] == '0') {
        zero = true;
        ++i;
    }
    while (i < spec.size() && spec[i] >= '0' && spec[i] <= '9') {
        width = width * 10 + (spec[i] - '0');
        ++i;
    }
    if (i < spec.size() && spec[i] == ',') {
        comma = true;
        ++i;
    }
    if (i < spec.size() && spec[i] == '.') {
        ++i;
        precision = 0;
        // A point needs at least one digit after it; "{x:.f}" is refused.
        if (i >= spec.size() || spec[i] < '0' || spec[i] > '9') {
            return false;
        }
        while (i < spec.size() && spec[i] >= '0' && spec[i] <= '9') {
            precision = precision * 10 + (spec[i] - '0');
            ++i;
        }
    }
    if (i < spec.size()) {
        type = spec[i];
        ++i;
    }
    // The type is a single character and must come last: 02dx leaves an x over and is refused.
    if (i != spec.size()) {
        return false;
    }
    std::string body;
    bool negative = false;
    if (const auto* s = std::get_if<std::string>(&v)) {
        if (type != 0 && type != 's') {
            return false;
        }
        body = *s;
        // Text is padded with spaces even when the spec asks for zeros. A comma or a precision is
        // accepted here but changes nothing.
        zero = false;
    } else if (const auto* n = std::get_if<std::int64_t>(&v)) {
        if (type == 'f') {
            char buf[64];
            std::snprintf(buf, sizeof buf, "%.*f", precision < 0 ? 6 : precision, static_cast<double>(*n));
            body = buf;
        } else if (type == 0 || type == 'd') {
            negative = *n < 0;
            // Negating the smallest int64 directly would overflow. Adding 1 before the negation
            // and 1 again as unsigned gives 9223372036854775808 for it, and 5 for -5.
            std::uint64_t mag = negative ? static_cast<std::uint64_t>(-(*n + 1)) + 1 : static_cast<std::uint64_t>(*n);
            body = std::to_string(mag);
            if (comma) {
                body = group_thousands(body);
            }
        } else {
            return false;
        }
    } else {
        double d = std::get<double>(v);
        if (type == 'd') {
            return false;
        }
        negative = d < 0;
        char buf[64];
        if (type == 'f' || precision >= 0) {
            std::snprintf(buf, sizeof buf, "%.*f", precision < 0 ? 6 : precision, negative ? -d : d);
        } else {
            // Without type or precision, 15 significant digits hide binary rounding noise: 0.1 +
            // 0.2 prints as 0.3.
            std::snprintf(buf, sizeof buf, "%.15g", negative ? -d : d);
            std::string s = buf;
            // Keeps a whole number recognisable as a double: 3 becomes 3.0. A text with an
            // exponent, inf or nan contains e or n and is left alone.
            if (s.find_first_of(".en") == std::string::npos) {
                s += ".0";
            }
            std::snprintf(buf, sizeof buf, "%s", s.c_str());
        }
        body = buf;
        if (comma) {
            // Only the part before the point is grouped: 1234567.5 with ,.1f gives 1,234,567.5.
            auto dot = body.find('.');
            body = group_thousands(body.substr(0, dot)) + (dot == std::string::npos ? "" : body.substr(dot));
        }
    }
    std::string sign = negative ? "-" : "";
    // The width covers the sign and is measured by utf8_length, not by the byte size of the
    // string. A width smaller than the text never cuts it.
    std::size_t len = utf8_length(sign + body);
    if (static_cast<int>(len) < width) {
        std::size_t pad = static_cast<std::size_t>(width) - len;
        // Zeros go between sign and digits, so -5 with 03d gives -05. Otherwise text gets its
        // spaces on the right and numbers get them on the left, before the sign.
        if (zero) {
            body = std::string(pad, '0') + body;
        } else if (std::holds_alternative<std::string>(v)) {
            body += std::string(pad, ' ');
        } else {
            sign = std::string(pad, ' ') + sign;
        }
    }
    out = sign + body;
    return true;
}

}  // namespace

std::string format_text(std::string_view t, const std::vector<FormatArg>& args) {
    std::string out;
    out.reserve(t.size());
    std::size_t i = 0;
    while (i < t.size()) {
        char c = t[i];
        // Doubled braces are tested before placeholders, otherwise "{{name}}" would be taken for
        // one. After a placeholder the scan resumes just past its first closing brace, so "{a}}}"
        // gives the value and one brace.
        if (c == '{' && i + 1 < t.size() && t[i + 1] == '{') {
            out += '{';
            i += 2;
            continue;
        }
        if (c == '}' && i + 1 < t.size() && t[i + 1] == '}') {
            out += '}';
            i += 2;
            continue;
        }
        if (c == '{') {
            std::size_t close = t.find('}', i + 1);
            // With no closing brace left, the opening one falls through and is copied like any
            // other character.
            if (close != std::string_view::npos) {
                std::string_view inner = t.substr(i + 1, close - i - 1);
                std::string_view name = inner;
                std::string_view spec;
                auto colon = inner.find(':');
                if (colon != std::string_view::npos) {
                    name = inner.substr(0, colon);
                    spec = inner.substr(colon + 1);
                }
                // An empty name, or one with a character outside ASCII letters, digits and
                // underscore, is not looked up.
                bool name_ok = !name.empty();
                for (char ch : name) {
                    name_ok = name_ok && is_name_char(ch);
                }
                if (name_ok) {
                    for (const auto& a : args) {
                        if (a.name == name) {
                            std::string rendered;
                            if (apply_spec(a.value, spec, rendered)) {
                                out += rendered;
                                i = close + 1;
                                // Leaves the argument loop and skips both the fallback copy and
                                // the plain character copy below.
                                goto next;
                            }
                            // The first argument of that name decides; a later duplicate is not
                            // tried when the spec is refused.
                            break;
                        }
                    }
                }
                // Unknown or unsupported: keep the placeholder as written.
                out.append(t.substr(i, close - i + 1));
                i = close + 1;
                continue;
            }
        }
        out += c;
        ++i;
    next:;
    }
    return out;
}

std::vector<std::string> placeholder_names(std::string_view t) {
    std::vector<std::string> names;
    std::size_t i = 0;
    while (i < t.size()) {
        if (t[i] == '{' && i + 1 < t.size() && t[i + 1] == '{') {
            i += 2;
            continue;
        }
        if (t[i] == '{') {
            std::size_t close = t.find('}', i + 1);
            // No closing brace remains, so nothing further on can be a placeholder.
            if (close == std::string_view::npos) {
                break;
            }
            std::string_view inner = t.substr(i + 1, close - i - 1);
            auto colon = inner.find(':');
            std::string_view name = colon == std::string_view::npos ? inner : inner.substr(0, colon);
            bool ok = !name.empty();
            for (char ch : name) {
                ok = ok && is_name_char(ch);
            }
            if (ok) {
                // A name used twice is listed twice. The spec is not checked, so a name may be
                // listed whose placeholder format_text leaves unchanged.
                names.emplace_back(name);
            }
            i = close + 1;
            continue;
        }
        ++i;
    }
    return names;
}

}  // namespace quenza
