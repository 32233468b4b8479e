#pragma once

// The undo of the last sort, file by file, never overwriting anything: a
// copy made by the sort is deleted only while both the copy and the
// original still match what the sort recorded; a moved file goes back to
// its original path through the verified mover, only when that path is
// free and the file is unchanged. Whatever cannot be put back safely stays
// where it is and is reported as a conflict or an error.
//
// The undo records its progress as it goes, so a crash or a kill mid-undo
// leaves a state that the next undo completes: a file already back at its
// original path, matching the entry, counts as undone (for the intermediate
// step of a file the sort placed and then moved aside, the original path is
// that of its first step), and a move back across volumes cut off before
// the sorted file went leaves the same bytes at both places, of which the
// sorted one goes. A file put back across volumes takes the modification
// time the sort recorded. The copy temporaries of the operation's transfers
// are removed; until they are, a mark in the data folder tells the next
// start to remove them should the undo be cut off. A damaged record is said
// as such, kept, and what can still be read of it is undone.

#include "operations/progress.h"
#include "operations/ui_queue.h"
#include "sorting/checkpoint.h"
#include "sorting/protected_paths.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quenza::operations {

// The end message of an undo: kind "info", "success", "warning" or "error".
struct FinAnnulation {
    std::string kind;
    std::string title;
    std::string body;
    // Files put back (copies removed, for a copy sort), for the status
    // line that stays after the undo.
    std::size_t restaures = 0;
    bool copies = false;
};

// One problem met by the undo (at most 50 are listed).
struct UndoProblem {
    std::string category;  // "Conflit" or "Erreur", shown in the interface language
    std::string source;
    std::string destination;
    std::string reason;  // in the interface language
};

// Everything the worker needs, taken on the UI thread before it starts.
struct UndoWorkerEnv {
    // Progress, the Undo-button check and the end go through it; an empty
    // poster (a headless run) posts nothing.
    UiPoster poster;
    // The run's checkpoint: honoured between entries (a pause waits, a stop
    // ends the walk with the state recorded) and inside hashing and copies.
    sorting::Checkpoint checkpoint;
    // The interface language when the undo started; every message of the
    // run is in it.
    texts::Language lang;
    // Posted before the end message.
    std::function<void()> verifier_etat_undo;
    // Posted last, exactly once.
    std::function<void(const FinAnnulation&)> fin_annulation;
    // Folders an undo never writes into; the system's set when empty.
    std::optional<sorting::CheminsProteges> proteges;
};

// What one run did, for the caller that runs it headless.
struct UndoRunResult {
    FinAnnulation fin;
    std::vector<UndoProblem> problemes;
    std::size_t restaures = 0;
    int conflits = 0;
    int erreurs = 0;
    bool interrompu = false;
};

// The body of the undo thread. Never throws: every failure ends in the
// posted end message.
UndoRunResult _worker_annuler_dernier_tri(const UndoWorkerEnv& env);

// A fault seam for tests: the removal of a copy every check has passed,
// true when it is gone (`ec` set otherwise). The file system's when empty.
// Set only while no undo runs.
using RetraitCopie = std::function<bool(const std::filesystem::path&, std::error_code&)>;
void _set_retrait_copie(RetraitCopie retrait);

// The keys of the reason texts of a problem, in TEXTS. The two that end in
// {e} receive the system's description of the failure.
inline constexpr const char* RAISON_ETAT_INVALIDE = "undo_reason_invalid";
inline constexpr const char* RAISON_ATTENTE_INDETERMINEE = "undo_reason_pending_unknown";
inline constexpr const char* RAISON_CHEMINS_MANQUANTS = "undo_reason_paths_missing";
inline constexpr const char* RAISON_SOURCE_HORS_RACINE = "undo_reason_source_outside";
inline constexpr const char* RAISON_DESTINATION_HORS_RACINE = "undo_reason_destination_outside";
inline constexpr const char* RAISON_ORIGINAL_ABSENT = "undo_reason_original_gone";
inline constexpr const char* RAISON_ORIGINAL_MODIFIE = "undo_original_changed";
inline constexpr const char* RAISON_COPIE_MODIFIEE = "undo_reason_copy_changed";
inline constexpr const char* RAISON_SUPPRESSION_IMPOSSIBLE = "undo_reason_delete_failed";
inline constexpr const char* RAISON_DESTINATION_ABSENTE = "undo_reason_destination_gone";
inline constexpr const char* RAISON_SOURCE_EXISTE = "undo_reason_source_exists";
inline constexpr const char* RAISON_TAILLE_CHANGEE = "undo_reason_size_changed";
inline constexpr const char* RAISON_CONTENU_CHANGE = "undo_reason_content_changed";
inline constexpr const char* RAISON_DEPLACEMENT_IMPOSSIBLE = "undo_reason_move_failed";
inline constexpr const char* RAISON_PAS_UN_FICHIER = "undo_reason_not_a_file";
inline constexpr const char* RAISON_EMPLACEMENT_PROTEGE = "undo_reason_protected";
inline constexpr const char* RAISON_INTERROMPUE = "undo_reason_interrupted";

}  // namespace quenza::operations
