#pragma once

// Posting a support message to the hosted form, off the UI thread. Each
// send runs on a worker of its own; its one result reaches the UI thread
// through the UI queue. The sender joins its workers when it goes away,
// first asking any transfer still under way to stop.

#include "operations/ui_queue.h"
#include "platform/json.h"
#include "platform/worker_thread.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace quenza::pages {

struct SupportSendOptions {
    std::string url;         // the form endpoint
    long timeout_ms = 20000; // the whole transfer
    // Only an HTTPS endpoint is used, its certificate and host name always
    // verified. Tests give their loopback server's certificate here (PEM) to
    // trust it alone; empty trusts the system's authorities.
    std::string ca_pem;
};

// The endpoint and limits the program uses.
SupportSendOptions support_send_options_defaut();

struct SupportResult {
    bool ok = false;
    std::string detail;  // "" when ok, "HTTP <status>", or the client's error text
};

// The verdict on an answer: a status from 200 to 299, unless the body is a
// JSON object whose "ok" member is false-like.
SupportResult support_resultat(long status, const std::string& corps);

// One blocking POST of `record` as JSON (Accept: application/json). A true
// `abandon` stops the transfer at the next progress check.
SupportResult support_poster(const SupportSendOptions& options, const Json& record,
                             const std::atomic<bool>* abandon = nullptr);

class SupportSender {
public:
    using Fini = std::function<void(bool ok, const std::string& detail)>;

    SupportSender(operations::UiPoster poster, SupportSendOptions options);
    ~SupportSender();
    SupportSender(const SupportSender&) = delete;
    SupportSender& operator=(const SupportSender&) = delete;

    // Starts one worker; `fini` runs later on the UI thread with its result,
    // unless the sender was closed first, or at once with false when no
    // thread could be started.
    void envoyer(Json record, Fini fini);

    // Asks running transfers to stop and waits for every worker. Results of
    // stopped transfers are not posted.
    void fermer();

    const SupportSendOptions& options() const { return options_; }

private:
    operations::UiPoster poster_;
    SupportSendOptions options_;
    std::shared_ptr<std::atomic<bool>> abandon_;
    platform::WorkerThreads travaux_;
};

}  // namespace quenza::pages
