#pragma once

// The fault dump. Once armed on an open descriptor, a fatal signal
// (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT) writes the stack of the
// faulting thread, then the stacks of the other threads of the process,
// into it; then the signal takes the course it had before arming (the
// default end of the process, or a tool's own report).
//
// Each frame is written as the base name of its module and the offset in
// that module's file ("  #3 quenza+0x1a2b0"), found in /proc/self/maps:
// never a folder, which could name the user.
//
// The handler calls only async-signal-safe functions (write, open, read,
// close, nanosleep, sigaction, raise, the thread and signal system calls)
// and backtrace, which is called once when arming so that its unwinder
// library is loaded before any fault. The other threads are asked for
// their stacks one at a time by a real-time signal and each gets a bounded
// wait, so a thread that cannot answer never stops the dump.

namespace quenza::services {

// Arms the dump on `fd`, which must stay open until disarmed; false when the
// handlers could not be installed (nothing is armed then). Arming again
// moves the dump to the new descriptor.
bool armer_vidage_plantage(int fd);
// Puts the handlers that were in place before arming back; the descriptor
// is no longer written.
void desarmer_vidage_plantage();

}  // namespace quenza::services
