#pragma once

// A read that must not wait on a pipe put in a file's place.

#include <chrono>
#include <filesystem>
#include <future>
#include <optional>
#include <utility>

#include <fcntl.h>
#include <unistd.h>

namespace quenza::test {

// What `read()` gives, run on a thread of its own; nullopt when it has not
// returned within `limit`. Then a writer is opened once on the pipe at
// `pipe`, so that a reader stuck on it returns before the test goes on.
template <typename Read>
auto unless_it_waits_on(const std::filesystem::path& pipe, Read read,
                        std::chrono::seconds limit = std::chrono::seconds(10)) -> std::optional<decltype(read())> {
    auto running = std::async(std::launch::async, std::move(read));
    if (running.wait_for(limit) == std::future_status::ready) {
        return running.get();
    }
    const int w = ::open(pipe.c_str(), O_WRONLY | O_NONBLOCK);
    if (w >= 0) {
        ::close(w);
    }
    running.wait();
    return std::nullopt;
}

}  // namespace quenza::test
