#pragma once

// Worker threads of the program start here. An exception that escapes a
// worker's body goes to the installed handler, called inside the catch so
// that it can read the exception, and the thread ends while the program goes
// on. Without a handler the exception is written to standard error.

#include <functional>
#include <thread>

namespace quenza::platform {

using WorkerErrorHandler = void (*)();
void set_worker_error_handler(WorkerErrorHandler handler);

// The body with the guard around it, for a caller that starts its thread
// itself.
std::function<void()> guarded_worker_body(std::function<void()> body);
// Starts a thread running the guarded body; throws std::system_error when
// the thread cannot be started, as std::thread does.
std::thread start_worker_thread(std::function<void()> body);

}  // namespace quenza::platform
