#include "pages/support_sender.h"

#include "platform/worker_thread.h"
#include "services/http_client.h"
#include "sorting/settings.h"

#include <chrono>

namespace quenza::pages {

SupportSendOptions support_send_options_defaut() {
    SupportSendOptions o;
    o.url = std::string(QUENZA_SUPPORT_FORM_URL);
    return o;
}

SupportResult support_resultat(long status, const std::string& corps) {
    bool ok = status >= 200 && status <= 299;
    if (ok) {
        if (auto j = parse_json(corps); j && j->is_object()) {
            auto it = j->find("ok");
            if (it != j->end() && !json_truthy(*it)) ok = false;
        }
    }
    return {ok, ok ? std::string() : "HTTP " + std::to_string(status)};
}

SupportResult support_poster(const SupportSendOptions& options, const Json& record,
                             const std::atomic<bool>* abandon) {
    services::HttpOptions http;
    http.connect_timeout = std::chrono::milliseconds(options.timeout_ms);
    http.deadline = std::chrono::milliseconds(options.timeout_ms);
    // Replies of a form service are short; a huge one is not read on.
    http.max_body_bytes = 1'000'000;
    // A redirect would resend the message somewhere else: it counts as the
    // status it is.
    http.follow_redirects = false;
    http.ca_pem = options.ca_pem;
    http.cancel = abandon;
    const auto r = services::http_post_json(options.url, {{"Accept", "application/json"}}, dump_json(record, -1), http);
    if (!r.answered()) return {false, r.message};
    return support_resultat(r.status, r.body);
}

SupportSender::SupportSender(operations::UiPoster poster, SupportSendOptions options)
    : poster_(std::move(poster)), options_(std::move(options)), abandon_(std::make_shared<std::atomic<bool>>(false)) {}

SupportSender::~SupportSender() { fermer(); }

void SupportSender::envoyer(Json record, Fini fini) {
    if (abandon_->load()) return;
    // Shared with the worker: the failure to start still answers the caller.
    auto rappel = std::make_shared<Fini>(std::move(fini));
    const Status parti = travaux_.start([poster = poster_, options = options_, abandon = abandon_,
                                         record = std::move(record), rappel]() mutable {
        SupportResult r;
        try {
            r = support_poster(options, record, abandon.get());
        } catch (const std::exception& e) {
            r = {false, e.what()};
        } catch (...) {
            r = {false, "erreur inconnue"};
        }
        if (!abandon->load() && poster) {
            poster._poster_ui(0, [rappel, ok = r.ok, detail = r.detail] {
                if (*rappel) (*rappel)(ok, detail);
            });
        }
    });
    // No thread: the message was not sent, and the caller hears it now
    // rather than waiting for an answer that never comes.
    if (!parti && !abandon_->load() && *rappel) (*rappel)(false, parti.message);
}

void SupportSender::fermer() {
    abandon_->store(true);
    travaux_.close();
    travaux_.join_all();
}

}  // namespace quenza::pages
