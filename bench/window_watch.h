#pragma once

// The start of the real program as a user sees it: on a virtual display of
// its own (Xvfb), from the exec to the map of its main window, watched from
// outside through the X server's own events, with no help from the program.

#include <filesystem>
#include <string>

namespace quenza::bench {

struct WindowStart {
    bool ok = false;
    double secs = 0;   // exec to the main window mapped
    std::string note;  // what went wrong, or what else was mapped first
};

// Starts a fresh virtual display, runs `program` on it with `data` as its
// data folder, waits at most `timeout_s` for a top-level window titled
// `title` to be mapped (a dialog's title may hold the name too), then closes the program (its window's close
// request, then a kill when it does not end) and the display.
WindowStart time_window_mapped(const std::string& program, const std::filesystem::path& data,
                               const std::string& title, double timeout_s = 30);

}  // namespace quenza::bench
