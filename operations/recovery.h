#pragma once

// Start-up settlement of a sort that never reached its end (a crash, a
// forced end, or a stop by the user): the journal still exists. Each
// unconfirmed transfer is judged from the disk, the undo details are
// rewritten with that sort's entries only, its summary is recorded as
// "pending" and the journal is deleted. No user file is moved, copied or
// deleted; only a copy temporary left beside a never-finished target is
// removed, and only while the original is still in place.

namespace quenza::operations {

struct RecuperationDemarrage {
    // The journal existed when the start looked: the interrupted-operation
    // warning is due.
    bool journal_existait = false;
    // The details could not be written: the journal was kept, so the next
    // start settles the same sort again and no entry is lost.
    bool journal_conserve = false;
};

// Runs once per start on the UI thread, before any operation can start.
// Never throws: a failure is written to the error log and start-up goes on.
RecuperationDemarrage _recuperer_historique_incomplet();

}  // namespace quenza::operations
