/*
 * Runs an HTTPS server on loopback whose answers a test sets beforehand by path. The constructor
 * builds key, certificate, TLS context and listening socket, then starts a thread in serve(),
 * which hands one accepted socket at a time to handle(). There the request is read through
 * Connection and parsed, then recorded and matched to a reply before anything is answered. The
 * test's threads and the server thread share routes_ and requests_ under m_, and cv_ wakes those
 * waiting for requests. stop_ ends the waiting loops, so the destructor can join the thread before
 * it frees what the thread uses.
 */
#include "support/https_server.h"

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <csignal>
#include <stdexcept>

namespace quenza::test {

namespace {

using Clock = std::chrono::steady_clock;

// How long one step of a connection may wait for the client.
constexpr auto kStepLimit = std::chrono::seconds(10);

// The four-iterator form of std::equal makes names of different lengths unequal. The casts matter
// because std::tolower is undefined for negative char values.
bool same_name(const std::string& a, const std::string& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
    });
}

void check(bool ok, const char* what) {
    if (!ok) throw std::runtime_error(std::string("test HTTPS server: ") + what);
}

void add_extension(X509* cert, int nid, const char* value) {
    X509V3_CTX ctx;
    // The certificate is its own issuer, so it is passed as both issuer and subject. The "hash"
    // key identifier is computed from the subject's public key, which must be set before this is
    // called.
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, cert, cert, nullptr, nullptr, 0);
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    check(ext != nullptr, "certificate extension");
    X509_add_ext(cert, ext, -1);
    // X509_add_ext stores a copy, so this one stays ours to free.
    X509_EXTENSION_free(ext);
}

std::string reason(int status) {
    switch (status) {
        case 200: return "OK";
        case 201: return "Created";
        case 301: return "Moved Permanently";
        case 302: return "Found";
        case 404: return "Not Found";
        case 500: return "Internal Server Error";
        default: return "Status";
    }
}

}  // namespace

struct HttpsServer::Tls {
    SSL_CTX* ctx = nullptr;
    ~Tls() { SSL_CTX_free(ctx); }
};

std::optional<std::string> ReceivedRequest::header(const std::string& name) const {
    for (const auto& [n, v] : headers) {
        if (same_name(n, name)) return v;
    }
    return std::nullopt;
}

HttpsReply HttpsReply::text(int status, std::string body, std::string content_type) {
    HttpsReply r;
    r.status = status;
    r.body = std::move(body);
    if (!content_type.empty()) r.headers.emplace_back("Content-Type", std::move(content_type));
    return r;
}

// The body stays empty, so handle() announces a length of 0 and the client has only the Location
// to go by.
HttpsReply HttpsReply::redirect(std::string location, int status) {
    HttpsReply r;
    r.status = status;
    r.headers.emplace_back("Location", std::move(location));
    return r;
}

// The interval must be above zero: handle() takes its drip branch only then, and would otherwise
// send the single "x" and close.
HttpsReply HttpsReply::slow_drip(std::chrono::milliseconds interval) {
    HttpsReply r;
    r.body = "x";
    r.no_length = true;
    r.drip = interval;
    return r;
}

HttpsReply HttpsReply::no_answer() {
    HttpsReply r;
    r.silent = true;
    return r;
}

HttpsServer::HttpsServer() {
    // A client that hangs up mid-answer must not kill the test process.
    std::signal(SIGPIPE, SIG_IGN);

    EVP_PKEY* key = EVP_EC_gen("P-256");
    check(key != nullptr, "key");
    X509* cert = X509_new();
    check(cert != nullptr, "certificate");
    // The field counts from zero, so 2 means X.509 v3, the version that allows extensions.
    X509_set_version(cert, 2);
    std::uint32_t serial = 0;
    RAND_bytes(reinterpret_cast<unsigned char*>(&serial), sizeof serial);
    // Masking to 31 bits and adding 1 keeps the serial between 1 and 2^31, never zero or negative.
    ASN1_INTEGER_set(X509_get_serialNumber(cert), static_cast<long>(serial & 0x7fffffff) + 1);
    // Valid from an hour ago, so that a small clock difference does not make the certificate "not
    // yet valid".
    X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert), 24 * 3600);
    X509_set_pubkey(cert, key);
    X509_NAME* name = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("QUENZA loopback"),
                               -1, -1, 0);
    X509_set_issuer_name(cert, name);
    add_extension(cert, NID_basic_constraints, "critical,CA:TRUE");
    add_extension(cert, NID_key_usage, "critical,digitalSignature,keyCertSign");
    add_extension(cert, NID_ext_key_usage, "serverAuth");
    add_extension(cert, NID_subject_key_identifier, "hash");
    add_extension(cert, NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost");
    // The signature covers all the fields and extensions above, so it must come after the last of
    // them.
    check(X509_sign(cert, key, EVP_sha256()) > 0, "signature");

    BIO* mem = BIO_new(BIO_s_mem());
    PEM_write_bio_X509(mem, cert);
    char* data = nullptr;
    const long len = BIO_get_mem_data(mem, &data);
    cert_pem_.assign(data, static_cast<std::size_t>(len));
    BIO_free(mem);

    tls_ = new Tls;
    tls_->ctx = SSL_CTX_new(TLS_server_method());
    check(tls_->ctx != nullptr, "context");
    check(SSL_CTX_use_certificate(tls_->ctx, cert) == 1, "use certificate");
    check(SSL_CTX_use_PrivateKey(tls_->ctx, key) == 1, "use key");
    // The context holds its own references to both, so the local ones can go.
    X509_free(cert);
    EVP_PKEY_free(key);

    listen_fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    check(listen_fd_ >= 0, "socket");
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the kernel pick a free port, so servers in parallel tests do not clash;
    // getsockname() then tells which one it was.
    a.sin_port = 0;
    check(::bind(listen_fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0, "bind");
    check(::listen(listen_fd_, 8) == 0, "listen");
    socklen_t alen = sizeof a;
    ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&a), &alen);
    port_ = ntohs(a.sin_port);
    // Started last, since serve() uses the socket and the context. The socket already listens, so
    // a client may connect as soon as the constructor returns.
    thread_ = std::thread([this] { serve(); });
}

