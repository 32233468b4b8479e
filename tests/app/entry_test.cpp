/*
 * Runs the program's start and end as a process and checks the exit status, the files and the
 * messages each outcome leaves. The first tests call the set-up step and the start sequence
 * directly, on a temporary data folder, with a counting recorder and captured error boxes, and
 * replace the application itself by a small function. Set-up comes first and can fail by itself;
 * the sequence then checks for a running instance, starts the recorder, runs the application and
 * notes a clean end if nothing was thrown. The last test launches the real executable without a
 * usable display and reads what it prints.
 */
#include "app/entry.h"

#include "platform/error_log.h"
#include "platform/os.h"
#include "support/temp_dir.h"
#include "toolkit/qapp.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <vector>

namespace quenza::app {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

// Counts starts and clean ends and does nothing else, so a test can tell a run that ended well
// from one that was cut short.
class CountingRecorder final : public DiagnosticsRecorder {
public:
    void demarrer() override { ++starts; }
    void fin_propre() override { ++clean_ends; }
    bool precedente_traitee() const override { return false; }
    void set_precedente_traitee(bool) override {}
    void _boite_noire_au_demarrage(ApplicationShell&) override {}
    int starts = 0;
    int clean_ends = 0;
};

class StartTest : public ::testing::Test {
protected:
    // dir_ is declared before env_, so its path exists when the variable is set.
    StartTest() : env_("LOCALAPPDATA", dir_.path().string()) {
        // Keeps title and message as one text with a line break between them, instead of showing a
        // box that would wait for a click.
        platform::set_error_box_handler([this](const std::string& t, const std::string& m) {
            boxes_.push_back(t + "\n" + m);
        });
        // Lock file and socket live in the temporary folder, so a copy of the program in use on
        // this computer neither blocks the tests nor is disturbed by them.
        sequence_.guard.lock_file = dir_ / "QUENZA" / "instance.lock";
        sequence_.guard.socket_address = QString::fromStdString((dir_ / "sock").string());
        sequence_.recorder = recorder_;
    }
    ~StartTest() override {
        // The handler captures this object and must not outlive it. The log is closed here too,
        // before the members, and with them the folder, are destroyed.
        platform::set_error_box_handler({});
        close_error_log();
    }

