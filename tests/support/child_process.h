#pragma once

// One test of the running test binary run again in a child process, for
// behaviours that end a process (a fatal signal, a kill) or must survive
// one. The child's test reads its part from the environment given here and
// skips itself when run in the normal way.

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace quenza::test {

class ChildTest {
public:
    // `test`: the full name "Suite.Name"; `env`: variables added to the
    // child's environment.
    ChildTest(const std::string& test, const std::vector<std::pair<std::string, std::string>>& env);
    // Kills and reaps a child still running.
    ~ChildTest();
    ChildTest(const ChildTest&) = delete;
    ChildTest& operator=(const ChildTest&) = delete;

    bool started() const { return pid_ > 0; }
    void kill(int signal);
    // Waits for the end; the status as waitpid gives it.
    int wait();

private:
    pid_t pid_ = -1;
    bool reaped_ = false;
    int status_ = 0;
};

// Polls for a file the child makes when it is ready; false when it has not
// appeared after about a minute (the child failed).
bool wait_for_file(const std::filesystem::path& p);

}  // namespace quenza::test
