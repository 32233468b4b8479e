/*
 * Sends consented usage events as small JSON posts, steered by a record file that is loaded again
 * for each operation. An event passes from _telemetrie, which checks consent and endpoint, through
 * evenement, which builds it, to poster, which hands it to a worker thread. The opening path calls
 * _telemetrie between its own loads and saves of the same file, so the order of those steps
 * decides which keys survive. joindre raises the stop flag the workers share, and nothing here
 * lowers it again.
 */
#include "services/usage_stats.h"

#include "operations/atomic_json.h"
#include "operations/undo_store.h"
#include "platform/numeric.h"
#include "platform/worker_thread.h"
#include "services/http_client.h"
#include "services/update_tasks.h"

#include <cmath>
#include <system_error>

namespace quenza::services {

namespace {

// An absent key and a falsy value give the same answer, so either one makes the callers below
// create the id or send the event again.
bool present_et_vrai(const Json& etat, const char* cle) {
    auto it = etat.find(cle);
    return it != etat.end() && json_truthy(*it);
}

// The count of an event as an integer; none when it is not a number.
std::optional<std::int64_t> entier(const Json& v) {
    if (v.is_number_integer()) return v.get<std::int64_t>();
    if (v.is_number_unsigned()) {
        const std::uint64_t u = v.get<std::uint64_t>();
        if (u > static_cast<std::uint64_t>(INT64_MAX)) return std::nullopt;
        return static_cast<std::int64_t>(u);
    }
    if (v.is_boolean()) return v.get<bool>() ? 1 : 0;
    if (v.is_number_float()) {
        const double d = v.get<double>();
        // 9.2e18 lies just under 2^63 (about 9.223e18). Casting a double outside the int64 range
        // is undefined, so NaN, infinities and larger magnitudes are turned away before the cast.
        if (!std::isfinite(d) || std::abs(d) >= 9.2e18) return std::nullopt;
        return static_cast<std::int64_t>(std::trunc(d));
    }
    return std::nullopt;
}

}  // namespace

bool accord_donne(const Json& etat) {
    if (!etat.is_object()) return false;
    auto it = etat.find("accord");
    return it != etat.end() && it->is_boolean() && it->get<bool>();
}

bool accord_jamais_demande(const Json& etat) {
    if (!etat.is_object()) return true;
    auto it = etat.find("accord");
    return it == etat.end() || it->is_null();
}

Statistiques::Statistiques(std::function<texts::Language()> langue, OptionsStatistiques options)
    : langue_(std::move(langue)), options_(std::move(options)) {
    // _telemetrie_ouverture calls this function without testing it, so an empty one is replaced
    // here.
    if (!options_.aujourdhui) options_.aujourdhui = &date_locale_du_jour;
}

Statistiques::~Statistiques() { fermer(); }

Json Statistiques::_stats_charger() const {
    try {
        const operations::DataFileLoad lu = operations::read_data_file(options_.fichier, Json::value_t::object);
        if (lu.read && lu.read->is_object()) return *lu.read;
    } catch (...) {
    }
    return Json::object();
}

void Statistiques::_stats_sauver(const Json& data) const {
    try {
        (void)operations::_ecrire_json_atomique_generique(options_.fichier, data);
    } catch (...) {
    }
}

Json Statistiques::evenement(const std::string& id, const std::string& nom, const std::optional<Json>& valeur) const {
    Json e = Json::object();
    e["id"] = id;
    e["e"] = utf8_prefix(nom, NOM_EVENEMENT_MAX);
    e["v"] = options_.version;
    // Calling an empty std::function would throw and lose the event, hence the default Language
    // when no callback was given.
    e["lang"] = (langue_ ? langue_() : texts::Language()).str();
    if (valeur) {
        const std::optional<std::int64_t> n = entier(*valeur);
        // A null Json means "no event"; _telemetrie tests for it before posting.
        if (!n) return Json();
        e["n"] = *n;
    }
    return e;
}

void Statistiques::_telemetrie(const std::string& evenement_, const std::optional<Json>& valeur) {
    try {
        Json etat = _stats_charger();
        if (!accord_donne(etat) || !is_https_url(options_.url)) return;
        // An id that is not a string is replaced too: get<std::string>() below would throw on it
        // and the event would be lost.
        if (!present_et_vrai(etat, "id") || !etat["id"].is_string()) {
            etat["id"] = operations::new_uuid_hex();
            _stats_sauver(etat);
        }
        const Json e = evenement(etat["id"].get<std::string>(), evenement_, valeur);
        if (e.is_null()) return;
        // Invalid UTF-8 is written as U+FFFD; the strict default would throw, and the catch below
        // would swallow the event.
        poster(e.dump(-1, ' ', false, Json::error_handler_t::replace));
    } catch (...) {
        // A statistic never stands in the user's way.
    }
}

void Statistiques::_telemetrie_ouverture() {
    Json etat = _stats_charger();
    if (!accord_donne(etat)) return;
    if (!present_et_vrai(etat, "installation_envoyee")) {
        _telemetrie("installation");
        // Read again: the event may just have created and saved the id.
        etat = _stats_charger();
        etat["installation_envoyee"] = true;
        _stats_sauver(etat);
    }
    const std::string jour = options_.aujourdhui();
    auto it = etat.find("dernier_jour");
    // The test is for a different day, not a later one; a missing or non-string value counts as
    // different.
    if (it == etat.end() || !it->is_string() || it->get<std::string>() != jour) {
        etat["dernier_jour"] = jour;
        // Saved before the event: _telemetrie loads the file itself and may add an id, which a
        // later save of this older copy would erase.
        _stats_sauver(etat);
        _telemetrie("ouverture");
    }
}

// The worker gets its own copies of the address, body and options, so it reads no member of this
// object while it runs.
void Statistiques::poster(std::string corps) {
    HttpOptions o;
    o.connect_timeout = options_.delai;
    o.deadline = options_.delai;
    o.max_body_bytes = 64 * 1024;
    o.ca_pem = options_.ca_pem;
    o.cancel = annuler_.get();
    // Closed, or no thread: the event is dropped.
    const bool parti = envois_
                           .start([url = options_.url, corps = std::move(corps), o, annuler = annuler_] {
                               (void)annuler;  // keeps the flag `o.cancel` points at alive
                               (void)http_post_json(url, {}, corps, o);
                           })
                           .ok;
    // Counts threads started, not posts that succeeded: the worker discards the result of the
    // request.
    if (parti) envois_demarres_.fetch_add(1);
}

void Statistiques::joindre(bool annuler) {
    if (annuler) {
        // Before the close: a post starting meanwhile sees its stop.
        annuler_->store(true);
        envois_.close();
    }
    envois_.join_all();
}

void Statistiques::attendre_envois() { joindre(false); }

void Statistiques::fermer() { joindre(true); }

}  // namespace quenza::services
