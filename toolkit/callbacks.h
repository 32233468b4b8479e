#pragma once

// What every toolkit callback shares: the event record, timer identifiers,
// the command registry, and the one policy for an exception a callback
// raises. No exception ever leaves a Qt slot, event handler or timer: each
// entry point runs its work through call_guarded or call_logged.

#include "toolkit/value.h"

#include <QPointer>
#include <QTimer>

#include <functional>
#include <map>
#include <memory>
#include <string>

namespace quenza::toolkit {

// The record a bound callback receives. Sizes are design pixels.
struct Event {
    std::shared_ptr<W> widget;
    std::int64_t width = 0;
    std::int64_t height = 0;
    std::int64_t x = 0;
    std::int64_t y = 0;
    std::string keysym;
    std::string char_;

    // Named fields among width, height, x, y, keysym and char; other names
    // are dropped.
    explicit Event(std::shared_ptr<W> w, const Options& fields = {});
};

// Running `after` timers by identifier. A timer dies with its widget, so the
// entry is a guarded pointer.
std::map<std::string, QPointer<QTimer>>& AFTER();
// Number of the last timer identifier handed out.
extern std::int64_t AFTER_COUNTER;
// "after#N" with N one more than the last; never handed out twice.
std::string _next_after_id();

// Registered commands, "quenza_cmd_N" to callable.
std::map<std::string, Callback>& REG();

// Set once start-up has finished; never cleared.
extern bool QUENZA_DEMARRE;
// Set once the start-up error report has been shown; never cleared.
extern bool QUENZA_ERREUR_MONTREE;

// The application shell's start-up error report, called inside the handler
// of the exception. Until one is installed nothing is shown.
using StartupErrorReporter = std::function<void()>;
void set_startup_error_reporter(StartupErrorReporter reporter);

// Called inside a catch block: logs the exception with _log_exc and, until
// start-up has finished, shows the start-up error report for the first one.
void _report_callback_exception();

// Runs an application callback; an exception goes to the policy above.
template <class F>
void call_guarded(F&& f) noexcept {
    try {
        f();
    } catch (...) {
        _report_callback_exception();
    }
}

// Runs toolkit work from a Qt entry point; an exception is only logged.
void call_logged(const std::function<void()>& f) noexcept;

}  // namespace quenza::toolkit
