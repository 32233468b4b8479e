#pragma once

// Start-up settlement of a sort that never reached its end (a crash, a
// forced end, or a stop by the user): the journal still exists. Each
// unconfirmed transfer is judged from the disk, the undo details are
// rewritten with that sort's entries only, its summary is recorded as
// "pending" and the journal is deleted. Every line of the journal that can
// be read is used; a journal with lines that cannot be is never deleted but
// kept aside under a dated name. No user file is moved or copied; the only
// files removed are the program's own, each reached below the sort's roots
// with no link on the way: the temporaries and the files set aside that the
// record of made files names (in their folders wherever those went below
// the roots), a hidden temporary of the program's form whose bytes are
// those of a file a "pending" record names (when that record was lost), and
// the copy of a cross-volume move cut off before its source went, once both
// are proved to hold the same bytes. A hidden temporary it cannot tell as
// its own, or reach, stays, and the user is told where, once. A record
// whose destination's folder was renamed below the root meanwhile is made
// to name the file where it went, so that the undo finds it.

#include "platform/json.h"

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>

namespace quenza::operations {

struct RecuperationDemarrage {
    // The journal existed when the start looked: the interrupted-operation
    // warning is due.
    bool journal_existait = false;
    // The details could not be written: the journal was kept, so the next
    // start settles the same sort again and no entry is lost.
    bool journal_conserve = false;
    // Some lines of the journal could not be read: it was kept under this
    // name (empty when it was read whole, or could not be moved, then
    // `journal_conserve` says it stays where it is).
    std::filesystem::path journal_mis_de_cote;
    // How many lines of the journal could not be read.
    std::size_t lignes_illisibles = 0;
    // The settled sort's roots, as its entries recorded them (empty when no
    // entry could be read).
    std::string dossier_source;
    std::string dossier_destination;
    // The settled sort copied its files: the originals never moved.
    bool tri_de_copies = false;
};

// Runs once per start on a worker once the window shows, as the running
// operation (nothing else can start meanwhile). It first removes the temporaries the data files' writer left in a process
// that is gone, then settles the journal, then, when an undo was cut off,
// removes the copy temporaries in the folders of the undo records. Never throws: a failure is
// written to the error log and start-up goes on.
RecuperationDemarrage _recuperer_historique_incomplet();

// True when the recovery has records to read: a journal, the mark of an
// undo cut off, or temporaries a sort or an undo left out of reach.
// Otherwise it only sweeps the data folders' temporaries.
bool recuperation_a_faire();

// A "pending" record whose file is still at its source and absent from its
// destination: its transfer never took place, and the settling drops it.
bool _transfert_jamais_fait(const Json& entree);

// A fault seam for tests: called at the start of every recovery, before it
// reads anything, so that a test can hold it there. Empty: nothing waits.
void _set_attente_recuperation(std::function<void()> attente);

}  // namespace quenza::operations
