#pragma once

// The history summary of a run written straight from its records as views,
// with no JSON document made per record.

#include "operations/undo_entry_text.h"
#include "operations/undo_store.h"

#include <cstddef>
#include <functional>
#include <optional>

namespace quenza::operations {

// `_ecrire_resume_operation` of the records' JSON, the same summary written
// the same way: `fiche(i)` for i below `count`, each view used before the
// next call.
bool ecrire_resume_fiches(std::size_t count, const std::function<const VueEntree&(std::size_t)>& fiche,
                          std::optional<OperationStatus> status = std::nullopt);

}  // namespace quenza::operations
