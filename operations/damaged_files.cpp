/*
 * Keeps one mutex-guarded list of notices for the whole process, with a cursor that separates
 * those already handed out from those pending. Reporting appends and then calls the listener;
 * taking returns the tail and moves the cursor without erasing, so the full list still serves to
 * refuse repeats.
 */
#include "operations/damaged_files.h"

#include <algorithm>
#include <mutex>
#include <utility>

namespace quenza::operations {

namespace {

struct Notices {
    std::mutex mutex;
    std::vector<DamagedDataFile> all;
    // Index of the first notice not yet handed out: with 3 notices and `taken` at 2, the next take
    // returns the third.
    std::size_t taken = 0;
    std::function<void()> listener;
};

Notices& notices() {
    static Notices n;
    return n;
}

}  // namespace

bool report_damaged_data_file(const DamagedDataFile& notice) {
    Notices& n = notices();
    std::function<void()> listener;
    {
        std::lock_guard lock(n.mutex);
        // Notices already taken are compared too.
        if (std::find(n.all.begin(), n.all.end(), notice) != n.all.end()) {
            return false;
        }
        n.all.push_back(notice);
        listener = n.listener;
    }
    // Outside the lock: the listener may take the notices at once.
    if (listener) {
        listener();
    }
    return true;
}

std::vector<DamagedDataFile> take_damaged_data_files() {
    Notices& n = notices();
    std::lock_guard lock(n.mutex);
    std::vector<DamagedDataFile> out(n.all.begin() + static_cast<std::ptrdiff_t>(n.taken), n.all.end());
    n.taken = n.all.size();
    return out;
}

std::vector<DamagedDataFile> damaged_data_files_of_this_run() {
    Notices& n = notices();
    std::lock_guard lock(n.mutex);
    return n.all;
}

void set_damaged_data_file_listener(std::function<void()> listener) {
    Notices& n = notices();
    std::lock_guard lock(n.mutex);
    n.listener = std::move(listener);
}

void forget_damaged_data_files() {
    Notices& n = notices();
    std::lock_guard lock(n.mutex);
    n.all.clear();
    n.taken = 0;
}

}  // namespace quenza::operations
