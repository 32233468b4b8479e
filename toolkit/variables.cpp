/*
 * Stores a variable's value and tells its listeners. A set writes first, so hooks and traces read
 * the new value, then drops dead hooks, runs the remaining ones and finally the traces. A listener
 * may call set again; depth_ bounds that nesting.
 */
#include "toolkit/variables.h"

#include "platform/error_log.h"
#include "toolkit/diag.h"

#include <algorithm>

namespace quenza::toolkit {

void Var::set(Value value) {
    _v = std::move(value);
    // The value is already stored here: with the limit at 64, the 65th nested set still writes but
    // notifies nobody.
    if (depth_ >= MAX_NESTED_SETS) {
        log_error("Variable : écritures imbriquées au-delà de " + std::to_string(MAX_NESTED_SETS) +
                  ", notifications arrêtées");
        return;
    }
    ++depth_;
    struct Depth {
        int& d;
        ~Depth() { --d; }
    } restore{depth_};
    // Hooks of widgets that are gone would only grow the list.
    _bound.erase(std::remove_if(_bound.begin(), _bound.end(),
                                [](const Hook& h) { return (h.guard && h.guard->expired()) || (h.live && !h.live()); }),
                 _bound.end());
    // A copy, because a hook may add hooks or set the variable again, and both edit _bound during
    // the loop.
    const std::vector<Hook> hooks = _bound;
    for (const Hook& h : hooks) {
        try {
            if (h.guard) {
                // keep holds the owner until its hook returns; an earlier hook may have released
                // or destroyed it since the pruning.
                auto keep = h.guard->lock();
                if (!keep || (h.live && !h.live())) {
                    continue;
                }
                h.fn();
            } else if (h.fn) {
                h.fn();
            }
        } catch (...) {
            // A widget's failing refresh is not the caller's business.
        }
    }
    const std::vector<TraceCallback> traces = _traces;
    for (const TraceCallback& t : traces) {
        try {
            if (t) {
                t("", "", "write");
            }
        } catch (...) {
            _log_exc();
        }
    }
}

// The mode is not read: callbacks run on writes, whatever was asked for.
std::string Var::trace_add(const Value&, TraceCallback callback) {
    _traces.push_back(std::move(callback));
    return "trace" + std::to_string(_traces.size());
}

void Var::add_hook(std::function<void()> fn) { _bound.push_back({std::move(fn), std::nullopt, nullptr}); }

void Var::add_hook(std::function<void()> fn, std::weak_ptr<const void> owner, std::function<bool()> live) {
    _bound.push_back({std::move(fn), std::move(owner), std::move(live)});
}

}  // namespace quenza::toolkit
