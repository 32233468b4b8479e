#include "services/http_client.h"

#include "platform/os.h"
#include "sorting/durable_write.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace quenza::services {

namespace fs = std::filesystem;

namespace {

// The library's global set-up is not thread-safe; it runs once for the
// process, before the first handle is made on whichever thread.
bool curl_ready() {
    static std::once_flag once;
    static bool ok = false;
    std::call_once(once, [] { ok = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK; });
    return ok;
}

HttpResult failure(HttpError error, std::string message) {
    HttpResult r;
    r.error = error;
    r.message = std::move(message);
    return r;
}

bool has_line_break(std::string_view s) {
    return s.find_first_of("\r\n") != std::string_view::npos || s.find('\0') != std::string_view::npos;
}

bool same_name(std::string_view a, std::string_view b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
    });
}

// What one call collects while curl runs it.
struct Transfer {
    CURL* curl = nullptr;
    std::uint64_t cap = 0;
    std::uint64_t received = 0;
    bool first_block = true;
    std::string body;

    // Download mode.
    bool to_file = false;
    const DownloadHooks* hooks = nullptr;
    fs::path folder;
    std::string partial;  // names in `folder`
    std::string target;
    int dir = -1;
    int fd = -1;
    struct stat made {};  // the partial file as created
    bool created = false;

    // Why the write callback stopped the transfer.
    HttpError stopped = HttpError::None;
    std::string stop_message;
    const std::atomic<bool>* cancel = nullptr;

    void stop(HttpError e, std::string msg) {
        stopped = e;
        stop_message = std::move(msg);
    }
};

bool status_is_success(long status) { return status >= 200 && status <= 299; }

std::string errno_text(int err) { return std::error_code(err, std::generic_category()).message(); }

