#include "texts/plan_texts_source.h"

#include "sorting/plan_texts.h"

namespace quenza::texts {

// The plan's own table already has the text-table shape; the help reads it
// as it stands, so labels follow any change to the plan's wording.
const Json& plan_texts_table() { return sorting::PLAN_TEXTS(); }

}  // namespace quenza::texts
