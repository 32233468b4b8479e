/*
 * Times how long a program takes from its spawn to the mapping of a window with a given title, on
 * a private Xvfb server. time_window_mapped works in a fixed order: run folder, display, event
 * watch on the root window, then the program, so that the map event cannot come before anyone
 * listens. The helpers start and reap the two child processes, build the program's environment and
 * read window names over xcb. Once the run folder exists, the exits go through one closure that
 * ends the server and deletes the folder.
 */
#include "bench/window_watch.h"

#include <xcb/xcb.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace quenza::bench {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

double since(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

// Waits at most `secs` for the child to end; true when it did.
bool wait_exit(pid_t pid, double secs) {
    const auto t0 = Clock::now();
    // The time is checked before the first waitpid, so with `secs` at 0 the body is skipped and
    // the answer is false even for a child that has ended.
    while (since(t0) < secs) {
        int status = 0;
        const pid_t r = ::waitpid(pid, &status, WNOHANG);
        if (r == pid || (r < 0 && errno == ECHILD)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

// Leaves the child reaped, by wait_exit or by the blocking waitpid after SIGKILL. It sends no
// gentler signal first: a caller that wants a clean end asks for it beforehand.
void end_child(pid_t pid, double grace) {
    if (pid <= 0) return;
    if (!wait_exit(pid, grace)) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
    }
}

// Xvfb on the first free display, which it writes to the descriptor given
// once it accepts connections. The display's name, empty on failure.
std::string start_display(pid_t& pid) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The pipe's own descriptors close on exec but the dup2 copy does not, so the server inherits
    // the write end as 3, the number given after -displayfd.
    posix_spawn_file_actions_adddup2(&actions, fds[1], 3);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::vector<std::string> argv = {"Xvfb", "-displayfd", "3", "-screen", "0", "1920x1080x24", "-nolisten", "tcp"};
    std::vector<char*> args;
    for (auto& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    const int rc = posix_spawnp(&pid, "Xvfb", &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    if (rc != 0) {
        ::close(fds[0]);
        // A failed spawn leaves pid unspecified; 0 tells the caller there is no server to end.
        pid = 0;
        return {};
    }
    std::string number;
    const auto t0 = Clock::now();
    // The parent's write end is closed by now, so a server that dies gives end of file here
    // instead of a 20 second wait. On an empty result pid stays set, and the caller still ends
    // that process.
    while (since(t0) < 20) {
        struct pollfd p {fds[0], POLLIN, 0};
        if (::poll(&p, 1, 200) <= 0) continue;
        char c = 0;
        const ssize_t n = ::read(fds[0], &c, 1);
        // The newline ends the number: "99" and a newline give ":99".
        if (n <= 0 || c == '\n') break;
        number += c;
    }
    ::close(fds[0]);
    return number.empty() ? std::string() : ":" + number;
}

xcb_atom_t atom(xcb_connection_t* c, const char* name) {
    xcb_intern_atom_reply_t* r =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr);
    const xcb_atom_t a = r ? r->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
    std::free(r);
    return a;
}

// The limit of 1024 counts 32-bit units, so up to 4096 bytes are read. An absent property, or one
// of another type, gives the same empty string as a failed request.
std::string property_text(xcb_connection_t* c, xcb_window_t w, xcb_atom_t property, xcb_atom_t type) {
    xcb_get_property_reply_t* r =
        xcb_get_property_reply(c, xcb_get_property(c, 0, w, property, type, 0, 1024), nullptr);
    std::string out;
    if (r) {
        out.assign(static_cast<const char*>(xcb_get_property_value(r)),
                   static_cast<std::size_t>(xcb_get_property_value_length(r)));
        std::free(r);
    }
    return out;
}

// The program's environment: this one, on the new display, with its own
// data folder and run folder (so the single-instance guard meets no other
// instance of this user).
std::vector<std::string> program_environment(const std::string& display, const fs::path& data, const fs::path& run) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string v = *e;
        const std::string key = v.substr(0, v.find('='));
        // Four of these are set afresh below, which avoids duplicates. WAYLAND_DISPLAY is left
        // out, so the program is not pointed at the user's Wayland session.
        if (key == "DISPLAY" || key == "WAYLAND_DISPLAY" || key == "QT_QPA_PLATFORM" || key == "LOCALAPPDATA" ||
            key == "XDG_RUNTIME_DIR") {
            continue;
        }
        env.push_back(v);
    }
    env.push_back("DISPLAY=" + display);
    env.push_back("QT_QPA_PLATFORM=xcb");
    env.push_back("LOCALAPPDATA=" + data.string());
    env.push_back("XDG_RUNTIME_DIR=" + run.string());
    return env;
}

}  // namespace

