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
// sorted one goes. The copy temporaries of the operation's transfers are
// removed. A damaged record is said as such, kept, and what can still be
// read of it is undone.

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
};

// One problem met by the undo (at most 50 are listed).
struct UndoProblem {
    std::string category;  // "Conflit" or "Erreur"
    std::string source;
    std::string destination;
    std::string reason;
};

// Everything the worker needs, taken on the UI thread before it starts.
struct UndoWorkerEnv {
    // Progress, the Undo-button check and the end go through it; an empty
    // poster (a headless run) posts nothing.
    UiPoster poster;
    // The run's checkpoint: honoured between entries (a pause waits, a stop
    // ends the walk with the state recorded) and inside hashing and copies.
    sorting::Checkpoint checkpoint;
    // Interface language code.
    std::string lang = "FR";
    // The main text table of that language (French when it has none); the
    // key's text or the default.
    TableTextes textes;
    // The interface text table (`partial_undo`).
    TableTextes ui_textes;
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

// Reason texts.
inline constexpr const char* RAISON_ETAT_INVALIDE = "Entrée ou état non valide.";
inline constexpr const char* RAISON_ATTENTE_INDETERMINEE =
    "Entrée en attente : impossible de déterminer l'état du fichier.";
inline constexpr const char* RAISON_CHEMINS_MANQUANTS = "Source ou destination manquante.";
inline constexpr const char* RAISON_SOURCE_HORS_RACINE = "Le fichier source n'est pas dans le dossier source du tri.";
inline constexpr const char* RAISON_DESTINATION_HORS_RACINE =
    "Le fichier de destination n'est pas dans le dossier de destination du tri.";
inline constexpr const char* RAISON_ORIGINAL_ABSENT = "L'original n'existe plus : QUENZA garde la copie.";
inline constexpr const char* RAISON_COPIE_MODIFIEE = "La copie a été modifiée depuis le tri : QUENZA la garde.";
inline constexpr const char* RAISON_SUPPRESSION_IMPOSSIBLE =
    "Suppression de la copie impossible (fichier ouvert ou accès refusé) : ";
inline constexpr const char* RAISON_DESTINATION_ABSENTE = "Le fichier de destination n'existe plus.";
inline constexpr const char* RAISON_SOURCE_EXISTE = "Le fichier source existe déjà : QUENZA ne l'écrase pas.";
inline constexpr const char* RAISON_TAILLE_CHANGEE = "La taille du fichier de destination a changé.";
inline constexpr const char* RAISON_CONTENU_CHANGE = "Le contenu du fichier de destination a changé.";
inline constexpr const char* RAISON_DEPLACEMENT_IMPOSSIBLE =
    "Déplacement impossible (fichier ouvert ou accès refusé) : ";
inline constexpr const char* RAISON_PAS_UN_FICHIER =
    "Ce chemin n'est pas un fichier ordinaire (dossier ou lien) : QUENZA n'y touche pas.";
inline constexpr const char* RAISON_EMPLACEMENT_PROTEGE =
    "Le dossier d'origine est un emplacement protégé du système : QUENZA n'y écrit pas.";
inline constexpr const char* RAISON_INTERROMPUE =
    "Annulation interrompue : ce fichier et les suivants n'ont pas été traités.";

// The conflict of a copy whose original changed since the sort, in the
// interface language (French for an unknown code).
std::string raison_original_modifie(std::string_view lang);

// Success text of an undone copy sort (placeholder {n}).
std::string texte_succes_copies(std::string_view lang);

}  // namespace quenza::operations
