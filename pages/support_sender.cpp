#include "pages/support_sender.h"

#include "platform/worker_thread.h"
#include "sorting/settings.h"

#include <curl/curl.h>

#include <mutex>

namespace quenza::pages {

namespace {

std::once_flag curl_init_once;

size_t ecrire_corps(char* data, size_t size, size_t n, void* user) {
    auto* out = static_cast<std::string*>(user);
    // Replies of a form service are short; a huge one is not read on.
    if (out->size() > 1'000'000) return 0;
    out->append(data, size * n);
    return size * n;
}

int progression(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    const auto* abandon = static_cast<const std::atomic<bool>*>(user);
    return abandon && abandon->load() ? 1 : 0;
}

}  // namespace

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
    if (options.https_seulement && options.url.rfind("https://", 0) != 0) {
        return {false, "adresse d'envoi refusée (HTTPS requis)"};
    }
    std::call_once(curl_init_once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    CURL* curl = curl_easy_init();
    if (!curl) return {false, "client HTTP indisponible"};
    const std::string corps_requete = dump_json(record, -1);
    std::string reponse;
    curl_slist* entetes = nullptr;
    entetes = curl_slist_append(entetes, "Content-Type: application/json");
    entetes = curl_slist_append(entetes, "Accept: application/json");
    curl_easy_setopt(curl, CURLOPT_URL, options.url.c_str());
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, entetes);
    curl_easy_setopt(curl, CURLOPT_POST, 1L);
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, corps_requete.c_str());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(corps_requete.size()));
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, options.timeout_ms);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    // A redirect would resend the message somewhere else: it counts as the
    // status it is.
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, options.https_seulement ? "https" : "http,https");
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, ecrire_corps);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &reponse);
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, progression);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, const_cast<std::atomic<bool>*>(abandon));
    const CURLcode rc = curl_easy_perform(curl);
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    curl_slist_free_all(entetes);
    curl_easy_cleanup(curl);
    if (rc != CURLE_OK) return {false, curl_easy_strerror(rc)};
    return support_resultat(status, reponse);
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