    TempDir dir_;
    test::ScopedEnv env_;
    std::vector<std::string> boxes_;
    std::shared_ptr<CountingRecorder> recorder_ = std::make_shared<CountingRecorder>();
    StartSequence sequence_;
};

TEST_F(StartTest, ASetUpFailureExitsWithOneAndATrace) {
    // A plain file takes the name of the data folder, so creating folders below it has to fail.
    dir_.write("QUENZA", "a file where the data folder should be");
    std::ostringstream err;
    EXPECT_FALSE(_preparer_processus(err));
    EXPECT_NE(err.str().find("QUENZA"), std::string::npos);
    EXPECT_NE(err.str().find("filesystem_error"), std::string::npos) << err.str();

    // Same shape as the arguments of main: one name, then a null pointer.
    char name[] = "quenza";
    char* argv[] = {name, nullptr};
    EXPECT_EQ(run_process(1, argv), EXIT_SETUP_FAILED);
    EXPECT_TRUE(boxes_.empty()) << "a set-up failure shows no box";
    EXPECT_FALSE(fs::exists(dir_ / "QUENZA" / "logs" / "demarrage.txt"));
}

TEST_F(StartTest, SetUpMakesTheFoldersAndTheErrorLog) {
    std::ostringstream err;
    ASSERT_TRUE(_preparer_processus(err)) << err.str();
    platform::set_error_box_handler({});
    EXPECT_TRUE(fs::is_directory(dir_ / "QUENZA" / "logs"));
    EXPECT_EQ(error_log_path(), dir_ / "QUENZA" / "logs" / "erreurs.log");
}

// The error log names the user's files: other accounts of the computer
// may not read it, nor anything else in the data folder.
TEST_F(StartTest, TheDataFolderAndTheErrorLogAreThisUsersOnly) {
    // Keeps the nine read, write and execute bits and drops the special ones.
    auto mode = [](const fs::path& p) { return fs::status(p).permissions() & fs::perms::all; };
    struct Cas {
        const char* nom;
        bool ancien;  // left wide by an earlier version
    } cas[] = {{"new", false}, {"earlier install", true}};
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        fs::remove_all(dir_ / "QUENZA");
        // A common umask that leaves files readable by others: a folder would get 0755 and a file
        // 0644. The strict modes expected below can then come from the program alone, not from the
        // tester's own settings.
        const mode_t avant = ::umask(022);
        if (c.ancien) {
            fs::create_directories(dir_ / "QUENZA" / "logs");
            std::ofstream(dir_ / "QUENZA" / "logs" / "erreurs.log") << "ancien\n";
            // Sets 0755 outright, so that set-up has to tighten a folder that already exists, not
            // just create a new one properly.
            fs::permissions(dir_ / "QUENZA", fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                                 fs::perms::others_read | fs::perms::others_exec);
        }
        std::ostringstream err;
        ASSERT_TRUE(_preparer_processus(err)) << err.str();
        ::umask(avant);
        platform::set_error_box_handler({});
        log_error("Fichier non rangé : /home/solene/Devis.pdf");
        // Both folders are expected at 0700 and the log at 0600.
        EXPECT_EQ(mode(dir_ / "QUENZA"), fs::perms::owner_all);
        EXPECT_EQ(mode(dir_ / "QUENZA" / "logs"), fs::perms::owner_all);
        EXPECT_EQ(mode(dir_ / "QUENZA" / "logs" / "erreurs.log"), fs::perms::owner_read | fs::perms::owner_write);
        // Closed before the next case removes the folder the log is in.
        close_error_log();
    }
}

TEST_F(StartTest, AStartUpErrorIsReportedAndExitsWithTwo) {
    // Takes the place of the application: the sequence hands it the instance server, then has to
    // deal with an exception from inside.
    sequence_.run_application = [&](InstanceServer* serveur) {
        EXPECT_NE(serveur, nullptr);
        throw std::runtime_error("le constructeur a échoué");
    };
    EXPECT_EQ(_executer_sequence_demarrage(sequence_), EXIT_STARTUP_ERROR);
    EXPECT_EQ(recorder_->starts, 1);
    EXPECT_EQ(recorder_->clean_ends, 0) << "the next start must see this run as ended abnormally";
    const std::string file = test::read_file(dir_ / "QUENZA" / "logs" / "demarrage.txt");
    // The trace ends with the exception's type and its message after a blank line.
    EXPECT_NE(file.find("\n\nstd::runtime_error: le constructeur a échoué"), std::string::npos) << file;
    ASSERT_EQ(boxes_.size(), 1u);
    // Title and beginning are compared, as the rest of the message may vary.
    EXPECT_EQ(boxes_[0].rfind("QUENZA - erreur au démarrage\nQUENZA n'a pas pu démarrer.", 0), 0u);
}

TEST_F(StartTest, ANormalEndRecordsTheCleanEnd) {
    int runs = 0;
    // Returning without an exception is what counts as a normal end.
    sequence_.run_application = [&](InstanceServer*) { ++runs; };
    EXPECT_EQ(_executer_sequence_demarrage(sequence_), EXIT_NORMAL);
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(recorder_->starts, 1);
    EXPECT_EQ(recorder_->clean_ends, 1);
    EXPECT_TRUE(boxes_.empty());
}

