#pragma once

// The batch worker of automatic sorting: files at most one batch of ready
// files under their destination roots, on a thread of its own, never
// writing over or deleting a file. Of two identical files the older keeps
// (or takes) the normal place and the other goes to the root's duplicates
// folder. Every move is announced in the write-ahead file before it is made
// and confirmed after.

#include "autosort/auto_records.h"
#include "platform/sort_date.h"
#include "sorting/checkpoint.h"
#include "sorting/operation_config.h"
#include "sorting/operation_context.h"
#include "texts/language.h"

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace quenza::autosort {

namespace fs = std::filesystem;

struct OptionsLot {
    // The interface language: names the duplicates folder.
    texts::Language lang;
    // The hash cache file, loaded at the start and written back at the end.
    fs::path fichier_cache;
    // The engine's write-ahead file.
    fs::path journal_avance;
    // The engine's watched folders: their own files are never taken for the
    // destination's content (a watched folder may lie inside a root).
    std::vector<std::string> dossiers_surveilles;
    // Consulted before each hash and copy block: the manual operation's
    // checkpoint, and the program's close. Empty never stops.
    sorting::Checkpoint checkpoint;
    // True once the program closes: no further file is started.
    std::function<bool()> arret;
    // Reads file dates for the tie-break of two identical files.
    const sorting::OperationContext* contexte = nullptr;
    // Local time of the records.
    std::function<SortDate()> horloge_locale;
    // The target folder under `racine` of an item that comes without one,
    // for the file named `fichier` and held open as `fd`: whatever it
    // reads of the file (its date) is read from that descriptor. Empty
    // when the rules give none; errors of the rules are thrown.
    std::function<fs::path(const fs::path& racine, const fs::path& fichier, int fd)> destination;
};

struct ResultatLot {
    // One record per file moved, in the order moved.
    std::vector<ActivityEntry> faits;
    // Left in place because in use, not hashable, or their move failed.
    std::vector<AutoBatchItem> occupes;
    // Gone before their turn, or after a failed move.
    std::vector<AutoBatchItem> disparus;
    // Left in place to be looked at again without counting a failure: the
    // file changed since the pass decided, or another program holds it open.
    std::vector<AutoBatchItem> a_revoir;
    // Left where they are for good: the rules give them no target folder,
    // or the folder they already are in.
    std::vector<AutoBatchItem> en_place;
};

ResultatLot _auto_worker_lot(const std::vector<AutoBatchItem>& lot, const OptionsLot& options);

// The target folder under `racine` that the rules of `config` give the file
// named `fichier` and held open as `fd`; its date, when the folder needs
// one, is read from the descriptor. Empty when the rules give none.
fs::path _auto_dossier_cible(const fs::path& racine, const fs::path& fichier, int fd,
                             const sorting::OperationConfig& config, sorting::OperationContext& ctx,
                             const std::string& lang);

// The name itself when nothing (not even a dangling link) stands there, else
// "base (2)ext" ... "base (999)ext", else six random hex digits between the
// parentheses; the stem gives way so that the name still fits. Creates
// nothing.
fs::path _auto_nom_libre(const fs::path& chemin);

enum class Acces {
    Libre,
    // Cannot be opened for writing (read-only, refused, being executed).
    Occupe,
    // Open in another program: asked again later, never a failure.
    Ouvert,
};

// Opens the file for reading and writing without following a link, and
// takes and drops at once a write lease, which the kernel refuses while any
// other descriptor of the file is open (a writer still busy, or a reader).
// Where leases are not granted (another owner, a file system without them)
// the open alone decides.
Acces sonder_acces(const fs::path& chemin);

}  // namespace quenza::autosort
