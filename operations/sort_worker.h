#pragma once

// The body of the thread that performs one sort: list and date the source,
// index the destination, then file every source file (duplicates isolated,
// every transfer journalled), clean up, fold the journal into the undo
// details and write the history summary. Everything the user sees is posted
// to the UI queue; exactly one end handler is posted, last.

#include "operations/operation_result.h"
#include "operations/operation_state.h"
#include "operations/progress.h"

#include <memory>

namespace quenza::operations {

// Runs the sort of `run`'s snapshot on the calling thread; its messages are
// in `lang`, the snapshot's language. Needs no window: a test or a
// benchmark runs it over two folders and drains the run's poster.
void _worker_tri(const std::shared_ptr<OperationRun>& run, Language lang, const FinsOperation& fins);

}  // namespace quenza::operations
