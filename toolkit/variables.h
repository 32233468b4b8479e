#pragma once

// Observable values: a widget bound to a variable shows its value and writes
// changes back; any code can subscribe with trace_add. Every set notifies,
// changed or not: bound widgets first, then traces.

#include "toolkit/value.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quenza::toolkit {

using TraceCallback = std::function<void(const std::string&, const std::string&, const std::string&)>;

class Var : public std::enable_shared_from_this<Var> {
public:
    // A widget's hook, held with a guard on its widget: once the widget is
    // gone the hook is dropped instead of being called.
    struct Hook {
        std::function<void()> fn;
        std::optional<std::weak_ptr<const void>> guard;
        // False once the owner is no longer usable (a destroyed widget).
        std::function<bool()> live;
    };

    explicit Var(Value value = Value()) : Var(value, Value("")) {}
    virtual ~Var() = default;

    Value get() const { return _v; }
    void set(Value value);
    // Returns "traceN", N the number of traces the variable now holds.
    std::string trace_add(const Value& mode, TraceCallback callback);

    // Registers a widget hook; with an owner, the hook lives as long as it.
    void add_hook(std::function<void()> fn);
    void add_hook(std::function<void()> fn, std::weak_ptr<const void> owner,
                  std::function<bool()> live = nullptr);

    Value _v;
    std::vector<TraceCallback> _traces;
    std::vector<Hook> _bound;

    // Nested sets of one variable deeper than this stop notifying: a trace
    // that keeps writing its own variable would otherwise never end.
    static constexpr int MAX_NESTED_SETS = 64;

protected:
    Var(const Value& value, const Value& dflt) : _v(value.is_none() ? dflt : value) {}

private:
    int depth_ = 0;
};

class StringVar : public Var {
public:
    explicit StringVar(Value value = Value()) : Var(value, Value("")) {}
    std::string get() const { return _v.to_text(); }
};

class BooleanVar : public Var {
public:
    explicit BooleanVar(Value value = Value()) : Var(value, Value(false)) {}
    // Truth of the stored value: "0" and "false" are true; words are not read.
    bool get() const { return _v.truthy(); }
};

}  // namespace quenza::toolkit
