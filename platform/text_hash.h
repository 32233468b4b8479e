#pragma once

// Tables keyed by text, looked up by a view of a text with no string made
// for the lookup.

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

namespace quenza::platform {

struct HachageTexte {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};

template <typename T>
using TableParTexte = std::unordered_map<std::string, T, HachageTexte, std::equal_to<>>;

using EnsembleTextes = std::unordered_set<std::string, HachageTexte, std::equal_to<>>;

}  // namespace quenza::platform
