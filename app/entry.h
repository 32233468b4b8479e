#pragma once

#include "app/services.h"
#include "app/single_instance.h"

#include <chrono>
#include <functional>
#include <iosfwd>
#include <memory>

namespace quenza::services {
class BoiteNoire;
}

namespace quenza::app {

class EquipeBranchement;
class EntrepriseBranchement;

// Exit statuses: a normal end and a hand-over to the running instance are
// 0; a failed set-up 1; a start-up error that was reported 2, so that a
// caller can tell a crash at start from a normal close.
inline constexpr int EXIT_NORMAL = 0;
inline constexpr int EXIT_SETUP_FAILED = 1;
inline constexpr int EXIT_STARTUP_ERROR = 2;

// The process-wide set-up: the data and logs folders, the error log, the
// tables, the error box and the start-up error report. False, with the
// error written to `err`, when a step fails; a log that cannot be opened is
// no failure (its records are dropped).
bool _preparer_processus(std::ostream& err);

// The shell's view of a diagnostics recorder (the process's one is
// services::BOITE_NOIRE()): the session, the operation notes, the previous
// run and the end of the error log.
std::shared_ptr<DiagnosticsRecorder> enregistreur_boite_noire(services::BoiteNoire& boite);

struct StartSequence {
    InstanceGuardConfig guard;
    bool arriere_plan = false;
    std::shared_ptr<DiagnosticsRecorder> recorder;
    // Builds the application object, attaches the guard's server (null when
    // unguarded) and runs the event loop until the window is destroyed.
    std::function<void(InstanceServer* serveur)> run_application;
};

// The start sequence: single instance, diagnostics start, the application
// and its event loop, the clean end. An error on the way is reported by the
// start-up error report and gives EXIT_STARTUP_ERROR; when the report itself
// fails, EXIT_SETUP_FAILED.
int _executer_sequence_demarrage(const StartSequence& sequence);

// The end of a close whose worker did not stop in time: the clean end is
// recorded first (the user closed the program), then the process ends at
// once with EXIT_NORMAL, without freeing what the worker still uses.
// `pourquoi` is the error log's line.
[[noreturn]] void _fin_processus_forcee(
    DiagnosticsRecorder* recorder,
    const char* pourquoi = "Fermeture : l'opération en cours ne s'est pas arrêtée à temps ; fin du processus.");

// After the operation, at quit: the team's file work and both engines of
// automatic sorting are asked to stop and waited for, within `borne` in
// all. False when one still works then; the caller ends the process rather
// than free what it uses.
bool _arreter_travaux_de_fond(EquipeBranchement& equipe, EntrepriseBranchement& entreprise,
                              std::chrono::milliseconds borne);

// The process entry: set-up, then the start sequence; returns the exit
// status. Without a graphical session it says so in one line on standard
// error and returns EXIT_SETUP_FAILED before anything is set up.
int run_process(int argc, char** argv);

}  // namespace quenza::app
