#pragma once

// Undo of automatic sorting, file by file: each filed file goes back to the
// place it came from, or beside it under a free name when something stands
// there now. Nothing is ever written over: the move refuses an existing
// target, a move across volumes is checked byte for byte before the filed
// copy goes, and only the very file that was filed (a regular file of the
// recorded size and signature) is moved at all. Every move is announced in
// the undo's write-ahead file before it is made and confirmed after, so a
// kill mid-undo leaves nothing the next start cannot settle.
//
// The restore and the worker run on the undo thread and read only what
// they are given; the report and the texts of the end are plain functions.

#include "autosort/auto_records.h"
#include "platform/json.h"
#include "platform/sort_date.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace quenza::autosort {

namespace fs = std::filesystem;

// The outcome of putting one entry back.
struct UndoResult {
    enum class Etat { Ok, Renomme, Introuvable, Erreur };

    std::string id;
    std::optional<std::string> src;
    std::optional<std::string> dst;
    std::string nom;
    Etat etat = Etat::Erreur;
    // Ok and Renomme: where the file is now and its signature read there.
    std::string chemin;
    FileSignature sig;
    // Why, when there is something to say (an error's text).
    std::string detail;

    bool remis() const { return etat == Etat::Ok || etat == Etat::Renomme; }
    bool operator==(const UndoResult&) const = default;
};

// "ok", "renomme", "introuvable", "erreur".
const char* nom_etat(UndoResult::Etat etat);

// The texts the undo thread writes into a result's detail, in the
// interface language, taken before it starts.
struct TextesAnnulation {
    // The file at its filing place is not the one that was filed.
    std::string autre_fichier;
    // The original folder lies on a drive that is not connected.
    std::string lecteur_absent;
    // The move could not be recorded first, so it was not made.
    std::string journal_impossible;
    // The program closed before this file's turn or during its copy.
    std::string interrompu;
};

struct OptionsAnnulation {
    // The engine's undo write-ahead file.
    fs::path journal_avance;
    TextesAnnulation textes;
    // True once the program closes: no further file is started and a copy
    // across volumes stops at its next block.
    std::function<bool()> arret;
    // Local time of the records ("annule_le").
    std::function<SortDate()> horloge_locale;
    // Folders under which removable and network drives get their mount
    // points; the system's when empty.
    std::vector<fs::path> bases_montage;
    // The engine's watched folders as set: one reached through a link is
    // read through it by the engine, and a file goes back the same way.
    std::vector<std::string> dossiers_surveilles;
};

// The system's mount bases: /media, /run/media, /mnt.
std::vector<fs::path> bases_montage_systeme();

// True when making `dossier` would start at a drive that is not there: the
// nearest existing ancestor of the missing folder is empty (an unmounted
// mount point) or is a mount base or a folder directly inside one (where
// the drive's own root folder is gone). False when `dossier` exists.
bool dossier_sur_lecteur_absent(const fs::path& dossier, const std::vector<fs::path>& bases_montage);

// Puts one entry back (the undo thread's step for one file). Never throws.
UndoResult _auto_restaurer(const ActivityEntry& entree, const OptionsAnnulation& options);

// Restores each entry of the work list in turn, one result per entry in the
// same order (fewer only when the program closes).
std::vector<UndoResult> _auto_worker_annulation(const std::vector<ActivityEntry>& entrees,
                                                const OptionsAnnulation& options);

// What a write-ahead file of an undo left by a run that was cut off says:
// per entry id, the file put back (path, signature, undo time), decided
// from the disk for a move announced but not confirmed; a copy across
// volumes killed after it was in place is finished (the filed copy goes
// only when both hold the same bytes). Moves not made leave their files
// where they were (and no temporary); undecidable ones are logged and left.
struct RepriseAnnulation {
    struct Remis {
        std::string id;
        std::string chemin;
        FileSignature sig;
        std::string annule_le;
    };
    std::vector<Remis> remis;
    int non_faits = 0;
    int incertains = 0;
};
RepriseAnnulation _auto_reconcilier_annulation(const fs::path& fichier);

// The text of the report of one undo: title, the date-time line, an empty
// line, then the groups "introuvable", "erreur", "renomme", "ok". `txt` is
// the Enterprise text table; lines joined by "\n", no BOM.
std::string texte_rapport_annulation(const std::vector<UndoResult>& resultats, const Json& txt, const SortDate& quand);

// Writes `texte` (BOM first) as a new file "annulation_" + the local time
// "%Y-%m-%d_%H-%M-%S" + ".txt" in `dossier`, made when missing. A name
// already taken (another report of the same second) is never written over:
// "_2", "_3"... are tried, which sort after the plain name. nullopt when
// the file could not be written (logged).
std::optional<fs::path> ecrire_rapport_annulation(const fs::path& dossier, const std::string& texte,
                                                  const SortDate& quand);

// The message of the alert at the end of an undo (lines joined by blank
// lines), and whether it is a warning.
struct MessageFinAnnulation {
    std::string message;
    bool avertissement = false;
};
MessageFinAnnulation message_fin_annulation(const std::vector<UndoResult>& resultats, const Json& txt,
                                            const std::optional<fs::path>& rapport);

}  // namespace quenza::autosort