WindowStart time_window_mapped(const std::string& program, const fs::path& data, const std::string& title,
                               double timeout_s) {
    WindowStart out;
    char run_template[] = "/tmp/quenza-window-XXXXXX";
    if (!::mkdtemp(run_template)) {
        out.note = "no run folder";
        return out;
    }
    const fs::path run = run_template;
    pid_t xvfb = 0;
    const std::string display = start_display(xvfb);
    xcb_connection_t* c = display.empty() ? nullptr : xcb_connect(display.c_str(), nullptr);
    pid_t pid = 0;
    auto finish = [&] {
        if (c) xcb_disconnect(c);
        if (xvfb > 0) {
            ::kill(xvfb, SIGTERM);
            end_child(xvfb, 5);
        }
        std::error_code ec;
        fs::remove_all(run, ec);
    };
    if (!c || xcb_connection_has_error(c)) {
        out.note = "no virtual display (Xvfb)";
        if (pid > 0) end_child(pid, 0);
        finish();
        return out;
    }
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    // On the root window this mask reports the mapping of its direct children, the top-level
    // windows, and not of windows nested inside them.
    const std::uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(c, screen->root, XCB_CW_EVENT_MASK, &mask);
    const xcb_atom_t net_name = atom(c, "_NET_WM_NAME");
    const xcb_atom_t utf8 = atom(c, "UTF8_STRING");
    const xcb_atom_t protocols = atom(c, "WM_PROTOCOLS");
    const xcb_atom_t delete_window = atom(c, "WM_DELETE_WINDOW");
    // A round trip: the watch is in place before the program starts.
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));

    std::vector<std::string> env = program_environment(display, data, run);
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string prog = program;
    char* argv[] = {prog.data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const auto t0 = Clock::now();
    const int rc = posix_spawn(&pid, prog.c_str(), &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        pid = 0;
        out.note = "cannot start " + program;
        finish();
        return out;
    }

    xcb_window_t main = XCB_WINDOW_NONE;
    const int fd = xcb_get_file_descriptor(c);
    while (main == XCB_WINDOW_NONE && since(t0) < timeout_s && !xcb_connection_has_error(c)) {
        xcb_generic_event_t* ev = xcb_poll_for_event(c);
        // The program's exit is checked when no event is waiting, so map events already received
        // are handled first. The 50 ms poll bounds how late an exit or the timeout is noticed.
        if (!ev) {
            if (::waitpid(pid, nullptr, WNOHANG) == pid) {
                // The child is reaped and its number may be reused; 0 keeps the code below from
                // killing another process.
                pid = 0;
                out.note = "the program ended before its window showed";
                break;
            }
            struct pollfd p {fd, POLLIN, 0};
            ::poll(&p, 1, 50);
            continue;
        }
        if ((ev->response_type & 0x7f) == XCB_MAP_NOTIFY) {
            // Taken before the name is fetched, so the property round trips do not count as start
            // time.
            const double at = since(t0);
            const xcb_window_t w = reinterpret_cast<xcb_map_notify_event_t*>(ev)->window;
            std::string name = property_text(c, w, net_name, utf8);
            if (name.empty()) name = property_text(c, w, XCB_ATOM_WM_NAME, XCB_ATOM_STRING);
            if (name == title) {
                main = w;
                out.ok = true;
                out.secs = at;
            } else {
                // After windows "A" and "B" the note reads: mapped before it: "A", "B". A later
                // success keeps it, and a timeout keeps it in place of its own message.
                out.note += (out.note.empty() ? "mapped before it: \"" : ", \"") + name + "\"";
            }
        }
        std::free(ev);
    }
    if (!out.ok && out.note.empty()) out.note = "no window within the time allowed";

    if (pid > 0) {
        if (main != XCB_WINDOW_NONE) {
            // Closed as a user would; killed when it does not end.
            xcb_client_message_event_t m {};
            m.response_type = XCB_CLIENT_MESSAGE;
            m.format = 32;
            m.window = main;
            m.type = protocols;
            m.data.data32[0] = delete_window;
            m.data.data32[1] = XCB_CURRENT_TIME;
            // An empty event mask sends the message to the client that created the window. xcb
            // buffers requests, so without the flush the wait below could begin with nothing sent.
            xcb_send_event(c, 0, main, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&m));
            xcb_flush(c);
        }
        // With no window found, no close was requested, so a grace of 0 kills the program at once.
        end_child(pid, main != XCB_WINDOW_NONE ? 10 : 0);
    }
    finish();
    return out;
}

}  // namespace quenza::bench
