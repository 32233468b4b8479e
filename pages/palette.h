#pragma once

// The named colours of every window, each a (light, dark) pair so that the
// toolkit can switch the theme without rebuilding the interface.

#include "look/look.h"

namespace quenza::pages {

using look::Palette;

// A new copy of the 22 named colours; the caller owns it.
Palette _palette();

}  // namespace quenza::pages
