#pragma once

// The lock of the options while an operation runs: every display refresh
// that may re-enable its own controls ends by putting the lock back. Besides
// the engine's guarded controls it covers the custom-date card's row check
// boxes and its two select buttons. Each control is locked on its own, so
// one that fails does not leave the next ones editable.

#include "pages/organise_options.h"

#include <memory>
#include <vector>

namespace quenza::pages {

// The card's controls the engine's list does not hold, in the order they
// are locked: every row check box, then select all, then deselect all.
std::vector<std::weak_ptr<toolkit::W>> controles_verrou_carte(const WidgetsDatesPerso& dates);

}  // namespace quenza::pages
