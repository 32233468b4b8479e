#pragma once

// The diagnostics recorder ("boîte noire"): it keeps, outside the process,
// enough about the running session to tell at the next start whether it
// ended cleanly and what it was doing when it did not.
//
// - "session_en_cours.json" in the logs folder holds the live session record
//   on one line: written at the start, at the start and end of every
//   simulation or sort, and in between at most once every 2 s as progress
//   and files are noted. The keys stand in the order they were first set,
//   with "maj" (the time of the write) last. Of a noted file only its
//   extension and size are kept, never its path.
// - "plantage.log" is emptied and held open for the whole session; only the
//   fault dump writes into it, at a fatal signal.
// - An exception that nothing caught, on the main thread (std::terminate)
//   or in the body of a worker thread, goes to the error log.
// - At a clean end the session file is deleted, and "plantage.log" when it
//   is empty; after that no write re-creates the session file. A session
//   file found at the next start therefore means the previous session did
//   not end cleanly: `demarrer` keeps it in `precedente` before the new
//   session overwrites it.
// - An incident report is one anonymised plain text: the computer, the
//   previous session's record and fault dump, and the lines the error log
//   received since the last report. A name the program marked where it
//   wrote it (log_name) goes whole, in the log and in the record alike. "rapports.json" keeps the error-log
//   offset already reported, so a line goes into one report only. A report
//   is uploaded on a worker thread by HTTPS only; nothing about its fate is
//   logged, and only the caller that asks for it hears how it ended.
//
// The process has one recorder, BOITE_NOIRE(); tests make their own over a
// folder of their own.