TEST_F(StartTest, AHandOverExitsWithZeroBeforeAnythingStarts) {
    // Kept in a variable for the whole test: it holds the place of the first instance, and the
    // sequence below uses the same guard settings and so finds it taken.
    InstanceCheck running = _quenza_instance_unique(sequence_.guard, false);
    ASSERT_EQ(running.outcome, InstanceCheck::Outcome::Primary);
    int runs = 0;
    sequence_.run_application = [&](InstanceServer*) { ++runs; };
    // A background start and an ordinary one both give way with status 0.
    for (bool background : {false, true}) {
        sequence_.arriere_plan = background;
        EXPECT_EQ(_executer_sequence_demarrage(sequence_), EXIT_NORMAL);
    }
    EXPECT_EQ(runs, 0);
    EXPECT_EQ(recorder_->starts, 0);
}

// The program itself, started without a display: one line that says what
// is missing and how to run without one, then status 1 (Qt alone aborts).
struct SansEcran {
    const char* name;
    const char* display;  // none: DISPLAY unset
};

class StartWithoutDisplay : public ::testing::TestWithParam<SansEcran> {};

TEST_P(StartWithoutDisplay, SaysSoInOneLineAndExitsWithOne) {
    TempDir data;
    // This list is the child's entire environment: nothing is inherited, so DISPLAY is absent
    // unless added below. The xcb platform makes Qt need a display, and leak detection is off
    // because its report would mix with the one line expected on the error output.
    std::vector<std::string> env_text = {"LOCALAPPDATA=" + data.path().string(), "HOME=" + data.path().string(),
                                         "QT_QPA_PLATFORM=xcb", "ASAN_OPTIONS=detect_leaks=0",
                                         std::string("PATH=") + (std::getenv("PATH") ? std::getenv("PATH") : "")};
    if (GetParam().display) env_text.push_back(std::string("DISPLAY=") + GetParam().display);
    std::vector<char*> envp;
    // These point into the strings of env_text, which must not grow or change from here on. The
    // closing null marks the end of the list.
    for (auto& e : env_text) envp.push_back(e.data());
    envp.push_back(nullptr);

    int err_pipe[2];
    ASSERT_EQ(::pipe(err_pipe), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const int devnull = ::open("/dev/null", O_RDWR);
    // The child reads from and writes to nothing, and its error output goes into the pipe.
    posix_spawn_file_actions_adddup2(&actions, devnull, 0);
    posix_spawn_file_actions_adddup2(&actions, devnull, 1);
    posix_spawn_file_actions_adddup2(&actions, err_pipe[1], 2);
    posix_spawn_file_actions_addclose(&actions, err_pipe[0]);
    std::string exe = QUENZA_EXE;
    char* argv[] = {exe.data(), nullptr};
    pid_t child = 0;
    ASSERT_EQ(posix_spawn(&child, exe.c_str(), &actions, nullptr, argv, envp.data()), 0);
    // Nothing more is needed from the spawn set-up. The parent also closes its own writing end
    // below: while it stayed open, the read loop would never see the end of the pipe.
    posix_spawn_file_actions_destroy(&actions);
    ::close(devnull);
    ::close(err_pipe[1]);

    std::string err;
    char buf[512];
    // Read to the end before waiting for the child, which could otherwise block on a full pipe
    // while the parent waits for it.
    for (ssize_t n; (n = ::read(err_pipe[0], buf, sizeof buf)) > 0;) err.append(buf, static_cast<std::size_t>(n));
    ::close(err_pipe[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // An abort would show up here as an end by signal, and the message then gives its number and
    // what was printed.
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0) << "\n" << err;
    EXPECT_EQ(WEXITSTATUS(status), 1) << err;
    // Compared whole, so an extra line from Qt or a library fails the test as well.
    EXPECT_EQ(err, std::string(toolkit::MESSAGE_SANS_SESSION_GRAPHIQUE) + "\n");
    EXPECT_NE(err.find("xvfb-run ./run"), std::string::npos);
}

// No DISPLAY at all is seen before anything starts; a display that cannot
// be reached is seen when Qt fails to open it.
INSTANTIATE_TEST_SUITE_P(Cases, StartWithoutDisplay,
                         ::testing::Values(SansEcran{"no_display_variable", nullptr},
                                           SansEcran{"unreachable_display", ":65535"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quenza::app
