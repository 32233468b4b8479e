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
//
// The process has one recorder, BOITE_NOIRE(); tests make their own over a
// folder of their own.

#include "platform/json.h"
#include "services/system_probes.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

namespace quenza::services {

class BoiteNoire {
public:
    struct Fichiers {
        std::filesystem::path session;     // session_en_cours.json
        std::filesystem::path plantage;    // plantage.log
        std::filesystem::path erreurs;     // erreurs.log, the error log
        // The program's files in the logs folder.
        static Fichiers du_programme();
    };
    // Monotonic seconds with a fraction (the write throttle's clock).
    using Horloge = std::function<double()>;

    static constexpr double INTERVALLE_S = 2.0;
    static constexpr std::size_t FIN_PLANTAGE = 8000;
    static constexpr std::size_t FIN_ERREURS = 1500;

    // The program's files, found when `demarrer` runs; reads and writes no
    // file.
    BoiteNoire();
    // Files and clock of a test; an empty clock is the steady clock.
    explicit BoiteNoire(Fichiers fichiers, Horloge horloge = {});
    // A recorder that goes away without its clean end (a test's) leaves no
    // fault dump armed on its file.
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
    // session file deleted. Each step goes on when the one before failed.
    void fin_propre();

    // The previous session's end of the error log, anonymised, at most `n`
    // code points starting at a line start; "" when the log cannot be read.
    std::string dernieres_erreurs(std::size_t n = FIN_ERREURS) const;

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
    const Fichiers& fichiers() const { return fichiers_; }

private:
    void _ecrire(bool force = false);
    double maintenant() const;

    Fichiers fichiers_;
    bool fichiers_du_programme_ = false;
    Horloge horloge_;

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
