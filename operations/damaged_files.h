#pragma once

// Damaged data files met while the program runs, so that the user is told
// of each one once. A reader that moves a damaged file aside (or cannot)
// reports it here, from whatever thread it runs on; the shell shows what is
// pending in one alert once its window is up, and again whenever a new one
// comes in later. Process-wide, like the error log: the readers sit deep in
// the workers and the loaders, far from any window.

#include <filesystem>
#include <functional>
#include <vector>

namespace quenza::operations {

// What the file held for the user: each kind is told in its own words.
enum class DataFileKind {
    History,     // undo_history.json
    Profile,     // profile.json
    Mascot,      // mascotte.json
    UndoRecord,  // undo_details.json (a copy is kept, the file stays)
    // Hidden temporaries (or copies) of an operation cut off that the start
    // could not tell as its own, or reach: `file` is the folder they are,
    // or were, in; they stay where they are.
    LeftTemporaries,
};

struct DamagedDataFile {
    DataFileKind kind = DataFileKind::History;
    std::filesystem::path file;         // where the program reads it
    std::filesystem::path moved_aside;  // where it is kept now; empty when left in place
    // UndoRecord: nothing in it that an undo could put back could be read,
    // so Undo is not offered for it.
    bool nothing_to_undo = false;

    bool operator==(const DamagedDataFile&) const = default;
};

// Adds a notice. False, with nothing added, when this very notice was given
// already in this run: a file left in place is met by every later read.
bool report_damaged_data_file(const DamagedDataFile& notice);

// The notices not yet taken, oldest first; taken once.
std::vector<DamagedDataFile> take_damaged_data_files();

// Every notice of this run, taken or not, oldest first.
std::vector<DamagedDataFile> damaged_data_files_of_this_run();

// Called after each new notice, on the reporting thread; an empty function
// removes it. One listener: the running shell.
void set_damaged_data_file_listener(std::function<void()> listener);

// Forgets every notice (a test's fresh start).
void forget_damaged_data_files();

}  // namespace quenza::operations
