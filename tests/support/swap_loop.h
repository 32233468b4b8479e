#pragma once

// Another local account's race against a folder it can write: two names of
// the folder swapped (renameat2 RENAME_EXCHANGE) in a tight loop on a thread
// of their own, while the program works on one of them. A file chosen by
// the program and a link to someone's private file take each other's name
// thousands of times a second.

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace quenza::test {

// Where one side of a volume test lives: /dev/shm when it is another volume
// than `disk`, else nothing (the test then makes up a volume with the OS
// fake).
inline std::filesystem::path other_volume_than(const std::filesystem::path& disk) {
    struct ::stat shm {};
    struct ::stat here {};
    if (::stat("/dev/shm", &shm) == 0 && S_ISDIR(shm.st_mode) && ::stat(disk.c_str(), &here) == 0 &&
        shm.st_dev != here.st_dev && ::access("/dev/shm", W_OK) == 0) {
        return "/dev/shm";
    }
    return {};
}

class SwapLoop {
public:
    // Starts swapping `a` and `b`; returns once a first swap succeeded, so
    // the race is running when the caller goes on (bounded: gives up after
    // a few seconds without one, which `running()` then tells). With
    // `at_most` (an even number), the loop ends after that many swaps, the
    // names as they were: a slow machine's work then gets a chance to see
    // them still once the race is over.
    SwapLoop(std::filesystem::path a, std::filesystem::path b, std::uint64_t at_most = 0)
        : a_(std::move(a)), b_(std::move(b)) {
        thread_ = std::thread([this, at_most] {
            // Bounded even if the caller never stops it.
            for (std::uint64_t i = 0; i < 50'000'000 && !stop_.load(std::memory_order_relaxed); ++i) {
                if (::renameat2(AT_FDCWD, a_.c_str(), AT_FDCWD, b_.c_str(), RENAME_EXCHANGE) == 0 &&
                    swaps_.fetch_add(1, std::memory_order_relaxed) + 1 == at_most) {
                    break;
                }
            }
        });
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (swaps_.load() == 0 && std::chrono::steady_clock::now() < end) {
            std::this_thread::yield();
        }
    }
    ~SwapLoop() { stop(); }
    SwapLoop(const SwapLoop&) = delete;
    SwapLoop& operator=(const SwapLoop&) = delete;

    bool running() const { return swaps_.load() > 0; }
    std::uint64_t swaps() const { return swaps_.load(); }

    // Stops and joins; the names then stay as the last swap left them.
    void stop() {
        stop_.store(true);
        if (thread_.joinable()) thread_.join();
    }

private:
    std::filesystem::path a_;
    std::filesystem::path b_;
    std::atomic<bool> stop_{false};
    std::atomic<std::uint64_t> swaps_{0};
    std::thread thread_;
};

}  // namespace quenza::test
