#pragma once

// Worker threads of the program start here. An exception that escapes a
// worker's body goes to the installed handler, called inside the catch so
// that it can read the exception, and the thread ends while the program goes
// on. Without a handler the exception is written to standard error.

#include "platform/result.h"

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace quenza::platform {

using WorkerErrorHandler = void (*)();
void set_worker_error_handler(WorkerErrorHandler handler);

// The body with the guard around it, for a caller that starts its thread
// itself.
std::function<void()> guarded_worker_body(std::function<void()> body);
// Starts a thread running the guarded body; throws std::system_error when
// the thread cannot be started, as std::thread does.
std::thread start_worker_thread(std::function<void()> body);

// Test seam: while alive, the starts of `start_worker_thread` after the
// first `reussies` fail as they do when the system has no thread left.
class ScopedWorkerStartFaults {
public:
    explicit ScopedWorkerStartFaults(std::size_t reussies);
    ~ScopedWorkerStartFaults();
    ScopedWorkerStartFaults(const ScopedWorkerStartFaults&) = delete;
    ScopedWorkerStartFaults& operator=(const ScopedWorkerStartFaults&) = delete;

    // Starts refused so far.
    std::size_t refusees() const;
};

// The background threads one object starts and must join before it goes.
// Each start first joins the threads that have ended, so they never pile
// up. A thread counts as ended once its body has returned or thrown. Any
// thread.
class WorkerThreads {
public:
    // Starts a thread running the function; the operation's tests replace
    // it to make the start fail.
    using Starter = std::function<std::thread(std::function<void()>)>;

    WorkerThreads();
    explicit WorkerThreads(Starter starter);
    // Joins every thread, without a bound: an owner that may not wait
    // calls `join_for` first.
    ~WorkerThreads();
    WorkerThreads(const WorkerThreads&) = delete;
    WorkerThreads& operator=(const WorkerThreads&) = delete;

    void set_starter(Starter starter);

    // Starts `body` on a thread of this set. A failure (the set is closed,
    // or no thread could be started) says why; nothing was started then.
    Status start(std::function<void()> body);
    // Threads started and not yet joined, once the ended ones are joined.
    std::size_t running();

    // Later starts are refused.
    void close();
    // Waits for every thread started so far.
    void join_all();
    // Waits at most `bound` for every thread started so far. When some
    // still run then, `cannot_wait` hears it once, before they are let go,
    // so that the caller records its end while they still wait; they own
    // what they use and end on their own. Returns whether all were joined.
    bool join_for(std::chrono::milliseconds bound, const std::function<void()>& cannot_wait = {});
    // Waits until `deadline` for every thread started so far to end, and
    // says whether they have; none is joined or let go, so the destructor
    // still joins them.
    bool ended_by(std::chrono::steady_clock::time_point deadline);

private:
    struct Ended {
        std::mutex mutex;
        std::condition_variable cv;
        bool ended = false;
        void set();
        bool is_set();
        bool wait_until(std::chrono::steady_clock::time_point deadline);
    };
    struct Thread {
        std::thread thread;
        std::shared_ptr<Ended> ended;
    };
    // Under `mutex_`.
    void reap();
    std::vector<Thread> take_all();

    std::mutex mutex_;
    Starter starter_;
    bool closed_ = false;
    std::vector<Thread> threads_;
};

}  // namespace quenza::platform
