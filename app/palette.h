#pragma once

// The named colours live with the pages that draw with them; the shell and
// the main window use the same ones under their own namespace.

#include "pages/palette.h"

namespace quenza::app {

using pages::_palette;
using pages::Palette;

}  // namespace quenza::app
