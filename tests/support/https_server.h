#pragma once

// An HTTPS server on 127.0.0.1 for tests of network code, so that they run
// with certificate verification on. It makes a fresh key and a self-signed
// certificate (for 127.0.0.1 and localhost) at construction; a client
// trusts it by giving `ca_pem()` as its only authority, and refuses it
// otherwise. It serves one connection at a time on its own thread, answers
// each request by the reply routed to its path (404 for others), closes the
// connection after each answer, and records every request it read. Every
// wait is bounded and the destructor stops and joins the thread.

#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>
#include <atomic>
#include <condition_variable>

namespace quenza::test {

struct ReceivedRequest {
    std::string method;  // "GET", "POST"...
    std::string path;    // as sent, query included
    std::vector<std::pair<std::string, std::string>> headers;  // in order, names as sent
    std::string body;

    // The first header of that name, letter case ignored; nullopt if none.
    std::optional<std::string> header(const std::string& name) const;
};

struct HttpsReply {
    int status = 200;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    // The "Content-Length" sent: the body's size unless set; none at all when
    // `no_length` (the body then ends when the connection closes).
    std::optional<std::uint64_t> announced_length;
    bool no_length = false;
    // When set, the body is sent one byte per interval, endlessly (the body
    // text repeats) until the client goes or the server stops.
    std::chrono::milliseconds drip{0};
    // Reads the request and never answers, until the client goes or the
    // server stops.
    bool silent = false;

    static HttpsReply text(int status, std::string body, std::string content_type = "application/json");
    static HttpsReply redirect(std::string location, int status = 302);
    static HttpsReply slow_drip(std::chrono::milliseconds interval);
    static HttpsReply no_answer();
};

class HttpsServer {
public:
    HttpsServer();
    ~HttpsServer();
    HttpsServer(const HttpsServer&) = delete;
    HttpsServer& operator=(const HttpsServer&) = delete;

    // The reply for requests to `path` (query ignored), replacing an earlier one.
    void route(const std::string& path, HttpsReply reply);

    int port() const { return port_; }
    // "https://127.0.0.1:<port>" followed by `path`.
    std::string url(const std::string& path = "/") const;
    // The certificate in PEM form, to trust this server alone.
    const std::string& ca_pem() const { return cert_pem_; }

    // Every request read so far, oldest first.
    std::vector<ReceivedRequest> requests() const;
    // Waits (at most `limit`) until `count` requests were read.
    bool wait_for_requests(std::size_t count, std::chrono::milliseconds limit = std::chrono::seconds(20)) const;

private:
    void serve();
    void handle(int fd);

    struct Tls;
    Tls* tls_ = nullptr;
    std::string cert_pem_;
    int listen_fd_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    mutable std::mutex m_;
    mutable std::condition_variable cv_;
    std::map<std::string, HttpsReply> routes_;
    std::vector<ReceivedRequest> requests_;
    std::thread thread_;
};

}  // namespace quenza::test
