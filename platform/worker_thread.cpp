/*
 * Starts threads whose exceptions are caught and reported, and keeps groups of them that can be
 * counted, waited for and joined. WorkerThreads::start wraps a body so that it marks a shared
 * Ended when it leaves; the other methods read that mark to tell whether a join will be short. The
 * thread list is guarded by mutex_, and the waits for a deadline and the final joins run without
 * it. The error handler and the start limit are atomics shared by the whole process.
 */
#include "platform/worker_thread.h"

#include <atomic>
#include <cstdio>
#include <exception>
#include <utility>
#include <string>
#include <system_error>

namespace quenza::platform {

namespace {

// Null selects default_handler. The value is read when an error occurs, so a change also affects
// threads already running.
std::atomic<WorkerErrorHandler> g_handler{nullptr};

// The seam: starts still allowed (-1: no seam), and starts refused.
std::atomic<long long> g_starts_permis{-1};
std::atomic<std::size_t> g_starts_refuses{0};

void refuser_si_seam() {
    long long permis = g_starts_permis.load();
    while (permis >= 0) {
        if (permis == 0) {
            g_starts_refuses.fetch_add(1);
            throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again),
                                    "no thread left");
        }
        // The exchange fails if another start took a permit meanwhile, and reloads permis for the
        // next round; two starts cannot share the last permit. With 2 permits the count goes 2, 1,
        // 0 and the third start throws.
        if (g_starts_permis.compare_exchange_weak(permis, permis - 1)) {
            return;
        }
    }
}

void default_handler() {
    std::string text = "exception";
    try {
        // Rethrows the exception being handled to learn its type, so this must be called from
        // inside a catch block.
        throw;
    } catch (const std::exception& e) {
        text = e.what();
    } catch (...) {
    }
    std::fprintf(stderr, "Exception in a worker thread: %s\n", text.c_str());
}

}  // namespace

void set_worker_error_handler(WorkerErrorHandler handler) { g_handler.store(handler); }

std::function<void()> guarded_worker_body(std::function<void()> body) {
    return [body = std::move(body)] {
        try {
            if (body) {
                body();
            }
        } catch (...) {
            // An exception that left the thread function would call std::terminate, hence the
            // second try around the handler itself.
            try {
                const WorkerErrorHandler h = g_handler.load();
                (h ? h : default_handler)();
            } catch (...) {
                // A failing handler must not end the process.
            }
        }
    };
}

std::thread start_worker_thread(std::function<void()> body) {
    refuser_si_seam();
    return std::thread(guarded_worker_body(std::move(body)));
}

ScopedWorkerStartFaults::ScopedWorkerStartFaults(std::size_t reussies) {
    // The counter is reset before the limit takes effect, so a refusal under the new limit is not
    // wiped out.
    g_starts_refuses.store(0);
    g_starts_permis.store(static_cast<long long>(reussies));
}

ScopedWorkerStartFaults::~ScopedWorkerStartFaults() { g_starts_permis.store(-1); }

std::size_t ScopedWorkerStartFaults::refusees() const { return g_starts_refuses.load(); }

// ---- WorkerThreads

void WorkerThreads::Ended::set() {
    {
        // The flag changes under the mutex so that a waiter cannot miss it between testing the
        // flag and going to sleep.
        std::lock_guard lock(mutex);
        ended = true;
    }
    cv.notify_all();
}

bool WorkerThreads::Ended::is_set() {
    std::lock_guard lock(mutex);
    return ended;
}

bool WorkerThreads::Ended::wait_until(std::chrono::steady_clock::time_point deadline) {
    std::unique_lock lock(mutex);
    // The predicate covers spurious wakeups and a mark already set: the result is true for an
    // ended body even when the deadline has passed.
    return cv.wait_until(lock, deadline, [this] { return ended; });
}

WorkerThreads::WorkerThreads() : WorkerThreads(Starter(&start_worker_thread)) {}