// The folder is opened once: every later step works on the names in it,
// whatever is put in its place or along its path meanwhile.
bool open_folder(Transfer& t) {
    if (t.dir >= 0) return true;
    t.dir = ::open(t.folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (t.dir < 0) {
        t.stop(HttpError::File, "cannot open the download folder: " + errno_text(errno));
        return false;
    }
    return true;
}

// Creates the partial file afresh: whatever stands at its name from an
// earlier attempt goes first (unlink removes a link itself, never what it
// points at), and the open refuses anything that appears there meanwhile.
bool create_partial(Transfer& t) {
    if (!open_folder(t)) return false;
    if (::unlinkat(t.dir, t.partial.c_str(), 0) != 0 && errno != ENOENT) {
        t.stop(HttpError::File, "cannot remove " + t.partial + ": " + errno_text(errno));
        return false;
    }
    t.fd = ::openat(t.dir, t.partial.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (t.fd < 0) {
        t.stop(HttpError::File, "cannot create " + t.partial + ": " + errno_text(errno));
        return false;
    }
    t.created = true;
    if (::fstat(t.fd, &t.made) != 0) {
        t.stop(HttpError::File, "cannot read " + t.partial + ": " + errno_text(errno));
        return false;
    }
    return true;
}

// The entry `name` of the folder is the file this download wrote (the
// descriptor still open, its number cannot have gone to another file).
bool is_our_file(const Transfer& t, const std::string& name) {
    struct stat st {};
    return ::fstatat(t.dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode) &&
           st.st_dev == t.made.st_dev && st.st_ino == t.made.st_ino;
}

bool write_all(Transfer& t, const char* p, std::size_t n) {
    while (n > 0) {
        const ssize_t w = ::write(t.fd, p, n);
        if (w < 0) {
            if (errno == EINTR) continue;
            t.stop(HttpError::File, "cannot write " + t.partial + ": " + errno_text(errno));
            return false;
        }
        p += w;
        n -= static_cast<std::size_t>(w);
    }
    return true;
}

// Returning anything but `len` makes curl end the call with a write error;
// `stopped` then says why.
std::size_t on_data(char* data, std::size_t size, std::size_t count, void* user) {
    auto& t = *static_cast<Transfer*>(user);
    const std::size_t len = size * count;
    try {
        if (t.first_block) {
            t.first_block = false;
            curl_off_t announced = -1;
            if (curl_easy_getinfo(t.curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced) == CURLE_OK &&
                announced >= 0 && static_cast<std::uint64_t>(announced) > t.cap) {
                t.stop(HttpError::TooLargeAnnounced, "announced body of " + std::to_string(announced) +
                                                         " bytes is over the limit of " + std::to_string(t.cap));
                return 0;
            }
            if (t.to_file) {
                long status = 0;
                curl_easy_getinfo(t.curl, CURLINFO_RESPONSE_CODE, &status);
                if (!status_is_success(status)) {
                    t.stop(HttpError::Status, "HTTP " + std::to_string(status));
                    return 0;
                }
                if (!create_partial(t)) return 0;
            }
        }
        if (len == 0) return 0;
        t.received += len;
        if (t.received > t.cap) {
            t.stop(HttpError::TooLarge, "body over the limit of " + std::to_string(t.cap) + " bytes");
            return 0;
        }
        if (!t.to_file) {
            t.body.append(data, len);
            return len;
        }
        if (t.hooks && t.hooks->on_block && !t.hooks->on_block(std::string_view(data, len))) {
            t.stop(HttpError::Refused, "download refused while arriving");
            return 0;
        }
        return write_all(t, data, len) ? len : 0;
    } catch (const std::exception& e) {
        t.stop(HttpError::Client, e.what());
    } catch (...) {
        t.stop(HttpError::Client, "unknown error");
    }
    return 0;
}

int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    const auto& t = *static_cast<const Transfer*>(user);
    return t.cancel && t.cancel->load() ? 1 : 0;
}

HttpError error_of(CURLcode rc) {
    switch (rc) {
        case CURLE_OK:
            return HttpError::None;
        case CURLE_UNSUPPORTED_PROTOCOL:
            // The address itself was checked: a redirect tried another scheme.
            return HttpError::NotHttps;
        case CURLE_URL_MALFORMAT:
            return HttpError::BadRequest;
        case CURLE_COULDNT_RESOLVE_PROXY:
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_CONNECT:
            return HttpError::Connect;
        case CURLE_OPERATION_TIMEDOUT:
            return HttpError::Timeout;
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_CERTPROBLEM:
        case CURLE_SSL_CIPHER:
        case CURLE_SSL_CACERT_BADFILE:
        case CURLE_SSL_ISSUER_ERROR:
        case CURLE_SSL_INVALIDCERTSTATUS:
        case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
        case CURLE_SSL_CRL_BADFILE:
        case CURLE_SSL_SHUTDOWN_FAILED:
        case CURLE_SSL_ENGINE_INITFAILED:
        case CURLE_SSL_ENGINE_NOTFOUND:
        case CURLE_SSL_ENGINE_SETFAILED:
        case CURLE_USE_SSL_FAILED:
            return HttpError::Tls;
        case CURLE_ABORTED_BY_CALLBACK:
            return HttpError::Cancelled;
        case CURLE_FILESIZE_EXCEEDED:
            return HttpError::TooLargeAnnounced;
        case CURLE_OUT_OF_MEMORY:
        case CURLE_FAILED_INIT:
        case CURLE_NOT_BUILT_IN:
        case CURLE_UNKNOWN_OPTION:
            return HttpError::Client;
        default:
            return HttpError::Transport;
    }
}

struct CurlDeleter {
    void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct SlistDeleter {
    void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

enum class Method { Get, Post };

// Removes the partial file when the download did not end in its move onto
// the target, and closes what the download held open.
struct PartialGuard {
    Transfer& t;
    bool kept = false;
    ~PartialGuard() {
        if (t.created && !kept) ::unlinkat(t.dir, t.partial.c_str(), 0);
        if (t.fd >= 0) ::close(t.fd);
        if (t.dir >= 0) ::close(t.dir);
    }
};

HttpResult perform(Method method, const std::string& url, const HttpHeaders& headers, std::string_view body,
                   const HttpOptions& options, Transfer& t) {
    if (!is_https_url(url)) return failure(HttpError::NotHttps, "only https:// addresses are used");
    if (has_line_break(url)) return failure(HttpError::BadRequest, "address holds a line break");
    for (const auto& [name, value] : headers) {
        if (name.empty() || has_line_break(name) || has_line_break(value) || name.find(':') != std::string::npos) {
            return failure(HttpError::BadRequest, "header cannot be sent as given");
        }
    }
    if (!curl_ready()) return failure(HttpError::Client, "HTTP client could not start");
    std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
    if (!curl) return failure(HttpError::Client, "HTTP client unavailable");
    CURL* c = curl.get();
    t.curl = c;
    t.cap = options.max_body_bytes;
    t.cancel = options.cancel;

    curl_slist* raw = nullptr;
    auto add = [&raw](const std::string& line) {
        // On failure the list so far is kept, and freed below.
        curl_slist* next = curl_slist_append(raw, line.c_str());
        if (next) raw = next;
        return next != nullptr;
    };
    bool added = true;
    for (const auto& [name, value] : headers) added = added && add(name + ": " + value);
    // No "Expect: 100-continue" pause before a larger body.
    if (method == Method::Post) added = added && add("Expect:");
    std::unique_ptr<curl_slist, SlistDeleter> list(raw);
    if (!added) return failure(HttpError::Client, "out of memory");

    char errbuf[CURL_ERROR_SIZE] = {0};
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errbuf);
    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "https");
    curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, options.follow_redirects ? 1L : 0L);
    curl_easy_setopt(c, CURLOPT_MAXREDIRS, 5L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_blob blob{};
    if (!options.ca_pem.empty()) {
        blob.data = const_cast<char*>(options.ca_pem.data());
        blob.len = options.ca_pem.size();
        blob.flags = CURL_BLOB_COPY;
        curl_easy_setopt(c, CURLOPT_CAINFO_BLOB, &blob);
        // Only the given authorities: no system folder of certificates.
        curl_easy_setopt(c, CURLOPT_CAPATH, nullptr);
    }
    // Worker threads: no signal for time-outs of name resolution.
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(std::max<long long>(1, options.connect_timeout.count())));
    if (options.deadline.count() > 0) {
        curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(options.deadline.count()));
    }
    if (options.stall_timeout.count() > 0) {
        const long seconds = static_cast<long>((options.stall_timeout.count() + 999) / 1000);
        curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, seconds);
    }
    if (list) curl_easy_setopt(c, CURLOPT_HTTPHEADER, list.get());
    if (method == Method::Post) {
        curl_easy_setopt(c, CURLOPT_POST, 1L);
        curl_easy_setopt(c, CURLOPT_POSTFIELDS, body.data());
        curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    } else {
        curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
    }
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, on_data);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &t);
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, on_progress);
    curl_easy_setopt(c, CURLOPT_XFERINFODATA, &t);

    const CURLcode rc = curl_easy_perform(c);
    HttpResult r;
    if (rc == CURLE_OK || t.stopped != HttpError::None) {
        curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &r.status);
    }
    if (t.stopped != HttpError::None) {
        r.error = t.stopped;
        r.message = t.stop_message;
        return r;
    }
    if (rc != CURLE_OK) {
        r.error = error_of(rc);
        r.status = 0;
        r.message = errbuf[0] ? std::string(errbuf) : std::string(curl_easy_strerror(rc));
        return r;
    }
    r.body = std::move(t.body);
    return r;
}

}  // namespace

