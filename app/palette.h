#pragma once

// The shell and the main window draw with the program's named colours
// under their own namespace.

#include "look/palette.h"

namespace quenza::app {

using look::Palette;

inline Palette _palette() { return look::palette(); }

}  // namespace quenza::app
