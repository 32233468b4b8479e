#pragma once

// The undo journal held open for one sort: the same lines as
// `_append_undo_journal`, equally durable, without opening the file, looking
// up its folder and reading its last byte again for every line.

#include "operations/undo_entry_text.h"
#include "operations/undo_store.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <sys/stat.h>

namespace quenza::operations {

class NoteurFichiersFaits;

class UndoJournalWriter {
public:
    UndoJournalWriter();
    ~UndoJournalWriter();
    UndoJournalWriter(const UndoJournalWriter&) = delete;
    UndoJournalWriter& operator=(const UndoJournalWriter&) = delete;

    // Appends one event for `entry`, byte for byte what `_append_undo_journal`
    // writes, forced to the disk when `durable`. The journal is opened at the
    // first line (creating the data folder when needed) and again when it
    // was deleted meanwhile. False when the line was not written.
    bool append(const UndoEntry& entry, UndoEntryStatus status, bool durable = true);
    bool append(const VueEntree& entry, UndoEntryStatus status, bool durable = true);

    // The same line, not forced, kept back to go with the next write (a
    // line, `sync` or `close`, or once many are kept): a group of moves
    // pays one write for its lines instead of one per line. For lines whose
    // file is touched only after a `sync` that says yes (a kill before it
    // loses them with nothing moved), or that need no forcing (a
    // confirmation, which the next start finds again from the disk). Opens
    // the journal when it is not. False when the line cannot be saved.
    bool differer(const UndoEntry& entry, UndoEntryStatus status);
    bool differer(const VueEntree& entry, UndoEntryStatus status);
    // Writes the lines kept back now, unforced. False when they were not.
    bool ecrire_differees();

    // A line kept back, while it is: its place among the lines of the
    // current batch.
    struct Retenue {
        std::uint64_t lot = 0;
        std::size_t rang = 0;
    };
    // The line `differer` kept back last, if it still is.
    std::optional<Retenue> derniere_retenue() const;
    // Makes a line kept back again for `entry`, in its place: a file whose
    // destination changed before its line left. False when the line was
    // written since (it then stays as it was).
    bool refaire(const Retenue& ligne, const UndoEntry& entry, UndoEntryStatus status);

    // Forces every line written so far to the disk at once, the journal's
    // name with them when this writer created it: a group of "pending"
    // lines made durable before any file they name is touched. The lines
    // kept back are written first. False when that cannot be promised (a
    // write or the sync failed, or the journal was deleted).
    // Lines written before the journal was last opened again (see
    // `ouverture`) are not covered: they went with the deleted file.
    bool sync();

    // `sync` begun on a thread of its own, so that the next lines can be
    // made and written meanwhile: the lines kept back are written now, and
    // `fin_sync` waits for the forcing and answers what `sync` would have
    // for every line written before `lancer_sync`, and only for those.
    // One at a time: each `lancer_sync` is followed by its `fin_sync`.
    void lancer_sync();
    bool fin_sync();

    // Counts the openings of the journal file: a line written under an
    // earlier count than the current one went to a file that is gone.
    std::uint64_t ouverture() const { return ouvertures_; }

    // Writes the lines kept back and closes the journal; the next line opens
    // it again (a forcing begun goes on, for its `fin_sync`). Called before
    // the journal is compacted (deleted), which must not happen to an open
    // file.
    void close();

    bool is_open() const { return fd_ >= 0; }

private:
    // Bytes kept back at most before they are written anyway.
    static constexpr std::size_t DIFFEREES_MAX = 1 << 20;

    bool open();
    void fermer();
    // The journal open and still linked (opened again when deleted), and
    // its status.
    bool pret(struct ::stat& st);
    bool ecrire(const struct ::stat& st, std::string& text, bool durable);

    int fd_ = -1;
    // While the journal is open: every file the transfers make is written
    // down beside it, as this sort's own, with the sort's roots (those of
    // its first line), below which alone they are ever looked for.
    std::unique_ptr<NoteurFichiersFaits> noteur_;
    std::vector<std::filesystem::path> racines_;
    void prendre_racines(const VueEntree& entry);
    // Created by this writer and not yet given a line: its name is synced
    // with the first durable line, as a fresh journal's always is.
    bool created_ = false;
    // File size after this writer's last line; a journal of another size was
    // touched from elsewhere (or cut short) and its last byte is read again.
    long long expected_size_ = -1;
    std::uint64_t ouvertures_ = 0;
    std::filesystem::path path_;
    // Lines kept back, and whether some were lost by a failed write since
    // the last sync.
    std::string differees_;
    bool differees_perdues_ = false;
    // Where each line kept back begins in `differees_`, and the count of
    // batches written (or lost) so far.
    std::vector<std::size_t> debuts_;
    std::uint64_t lot_ = 0;
    // The lines kept back have left: their places are no longer known.
    void oublier_retenues();

    // The forcing begun by `lancer_sync`: a copy of the descriptor (the
    // journal may be opened again meanwhile), -1 when it already failed.
    struct Forcage;
    std::unique_ptr<Forcage> forcage_;
    bool lancee_ = false;
    int fd_lance_ = -1;
    // Whether its file was new then, its name not yet synced, and under
    // which opening.
    bool cree_lance_ = false;
    std::uint64_t ouverture_lancee_ = 0;
};

}  // namespace quenza::operations
