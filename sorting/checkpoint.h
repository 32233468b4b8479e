#pragma once

#include <functional>

namespace quenza::sorting {

// The running operation's checkpoint, called between files, directory
// entries and 1 MiB blocks: it blocks while the operation is paused and
// returns false once a stop was asked. Each operation hands its own, so a
// stop of one never interrupts another. An empty one never stops.
using Checkpoint = std::function<bool()>;

inline bool continue_at(const Checkpoint& checkpoint) { return !checkpoint || checkpoint(); }

}  // namespace quenza::sorting
