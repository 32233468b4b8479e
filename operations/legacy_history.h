#pragma once

// The two older forms of undo_history.json, brought to the current form the
// first time the history is read:
// - summaries without the `_quenza_summary` marker get it;
// - the old detailed form (the per-file entries of up to 30 sorts) becomes
//   one summary per sort, and the entries of the last sort become the undo
//   details, so neither the history nor the undo of the last sort is lost.
// A file already in the current form is left alone; the content of the file
// is the only record that the conversion ran.

namespace quenza::operations {

// Runs the conversion when the history file needs it; shows and returns
// nothing. The undo details are written before the history, and a failed
// write of the details leaves the history untouched, so the last sort's
// entries are never lost between the two files. Throws only when the data
// folder cannot be created.
void _migrer_historique_ancien_format();

// Makes the history loader run the conversion before every read.
void installer_migration_historique();

}  // namespace quenza::operations
