#pragma once

// The program's named colours, each a (light, dark) pair so that the
// toolkit can switch the theme without rebuilding the interface. Every
// window draws with these; a window made without an application object
// draws with them too.

#include "toolkit/value.h"

#include <map>
#include <string>

namespace quenza::look {

// Colour name -> toolkit colour (a (light, dark) List of two texts, or one
// text for both themes).
using Palette = std::map<std::string, toolkit::Value>;

// A new copy of the 22 named colours; the caller owns it.
Palette palette();

}  // namespace quenza::look
