#pragma once

namespace quenza::app {

// The process entry: set-up, then the start sequence; returns the exit status.
int run_process(int argc, char** argv);

}  // namespace quenza::app
