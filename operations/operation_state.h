#pragma once

// The state of the one foreground operation (simulation, sort or undo of
// the last sort) and the handlers that start, pause, resume and stop it.
// Each run has its own pause and stop flags and its own checkpoint: a pause
// or stop of the manual operation never reaches automatic sorting, and a
// worker of an ended run can never be woken by the next one.

#include "operations/ligne_fin.h"
#include "operations/event_flag.h"
#include "operations/operation_data.h"
#include "operations/operation_ui.h"
#include "operations/ui_queue.h"
#include "platform/worker_thread.h"
#include "sorting/operation_context.h"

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

namespace quenza::operations {

namespace fs = std::filesystem;

// One operation from its preparation to its end. Shared by the UI thread and
// the worker; the worker uses only what the run owns.
class OperationRun : public sorting::OperationContext, public std::enable_shared_from_this<OperationRun> {
public:
    struct Recorder {
        std::function<void()> nouvelle_operation;
        std::function<void(const fs::path&)> fichier;
    };

    // `snapshot` null: the undo of the last sort, which cannot be stopped.
    OperationRun(std::shared_ptr<const sorting::OperationConfig> snapshot, UiPoster poster, Recorder recorder);

    // The checkpoint (`_operation_controle_point`): false at once after a
    // stop; while paused it waits on the pause flag in 100 ms ticks, leaving
    // on resume, on stop (which also sets the pause flag) or when the run
    // ends. Never locks when not paused.
    bool controle_point() const;

    // Pause flag set = may run; stop flag set = stop asked.
    EventFlag& pause_event() { return pause_; }
    EventFlag& stop_event() { return stop_; }
    bool stop_demande() const { return stop_.is_set(); }

    // `_noter_fichier_en_cours`: with `nouvelle_operation` the calling
    // thread becomes the run's thread; otherwise the file is noted only when
    // called on that thread (pool threads of the date pass are ignored).
    void _noter_fichier_en_cours(const std::optional<std::string>& chemin, bool nouvelle_operation = false);
    std::optional<std::string> fichier_en_cours() const;
    bool fil_enregistre() const;
    void effacer_note();

    const UiPoster& poster() const { return poster_; }
    DonneesOperation& donnees() { return donnees_; }
    const DonneesOperation& donnees() const { return donnees_; }

    // The end of the run: it is no longer running, a paused checkpoint
    // returns. Called by the end of operation.
    void marquer_fini() { en_cours_.store(false, std::memory_order_release); }

    // What the per-file rules read.
    bool operation_en_cours() const override { return en_cours_.load(std::memory_order_acquire); }
    sorting::Checkpoint checkpoint() const override;
    std::shared_ptr<const sorting::OperationConfig> operation_snapshot() const override { return snapshot_; }
    std::shared_ptr<sorting::DateCache> operation_date_cache() override { return date_cache_; }
    void noter_fichier_en_cours(const std::string& chemin) override { _noter_fichier_en_cours(chemin); }
    std::string langue() const override;

private:
    const std::shared_ptr<const sorting::OperationConfig> snapshot_;
    const std::shared_ptr<sorting::DateCache> date_cache_;
    const UiPoster poster_;
    const Recorder recorder_;
    mutable EventFlag pause_{true};
    EventFlag stop_{false};
    std::atomic<bool> en_cours_{true};
    DonneesOperation donnees_;

    mutable std::mutex note_mutex_;
    std::optional<std::thread::id> fil_;
    std::optional<std::string> fichier_;
};

// Owned by the application object; UI thread except where said.
class OperationState : public sorting::OperationContext {
public:
    using WorkerBody = std::function<void(std::shared_ptr<OperationRun>)>;
    // Starts a thread running the function; tests replace it to make the
    // start fail.
    using ThreadStarter = platform::WorkerThreads::Starter;

    static constexpr std::chrono::milliseconds EXIT_WAIT{5000};

    OperationState(OperationUi& ui, UiPoster poster);
    // Stops and joins the worker (bounded wait).
    ~OperationState() override;
    OperationState(const OperationState&) = delete;
    OperationState& operator=(const OperationState&) = delete;

    void set_thread_starter(ThreadStarter starter) { workers_.set_starter(std::move(starter)); }