// The order matters: the thread still uses the socket and the TLS context until join() returns.
HttpsServer::~HttpsServer() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    ::close(listen_fd_);
    delete tls_;
}

// The lookup drops the query, so a `path` containing '?' would never match. A reply already being
// sent is a copy and does not change.
void HttpsServer::route(const std::string& path, HttpsReply reply) {
    std::lock_guard l(m_);
    routes_[path] = std::move(reply);
}

std::string HttpsServer::url(const std::string& path) const {
    return "https://127.0.0.1:" + std::to_string(port_) + path;
}

std::vector<ReceivedRequest> HttpsServer::requests() const {
    std::lock_guard l(m_);
    return requests_;
}

bool HttpsServer::wait_for_requests(std::size_t count, std::chrono::milliseconds limit) const {
    std::unique_lock l(m_);
    // The count covers all requests since construction, not just those arriving during the wait;
    // if enough were already read, this returns at once.
    return cv_.wait_for(l, limit, [&] { return requests_.size() >= count; });
}

void HttpsServer::serve() {
    while (!stop_) {
        pollfd p{listen_fd_, POLLIN, 0};
        // The 20 ms timeout is what lets an idle server notice stop_.
        if (::poll(&p, 1, 20) <= 0) continue;
        // The listening socket is non-blocking, so a client that vanished after poll() cannot
        // leave the thread stuck here.
        const int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0) continue;
        handle(fd);
        ::close(fd);
    }
}

namespace {

// One TLS connection on a non-blocking socket: each call waits in short
// polls so that the server's stop is seen, and gives up after kStepLimit.
class Connection {
public:
    Connection(SSL_CTX* ctx, int fd, const std::atomic<bool>& stop) : fd_(fd), stop_(stop) {
        ssl_ = SSL_new(ctx);
        // SSL_set_fd leaves the descriptor's ownership alone: SSL_free does not close it, serve()
        // does.
        SSL_set_fd(ssl_, fd);
    }
    ~Connection() { SSL_free(ssl_); }

    bool accept() {
        return run([&] { return SSL_accept(ssl_); });
    }
    // Reads some bytes; false when the client is gone or nothing came in time.
    bool read(std::string& out) {
        char buf[16384];
        int n = 0;
        const bool ok = run([&] { return n = SSL_read(ssl_, buf, sizeof buf); });
        if (ok && n > 0) out.append(buf, static_cast<std::size_t>(n));
        return ok && n > 0;
    }
    bool write(std::string_view data) {
        while (!data.empty()) {
            int n = 0;
            // `data` moves on only after a success, so a retry inside run() repeats the same
            // pointer and length, as OpenSSL requires after a would-block.
            if (!run([&] { return n = SSL_write(ssl_, data.data(), static_cast<int>(data.size())); })) return false;
            data.remove_prefix(static_cast<std::size_t>(n));
        }
        return true;
    }
    void shutdown() { SSL_shutdown(ssl_); }
    // Waits up to `d`; false when the client hung up (or sent more) meanwhile.
    bool idle(std::chrono::milliseconds d) {
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(d.count())) > 0) {
            char c;
            const int n = SSL_read(ssl_, &c, 1);
            // Readable bytes may be only part of a TLS record or a handshake message; WANT_READ
            // then means the client is still there.
            if (n <= 0 && SSL_get_error(ssl_, n) != SSL_ERROR_WANT_READ) return false;
        }
        return !stop_;
    }
    bool stopping() const { return stop_; }

