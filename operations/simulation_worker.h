#pragma once

// The body of the thread that runs one simulation: what a sort with the same
// snapshot would do with every eligible file (its folder, the duplicates it
// would isolate, the files it could not read), without creating, moving,
// copying or deleting any user file or folder, and without journal or
// history. At most the hash cache file is rewritten.

#include "operations/operation_result.h"
#include "operations/operation_state.h"
#include "operations/progress.h"

#include <memory>

namespace quenza::operations {

// Runs the simulation of `run`'s snapshot on the calling thread; posts
// progress and exactly one end handler, last.
void _worker_simulation(const std::shared_ptr<OperationRun>& run, Language lang,
                        const FinsOperation& fins);

}  // namespace quenza::operations
