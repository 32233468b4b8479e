#pragma once

// Returns of file and network boundaries: success, a payload and a
// user-facing message, instead of exceptions.

#include <string>
#include <utility>

namespace quenza {

template <class T>
struct Result {
    bool ok = false;
    T payload{};
    std::string message;

    static Result success(T value, std::string msg = {}) { return Result{true, std::move(value), std::move(msg)}; }
    static Result failure(std::string msg, T value = T{}) { return Result{false, std::move(value), std::move(msg)}; }
    explicit operator bool() const { return ok; }
};

// The (ok, message) form.
struct Status {
    bool ok = false;
    std::string message;

    static Status success(std::string msg = {}) { return Status{true, std::move(msg)}; }
    static Status failure(std::string msg) { return Status{false, std::move(msg)}; }
    explicit operator bool() const { return ok; }
};

}  // namespace quenza
