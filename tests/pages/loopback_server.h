/*
 * Runs a small HTTP peer on its own thread so that a test can talk to a real socket. The
 * constructor binds and listens before the thread starts, so url() can be used as soon as the
 * object exists. The thread takes one connection, reads a request, publishes it under the mutex
 * for request(), and then replies or holds the line open. The destructor raises the flag that the
 * waiting loops poll, then joins.
 */
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>

namespace quenza::test {

// A one-connection HTTP server on 127.0.0.1 that answers with a fixed
// reply, or keeps the connection open without answering when the reply is
// empty. Every wait is bounded.
class LoopbackServer {
public:
    explicit LoopbackServer(std::string reply) : reply_(std::move(reply)) {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // Port 0 lets the kernel pick a free port, which getsockname reads back below.
        a.sin_port = 0;
        ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(fd_, 1);
        socklen_t len = sizeof a;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
        thread_ = std::thread([this] { serve(); });
    }
    ~LoopbackServer() {
        // Raised before the join, because the thread may be in a loop that ends early only on this
        // flag.
        stop_ = true;
        thread_.join();
        ::close(fd_);
    }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/form"; }
    // Returns a copy, empty until serve() has finished reading.
    std::string request() {
        std::lock_guard l(m_);
        return request_;
    }

private:
    bool wait_readable(int fd) {
        for (int i = 0; i < 1000 && !stop_; ++i) {  // at most about 10 s
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 10) > 0) return true;
        }
        return false;
    }
    void serve() {
        if (!wait_readable(fd_)) return;
        const int c = ::accept(fd_, nullptr, nullptr);
        if (c < 0) return;
        std::string req;
        char buf[4096];
        while (wait_readable(c)) {
            const auto n = ::recv(c, buf, sizeof buf, 0);
            if (n <= 0) break;
            req.append(buf, static_cast<size_t>(n));
            const auto end = req.find("\r\n\r\n");
            if (end == std::string::npos) continue;
            const auto cl = req.find("Content-Length: ");
            // 16 is the length of "Content-Length: ". With end at 100 and a length of 20, reading
            // goes on until 124 bytes are held; without the header the request ends at the blank
            // line.
            const size_t want = cl == std::string::npos ? 0 : std::stoul(req.substr(cl + 16));
            if (req.size() >= end + 4 + want) break;
        }
        {
            std::lock_guard l(m_);
            request_ = req;
        }
        if (!reply_.empty()) {
            ::send(c, reply_.data(), reply_.size(), MSG_NOSIGNAL);
        } else {
            while (!stop_) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        ::close(c);
    }

    std::string reply_;
    int fd_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::mutex m_;
    std::string request_;
    std::thread thread_;
};

inline std::string http(int status, const std::string& body) {
    // The length is in bytes: a body of {} gives Content-Length: 2.
    return "HTTP/1.1 " + std::to_string(status) + " X\r\nContent-Type: application/json\r\nContent-Length: " +
           std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
}

}  // namespace quenza::test
