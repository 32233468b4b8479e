#include "platform/worker_thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

namespace quenza::platform {
namespace {

std::atomic<int> g_vus{0};
std::string g_message;

void noter() {
    try {
        throw;
    } catch (const std::exception& e) {
        g_message = e.what();
    } catch (...) {
        g_message = "?";
    }
    ++g_vus;
}

// An exception out of a worker's body reaches the handler, which can read
// it, and the process goes on.
TEST(WorkerThread, EscapingExceptionGoesToTheHandlerAndTheProcessGoesOn) {
    g_vus = 0;
    set_worker_error_handler(&noter);
    std::thread t = start_worker_thread([] { throw std::runtime_error("disque absent"); });
    t.join();
    EXPECT_EQ(g_vus.load(), 1);
    EXPECT_EQ(g_message, "disque absent");

    std::thread u = start_worker_thread([] { throw 42; });
    u.join();
    EXPECT_EQ(g_vus.load(), 2);
    EXPECT_EQ(g_message, "?");

    bool fait = false;
    std::thread v = start_worker_thread([&] { fait = true; });
    v.join();
    EXPECT_TRUE(fait);
    EXPECT_EQ(g_vus.load(), 2);
    set_worker_error_handler(nullptr);
}

TEST(WorkerThread, WithoutAHandlerTheExceptionIsWrittenAndTheThreadEnds) {
    set_worker_error_handler(nullptr);
    testing::internal::CaptureStderr();
    std::thread t = start_worker_thread([] { throw std::runtime_error("sans gestionnaire"); });
    t.join();
    EXPECT_NE(testing::internal::GetCapturedStderr().find("sans gestionnaire"), std::string::npos);
}

// A gate the test opens; the bodies of the set wait on it.
class Gate {
public:
    void open() {
        {
            std::lock_guard lock(m_);
            open_ = true;
        }
        cv_.notify_all();
    }
    void wait() {
        std::unique_lock lock(m_);
        cv_.wait(lock, [this] { return open_; });
    }

private:
    std::mutex m_;
    std::condition_variable cv_;
    bool open_ = false;
};

// Polls `done` for at most ten seconds: a loaded machine may be slow, never
// stuck.
template <class F>
bool eventually(F done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// A thread that ended is joined as soon as the set is asked, by a count or
// by the next start, whether its body returned or threw; one still running
// is not.
TEST(WorkerThreads, EndedThreadsAreJoinedAndRunningOnesKept) {
    set_worker_error_handler([] {});
    auto gate = std::make_shared<Gate>();
    WorkerThreads set;
    ASSERT_TRUE(set.start([gate] { gate->wait(); }).ok);
    ASSERT_TRUE(set.start([] {}).ok);
    ASSERT_TRUE(set.start([] { throw std::runtime_error("lecture impossible"); }).ok);
    EXPECT_TRUE(eventually([&] { return set.running() == 1; }));
    EXPECT_EQ(set.running(), 1u);

    ASSERT_TRUE(set.start([] {}).ok);
    EXPECT_TRUE(eventually([&] { return set.running() == 1; }));
    gate->open();
    EXPECT_TRUE(eventually([&] { return set.running() == 0; }));
    set_worker_error_handler(nullptr);
}

// A closed set starts nothing, and a thread that could not be started is a
// failure that says why, not an exception; neither is counted.
TEST(WorkerThreads, ARefusedStartRunsNothingAndSaysWhy) {
    struct Case {
        const char* name;
        bool close;
        WorkerThreads::Starter starter;
    };
    const std::vector<Case> cases{
        {"closed", true, {}},
        {"no thread left", false,
         [](std::function<void()>) -> std::thread {
             throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
         }},
        {"an empty thread", false, [](std::function<void()>) { return std::thread(); }},
    };
    for (const Case& c : cases) {
        WorkerThreads set;
        if (c.starter) set.set_starter(c.starter);
        if (c.close) set.close();
        std::atomic<bool> ran{false};
        const Status s = set.start([&] { ran = true; });
        EXPECT_FALSE(s.ok) << c.name;
        EXPECT_FALSE(s.message.empty()) << c.name;
        set.join_all();
        EXPECT_FALSE(ran.load()) << c.name;
        EXPECT_EQ(set.running(), 0u) << c.name;
    }
}

// The bounded exit joins every thread that ends within the bound and says
// so; nothing is told.
TEST(WorkerThreads, TheExitJoinsThreadsThatEndWithinTheBound) {
    WorkerThreads set;
    auto gate = std::make_shared<Gate>();
    std::atomic<int> ended{0};
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(set.start([gate, &ended] {
            gate->wait();
            ++ended;
        }).ok);
    }
    gate->open();
    int told = 0;
    EXPECT_TRUE(set.join_for(std::chrono::seconds(30), [&] { ++told; }));
    EXPECT_EQ(ended.load(), 3);
    EXPECT_EQ(told, 0);
    EXPECT_EQ(set.running(), 0u);
}

// When a thread still runs at the bound the caller hears it once, while the
// thread still waits, then it is let go: the exit returns, and the thread
// ends later on its own with what it owns (ASan sees any use of freed
// memory).
TEST(WorkerThreads, AThreadStillRunningAtTheBoundIsToldOnceThenLetGo) {
    auto gate = std::make_shared<Gate>();
    auto after = std::make_shared<std::atomic<bool>>(false);
    auto ended_before_told = std::make_shared<std::atomic<bool>>(false);
    int told = 0;
    {
        WorkerThreads set;
        for (int i = 0; i < 2; ++i) {
            ASSERT_TRUE(set.start([gate, after] {
                gate->wait();
                after->store(true);
            }).ok);
        }
        ASSERT_TRUE(set.start([] {}).ok);
        EXPECT_FALSE(set.join_for(std::chrono::milliseconds(20), [&] {
            ++told;
            ended_before_told->store(after->load());
        }));
        EXPECT_EQ(set.running(), 0u);
    }
    EXPECT_EQ(told, 1);
    EXPECT_FALSE(ended_before_told->load());
    gate->open();
    EXPECT_TRUE(eventually([&] { return gate.use_count() == 1; }));
    EXPECT_TRUE(after->load());
}

// Closing refuses later starts but waits for nothing; the join waits for
// every thread started before.
TEST(WorkerThreads, JoinAllWaitsForEveryThreadStartedBefore) {
    WorkerThreads set;
    auto gate = std::make_shared<Gate>();
    std::atomic<int> ended{0};
    for (int i = 0; i < 4; ++i) {
        ASSERT_TRUE(set.start([gate, &ended] {
            gate->wait();
            ++ended;
        }).ok);
    }
    set.close();
    EXPECT_FALSE(set.start([] {}).ok);
    EXPECT_EQ(ended.load(), 0);
    std::thread opener([gate] { gate->open(); });
    set.join_all();
    opener.join();
    EXPECT_EQ(ended.load(), 4);
}

// Waiting for the threads' end neither joins nor lets go: one still running
// at the deadline is still joined by the set's end, so what its body uses
// stays alive until then.
TEST(WorkerThreads, WaitingForTheEndLeavesAThreadStillRunningToTheSet) {
    Gate gate;
    std::atomic<bool> ended{false};
    {
        WorkerThreads set;
        ASSERT_TRUE(set.start([] {}).ok);
        ASSERT_TRUE(set.start([&] {
            gate.wait();
            ended.store(true);
        }).ok);
        EXPECT_FALSE(set.ended_by(std::chrono::steady_clock::now() + std::chrono::milliseconds(20)));
        EXPECT_EQ(set.running(), 1u);
        std::thread opener([&] { gate.open(); });
        EXPECT_TRUE(set.ended_by(std::chrono::steady_clock::now() + std::chrono::seconds(30)));
        opener.join();
    }
    EXPECT_TRUE(ended.load());
    WorkerThreads idle;
    EXPECT_TRUE(idle.ended_by(std::chrono::steady_clock::time_point{}));
}

}  // namespace
}  // namespace quenza::platform
