/*
 * Checks the two logs and the rules for exceptions that escape interface callbacks. _diag formats
 * an entry, stamps it and appends it to the diagnostic log; _log_exc writes the exception being
 * handled to the error log. call_guarded builds on the latter: it logs each failure and, during
 * start-up only, passes the first one to a reporter. Files and flags are global, so fixtures point
 * them at a temporary folder or reset them for each test.
 */
#include "toolkit/diag.h"

#include "platform/error_log.h"
#include "support/temp_dir.h"
#include "toolkit/callbacks.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <stdexcept>
#include <string>

using namespace quenza::toolkit;
using quenza::test::read_file;
using quenza::test::ScopedEnv;
using quenza::test::TempDir;
namespace fs = std::filesystem;

namespace {

// Sets up both logs in a temporary folder. The variable must be redirected before diag_log_path()
// is called, hence the member order, and the parent folder must exist because _diag does not
// create it.
struct LogsFolder {
    TempDir dir;
    ScopedEnv env{"LOCALAPPDATA", dir.path().string()};
    fs::path errors = dir / "erreurs.log";
    LogsFolder() {
        fs::create_directories(diag_log_path().parent_path());
        quenza::init_error_log(errors);
    }
    ~LogsFolder() { quenza::close_error_log(); }
    std::string diag() const { return read_file(diag_log_path()); }
    // Closes the log so that everything is on disk before reading, then opens it again so the test
    // can go on logging.
    std::string error_log() {
        quenza::close_error_log();
        std::string t = read_file(errors);
        quenza::init_error_log(errors);
        return t;
    }
};

const std::regex STAMP(R"(^\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2} \| )");

// Removes the time stamp, the one part of an entry that varies between runs, so the rest can be
// compared exactly.
std::string strip_stamp(const std::string& line) { return std::regex_replace(line, STAMP, ""); }

}  // namespace

struct DiagCase {
    const char* name;
    const char* fmt;
    std::vector<Value> args;
    const char* written;  // nullptr: nothing written
};

class DiagFormat : public ::testing::TestWithParam<DiagCase> {};

