#pragma once

// The names through which the rest of the program reaches the toolkit. Each
// member is the toolkit's own class or function, not a copy. The widget and
// window classes join kit as they are built, and askdirectory joins
// filedialog.

#include "toolkit/appearance.h"
#include "toolkit/button.h"
#include "toolkit/core.h"
#include "toolkit/entry.h"
#include "toolkit/filedialog.h"
#include "toolkit/fonts.h"
#include "toolkit/frame.h"
#include "toolkit/images.h"
#include "toolkit/label.h"
#include "toolkit/optionmenu.h"
#include "toolkit/progressbar.h"
#include "toolkit/scrollable.h"
#include "toolkit/slider.h"
#include "toolkit/textbox.h"
#include "toolkit/toggle.h"
#include "toolkit/toplevel.h"
#include "toolkit/variables.h"

namespace kit {
using quenza::toolkit::BooleanVar;
using quenza::toolkit::KitButton;
using quenza::toolkit::KitCheckBox;
using quenza::toolkit::KitEntry;
using quenza::toolkit::KitFont;
using quenza::toolkit::KitFrame;
using quenza::toolkit::KitImage;
using quenza::toolkit::KitLabel;
using quenza::toolkit::KitOptionMenu;
using quenza::toolkit::KitProgressBar;
using quenza::toolkit::KitRoot;
using quenza::toolkit::KitScrollableFrame;
using quenza::toolkit::KitSlider;
using quenza::toolkit::KitSwitch;
using quenza::toolkit::KitTextbox;
using quenza::toolkit::KitToplevel;
using quenza::toolkit::set_appearance_mode;
using quenza::toolkit::set_default_color_theme;
using quenza::toolkit::StringVar;
}  // namespace kit

namespace kitcore {
using quenza::toolkit::BooleanVar;
using quenza::toolkit::KitError;
using quenza::toolkit::StringVar;
}  // namespace kitcore

// The image namespace: window icons.
namespace kitimage {
using quenza::toolkit::PhotoImage;
}  // namespace kitimage

namespace filedialog {
using quenza::toolkit::askdirectory;
}  // namespace filedialog
