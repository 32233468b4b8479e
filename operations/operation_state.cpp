/*
 * Drives one foreground operation at a time, from launch through pause and stop to its end. A
 * launcher refuses when an operation is running, otherwise publishes a new run as the current one,
 * locks the controls and hands the run to a worker thread. The UI side then steers the worker only
 * through the run's two flags, which the worker reads at its checkpoints. Ending goes the other
 * way: the current run is detached and marked finished first, its noted file is read and wiped,
 * and the controls are unlocked last.
 */
#include "operations/operation_state.h"

#include "platform/error_log.h"
#include "platform/worker_thread.h"
#include "texts/texts.h"

#include <algorithm>
#include <system_error>

namespace quenza::operations {

using namespace std::chrono_literals;

// ---- OperationRun ----

OperationRun::OperationRun(std::shared_ptr<const sorting::OperationConfig> snapshot, UiPoster poster,
                           Recorder recorder)
    : snapshot_(std::move(snapshot)),
      date_cache_(std::make_shared<sorting::DateCache>()),
      poster_(std::move(poster)),
      recorder_(std::move(recorder)) {}

bool OperationRun::controle_point() const {
    if (stop_.is_set()) {
        return false;
    }
    // A stop also sets the pause flag, so a paused wait ends at once.
    while (en_cours_.load(std::memory_order_acquire) && !pause_.wait_for(100ms)) {
        if (stop_.is_set()) {
            return false;
        }
    }
    // The wait also ends when a stop sets the pause flag, so the stop flag is read once more to
    // tell a resume from a stop.
    return !stop_.is_set();
}

// The returned function shares ownership of the run, so a worker may call it after the state has
// dropped that run. This needs a run held by a shared_ptr, as marquer_en_cours makes it; otherwise
// shared_from_this throws.
sorting::Checkpoint OperationRun::checkpoint() const {
    return [self = shared_from_this()] { return self->controle_point(); };
}

void OperationRun::_noter_fichier_en_cours(const std::optional<std::string>& chemin, bool nouvelle_operation) {
    const auto id = std::this_thread::get_id();
    if (nouvelle_operation) {
        {
            std::lock_guard<std::mutex> lock(note_mutex_);
            fil_ = id;
            fichier_.reset();
        }
        // The recorder is called after the lock is released: the mutex is not recursive, so a
        // recorder that read fichier_en_cours() under it would deadlock.
        if (recorder_.nouvelle_operation) {
            recorder_.nouvelle_operation();
        }
        return;
    }
    {
        std::lock_guard<std::mutex> lock(note_mutex_);
        // With no registered thread, either before the operation is announced or after
        // effacer_note, the note is dropped as well.
        if (!fil_ || *fil_ != id) {
            return;
        }
        fichier_ = chemin;
    }
    // An empty path clears the noted file but is not passed to the recorder.
    if (chemin && recorder_.fichier) {
        recorder_.fichier(fs::path(*chemin));
    }
}

std::optional<std::string> OperationRun::fichier_en_cours() const {
    std::lock_guard<std::mutex> lock(note_mutex_);
    return fichier_;
}

bool OperationRun::fil_enregistre() const {
    std::lock_guard<std::mutex> lock(note_mutex_);
    return fil_.has_value();
}

// Forgetting the thread along with the file means a late note from the worker is ignored instead
// of filling the wiped note again.
void OperationRun::effacer_note() {
    std::lock_guard<std::mutex> lock(note_mutex_);
    fil_.reset();
    fichier_.reset();
}

std::string OperationRun::langue() const { return snapshot_ ? snapshot_->lang : texts::Language().str(); }

// ---- OperationState ----

OperationState::OperationState(OperationUi& ui, UiPoster poster)
    : ui_(ui), poster_(std::move(poster)) {}

OperationState::~OperationState() { arreter_et_joindre(); }

std::shared_ptr<OperationRun> OperationState::marquer_en_cours(std::shared_ptr<const sorting::OperationConfig> snapshot) {
    // The recorder copies the snapshot before it is moved into the run below. For an undo the copy
    // is null, and the UI receives a null pointer.
    OperationRun::Recorder recorder{
        [ui = &ui_, config = snapshot] { ui->boite_noire_nouvelle_operation(config.get()); },
        [ui = &ui_](const fs::path& p) { ui->boite_noire_fichier(p); }};
    // A new run starts with its pause flag set, its stop flag clear and an
    // empty date cache, whatever the previous one left.
    auto run = std::make_shared<OperationRun>(std::move(snapshot), poster_, std::move(recorder));
    // The last operation's line ends where this one begins.
    ligne_fin_.reset();
    // Replacing and detaching the current run both take this lock; readers only load the atomic
    // pointer and never wait for it.
    std::lock_guard<std::mutex> lock(operation_lock_);
    courant_.store(run);
    return run;
}

std::shared_ptr<OperationRun> OperationState::_preparer_operation(
    std::shared_ptr<const sorting::OperationConfig> config) {
    if (operation_en_cours() || !config) {
        return nullptr;
    }
    // The run is published before the controls are locked, so operation_en_cours() already refuses
    // a second launch while the UI call is under way.
    auto run = marquer_en_cours(std::move(config));
    try {
        ui_.desactiver_boutons();
    } catch (...) {
        // No worker will ever end this run: give the state back before the
        // error goes on to the callback policy.
        _retour_repos();
        _activer_boutons();
        throw;
    }
    return run;
}

bool OperationState::_lancer_simulation_thread(std::shared_ptr<const sorting::OperationConfig> config,
                                               const WorkerBody& worker) {
    // A refused launch shows nothing, not even the bar colour of the
    // operation it would have been.
    if (operation_en_cours() || !config) {
        return false;
    }
    ui_.couleur_progression("cyan");
    auto run = _preparer_operation(std::move(config));
    if (!run) {
        return false;
    }
    ui_.texte_statut(texts::texte(ui_.langue(), "sim_running"));
    return _demarrer_worker(run, worker);
}

bool OperationState::_lancer_tri_thread(std::shared_ptr<const sorting::OperationConfig> config,
                                        const WorkerBody& worker) {
    if (operation_en_cours() || !config) {
        return false;
    }
    ui_.couleur_progression("accent");
    auto run = _preparer_operation(std::move(config));
    if (!run) {
        return false;
    }
    return _demarrer_worker(run, worker);
}

bool OperationState::_demarrer_worker(const std::shared_ptr<OperationRun>& run, const WorkerBody& worker) {
    const Status parti = workers_.start([worker, run] {
        // An exception leaving a thread's function would terminate the program, so whatever the
        // body throws stops here and is logged.
        try {
            if (worker) {
                worker(run);
            }
        } catch (...) {
            log_exception("Erreur inattendue dans le worker d'une opération");
        }
    });
    if (!parti) {
        log_error("Impossible de démarrer le worker de l'opération : " + parti.message);
        // Only this run may be detached; if another has become current, it stays in place. The run
        // is marked finished below in either case, and doing so twice changes nothing.
        if (operation_courante() == run) {
            _retour_repos();
        }
        run->marquer_fini();
        _activer_boutons();
        // The controls are already unlocked here, so an error display that throws cannot leave
        // them locked.
        try {
            ui_.erreur_demarrage(parti.message);
        } catch (...) {
            log_exception("Erreur en signalant l'échec du démarrage");
        }
        return false;
    }
    return true;
}

// The null snapshot is what _arreter_operation recognises an undo by.
std::shared_ptr<OperationRun> OperationState::_marquer_annulation_en_cours() { return marquer_en_cours(nullptr); }

void OperationState::_basculer_pause_operation() {
    auto run = operation_courante();
    if (!run || !run->operation_en_cours()) {
        return;
    }
    // Clearing the flag does not halt the worker at once: it goes on until its next checkpoint and
    // waits there.
    if (run->pause_event().is_set()) {
        run->pause_event().clear();
        ui_.bouton_pause(texts::texte(ui_.langue(), "btn_resume"), false);
        ui_.texte_statut(texts::texte(ui_.langue(), "status_paused"));
    } else {
        run->pause_event().set();
        ui_.bouton_pause(texts::texte(ui_.langue(), "btn_pause"), true);
        ui_.texte_statut(texts::texte(ui_.langue(), "status_resuming"));
    }
}

void OperationState::_arreter_operation() {
    auto run = operation_courante();
    if (!run || !run->operation_en_cours()) {
        return;
    }
    if (!run->operation_snapshot()) {
        return;  // the undo of the last sort cannot be stopped
    }
    // The stop flag must be set before the pause flag. In the other order a paused worker could
    // wake, see no stop yet and carry on with more work.
    run->stop_event().set();
    run->pause_event().set();
    ui_.desactiver_pause_stop();
    ui_.texte_statut(texts::texte(ui_.langue(), "status_stopping"));
}

bool OperationState::_operation_controle_point() const {
    auto run = operation_courante();
    return run ? run->controle_point() : true;
}

bool OperationState::en_pause() const {
    auto run = operation_courante();
    return run && run->operation_en_cours() && !run->pause_event().is_set();
}

std::shared_ptr<OperationRun> OperationState::_retour_repos() {
    std::shared_ptr<OperationRun> run;
    {
        std::lock_guard<std::mutex> lock(operation_lock_);
        // The exchange gives the run to a single caller; a second call finds null and returns it.
        run = courant_.exchange(nullptr);
    }
    if (run) {
        // Releases a checkpoint still waiting in a pause. The ended run's
        // stop flag is left as it is: no thread of that run may go on.
        run->marquer_fini();
    }
    return run;
}

void OperationState::_activer_boutons() {
    try {
        ui_.activer_boutons();
    } catch (...) {
        log_exception("Erreur en déverrouillant les contrôles");
    }
}

std::size_t OperationState::workers_vivants() { return workers_.running(); }

bool OperationState::arreter_et_joindre(std::chrono::milliseconds borne) {
    // Unlike the Stop command, this also sets the stop flag of an undo, which has no snapshot.
    if (auto run = operation_courante()) {
        // As the confirmed close does: stop first, then wake a paused worker.
        run->stop_event().set();
        run->pause_event().set();
    }
    return workers_.join_for(borne, [] {
        log_error("Le worker de l'opération ne s'est pas arrêté à temps ; il est laissé finir seul");
    });
}

bool OperationState::operation_en_cours() const {
    auto run = operation_courante();
    return run && run->operation_en_cours();
}

// The function returned stays tied to the run current at this call, whereas
// _operation_controle_point looks up the current run each time.
sorting::Checkpoint OperationState::checkpoint() const {
    if (auto run = operation_courante()) {
        return run->checkpoint();
    }
    return [] { return true; };
}

std::shared_ptr<const sorting::OperationConfig> OperationState::operation_snapshot() const {
    auto run = operation_courante();
    return run ? run->operation_snapshot() : nullptr;
}

std::shared_ptr<sorting::DateCache> OperationState::operation_date_cache() {
    auto run = operation_courante();
    return run ? run->operation_date_cache() : cache_repos_;
}

void OperationState::noter_fichier_en_cours(const std::string& chemin) {
    if (auto run = operation_courante()) {
        run->noter_fichier_en_cours(chemin);
    }
}

// ---- FinOperation ----

FinOperation::FinOperation(OperationState& state) : state_(state), run_(state._retour_repos()) {
    // The file is copied before effacer_note wipes it. It stays empty when no thread ever
    // registered with the run.
    if (run_ && run_->fil_enregistre()) {
        fichier_ = run_->fichier_en_cours();
    }
    if (run_) {
        run_->effacer_note();
    }
}

FinOperation::~FinOperation() { activer_boutons(); }

void FinOperation::activer_boutons() {
    if (deverrouille_) {
        return;
    }
    // Set before the unlock, so an explicit call followed by the destructor unlocks only once. The
    // destructor can rely on this call because _activer_boutons catches what the UI throws.
    deverrouille_ = true;
    state_._activer_boutons();
}

}  // namespace quenza::operations