#include "platform/json.h"
#include "platform/worker_thread.h"
#include "services/system_probes.h"
#include "sorting/settings.h"

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace quenza::services {

// Where incident reports go.
struct ParametresRapports {
    // HTTPS only: an address of any other scheme sends nothing.
    std::string url = std::string(QUENZA_RAPPORT_URL);
    // PEM of the only authorities trusted, for tests against a loopback
    // server; empty trusts the system's. Verification is never off.
    std::string ca_pem;
    std::chrono::milliseconds delai{10000};
};

class BoiteNoire {
public:
    struct Fichiers {
        std::filesystem::path session;     // session_en_cours.json
        std::filesystem::path plantage;    // plantage.log
        std::filesystem::path erreurs;     // erreurs.log, the error log
        // rapports.json, the reported offset of the error log; beside the
        // session file when left empty.
        std::filesystem::path rapports = {};
        // The program's files in the logs folder.
        static Fichiers du_programme();
    };
    using ParametresRapports = services::ParametresRapports;
    // Monotonic seconds with a fraction (the write throttle's clock).
    using Horloge = std::function<double()>;

    static constexpr double INTERVALLE_S = 2.0;
    static constexpr std::size_t FIN_PLANTAGE = 8000;
    static constexpr std::size_t FIN_ERREURS = 1500;
    static constexpr std::size_t FIN_ERREURS_NOUVELLES = 8000;
    static constexpr std::size_t FIN_TRACE_RAPPORT = 6000;
    static constexpr std::size_t TEXTE_MAX = 50'000;
    static constexpr std::size_t OS_MAX = 60;

    // The program's files, found when `demarrer` runs; reads and writes no
    // file.
    BoiteNoire();
    // Files and clock of a test; an empty clock is the steady clock.
    explicit BoiteNoire(Fichiers fichiers, Horloge horloge = {}, ParametresRapports rapports = {});
    // A recorder that goes away without its clean end (a test's) leaves no
    // fault dump armed on its file, and no upload running.
    ~BoiteNoire();
    BoiteNoire(const BoiteNoire&) = delete;
    BoiteNoire& operator=(const BoiteNoire&) = delete;

    // Starts the session, once, on the main thread before any worker: keeps
    // the previous session's record and the end of its fault dump, arms the
    // fault dump, installs the handlers of uncaught exceptions and writes
    // the new record at once.
    void demarrer();
    // Merges named values (text, integer, boolean or null) into the record,
    // then writes it: at once when `force`, otherwise when the last write
    // attempt is at least 2 s old. Any thread.
    void maj(const Json& infos, bool force = false);
    // The start of a simulation or sort, on its worker: the step, the file
    // keys reset, and the operation's record; written at once.
    void nouvelle_operation(const OperationContext& infos);
    // A file the running operation takes up, on its worker. Counted always;
    // its extension and size are looked at and written at most once every
    // 2 s.
    void fichier(const std::filesystem::path& chemin);
    // The clean end: the fault dump disarmed and its empty file deleted, the
    // session file deleted, the uploads still under way stopped. Each step
    // goes on when the one before failed.
    void fin_propre();

    // --- incident reports (UI thread, except the uploads)

    // The report state ("rapports.json"): an empty object when the file is
    // missing, unreadable or not an object.
    Json _etat_rapports() const;
    // The error-log lines written since the last report, not anonymised, at
    // most their last 8,000 code points from a line start. Only whole lines:
    // read from inside the log, the line the offset falls in is dropped, and
    // a last line still being written waits for the next report. With
    // `avancer` the stored offset moves past the lines read, so that none
    // comes twice; a log smaller than the offset has been rotated and is
    // read from its start. "" when the log cannot be reached (the state is
    // then left as it is).
    std::string _erreurs_nouvelles(bool avancer = true);
    // The anonymised report text of type "plantage", "fermeture" or
    // "erreur": the computer, the previous session when it left a record,
    // its fault dump, and the new error lines (whose offset it stores).
    std::string rapport(const std::string& type_rapport, const std::string& langue = {});
    // The end of the error log, anonymised, at most `n` code points
    // starting at a line start; "" when the log cannot be read.
    std::string dernieres_erreurs(std::size_t n = FIN_ERREURS) const;
    // The upload record of a report: `id` (`ident`, or a fresh random one
    // when none or empty), `type`, `v`, `os` (at most 60 code points) and
    // `texte` (cut to its first 50,000 code points).
    static Json rapport_incident(const std::string& type_rapport, const std::string& texte,
                                 const std::optional<std::string>& ident);
    // Uploads the report on a worker thread and returns at once; the text
    // goes as it is (already anonymised by `rapport`). With an endpoint that
    // is not https nothing is started. `fin`, when given, hears once whether
    // the endpoint took the report (a 2xx answer): on the upload's worker
    // once it ends, or at once with false when nothing could be started.
    void envoyer(const std::string& type_rapport, const std::string& texte,
                 const std::optional<std::string>& ident = std::nullopt, std::function<void(bool envoye)> fin = {});
    // Uploads started by `envoyer` in this recorder's life.
    std::size_t envois_demarres() const { return envois_demarres_.load(); }
    // Waits for every upload under way to end by itself.
    void attendre_envois();
    // Stops the uploads under way and joins them; later `envoyer` calls
    // start nothing.
    void fermer_envois();

    // What the previous session left: its record as parsed, the marker
    // {"illisible": true, "version": this version} when the file was there
    // but could not be read, none when there was none. Set by `demarrer`
    // before any worker starts; read (and given "arret_windows") on the UI
    // thread afterwards.
    std::optional<Json> precedente;
    // The end of the previous session's fault dump (at most 8,000 code
    // points from a line start); "" when there was none.
    std::string plantage_precedent;
    // The previous session has been judged in this process.
    bool precedente_traitee = false;

    // A copy of the live record (without "maj").
    Json etat() const;
    // Files noted in the current operation.
    std::int64_t compteur() const { return compteur_.load(); }
    // The fault dump is armed on the open "plantage.log".
    bool vidage_arme() const { return _fh >= 0; }
    const Fichiers& fichiers() const { return chemins(); }

private:
    void _ecrire(bool force = false);
    double maintenant() const;
    // The files, the program's resolved at first use.
    const Fichiers& chemins() const;
    std::filesystem::path fichier_rapports() const;
    void ecrire_etat_rapports(const Json& etat) const;
    void joindre_envois(bool annuler);

    mutable Fichiers fichiers_;
    bool fichiers_du_programme_ = false;
    mutable bool fichiers_resolus_ = false;
    Horloge horloge_;
    ParametresRapports parametres_rapports_;

    std::shared_ptr<std::atomic<bool>> annuler_envois_ = std::make_shared<std::atomic<bool>>(false);
    std::atomic<std::size_t> envois_demarres_{0};
    platform::WorkerThreads envois_;

    // Guards `etat_` only: held while values are merged or the record is
    // copied, never around a file access.
    mutable std::mutex _verrou;
    Json etat_ = Json::object();
    std::atomic<std::int64_t> compteur_{0};
    // The last write attempt, taken before the write so that a failing one
    // still counts for the throttle.
    std::atomic<double> _dernier{0.0};
    int _fh = -1;
    // One write of the session file at a time, so the last one written holds
    // the newest whole record; `ferme_` (set by fin_propre under it) stops
    // every later write.
    std::mutex ecriture_;
    bool ferme_ = false;
};

// The one recorder of the process; it lives until the process ends, so a
// worker still running at exit can always reach it.
BoiteNoire& BOITE_NOIRE();

}  // namespace quenza::services
