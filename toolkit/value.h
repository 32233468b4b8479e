#pragma once

// Option and variable values of mixed kinds. Application code hands the
// toolkit texts, numbers, truth values, (light, dark) colour pairs, fonts,
// images, variables, callables and widgets under free option names; a Value
// keeps each one exactly as given so that cget returns it unchanged.

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <type_traits>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace quenza::toolkit {

class KitFont;
class KitImage;
class Var;
class W;

struct Value;
using List = std::vector<Value>;
using Callback = std::function<void()>;
// A command that receives one value, such as a slider's new position.
using ValueCallback = std::function<void(const Value&)>;

struct Value {
    using Storage = std::variant<std::monostate, bool, std::int64_t, double, std::string, List,
                                 std::shared_ptr<KitFont>, std::shared_ptr<KitImage>, std::shared_ptr<Var>,
                                 Callback, std::shared_ptr<W>, ValueCallback>;
    Storage v;

    Value() = default;
    Value(std::nullptr_t) {}
    // Only a real bool: a pointer or a lambda must not turn into a truth value.
    template <class B, std::enable_if_t<std::is_same_v<B, bool>, int> = 0>
    Value(B b) : v(b) {}
    Value(int i) : v(static_cast<std::int64_t>(i)) {}
    Value(long i) : v(static_cast<std::int64_t>(i)) {}
    Value(long long i) : v(static_cast<std::int64_t>(i)) {}
    Value(double d) : v(d) {}
    Value(const char* s) : v(std::string(s)) {}
    Value(std::string s) : v(std::move(s)) {}
    Value(List l) : v(std::move(l)) {}
    Value(std::initializer_list<Value> l) : v(List(l)) {}
    Value(std::shared_ptr<KitFont> f) : v(std::move(f)) {}
    Value(std::shared_ptr<KitImage> i) : v(std::move(i)) {}
    Value(std::shared_ptr<Var> x) : v(std::move(x)) {}
    Value(Callback c) : v(std::move(c)) {}
    Value(ValueCallback c) : v(std::move(c)) {}
    // A widget or a variable of a derived class is held under its base.
    template <class T, std::enable_if_t<std::is_convertible_v<T*, W*>, int> = 0>
    Value(std::shared_ptr<T> w) : v(std::shared_ptr<W>(std::move(w))) {}
    template <class T, std::enable_if_t<std::is_convertible_v<T*, Var*> && !std::is_same_v<T, Var>, int> = 0>
    Value(std::shared_ptr<T> x) : v(std::shared_ptr<Var>(std::move(x))) {}

    bool is_none() const { return std::holds_alternative<std::monostate>(v); }
    bool is_text() const { return std::holds_alternative<std::string>(v); }
    bool is_list() const { return std::holds_alternative<List>(v); }
    // An int, a double or a truth value.
    bool is_number() const;

    template <class T>
    const T* get_if() const { return std::get_if<T>(&v); }

    // Truth as the toolkit reads options: none, false, 0, 0.0, "" and an
    // empty list are false; everything else ("0" and "false" included) is true.
    bool truthy() const;
    // Text form: a text unchanged, integers in decimal, true/false as
    // "True"/"False", a fraction in its shortest round-trip form, none as "".
    std::string to_text() const;
    // Integer conversion: a fraction truncates toward zero, a text of decimal
    // digits (sign and surrounding blanks allowed) is parsed; anything else
    // throws std::invalid_argument and nothing is stored by the caller.
    std::int64_t to_int() const;
    // Real conversion of a number; anything else throws std::invalid_argument.
    double to_double() const;
};

// Same kind and same content; objects compare by identity, callables never
// equal anything.
bool operator==(const Value& a, const Value& b);
inline bool operator!=(const Value& a, const Value& b) { return !(a == b); }

// Named options in the order given.
using Options = std::vector<std::pair<std::string, Value>>;

// The value of a named option, or none.
const Value* find_option(const Options& opts, const std::string& name);

}  // namespace quenza::toolkit
