#pragma once

// Adds the running window's organise page, assistant and History reload to
// the language switch, once both the switch and the pages exist.

#include "app/language_wiring.h"
#include "app/wiring.h"

namespace quenza::app {

class ApplicationShell;

void attacher_pages_langue(LangueBranchement& langue, const Branchement& branchement, ApplicationShell& shell,
                           MainWindow& fenetre);

}  // namespace quenza::app
