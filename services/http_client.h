#pragma once

// The program's one HTTP client: a few small HTTPS calls (support messages,
// incident reports, usage events, the update manifest and its installer).
//
// Every call:
// - talks HTTPS only: an address of another scheme is refused before any
//   network access, and a redirect (followed only when asked) never leaves
//   HTTPS;
// - verifies the server's certificate and host name, always; `ca_pem` lets a
//   test trust its own loopback server instead of the system's authorities;
// - blocks until done, so it is meant for worker threads; calls on several
//   threads at once are safe (each has its own handle; the library's global
//   set-up runs once);
// - returns an HttpResult and never throws (an exception thrown by a hook
//   ends the call as a Client failure).
//
// Failures are kinds, not texts: callers choose the words the user sees;
// `message` is the client's own short text for logs and diagnostics.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quenza::services {

enum class HttpError {
    None,          // an answer came (of any status: see HttpResult::status)
    NotHttps,      // the address is not https://, or a redirect left HTTPS
    BadRequest,    // an address or header the client cannot send as given
    Connect,       // name resolution or connection failed
    Tls,           // TLS failed or the certificate did not verify
    Timeout,       // connecting, the overall deadline or a stall ran out
    TooLarge,      // the body passed the size cap while arriving
    TooLargeAnnounced,  // "Content-Length" above the cap; nothing was read or written
    Status,        // download only: the final status was not 2xx; nothing written
    Refused,       // download only: a hook refused the data; nothing kept
    File,          // download only: creating, writing, syncing or moving the file failed
    Cancelled,     // the caller's cancel flag was raised
    Transport,     // any other failure on the way (broken reply, reset connection)
    Client,        // the client itself failed (set-up, memory, a throwing hook)
};

struct HttpResult {
    HttpError error = HttpError::None;
    long status = 0;       // final HTTP status when an answer came, else 0
    std::string body;      // the reply body (request calls; empty for downloads)
    std::string message;   // the client's text when error != None, else ""

    // An answer came, whatever its status.
    bool answered() const { return error == HttpError::None; }
    // An answer came with a status from 200 to 299.
    bool success() const { return answered() && status >= 200 && status <= 299; }
};

// Request headers as (name, value) pairs; a name or value holding a line
// break makes the call fail with BadRequest.
using HttpHeaders = std::vector<std::pair<std::string, std::string>>;

struct HttpOptions {
    // Longest wait for the connection (TCP and TLS) to be set up.
    std::chrono::milliseconds connect_timeout{10000};
    // Longest time for the whole call; zero means none.
    std::chrono::milliseconds deadline{0};
    // Longest time without any byte arriving, in whole seconds (rounded up);
    // zero means none. For long downloads that must not hang forever.
    std::chrono::milliseconds stall_timeout{0};
    // Largest body accepted, after any content decoding; a larger one is
    // refused (TooLargeAnnounced when the server says so up front, TooLarge
    // once passed).
    std::uint64_t max_body_bytes = 1u << 20;
    // Follows up to 5 redirects, each to HTTPS only. Off: a 3xx is the
    // answer. Never turn it on for a POST that must not be sent elsewhere.
    bool follow_redirects = false;
    // PEM text of the only authorities trusted for this call, replacing the
    // system's; empty keeps the system's. For tests against a loopback
    // server: verification itself is never switched off.
    std::string ca_pem;
    // Raised by another thread, it stops the call at the next check
    // (about once per second, or at each block of data): Cancelled.
    const std::atomic<bool>* cancel = nullptr;
};

// One GET of `url`; the body is kept in the result.
HttpResult http_get(const std::string& url, const HttpHeaders& headers, const HttpOptions& options);

// One POST of `body` (sent as it is: set "Content-Type" among `headers`);
// the reply body is kept in the result.
HttpResult http_post(const std::string& url, const HttpHeaders& headers, std::string_view body,
                     const HttpOptions& options);

// The same POST with a JSON body: adds "Content-Type: application/json".
HttpResult http_post_json(const std::string& url, HttpHeaders headers, std::string_view json_text,
                          const HttpOptions& options);

// Hooks of a streamed download. Each may be empty.
struct DownloadHooks {
    // Called with each block of the body as it arrives, before it is
    // written; false refuses the download (Refused).
    std::function<bool(std::string_view block)> on_block;
    // Called once the whole body is on the disk (flushed and synced),
    // before it is moved onto the target; false refuses it (Refused).
    std::function<bool()> accept;
};

// Where a streamed download goes.
struct DownloadTarget {
    std::filesystem::path path;
    // Replace a file already at `path`; off, an existing file there fails
    // the download (File) and stays as it was.
    bool replace_existing = false;
};

// The partial file of a download to `target`: `target` with ".part"
// appended, in the same folder.
std::filesystem::path download_partial_path(const std::filesystem::path& target);

// One GET of `url` streamed to the disk, the body never held whole. The
// bytes go to the partial file (a leftover one from an earlier attempt is
// replaced; a link there is removed, never followed), are synced, offered to
// `hooks.accept`, then renamed onto the target and the folder synced. The
// folder is opened once and its names used from there; the file stays open
// until it is in place, and one that another program put at the partial
// name meanwhile is never moved onto the target (File). The
// partial file is created only when a 2xx answer starts (so a refused size,
// a 404 or a connection failure create nothing) and is removed on every
// failure: the target only ever changes to a complete, accepted body.
// `options.max_body_bytes` caps the body. On success `body` is empty.
HttpResult http_download(const std::string& url, const HttpHeaders& headers, const DownloadTarget& target,
                         const HttpOptions& options, const DownloadHooks& hooks = {});

// True when `url` starts with "https://", letter case ignored.
bool is_https_url(std::string_view url);

}  // namespace quenza::services
