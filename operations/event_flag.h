#pragma once

// A thread-safe boolean that threads can wait on: the pause flag (set = may
// run) and the stop flag (set = stop asked) of an operation are two of them.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace quenza::operations {

class EventFlag {
public:
    explicit EventFlag(bool initially_set = false) : set_(initially_set) {}
    EventFlag(const EventFlag&) = delete;
    EventFlag& operator=(const EventFlag&) = delete;

    void set();
    void clear();
    // Lock-free: the checkpoint reads it for every file and block.
    bool is_set() const { return set_.load(std::memory_order_acquire); }
    // Waits at most `timeout` for the flag to be set; returns whether it is
    // set. Returns at once, without locking, when it already is.
    bool wait_for(std::chrono::milliseconds timeout);

private:
    std::atomic<bool> set_;
    std::mutex mutex_;
    std::condition_variable cv_;
};

}  // namespace quenza::operations
