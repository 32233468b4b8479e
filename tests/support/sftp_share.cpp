#include "support/sftp_share.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <spawn.h>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace quenza::test {

namespace {

// Mounting may be slow on a loaded machine; anything slower is a failure.
constexpr auto MOUNT_WAIT = 20s;
constexpr auto TOOL_WAIT = 10s;
constexpr auto END_WAIT = 5s;

std::string find_program(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::stringstream dirs(path ? path : "/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin");
    std::string dir;
    while (std::getline(dirs, dir, ':')) {
        if (dir.empty()) continue;
        const fs::path p = fs::path(dir) / name;
        if (::access(p.c_str(), X_OK) == 0) return p.string();
    }
    return {};
}

std::string find_sftp_server() {
    for (const char* p : {"/usr/lib/openssh/sftp-server", "/usr/lib/sftp-server", "/usr/libexec/openssh/sftp-server",
                          "/usr/libexec/sftp-server", "/usr/lib/ssh/sftp-server"}) {
        if (::access(p, X_OK) == 0) return p;
    }
    return {};
}

// Started with no input and its output in `log`; -1 when it cannot be.
pid_t spawn(const std::vector<std::string>& args, const fs::path& log) {
    std::vector<std::string> copy = args;
    std::vector<char*> argv;
    for (auto& a : copy) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = -1;
    const int err = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return err == 0 ? pid : -1;
}

// Reaps `pid` if it ends within `wait`; true when it did.
bool reap_within(pid_t pid, std::chrono::milliseconds wait, int* status = nullptr) {
    const auto end = std::chrono::steady_clock::now() + wait;
    for (;;) {
        int st = 0;
        const pid_t r = ::waitpid(pid, &st, WNOHANG);
        if (r == pid || (r < 0 && errno == ECHILD)) {
            if (status) *status = st;
            return true;
        }
        if (std::chrono::steady_clock::now() >= end) return false;
        std::this_thread::sleep_for(10ms);
    }
}

void kill_and_reap(pid_t pid) {
    ::kill(pid, SIGKILL);
    while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
}

// Runs a tool to its end, killed when it takes too long; true on exit 0.
bool run_tool(const std::vector<std::string>& args, const fs::path& log) {
    const pid_t pid = spawn(args, log);
    if (pid < 0) return false;
    int status = 0;
    if (!reap_within(pid, TOOL_WAIT, &status)) {
        kill_and_reap(pid);
        return false;
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The mount table escapes blanks and backslashes as octal.
std::string unescape(const std::string& s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\\' && i + 3 < s.size()) {
            const std::string oct = s.substr(i + 1, 3);
            if (oct.size() == 3 && oct.find_first_not_of("01234567") == std::string::npos) {
                out += static_cast<char>(std::stoi(oct, nullptr, 8));
                i += 3;
                continue;
            }
        }
        out += s[i];
    }
    return out;
}

std::string read_all(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

}  // namespace

SftpShare::SftpShare(const fs::path& backing, const fs::path& mount_point, const fs::path& request_log)
    : request_log_(request_log) {
    std::error_code ec;
    backing_ = fs::canonical(backing, ec);
    if (!ec) mount_point_ = fs::canonical(mount_point, ec);
    if (ec) {
        why_not_ = "the folders to mount are not there";
        return;
    }
    if (::access("/dev/fuse", R_OK | W_OK) != 0) {
        why_not_ = "no /dev/fuse";
        return;
    }
    sshfs_ = find_program("sshfs");
    fusermount_ = find_program("fusermount3");
    if (fusermount_.empty()) fusermount_ = find_program("fusermount");
    const std::string server = find_sftp_server();
    if (sshfs_.empty() || fusermount_.empty() || server.empty()) {
        why_not_ = "sshfs, fusermount3 or the SFTP server is not installed";
        return;
    }
    // In place of ssh: whatever sshfs asks for, the SFTP server on the
    // script's own input and output.
    wrapper_ = tools_ / "ssh";
    {
        std::ofstream w(wrapper_);
        w << "#!/bin/sh\nexec '" << server << "'";
        // At this level the server logs every reply it sends, one line
        // each with "sent" in it: the count of requests it answered.
        if (!request_log_.empty()) w << " -e -l DEBUG3 2>>'" << request_log_.string() << "'";
        w << "\n";
    }
    fs::permissions(wrapper_, fs::perms::owner_all, ec);
    if (!mount()) {
        const std::string log = read_all(tools_ / "sshfs.log");
        why_not_ = "the share could not be mounted" + (log.empty() ? std::string() : ": " + log);
    }
}

SftpShare::~SftpShare() {
    if (mounted()) (void)unmount_lazily();
    end_client();
}

bool SftpShare::mounted() const {
    if (mount_point_.empty()) return false;
    std::ifstream in("/proc/self/mountinfo");
    std::string line;
    while (std::getline(in, line)) {
        // id parent major:minor root mount-point options... - type source ...
        std::istringstream fields(line);
        std::string id, parent, dev, root, point;
        fields >> id >> parent >> dev >> root >> point;
        const auto dash = line.find(" - ");
        if (dash == std::string::npos) continue;
        std::istringstream rest(line.substr(dash + 3));
        std::string type;
        rest >> type;
        if (type.rfind("fuse", 0) == 0 && unescape(point) == mount_point_.string()) return true;
    }
    return false;
}

bool SftpShare::mount() {
    ++mounts_;
    // -f: the client stays our child, so that it can be killed by its id.
    // No cache option: the defaults, as a desktop mount has them.
    client_ = spawn({sshfs_, "-f", "-o", "ssh_command=" + wrapper_.string(), "localhost:" + backing_.string(),
                     mount_point_.string()},
                    tools_ / "sshfs.log");
    if (client_ < 0) return false;
    const auto end = std::chrono::steady_clock::now() + MOUNT_WAIT;
    while (!mounted()) {
        int status = 0;
        if (reap_within(client_, 0ms, &status)) {
            client_ = -1;
            return false;
        }
        if (std::chrono::steady_clock::now() >= end) {
            end_client();
            if (mounted()) (void)run_tool({fusermount_, "-u", "-z", mount_point_.string()}, tools_ / "fusermount.log");
            return false;
        }
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

void SftpShare::end_client() {
    if (client_ <= 0) return;
    // Once unmounted the client ends by itself when nothing is open on the
    // share any more; else it is asked to, then made to.
    if (!reap_within(client_, mounted() ? 0ms : std::chrono::duration_cast<std::chrono::milliseconds>(END_WAIT))) {
        ::kill(client_, SIGTERM);
        if (!reap_within(client_, std::chrono::duration_cast<std::chrono::milliseconds>(END_WAIT))) {
            kill_and_reap(client_);
        }
    }
    client_ = -1;
}

std::uint64_t SftpShare::requests_answered() const {
    if (request_log_.empty()) return 0;
    std::ifstream in(request_log_);
    std::uint64_t n = 0;
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("debug", 0) == 0 && line.find(": sent ") != std::string::npos) ++n;
    }
    return n;
}

bool SftpShare::unmount_lazily() {
    if (!available()) return false;
    (void)run_tool({fusermount_, "-u", "-z", mount_point_.string()}, tools_ / "fusermount.log");
    return !mounted();
}

bool SftpShare::cut() {
    if (!available() || client_ <= 0) return false;
    kill_and_reap(client_);
    client_ = -1;
    return true;
}

bool SftpShare::remount() {
    if (!available()) return false;
    if (mounted() && !unmount_lazily()) return false;
    end_client();
    return mount();
}

}  // namespace quenza::test