private:
    // Repeats `op` until it returns a positive value, polling for the direction OpenSSL asks for,
    // since a read may need to write and the reverse. The limit starts afresh on each call, so it
    // bounds one step and not the whole connection.
    template <class Op>
    bool run(Op op) {
        const auto until = Clock::now() + kStepLimit;
        while (!stop_ && Clock::now() < until) {
            const int r = op();
            if (r > 0) return true;
            const int e = SSL_get_error(ssl_, r);
            short events = 0;
            if (e == SSL_ERROR_WANT_READ) {
                events = POLLIN;
            } else if (e == SSL_ERROR_WANT_WRITE) {
                events = POLLOUT;
            } else {
                // The error queue belongs to the thread, and SSL_get_error consults it; a leftover
                // entry could make the next connection's would-block look like a failure.
                ERR_clear_error();
                return false;
            }
            pollfd p{fd_, events, 0};
            ::poll(&p, 1, 20);
        }
        return false;
    }

    SSL* ssl_ = nullptr;
    int fd_;
    const std::atomic<bool>& stop_;
};

// Takes the head without its final blank line. For "GET /a HTTP/1.1", sp1 is 3 and sp2 is 6, so
// the path is the 2 characters from index 4.
bool parse_head(const std::string& head, ReceivedRequest& req) {
    std::size_t pos = head.find("\r\n");
    const std::string line = head.substr(0, pos);
    const auto sp1 = line.find(' ');
    const auto sp2 = line.find(' ', sp1 + 1);
    if (sp1 == std::string::npos || sp2 == std::string::npos) return false;
    req.method = line.substr(0, sp1);
    req.path = line.substr(sp1 + 1, sp2 - sp1 - 1);
    // `pos` stands on the line break before the next header, hence the + 2; it becomes npos after
    // the last one. Lines without a colon are skipped.
    while (pos != std::string::npos && pos + 2 < head.size()) {
        const auto next = head.find("\r\n", pos + 2);
        const std::string h = head.substr(pos + 2, next == std::string::npos ? std::string::npos : next - pos - 2);
        pos = next;
        const auto colon = h.find(':');
        if (colon == std::string::npos) continue;
        std::string value = h.substr(colon + 1);
        value.erase(0, value.find_first_not_of(' '));
        req.headers.emplace_back(h.substr(0, colon), value);
    }
    return true;
}

}  // namespace

void HttpsServer::handle(int fd) {
    Connection conn(tls_->ctx, fd, stop_);
    // A client that refuses the certificate ends here.
    if (!conn.accept()) return;

    std::string data;
    // Reads come in arbitrary pieces, so `data` may already hold some of the body when the blank
    // line is found.
    std::size_t head_end = std::string::npos;
    while ((head_end = data.find("\r\n\r\n")) == std::string::npos) {
        if (!conn.read(data)) return;
    }
    ReceivedRequest req;
    if (!parse_head(data.substr(0, head_end), req)) return;
    std::size_t want = 0;
    if (auto cl = req.header("Content-Length")) want = std::stoul(*cl);
    // Such a client holds its body back until it gets this interim answer, so it must go out
    // before the body is awaited.
    if (auto ex = req.header("Expect"); ex && same_name(*ex, "100-continue")) {
        if (!conn.write("HTTP/1.1 100 Continue\r\n\r\n")) return;
    }
    // With head_end at 60 and a Content-Length of 5, this reads on until 69 bytes are there: 4 for
    // the blank line, 5 for the body.
    while (data.size() < head_end + 4 + want) {
        if (!conn.read(data)) return;
    }
    req.body = data.substr(head_end + 4, want);

    const std::string route_path = req.path.substr(0, req.path.find('?'));
    HttpsReply reply = HttpsReply::text(404, "", "");
    {
        std::lock_guard l(m_);
        // Recorded before the answer goes out, so a client that has its reply can count on
        // requests() holding the request.
        requests_.push_back(req);
        if (auto it = routes_.find(route_path); it != routes_.end()) reply = it->second;
    }
    cv_.notify_all();

    if (reply.silent) {
        while (conn.idle(std::chrono::milliseconds(20))) {
        }
        return;
    }
    std::string head = "HTTP/1.1 " + std::to_string(reply.status) + " " + reason(reply.status) + "\r\n";
    for (const auto& [n, v] : reply.headers) head += n + ": " + v + "\r\n";
    if (!reply.no_length) {
        // An announced_length above the body's size makes the connection end early, which the
        // client sees as a cut-off body.
        head += "Content-Length: " + std::to_string(reply.announced_length.value_or(reply.body.size())) + "\r\n";
    }
    head += "Connection: close\r\n\r\n";
    if (reply.drip.count() > 0) {
        if (!conn.write(head)) return;
        // The index wraps round: a body "ab" goes out as a, b, a, b. An empty body ends at once,
        // which also keeps the modulo from dividing by zero.
        for (std::size_t i = 0; !reply.body.empty(); ++i) {
            if (!conn.write(std::string_view(&reply.body[i % reply.body.size()], 1))) return;
            if (!conn.idle(reply.drip)) return;
        }
        return;
    }
    if (!conn.write(head + reply.body)) return;
    // Sends the TLS close notice, by which a client can tell a finished body without a length from
    // a broken connection.
    conn.shutdown();
}

}  // namespace quenza::test
