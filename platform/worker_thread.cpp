#include "platform/worker_thread.h"

#include <atomic>
#include <cstdio>
#include <exception>
#include <string>

namespace quenza::platform {

namespace {

std::atomic<WorkerErrorHandler> g_handler{nullptr};

void default_handler() {
    std::string text = "exception";
    try {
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
            try {
                const WorkerErrorHandler h = g_handler.load();
                (h ? h : default_handler)();
            } catch (...) {
                // A failing handler must not end the process.
            }
        }
    };
}

std::thread start_worker_thread(std::function<void()> body) { return std::thread(guarded_worker_body(std::move(body))); }

}  // namespace quenza::platform