    // `_preparer_operation`: null when an operation runs or no configuration
    // is given; otherwise the new run over `config`, marked running, controls
    // locked. The configuration was captured and checked by the caller.
    std::shared_ptr<OperationRun> _preparer_operation(std::shared_ptr<const sorting::OperationConfig> config);
    // The launchers, with the configuration of the operation to run; the
    // worker body gets the run. False when nothing started.
    bool _lancer_simulation_thread(std::shared_ptr<const sorting::OperationConfig> config, const WorkerBody& worker);
    bool _lancer_tri_thread(std::shared_ptr<const sorting::OperationConfig> config, const WorkerBody& worker);
    // `_demarrer_worker_tri`: starts a worker for a prepared run. A thread
    // that cannot be started ends the run at once: idle state, controls
    // unlocked, an error shown. Returns whether it started.
    bool _demarrer_worker(const std::shared_ptr<OperationRun>& run, const WorkerBody& worker);

    // The undo of the last sort entering the running state: no snapshot, so
    // Stop ignores it while Pause works. The undo locks the controls itself.
    std::shared_ptr<OperationRun> _marquer_annulation_en_cours();

    // Command of the Pause button and its mirror.
    void _basculer_pause_operation();
    // Command of the Stop button and its mirror.
    void _arreter_operation();

    // The running run's checkpoint; with none running, true at once. Any
    // thread.
    bool _operation_controle_point() const;

    std::shared_ptr<OperationRun> operation_courante() const { return courant_.load(); }
    // Running and paused: progress shows the pause text.
    bool en_pause() const;

    // The first step of every end of operation: the state is idle again
    // (not running, no snapshot, the ended run's checkpoint released) before
    // any widget is touched. Returns the ended run.
    std::shared_ptr<OperationRun> _retour_repos();
    // The control unlock of an end; its failure is logged, never raised, so
    // it cannot leave the program locked.
    void _activer_boutons();

    // What the status line says since the last operation ended, told by its
    // end: none before the first operation, once a new one starts, and after
    // an end whose line is the plain "ready". UI thread.
    const std::optional<LigneFin>& ligne_fin() const { return ligne_fin_; }
    void noter_ligne_fin(LigneFin ligne) { ligne_fin_ = std::move(ligne); }

    // The exit: asks the worker to stop, waits at most `borne` and joins it.
    // A worker still busy then (a stuck device) is let go; it owns all it
    // uses. Returns whether every worker was joined.
    bool arreter_et_joindre(std::chrono::milliseconds borne = EXIT_WAIT);
    // Number of worker threads not yet joined.
    std::size_t workers_vivants();

    // The context of the per-file rules: it answers for the running run,
    // and outside a run with no snapshot (the rules' callers then pass the
    // configuration they mean).
    bool operation_en_cours() const override;
    sorting::Checkpoint checkpoint() const override;
    std::shared_ptr<const sorting::OperationConfig> operation_snapshot() const override;
    std::shared_ptr<sorting::DateCache> operation_date_cache() override;
    void noter_fichier_en_cours(const std::string& chemin) override;
    std::string langue() const override { return ui_.langue().str(); }

private:
    std::shared_ptr<OperationRun> marquer_en_cours(std::shared_ptr<const sorting::OperationConfig> snapshot);

    OperationUi& ui_;
    UiPoster poster_;
    std::mutex operation_lock_;
    std::atomic<std::shared_ptr<OperationRun>> courant_;
    // The date cache answered outside a run; the rules never write it then.
    std::shared_ptr<sorting::DateCache> cache_repos_ = std::make_shared<sorting::DateCache>();
    platform::WorkerThreads workers_;
    std::optional<LigneFin> ligne_fin_;
};

// The scope of an end-of-operation handler. Its constructor returns the
// state to idle before any widget step; the control unlock runs at
// activer_boutons() or, failing that, when the scope ends, so no failing
// widget step can leave the window locked or the flags set.
class FinOperation {
public:
    explicit FinOperation(OperationState& state);
    ~FinOperation();
    FinOperation(const FinOperation&) = delete;
    FinOperation& operator=(const FinOperation&) = delete;

    // The ended run (null when none ran) and the file it last noted.
    const std::shared_ptr<OperationRun>& run() const { return run_; }
    const std::optional<std::string>& fichier_en_cours() const { return fichier_; }

    void activer_boutons();

private:
    OperationState& state_;
    std::shared_ptr<OperationRun> run_;
    std::optional<std::string> fichier_;
    bool deverrouille_ = false;
};

}  // namespace quenza::operations
