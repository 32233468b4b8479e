#pragma once

// The sorting-plan texts as a text table (language -> map), for the help
// references that name plan labels.

#include "platform/json.h"

namespace quenza::texts {

const Json& plan_texts_table();

}  // namespace quenza::texts
