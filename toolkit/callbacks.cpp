/*
 * Holds the shared state behind toolkit callbacks: timers, commands, start-up flags and the error
 * reporter. An exception caught by call_guarded goes to _report_callback_exception, which logs it
 * and may show the start-up report; call_logged stops at the log.
 */
#include "toolkit/callbacks.h"

#include "toolkit/diag.h"

namespace quenza::toolkit {

Event::Event(std::shared_ptr<W> w, const Options& fields) : widget(std::move(w)) {
    for (const auto& [name, v] : fields) {
        if (name == "width") {
            width = v.to_int();
        } else if (name == "height") {
            height = v.to_int();
        } else if (name == "x") {
            x = v.to_int();
        } else if (name == "y") {
            y = v.to_int();
        } else if (name == "keysym") {
            keysym = v.to_text();
        } else if (name == "char") {
            char_ = v.to_text();
        }
    }
}

std::map<std::string, QPointer<QTimer>>& AFTER() {
    static std::map<std::string, QPointer<QTimer>> timers;
    return timers;
}

std::int64_t AFTER_COUNTER = 0;

std::string _next_after_id() {
    // Incremented before use, so the first identifier is "after#1".
    AFTER_COUNTER += 1;
    return "after#" + std::to_string(AFTER_COUNTER);
}

std::map<std::string, Callback>& REG() {
    static std::map<std::string, Callback> reg;
    return reg;
}

bool QUENZA_DEMARRE = false;
bool QUENZA_ERREUR_MONTREE = false;

namespace {
StartupErrorReporter& reporter() {
    static StartupErrorReporter r;
    return r;
}
}  // namespace

void set_startup_error_reporter(StartupErrorReporter r) { reporter() = std::move(r); }

void _report_callback_exception() {
    _log_exc();
    if (QUENZA_DEMARRE || QUENZA_ERREUR_MONTREE) {
        return;
    }
    // Set before the reporter runs, so a callback that fails while the report is open is logged
    // without opening a second one. It stays set even when no reporter is installed.
    QUENZA_ERREUR_MONTREE = true;
    try {
        if (reporter()) {
            reporter()();
        }
    } catch (...) {
    }
}

void call_logged(const std::function<void()>& f) noexcept {
    try {
        f();
    } catch (...) {
        _log_exc();
    }
}

}  // namespace quenza::toolkit
