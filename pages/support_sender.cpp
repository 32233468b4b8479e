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

void SupportSender::recolter() {
    for (auto it = travaux_.begin(); it != travaux_.end();) {
        if (it->fini->load()) {
            if (it->thread.joinable()) it->thread.join();
            it = travaux_.erase(it);
        } else {
            ++it;
        }
    }
}

void SupportSender::envoyer(Json record, Fini fini) {
    std::lock_guard lock(mutex_);
    recolter();
    if (abandon_->load()) return;
    auto termine = std::make_shared<std::atomic<bool>>(false);
    std::thread t = platform::start_worker_thread([poster = poster_, options = options_, abandon = abandon_, termine,
                                                   record = std::move(record), fini = std::move(fini)]() mutable {
        SupportResult r;
        try {
            r = support_poster(options, record, abandon.get());
        } catch (const std::exception& e) {
            r = {false, e.what()};
        } catch (...) {
            r = {false, "erreur inconnue"};
        }
        if (!abandon->load() && poster) {
            poster._poster_ui(0, [fini = std::move(fini), ok = r.ok, detail = r.detail] {
                if (fini) fini(ok, detail);
            });
        }
        termine->store(true);
    });
    travaux_.push_back({std::move(t), std::move(termine)});
}

void SupportSender::fermer() {
    std::vector<Travail> travaux;
    {
        std::lock_guard lock(mutex_);
        abandon_->store(true);
        travaux.swap(travaux_);
    }
    for (auto& t : travaux) {
        if (t.thread.joinable()) t.thread.join();
    }
}

}  // namespace quenza::pages
