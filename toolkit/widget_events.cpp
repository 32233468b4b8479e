// Timers, command tokens, event bindings, focus, and the Qt events that the
// widget base turns into event sequences.

#include "toolkit/widget.h"

#include <QEnterEvent>
#include <QFocusEvent>
#include <QMouseEvent>
#include <QResizeEvent>
#include <QTimer>

#include <climits>
#include <cmath>

namespace quenza::toolkit {

namespace {

// Entries whose timer Qt deleted with its widget are dropped as new timers
// are armed, so the map never grows with dead timers.
void drop_dead_timers() {
    auto& timers = AFTER();
    for (auto it = timers.begin(); it != timers.end();) {
        it = it->second.isNull() ? timers.erase(it) : std::next(it);
    }
}

int timer_delay(double ms) {
    double d = std::trunc(ms);
    if (!(d > 0)) {
        return 0;  // negative and NaN delays run at once
    }
    return d >= static_cast<double>(INT_MAX) ? INT_MAX : static_cast<int>(d);
}

}  // namespace

std::optional<std::string> W::after(double ms, Callback func) {
    if (!func) {
        return std::nullopt;
    }
    std::string tid = _next_after_id();
    if (!_alive || !host_) {
        return tid;  // a destroyed widget runs nothing
    }
    drop_dead_timers();
    auto* timer = new QTimer(host_);
    timer->setSingleShot(true);
    std::weak_ptr<W> self = weak_from_this();
    QPointer<QTimer> guard(timer);
    QObject::connect(timer, &QTimer::timeout, timer, [tid, func, self, guard] {
        AFTER().erase(tid);
        // A copy: the callback may delete the timer that holds this lambda.
        Callback run = func;
        QPointer<QTimer> t = guard;
        auto w = self.lock();
        if (w && w->_alive) {
            call_guarded(run);
        }
        if (t) {
            t->deleteLater();
        }
    });
    AFTER()[tid] = timer;
    timer->start(timer_delay(ms));
    return tid;
}

void W::after_cancel(const std::optional<std::string>& id) {
    if (!id) {
        return;
    }
    auto& timers = AFTER();
    auto it = timers.find(*id);
    if (it == timers.end()) {
        return;
    }
    QPointer<QTimer> t = it->second;
    timers.erase(it);
    if (t) {
        t->stop();
        t->deleteLater();
    }
}

std::string W::register_(Callback func) {
    std::string token = "quenza_cmd_" + std::to_string(REG().size() + 1);
    REG()[token] = std::move(func);
    return token;
}

std::optional<std::string> W::bind(const std::string& sequence, EventCallback func, const Value& add) {
    if (sequence.empty() || !func) {
        return std::nullopt;
    }
    auto& list = _binds[sequence];
    if (!add.truthy()) {
        list.clear();
    }
    list.push_back(std::move(func));
    return sequence;
}

void W::_fire(const std::string& sequence, const Options& fields) {
    if (!_alive) {
        return;
    }
    auto it = _binds.find(sequence);
    if (it == _binds.end()) {
        return;
    }
    // A callback that rebinds changes the next dispatch, not this one.
    const std::vector<EventCallback> callbacks = it->second;
    std::shared_ptr<W> self = weak_from_this().lock();
    for (const EventCallback& cb : callbacks) {
        call_guarded([&] { cb(Event(self, fields)); });
    }
}

void W::focus_set() {
    if (host_) {
        host_->setFocus();
    }
}

void W::focus_force() {
    if (host_) {
        if (QWidget* win = host_->window()) {
            win->activateWindow();
        }
        host_->setFocus();
    }
}

void W::resizeEvent(QResizeEvent* e) {
    if (host_) {
        host_->base_resizeEvent(e);
    }
    auto it = _binds.find("<Configure>");
    if (it != _binds.end() && !it->second.empty()) {
        _fire("<Configure>", {{"width", Value(static_cast<long long>(D(e->size().width())))},
                              {"height", Value(static_cast<long long>(D(e->size().height())))}});
    }
}

void W::enterEvent(QEnterEvent* e) {
    if (host_) {
        host_->base_enterEvent(e);
    }
    _fire("<Enter>");
}

void W::leaveEvent(QEvent* e) {
    if (host_) {
        host_->base_leaveEvent(e);
    }
    _fire("<Leave>");
}

// Every press fires both sequences, whatever the mouse button.
void W::mousePressEvent(QMouseEvent* e) {
    _fire("<ButtonPress>");
    _fire("<Button-1>");
    if (host_) {
        host_->base_mousePressEvent(e);
    }
}

void W::focusInEvent(QFocusEvent* e) {
    if (host_) {
        host_->base_focusInEvent(e);
    }
    _fire("<FocusIn>");
}

void W::focusOutEvent(QFocusEvent* e) {
    if (host_) {
        host_->base_focusOutEvent(e);
    }
    _fire("<FocusOut>");
}

}  // namespace quenza::toolkit