// Without values the text is written as it stands, so even %% stays doubled. With values it is
// formatted, and %% becomes a single sign. Too few or too many values drop the whole entry, and
// the file is not even created.
TEST_P(DiagFormat, FillsOrKeepsTheText) {
    const DiagCase& c = GetParam();
    LogsFolder logs;
    _diag(c.fmt, c.args);
    if (!c.written) {
        EXPECT_FALSE(fs::exists(diag_log_path()));
        return;
    }
    EXPECT_EQ(strip_stamp(logs.diag()), std::string(c.written) + "\r\n");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DiagFormat,
    ::testing::Values(DiagCase{"LiteralWithoutValues", "plafond : %.0f %% — %s", {}, "plafond : %.0f %% — %s"},
                      DiagCase{"FilledWithValues", "plafond : %.0f %% — %s", {150.0, "x"}, "plafond : 150 % — x"},
                      DiagCase{"ThreeDecimals", "facteur %.3f", {0.8333333}, "facteur 0.833"},
                      DiagCase{"TooFewValues", "%s et %s", {"a"}, nullptr},
                      DiagCase{"TooManyValues", "%s", {"a", "b"}, nullptr},
                      DiagCase{"LineBreaksAsCrLf", "a\nb", {}, "a\r\nb"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Diag, BeforeTheLogsFolderExistsNothingIsWritten) {
    TempDir dir;
    ScopedEnv env("LOCALAPPDATA", dir.path().string());
    _diag("x");
    EXPECT_FALSE(fs::exists(diag_log_path()));
    EXPECT_FALSE(fs::exists(diag_log_path().parent_path()));
}

TEST(Diag, OversizedFileIsDeletedFirstExactLimitIsNot) {
    LogsFolder logs;
    {
        // The inner block closes the stream, so the file has its full size before _diag measures
        // it.
        std::ofstream out(diag_log_path(), std::ios::binary);
        out << std::string(DIAG_MAX_BYTES, 'x');
    }
    // The size is tested before writing, and only a file above the limit is deleted. At exactly
    // DIAG_MAX_BYTES this entry is appended; the next call finds the file too large and starts it
    // anew, leaving only "second".
    _diag("premier");
    // Exactly at the limit: kept, and the entry takes it past.
    EXPECT_GT(fs::file_size(diag_log_path()), DIAG_MAX_BYTES);
    _diag("second");
    EXPECT_EQ(strip_stamp(logs.diag()), "second\r\n");
}

// The stamp belongs to the entry, not to each line, so the lines after the first carry none.
TEST(Diag, QtWarningEntryHasOneStampedLineAndTwoMore) {
    LogsFolder logs;
    _diag("Avertissement Qt (ignoré) : %s\nWidgets devenus natifs : %s\n%s", {"w", "aucun", "pile"});
    std::string t = logs.diag();
    EXPECT_EQ(strip_stamp(t), "Avertissement Qt (ignoré) : w\r\nWidgets devenus natifs : aucun\r\npile\r\n");
    EXPECT_TRUE(std::regex_search(t, STAMP));
}

TEST(Diag, ExcInfoAppendsTheException) {
    LogsFolder logs;
    try {
        throw std::runtime_error("écran perdu");
    } catch (...) {
        // The flag makes _diag append the exception being handled, so the call has to sit inside
        // the catch block.
        _diag("échec", {}, true);
    }
    std::string t = logs.diag();
    // rfind with position 0 can match only at the start, which makes this a prefix test.
    EXPECT_EQ(strip_stamp(t).rfind("échec\r\nTraceback (most recent call last):\r\n", 0), 0u) << t;
    EXPECT_NE(t.find("std::runtime_error: écran perdu\r\n"), std::string::npos) << t;
}

// Logging does not use up the exception: two calls in the same handler give two full records.
// Unlike the diagnostic log, this one has milliseconds in its stamp and plain line feeds. The
// pattern accepts any number of indented stack lines, including none.
TEST(LogExc, WritesOneRecordPerCallEndingWithTypeAndMessage) {
    LogsFolder logs;
    try {
        throw std::logic_error("boom");
    } catch (...) {
        _log_exc();
        _log_exc();
    }
    std::string t = logs.error_log();
    std::regex record(
        R"(\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2},\d{3} \| ERROR \| Exception dans un rappel de l'interface :\nTraceback \(most recent call last\):\n(  .*\n)*std::logic_error: boom\n)");
    auto begin = std::sregex_iterator(t.begin(), t.end(), record);
    // A default-constructed iterator marks the end, so the distance is the number of matches.
    EXPECT_EQ(std::distance(begin, std::sregex_iterator()), 2) << t;
}

// Called outside a handler, there is nothing to describe, so a fixed sentence takes the place of
// the traceback.
TEST(LogExc, WithoutAnExceptionStillWritesOneRecord) {
    LogsFolder logs;
    _log_exc();
    std::string t = logs.error_log();
    EXPECT_NE(t.find("| ERROR | Exception dans un rappel de l'interface :\nAucune exception en cours\n"),
              std::string::npos)
        << t;
}

// ---------------------------------------------------------------- callbacks

TEST(Event, KeepsTheSixFieldsAndDropsOthers) {
    Event bare(nullptr);
    EXPECT_EQ(bare.width, 0);
    EXPECT_EQ(bare.height, 0);
    EXPECT_EQ(bare.x, 0);
    EXPECT_EQ(bare.y, 0);
    EXPECT_EQ(bare.keysym, "");
    EXPECT_EQ(bare.char_, "");
    Event sized(nullptr, {{"width", 120}, {"height", 40}, {"delta", 3}, {"keysym", "Return"}});
    EXPECT_EQ(sized.width, 120);
    EXPECT_EQ(sized.height, 40);
    EXPECT_EQ(sized.keysym, "Return");
    EXPECT_EQ(sized.x, 0);
}

TEST(AfterIds, RiseFromOneAndNeverRepeat) {
    // The ids below are exact, so nothing in this process may have drawn one before. The assertion
    // stops the test at once if that does not hold.
    ASSERT_EQ(AFTER_COUNTER, 0);
    EXPECT_EQ(_next_after_id(), "after#1");
    EXPECT_EQ(_next_after_id(), "after#2");
    EXPECT_EQ(_next_after_id(), "after#3");
}

namespace {

// Puts the policy in its start-up state, with nothing reported yet, after the initialisers have
// saved both flags. The destructor also removes the reporter, whose lambda refers to local
// variables of the test.
struct PolicyState {
    bool demarre = QUENZA_DEMARRE;
    bool montree = QUENZA_ERREUR_MONTREE;
    PolicyState() {
        QUENZA_DEMARRE = false;
        QUENZA_ERREUR_MONTREE = false;
    }
    ~PolicyState() {
        QUENZA_DEMARRE = demarre;
        QUENZA_ERREUR_MONTREE = montree;
        set_startup_error_reporter(nullptr);
    }
};

// Moves on by one character after each hit, so overlapping matches count too: "aa" occurs twice in
// "aaa".
int count(const std::string& text, const std::string& what) {
    int n = 0;
    for (auto p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) {
        ++n;
    }
    return n;
}

}  // namespace

TEST(CallbackPolicy, DuringStartUpOnlyTheFirstFailureOpensTheReport) {
    LogsFolder logs;
    PolicyState state;
    int shown = 0;
    std::string seen;
    set_startup_error_reporter([&] {
        ++shown;
        try {
            // Rethrows the exception being handled to get at its message. This works only because
            // the reporter is called while the failure is still being handled.
            throw;
        } catch (const std::exception& e) {
            seen = e.what();
        }
    });
    call_guarded([] { throw std::runtime_error("premier"); });
    call_guarded([] { throw std::runtime_error("second"); });
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(seen, "premier");
    std::string t = logs.error_log();
    // The second failure is not reported, but it is logged like the first.
    EXPECT_EQ(count(t, "Exception dans un rappel de l'interface"), 2) << t;
}

TEST(CallbackPolicy, AfterStartUpFailuresAreOnlyLogged) {
    LogsFolder logs;
    PolicyState state;
    // Marks start-up as finished, which is what turns the reporter off.
    QUENZA_DEMARRE = true;
    int shown = 0;
    set_startup_error_reporter([&] { ++shown; });
    call_guarded([] { throw std::runtime_error("tard"); });
    EXPECT_EQ(shown, 0);
    EXPECT_NE(logs.error_log().find("std::runtime_error: tard"), std::string::npos);
}

// The shown flag ends up true although the reporter threw, so the second failure does not call it
// again. The reporter's own exception stays inside call_guarded, and the log holds one callback
// record for each of the two failures.
TEST(CallbackPolicy, AFailingReportIsSwallowedAndNotTriedAgain) {
    LogsFolder logs;
    PolicyState state;
    int shown = 0;
    set_startup_error_reporter([&] {
        ++shown;
        throw std::runtime_error("boîte impossible");
    });
    EXPECT_NO_THROW(call_guarded([] { throw std::runtime_error("a"); }));
    EXPECT_NO_THROW(call_guarded([] { throw std::runtime_error("b"); }));
    EXPECT_EQ(shown, 1);
    EXPECT_TRUE(QUENZA_ERREUR_MONTREE);
    EXPECT_EQ(count(logs.error_log(), "Exception dans un rappel de l'interface"), 2);
}