bool is_https_url(std::string_view url) {
    constexpr std::string_view scheme = "https://";
    return url.size() >= scheme.size() && same_name(url.substr(0, scheme.size()), scheme);
}

HttpResult http_get(const std::string& url, const HttpHeaders& headers, const HttpOptions& options) {
    Transfer t;
    return perform(Method::Get, url, headers, {}, options, t);
}

HttpResult http_post(const std::string& url, const HttpHeaders& headers, std::string_view body,
                     const HttpOptions& options) {
    Transfer t;
    return perform(Method::Post, url, headers, body, options, t);
}

HttpResult http_post_json(const std::string& url, HttpHeaders headers, std::string_view json_text,
                          const HttpOptions& options) {
    const bool typed = std::any_of(headers.begin(), headers.end(),
                                   [](const auto& h) { return same_name(h.first, "Content-Type"); });
    if (!typed) headers.emplace_back("Content-Type", "application/json");
    return http_post(url, headers, json_text, options);
}

fs::path download_partial_path(const fs::path& target) {
    fs::path p = target;
    p += ".part";
    return p;
}

HttpResult http_download(const std::string& url, const HttpHeaders& headers, const DownloadTarget& target,
                         const HttpOptions& options, const DownloadHooks& hooks) {
    if (target.path.empty() || !target.path.has_filename()) {
        return failure(HttpError::File, "no file name to download to");
    }
    Transfer t;
    t.to_file = true;
    t.hooks = &hooks;
    t.folder = target.path.parent_path();
    if (t.folder.empty()) t.folder = ".";
    t.partial = download_partial_path(target.path).filename().string();
    t.target = target.path.filename().string();
    PartialGuard guard{t};

    HttpResult r = perform(Method::Get, url, headers, {}, options, t);
    if (!r.answered()) return r;
    if (!status_is_success(r.status)) {
        return failure(HttpError::Status, "HTTP " + std::to_string(r.status));
    }
    r.body.clear();
    try {
        // An empty body gives an empty file.
        if (!t.created && !create_partial(t)) return failure(t.stopped, t.stop_message);
        if (::fsync(t.fd) != 0) {
            return failure(HttpError::File, "cannot sync " + t.partial + ": " + errno_text(errno));
        }
        // The file stays open until it is in place: what was accepted is
        // what the target receives.
        if (hooks.accept && !hooks.accept()) return failure(HttpError::Refused, "download refused");
    } catch (const std::exception& e) {
        return failure(HttpError::Client, e.what());
    } catch (...) {
        return failure(HttpError::Client, "unknown error");
    }
    // Whoever else may write in the folder could have put another file at
    // the partial name: that one is never moved onto the target.
    if (!is_our_file(t, t.partial)) return failure(HttpError::File, "the partial file was replaced");
    std::error_code ec;
    if (target.replace_existing) {
        if (::renameat(t.dir, t.partial.c_str(), t.dir, t.target.c_str()) != 0) {
            ec = std::error_code(errno, std::generic_category());
        }
    } else {
        ec = platform::rename_no_replace_at(t.dir, t.partial, t.dir, t.target);
    }
    if (ec) return failure(HttpError::File, "cannot move the download into place: " + ec.message());
    if (!is_our_file(t, t.target)) {
        // Swapped in between: what the move put at the target is not the
        // accepted file and does not stay there under its name.
        ::unlinkat(t.dir, t.target.c_str(), 0);
        return failure(HttpError::File, "the partial file was replaced");
    }
    guard.kept = true;
    // Synced before: a failing close loses nothing of the file.
    ::close(t.fd);
    t.fd = -1;
    sorting::sync_folder_fd(t.dir);
    return r;
}

}  // namespace quenza::services
