#pragma once

// The look helpers are the page layer's; the main window's code uses the
// same ones under its own namespace.

#include "app/palette.h"
#include "pages/ui_support.h"

namespace quenza::app {

using pages::colour;
using pages::font;
using pages::font_family;
using pages::live;
using pages::MissingText;
using pages::mk;
using pages::pair;
using pages::required_text;

}  // namespace quenza::app
