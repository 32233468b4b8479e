#pragma once

// Walking the program's real widgets from a test: running the event loop,
// finding a widget by its text, typing into an entry, reading what a window
// shows. Header-only, so only the tests that link the toolkit pull it in.

#include "toolkit/button.h"
#include "toolkit/entry.h"
#include "toolkit/label.h"
#include "toolkit/toplevel.h"
#include "toolkit/widget.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace quenza::test {

// Two turns of the event loop: one for what was posted, one for what that posted.
inline void turn() {
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
}

// Runs the event loop until `ready` holds; a generous bound, since a loaded
// machine is slow and a failing test should still end.
inline bool wait_for(const std::function<bool()>& ready, int max_ms = 20000) {
    QElapsedTimer t;
    t.start();
    while (!ready() && t.elapsed() < max_ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return ready();
}

inline void collect(const std::shared_ptr<toolkit::W>& w, std::vector<std::shared_ptr<toolkit::W>>& out) {
    for (const auto& c : w->winfo_children()) {
        out.push_back(c);
        collect(c, out);
    }
}

// Every widget below `w`, in creation order.
inline std::vector<std::shared_ptr<toolkit::W>> descendants(const std::shared_ptr<toolkit::W>& w) {
    std::vector<std::shared_ptr<toolkit::W>> all;
    if (w) collect(w, all);
    return all;
}

// The living widgets of kind T below `w` whose text is `text`.
template <class T>
std::vector<std::shared_ptr<T>> widgets(const std::shared_ptr<toolkit::W>& w, const std::string& text) {
    std::vector<std::shared_ptr<T>> out;
    for (const auto& d : descendants(w)) {
        if (auto b = std::dynamic_pointer_cast<T>(d); b && b->_alive && b->cget("text").to_text() == text) {
            out.push_back(b);
        }
    }
    return out;
}

template <class T>
std::shared_ptr<T> widget(const std::shared_ptr<toolkit::W>& w, const std::string& text) {
    auto all = widgets<T>(w, text);
    return all.empty() ? nullptr : all.front();
}

inline std::vector<std::shared_ptr<toolkit::KitButton>> buttons(const std::shared_ptr<toolkit::W>& w,
                                                                const std::string& text) {
    return widgets<toolkit::KitButton>(w, text);
}

inline std::shared_ptr<toolkit::KitButton> button(const std::shared_ptr<toolkit::W>& w, const std::string& text) {
    return widget<toolkit::KitButton>(w, text);
}

// The texts of the living labels below `w`.
inline std::vector<std::string> labels(const std::shared_ptr<toolkit::W>& w) {
    std::vector<std::string> out;
    for (const auto& d : descendants(w)) {
        if (dynamic_cast<toolkit::KitLabel*>(d.get()) && d->_alive) out.push_back(d->cget("text").to_text());
    }
    return out;
}

// The texts of the labels and buttons below `w`: what a user reads there.
inline std::vector<std::string> shown_texts(const std::shared_ptr<toolkit::W>& w) {
    std::vector<std::string> out;
    for (const auto& d : descendants(w)) {
        if (dynamic_cast<toolkit::KitLabel*>(d.get()) || dynamic_cast<toolkit::KitButton*>(d.get())) {
            out.push_back(d->cget("text").to_text());
        }
    }
    return out;
}

inline bool has(const std::vector<std::string>& v, const std::string& s) {
    return std::find(v.begin(), v.end(), s) != v.end();
}

inline bool shows(const std::shared_ptr<toolkit::W>& w, const std::string& text) { return has(labels(w), text); }

inline std::vector<std::shared_ptr<toolkit::KitEntry>> entries(const std::shared_ptr<toolkit::W>& w) {
    std::vector<std::shared_ptr<toolkit::KitEntry>> out;
    for (const auto& d : descendants(w)) {
        if (auto e = std::dynamic_pointer_cast<toolkit::KitEntry>(d); e && e->_alive) out.push_back(e);
    }
    return out;
}

// Replaces an entry's text as a user typing would, key release included.
inline void type_into(const std::shared_ptr<toolkit::KitEntry>& e, const std::string& text) {
    e->delete_(0, "end");
    e->insert(0, text);
    e->_fire("<KeyRelease>");
}

// The last living top-level window the program opened.
inline std::shared_ptr<toolkit::KitToplevel> dialog() {
    std::shared_ptr<toolkit::KitToplevel> d;
    for (auto& w : toolkit::TOPLEVELS()) {
        if (auto t = std::dynamic_pointer_cast<toolkit::KitToplevel>(w.lock()); t && t->_alive) d = t;
    }
    return d;
}

}  // namespace quenza::test
