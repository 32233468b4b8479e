#pragma once

// The named colours of every window, each a (light, dark) pair so that the
// toolkit can switch the theme without rebuilding the interface.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quenza::pages {

struct ColourPair {
    std::string light;
    std::string dark;
    bool operator==(const ColourPair&) const = default;
};

// Colour name -> pair, in table order.
using Palette = std::vector<std::pair<std::string, ColourPair>>;

// A new copy of the 22 named colours; the caller owns it.
Palette _palette();

// The pair of `name` in `palette`; nullptr when the name is missing.
const ColourPair* palette_find(const Palette& palette, std::string_view name);

}  // namespace quenza::pages
