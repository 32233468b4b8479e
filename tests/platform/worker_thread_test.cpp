#include "platform/worker_thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <string>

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

}  // namespace
}  // namespace quenza::platform
