#include "app/entry.h"

#include "platform/error_log.h"
#include "platform/os.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <sstream>
#include <stdexcept>
#include <vector>

namespace quenza::app {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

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
    StartTest() : env_("LOCALAPPDATA", dir_.path().string()) {
        platform::set_error_box_handler([this](const std::string& t, const std::string& m) {
            boxes_.push_back(t + "\n" + m);
        });
        sequence_.guard.lock_file = dir_ / "QUENZA" / "instance.lock";
        sequence_.guard.socket_address = QString::fromStdString((dir_ / "sock").string());
        sequence_.recorder = recorder_;
    }
    ~StartTest() override {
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
    dir_.write("QUENZA", "a file where the data folder should be");
    std::ostringstream err;
    EXPECT_FALSE(_preparer_processus(err));
    EXPECT_NE(err.str().find("QUENZA"), std::string::npos);
    EXPECT_NE(err.str().find("filesystem_error"), std::string::npos) << err.str();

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

TEST_F(StartTest, AStartUpErrorIsReportedAndExitsWithTwo) {
    sequence_.run_application = [&](InstanceServer* serveur) {
        EXPECT_NE(serveur, nullptr);
        throw std::runtime_error("le constructeur a échoué");
    };
    EXPECT_EQ(_executer_sequence_demarrage(sequence_), EXIT_STARTUP_ERROR);
    EXPECT_EQ(recorder_->starts, 1);
    EXPECT_EQ(recorder_->clean_ends, 0) << "the next start must see this run as ended abnormally";
    const std::string file = test::read_file(dir_ / "QUENZA" / "logs" / "demarrage.txt");
    EXPECT_NE(file.find("\n\nstd::runtime_error: le constructeur a échoué"), std::string::npos) << file;
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_EQ(boxes_[0].rfind("QUENZA - erreur au démarrage\nQUENZA n'a pas pu démarrer.", 0), 0u);
}

TEST_F(StartTest, ANormalEndRecordsTheCleanEnd) {
    int runs = 0;
    sequence_.run_application = [&](InstanceServer*) { ++runs; };
    EXPECT_EQ(_executer_sequence_demarrage(sequence_), EXIT_NORMAL);
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(recorder_->starts, 1);
    EXPECT_EQ(recorder_->clean_ends, 1);
    EXPECT_TRUE(boxes_.empty());
}

TEST_F(StartTest, AHandOverExitsWithZeroBeforeAnythingStarts) {
    InstanceCheck running = _quenza_instance_unique(sequence_.guard, false);
    ASSERT_EQ(running.outcome, InstanceCheck::Outcome::Primary);
    int runs = 0;
    sequence_.run_application = [&](InstanceServer*) { ++runs; };
    for (bool background : {false, true}) {
        sequence_.arriere_plan = background;
        EXPECT_EQ(_executer_sequence_demarrage(sequence_), EXIT_NORMAL);
    }
    EXPECT_EQ(runs, 0);
    EXPECT_EQ(recorder_->starts, 0);
}

}  // namespace
}  // namespace quenza::app
