#pragma once

// Opt-in anonymous usage statistics. "statistiques.json" in the data folder
// holds the consent (`accord`: only the JSON value true counts), the
// installation identifier (`id`), whether the "installation" event went
// out (`installation_envoyee`) and the day of the last "ouverture" event
// (`dernier_jour`). It is read afresh by every operation and saved whole
// through the atomic writer, so a key this program does not know survives
// in its place.
//
// An event carries only the identifier, its name, the version, the
// interface language and sometimes a count: never a file name, a path or a
// content. It is prepared only with consent and an https endpoint, and
// posted on a worker thread of its own; nothing waits for it and no
// failure is ever shown or logged. Closing stops the posts under way and
// joins their threads.

#include "platform/json.h"
#include "platform/worker_thread.h"
#include "sorting/settings.h"
#include "texts/language.h"

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace quenza::services {

struct OptionsStatistiques {
    std::filesystem::path fichier = STATS_FILE();
    // HTTPS only: empty switches events off, and any other scheme sends
    // nothing.
    std::string url = std::string(QUENZA_TELEMETRY_URL);
    // PEM of the only authorities trusted, for tests against a loopback
    // server; empty trusts the system's. Verification is never off.
    std::string ca_pem;
    std::string version = std::string(APP_VERSION);
    std::chrono::milliseconds delai{5000};
    // The local date, "%Y-%m-%d".
    std::function<std::string()> aujourdhui;
};

// Only the boolean true itself is a consent.
bool accord_donne(const Json& etat);
// Never asked: `accord` absent or null.
bool accord_jamais_demande(const Json& etat);

class Statistiques {
public:
    static constexpr std::size_t NOM_EVENEMENT_MAX = 32;

    // `langue` gives the interface language at each event.
    Statistiques(std::function<texts::Language()> langue, OptionsStatistiques options = {});
    ~Statistiques();
    Statistiques(const Statistiques&) = delete;
    Statistiques& operator=(const Statistiques&) = delete;

    // The record; an empty object when the file is missing or unusable (a
    // damaged file is set aside, never shown).
    Json _stats_charger() const;
    // Saves the whole record atomically; a failure is ignored.
    void _stats_sauver(const Json& data) const;

    // The usage event: `id`, `e` (cut to 32 code points), `v`, `lang` and,
    // when `valeur` is given, `n` (an integer; a number with a fraction is
    // truncated toward zero, anything else drops the event). Without
    // consent or an https endpoint nothing is written or sent. Creates the
    // identifier when missing. Returns without waiting for the network.
    void _telemetrie(const std::string& evenement, const std::optional<Json>& valeur = std::nullopt);
    // The opening events, with consent: "installation" once per
    // installation, "ouverture" at most once per local calendar day.
    void _telemetrie_ouverture();

    // The event a call to _telemetrie would post, for the same record.
    Json evenement(const std::string& id, const std::string& nom, const std::optional<Json>& valeur) const;

    const OptionsStatistiques& options() const { return options_; }
    // Posts started in this object's life.
    std::size_t envois_demarres() const { return envois_demarres_.load(); }
    // Waits for the posts under way to end by themselves.
    void attendre_envois();
    // Stops the posts under way and joins them; later events are dropped.
    void fermer();

private:
    void poster(std::string corps);
    void joindre(bool annuler);

    std::function<texts::Language()> langue_;
    OptionsStatistiques options_;

    std::shared_ptr<std::atomic<bool>> annuler_ = std::make_shared<std::atomic<bool>>(false);
    std::atomic<std::size_t> envois_demarres_{0};
    platform::WorkerThreads envois_;
};

}  // namespace quenza::services
