#pragma once

// Small helpers the main window's code shares: palette colours as toolkit
// values, required text lookups, and weak widget handles that
// are skipped once their widget is gone or before it is built.

#include "look/palette.h"
#include "platform/json.h"
#include "toolkit/value.h"
#include "toolkit/widget.h"

#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

namespace quenza::pages {

using look::Palette;

// A text or a colour the window needs is missing: the build stops here
// instead of leaving a half-built window.
class MissingText : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The (light, dark) pair of `key` as a toolkit colour; throws MissingText
// when the palette lacks it.
toolkit::Value colour(const Palette& palette, std::string_view key);

// A text of `table` that must exist: throws MissingText naming the table
// and key when it is missing or not a text.
std::string required_text(const Json& table, std::string_view table_name, std::string_view key);

// The widget behind a handle when it is still alive; null otherwise.
template <class T>
std::shared_ptr<T> live(const std::weak_ptr<T>& handle) {
    std::shared_ptr<T> w = handle.lock();
    return (w && w->_alive) ? w : nullptr;
}

// A font of the toolkit's default family.
toolkit::Value font(int size, bool bold = false, bool underline = false);
toolkit::Value font_family(const std::string& family, int size, bool bold);

// A widget of class T under `parent`, the way the builders write it.
template <class T>
std::shared_ptr<T> mk(const std::shared_ptr<toolkit::W>& parent, toolkit::Options options,
                      toolkit::Value width = toolkit::Value(), toolkit::Value height = toolkit::Value()) {
    return toolkit::W::make<T>(parent, width, height, options);
}

// A (first, second) pad or span value.
inline toolkit::List pair(int a, int b) { return toolkit::List{toolkit::Value(a), toolkit::Value(b)}; }

}  // namespace quenza::pages
