#pragma once

// The ASCII blanks that the stored records and file headers may carry around
// a value: space, tab, line ends, form feed and vertical tab.

#include <string_view>

namespace quenza {

constexpr bool est_blanc(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// `s` without its blanks at both ends.
constexpr std::string_view sans_blancs(std::string_view s) {
    while (!s.empty() && est_blanc(s.front())) {
        s.remove_prefix(1);
    }
    while (!s.empty() && est_blanc(s.back())) {
        s.remove_suffix(1);
    }
    return s;
}

}  // namespace quenza
