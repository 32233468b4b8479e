/*
 * Runs the current test binary again with posix_spawn and a gtest filter that picks one test, then
 * signals and reaps that child. The constructor sets pid_ only on success; kill, wait and the
 * destructor act on it until reaped_ is set, since a reaped pid may be reused by another process.
 */
#include "support/child_process.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace fs = std::filesystem;

namespace quenza::test {

ChildTest::ChildTest(const std::string& test, const std::vector<std::pair<std::string, std::string>>& env) {
    std::error_code ec;
    const std::string exe = fs::read_symlink("/proc/self/exe", ec).string();
    if (ec) return;
    const std::string filter = "--gtest_filter=" + test;
    std::vector<std::string> vars;
    for (char** e = environ; *e; ++e) vars.emplace_back(*e);
    for (const auto& [name, value] : env) vars.push_back(name + "=" + value);
    std::vector<char*> envp;
    // Pointers are taken only once vars is full: a growing vector moves its strings, which could
    // leave earlier pointers dangling.
    for (auto& v : vars) envp.push_back(v.data());
    envp.push_back(nullptr);
    std::string arg0 = exe;
    std::string arg1 = filter;
    char* argv[] = {arg0.data(), arg1.data(), nullptr};
    pid_t pid = -1;
    if (::posix_spawn(&pid, exe.c_str(), nullptr, nullptr, argv, envp.data()) == 0) pid_ = pid;
}

ChildTest::~ChildTest() {
    if (pid_ > 0 && !reaped_) {
        ::kill(pid_, SIGKILL);
        wait();
    }
}

void ChildTest::kill(int signal) {
    if (pid_ > 0 && !reaped_) ::kill(pid_, signal);
}

int ChildTest::wait() {
    if (pid_ <= 0) return -1;
    if (!reaped_) {
        int status = 0;
        while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
        status_ = status;
        reaped_ = true;
    }
    return status_;
}

bool wait_for_file(const fs::path& p) {
    // 12000 tries of 5 ms make at least 60 s of sleep.
    for (int i = 0; i < 12000; ++i) {
        std::error_code ec;
        if (fs::exists(p, ec)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

}  // namespace quenza::test
