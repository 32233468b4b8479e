/*
 * Stores the flag under the mutex, while waiters try a lock-free read first.
 */
#include "operations/event_flag.h"

namespace quenza::operations {

void EventFlag::set() {
    {
        // Without the lock, the store could fall between a waiter's check and its sleep, losing
        // the wake-up.
        std::lock_guard<std::mutex> lock(mutex_);
        set_.store(true, std::memory_order_release);
    }
    cv_.notify_all();
}

void EventFlag::clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    set_.store(false, std::memory_order_release);
}

bool EventFlag::wait_for(std::chrono::milliseconds timeout) {
    if (is_set()) {
        return true;
    }
    std::unique_lock<std::mutex> lock(mutex_);
    // A set() undone by clear() before this thread relocks goes unseen, and waiting continues.
    cv_.wait_for(lock, timeout, [this] { return set_.load(std::memory_order_acquire); });
    return set_.load(std::memory_order_acquire);
}

}  // namespace quenza::operations