WorkerThreads::WorkerThreads(Starter starter) : starter_(std::move(starter)) {}

WorkerThreads::~WorkerThreads() { join_all(); }

void WorkerThreads::set_starter(Starter starter) {
    std::lock_guard lock(mutex_);
    starter_ = std::move(starter);
}

void WorkerThreads::reap() {
    // The caller must hold mutex_. The mark says that the body has left, not that the thread is
    // over, so the join may still wait for the error handler. Erasing a joinable thread without
    // joining it would end the process.
    std::erase_if(threads_, [](Thread& t) {
        if (!t.ended->is_set()) {
            return false;
        }
        if (t.thread.joinable()) {
            t.thread.join();
        }
        return true;
    });
}

Status WorkerThreads::start(std::function<void()> body) {
    std::lock_guard lock(mutex_);
    reap();
    if (closed_) {
        return Status::failure("closed");
    }
    auto ended = std::make_shared<Ended>();
    std::thread thread;
    try {
        // The closure holds its own reference to the mark, which therefore outlives the list entry
        // if the thread is detached.
        thread = starter_([body = std::move(body), ended] {
            // Marked ended however the body leaves: one that threw is
            // joined at the next start like any other.
            struct Mark {
                Ended& e;
                ~Mark() { e.set(); }
            } mark{*ended};
            if (body) {
                body();
            }
        });
    } catch (const std::exception& e) {
        return Status::failure(e.what());
    }
    if (!thread.joinable()) {
        return Status::failure("thread not started");
    }
    threads_.push_back(Thread{std::move(thread), std::move(ended)});
    return Status::success();
}

std::size_t WorkerThreads::running() {
    std::lock_guard lock(mutex_);
    reap();
    return threads_.size();
}

std::vector<WorkerThreads::Thread> WorkerThreads::take_all() {
    std::vector<Thread> all;
    std::lock_guard lock(mutex_);
    // Emptying the list under the lock lets the caller join without it; a worker that calls start
    // or running meanwhile is not blocked by the join.
    all.swap(threads_);
    return all;
}

bool WorkerThreads::ended_by(std::chrono::steady_clock::time_point deadline) {
    std::vector<std::shared_ptr<Ended>> marks;
    {
        // Copies the marks so that the wait runs unlocked. The threads stay in the list, and those
        // started after this copy are not waited for.
        std::lock_guard lock(mutex_);
        for (const Thread& t : threads_) {
            marks.push_back(t.ended);
        }
    }
    bool ended = true;
    for (const auto& mark : marks) {
        ended = mark->wait_until(deadline) && ended;
    }
    return ended;
}

void WorkerThreads::close() {
    std::lock_guard lock(mutex_);
    closed_ = true;
}

void WorkerThreads::join_all() {
    // Waits without limit, and only for the threads in the list at this moment; calling close
    // first keeps others from being added. It must not run on one of these threads, which cannot
    // join itself.
    for (Thread& t : take_all()) {
        if (t.thread.joinable()) {
            t.thread.join();
        }
    }
}

bool WorkerThreads::join_for(std::chrono::milliseconds bound, const std::function<void()>& cannot_wait) {
    std::vector<Thread> all = take_all();
    // One deadline serves all the threads: with a bound of 100 ms, three stuck threads cost about
    // 100 ms together, not 300.
    const auto deadline = std::chrono::steady_clock::now() + bound;
    bool joined = true;
    for (Thread& t : all) {
        if (!t.thread.joinable()) {
            continue;
        }
        if (t.ended->wait_until(deadline)) {
            t.thread.join();
            continue;
        }
        // joined is still true only at the first late thread, so the callback runs at most once,
        // before any detach.
        if (joined && cannot_wait) {
            try {
                cannot_wait();
            } catch (...) {
                // The threads are let go all the same.
            }
        }
        joined = false;
        // A detached thread goes on running, so whatever its body refers to must outlive it.
        t.thread.detach();
    }
    return joined;
}

}  // namespace quenza::platform
