/*
 * Converts the variant held by a Value to truth, text, integer or real, compares two values and
 * looks up named options. Each conversion picks its branch by the stored alternative; to_text
 * recurses through lists, and the number conversions use it to describe a value of the wrong kind
 * in their exception. Nothing here alters a Value, so a failed conversion leaves it as it was.
 */
#include "toolkit/value.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>

namespace quenza::toolkit {

// A bool counts as a number, which is what lets operator== match true with 1.
bool Value::is_number() const {
    return std::holds_alternative<std::int64_t>(v) || std::holds_alternative<double>(v) ||
           std::holds_alternative<bool>(v);
}

bool Value::truthy() const {
    return std::visit(
        [](const auto& x) -> bool {
            using T = std::decay_t<decltype(x)>;
            if constexpr (std::is_same_v<T, std::monostate>) {
                return false;
            } else if constexpr (std::is_same_v<T, bool>) {
                return x;
            } else if constexpr (std::is_same_v<T, std::int64_t>) {
                return x != 0;
            } else if constexpr (std::is_same_v<T, double>) {
                return x != 0.0;
            } else if constexpr (std::is_same_v<T, std::string> || std::is_same_v<T, List>) {
                return !x.empty();
            } else {
                // Objects and callables are true when they hold something: a null shared_ptr or an
                // empty std::function reads as false.
                return static_cast<bool>(x);
            }
        },
        v);
}

namespace {

std::string double_text(double d) {
    if (std::isnan(d)) {
        return "nan";
    }
    if (std::isinf(d)) {
        return d > 0 ? "inf" : "-inf";
    }
    // The shortest text that reads back as the same double takes at most 24 characters, so
    // to_chars cannot run out of room here.
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof buf, d);
    std::string s(buf, res.ptr);
    // A whole number keeps a decimal point so it still reads as a fraction.
    if (s.find_first_of(".e") == std::string::npos) {
        // 2.0 comes out of to_chars as "2" and becomes "2.0", while 0.5 and texts with an exponent
        // are left alone.
        s += ".0";
    }
    return s;
}

}  // namespace

std::string Value::to_text() const {
    return std::visit(
        [](const auto& x) -> std::string {
            using T = std::decay_t<decltype(x)>;
            if constexpr (std::is_same_v<T, std::monostate>) {
                return "";
            } else if constexpr (std::is_same_v<T, bool>) {
                return x ? "True" : "False";
            } else if constexpr (std::is_same_v<T, std::int64_t>) {
                return std::to_string(x);
            } else if constexpr (std::is_same_v<T, double>) {
                return double_text(x);
            } else if constexpr (std::is_same_v<T, std::string>) {
                return x;
            } else if constexpr (std::is_same_v<T, List>) {
                // Elements are joined without quotes: a list of 1 and "a" gives "(1, a)", an empty
                // list "()".
                std::string out = "(";
                for (std::size_t i = 0; i < x.size(); ++i) {
                    out += (i ? ", " : "") + x[i].to_text();
                }
                return out + ")";
            } else if constexpr (std::is_same_v<T, Callback> || std::is_same_v<T, ValueCallback>) {
                return "<callable>";
            } else {
                char buf[32];
                std::snprintf(buf, sizeof buf, "<object %p>", static_cast<const void*>(x.get()));
                return buf;
            }
        },
        v);
}

std::int64_t Value::to_int() const {
    if (auto b = get_if<bool>()) {
        return *b ? 1 : 0;
    }
    if (auto i = get_if<std::int64_t>()) {
        return *i;
    }
    if (auto d = get_if<double>()) {
        // The bound stays below 2^63, about 9.22e18, because casting a double outside the int64
        // range is undefined. NaN and the infinities are refused by the same test.
        if (!std::isfinite(*d) || std::fabs(*d) > 9.0e18) {
            throw std::invalid_argument("cannot convert " + double_text(*d) + " to an integer");
        }
        return static_cast<std::int64_t>(std::trunc(*d));
    }
    if (auto s = get_if<std::string>()) {
        std::size_t b = 0;
        std::size_t e = s->size();
        while (b < e && std::isspace(static_cast<unsigned char>((*s)[b]))) {
            ++b;
        }
        while (e > b && std::isspace(static_cast<unsigned char>((*s)[e - 1]))) {
            --e;
        }
        std::size_t p = b;
        if (p < e && ((*s)[p] == '+' || (*s)[p] == '-')) {
            ++p;
        }
        // Starting from p < e makes an empty text, blanks alone or a lone sign fail: at least one
        // digit must follow.
        bool digits = p < e;
        for (std::size_t k = p; k < e; ++k) {
            digits = digits && std::isdigit(static_cast<unsigned char>((*s)[k]));
        }
        if (digits) {
            std::int64_t out = 0;
            // from_chars accepts a minus sign but no plus, so a leading '+' is stepped over: " +12
            // " is parsed from the '1', " -12 " from the '-'.
            const char* first = s->data() + ((*s)[b] == '+' ? b + 1 : b);
            auto res = std::from_chars(first, s->data() + e, out);
            // Digits beyond the int64 range give an error code here and fall through to the same
            // exception as a malformed text.
            if (res.ec == std::errc()) {
                return out;
            }
        }
        throw std::invalid_argument("invalid literal for an integer: '" + *s + "'");
    }
    throw std::invalid_argument("value is not a number: " + to_text());
}

// Unlike to_int, this refuses a text even when it spells a number: "12" throws.
double Value::to_double() const {
    if (auto b = get_if<bool>()) {
        return *b ? 1.0 : 0.0;
    }
    if (auto i = get_if<std::int64_t>()) {
        return static_cast<double>(*i);
    }
    if (auto d = get_if<double>()) {
        return *d;
    }
    throw std::invalid_argument("value is not a number: " + to_text());
}

bool operator==(const Value& a, const Value& b) {
    // Numbers of different kinds compare by value, as 1 == 1.0 == true.
    if (a.is_number() && b.is_number()) {
        return a.to_double() == b.to_double();
    }
    // Past this test both sides hold the same alternative, so the std::get calls below cannot
    // throw.
    if (a.v.index() != b.v.index()) {
        return false;
    }
    return std::visit(
        [&b](const auto& x) -> bool {
            using T = std::decay_t<decltype(x)>;
            if constexpr (std::is_same_v<T, std::monostate>) {
                return true;
            } else if constexpr (std::is_same_v<T, std::string> || std::is_same_v<T, List>) {
                return x == std::get<T>(b.v);
            } else if constexpr (std::is_same_v<T, Callback> || std::is_same_v<T, ValueCallback> ||
                                 std::is_arithmetic_v<T>) {
                // Two std::function objects cannot be compared, so even a callable checked against
                // itself is unequal. Numbers were settled by the first test and do not reach this
                // branch.
                return false;
            } else {
                return x == std::get<T>(b.v);
            }
        },
        a.v);
}

// The pointer refers into opts and is good only while opts lives unchanged. A null result means
// the name is absent, which differs from an option given as none.
const Value* find_option(const Options& opts, const std::string& name) {
    const Value* found = nullptr;
    for (const auto& [k, val] : opts) {
        if (k == name) {
            found = &val;  // the last one given wins, as with repeated keywords
        }
    }
    return found;
}

}  // namespace quenza::toolkit
