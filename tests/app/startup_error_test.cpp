/*
 * Checks the report of a failed start from its parts up to the whole: the text of the log file,
 * the message of the box, the description of the current exception, then the report that writes
 * the one and shows the other. Boxes go to a recording handler, so a test can read them. The full
 * reports run with LOCALAPPDATA pointing at a temporary folder, since the log path is built from
 * it.
 */
#include "app/startup_error.h"

#include "platform/os.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace quenza::app {
namespace {

using test::TempDir;

struct Box {
    std::string title;
    std::string text;
};

// Captures the error boxes shown while it lives.
class BoxCapture {
public:
    BoxCapture() {
        // The handler holds `this`, hence the reset in the destructor. Captures must not overlap:
        // a second one replaces the first, and whichever ends first removes the handler for both.
        platform::set_error_box_handler([this](const std::string& t, const std::string& m) { boxes.push_back({t, m}); });
    }
    ~BoxCapture() { platform::set_error_box_handler({}); }
    std::vector<Box> boxes;
};

// The fraction is written only when there is one: 123456 microseconds give ".123456", 0 gives
// nothing after the seconds.
TEST(StartupErrorFile, HeaderLineThenAnEmptyLineThenTheTrace) {
    struct Row {
        const char* name;
        SortDate when;
        const char* expected;
    } rows[] = {
        {"with microseconds", *SortDate::from_parts(2026, 3, 4, 5, 6, 7, 123456),
         "QUENZA 1.1.3 - 2026-03-04T05:06:07.123456\n\nstd::runtime_error: boom"},
        {"whole second", *SortDate::from_parts(2026, 12, 31, 23, 59, 59, 0),
         "QUENZA 1.1.3 - 2026-12-31T23:59:59\n\nstd::runtime_error: boom"},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(texte_demarrage(r.when, "std::runtime_error: boom"), r.expected) << r.name;
    }
}

TEST(StartupErrorMessage, ShowsTheEndOfTheTraceAndTheFileWhenThereIsOne) {
    const std::string head = "QUENZA n'a pas pu démarrer.\n\nMerci d'envoyer une capture de ce message à support@quenza.app.\n\n";
    EXPECT_EQ(message_erreur_demarrage("trace", "/d/logs/demarrage.txt"),
              head + "trace\n\nFichier : /d/logs/demarrage.txt");
    EXPECT_EQ(message_erreur_demarrage("trace", ""), head + "trace");

    // 1,500 characters are kept, counted as characters, not bytes.
    std::string long_trace = "DEBUT";
    for (int i = 0; i < 1499; ++i) {
        long_trace += "é";
    }
    long_trace += "Z";
    const std::string shown = message_erreur_demarrage(long_trace, "");
    const std::string tail = shown.substr(head.size());
    EXPECT_EQ(tail.find("DEBUT"), std::string::npos);
    // The trace has 5 + 1499 + 1 = 1505 characters, so the cut drops exactly "DEBUT". What remains
    // is 1499 two-byte letters and the Z, 2999 bytes; a cut at 1500 bytes would have started
    // inside a letter.
    EXPECT_EQ(tail.size(), 1499u * 2u + 1u);
    EXPECT_EQ(tail.back(), 'Z');
}

TEST(StartupErrorTrace, NamesTheTypeAndMessageOfTheErrorBeingHandled) {
    try {
        throw std::runtime_error("constructeur en panne");
    } catch (...) {
        EXPECT_EQ(trace_exception_courante(), "std::runtime_error: constructeur en panne");
    }
    try {
        throw 42;
    } catch (...) {
        // An int carries no message, so the type name stands alone, without a colon.
        EXPECT_EQ(trace_exception_courante(), "int");
    }
    // Outside a handler there is no current exception, and the result is empty.
    EXPECT_EQ(trace_exception_courante(), "");
}

TEST(StartupErrorReport, WritesTheWholeTraceAndShowsTheBox) {
    TempDir dir;
    test::ScopedEnv env("LOCALAPPDATA", dir.path().string());
    BoxCapture capture;
    // 2004 characters, above the 1500 the box keeps: the file must hold them all and the box only
    // the end.
    std::string trace(2000, 'x');
    trace += " fin";
    _quenza_erreur_demarrage(trace);

    const auto file = dir / "QUENZA" / "logs" / "demarrage.txt";
    const std::string written = test::read_file(file);
    EXPECT_EQ(written.rfind("QUENZA 1.1.3 - ", 0), 0u);
    EXPECT_NE(written.find("\n\n" + trace), std::string::npos);
    ASSERT_EQ(capture.boxes.size(), 1u);
    EXPECT_EQ(capture.boxes[0].title, "QUENZA - erreur au démarrage");
    EXPECT_NE(capture.boxes[0].text.find("Fichier : " + file.string()), std::string::npos);
    EXPECT_EQ(capture.boxes[0].text.find(trace), std::string::npos) << "only the end of a long trace is shown";
}

TEST(StartupErrorReport, WithoutALogsFolderTheBoxHasNoFileLine) {
    TempDir dir;
    test::ScopedEnv env("LOCALAPPDATA", dir.path().string());
    // A plain file blocks the logs folder. The report must still reach the user, so the box
    // appears without its file line.
    dir.write("QUENZA", "a file where the data folder should be");
    BoxCapture capture;
    _quenza_erreur_demarrage("trace");
    ASSERT_EQ(capture.boxes.size(), 1u);
    EXPECT_EQ(capture.boxes[0].text.find("Fichier : "), std::string::npos);
    EXPECT_NE(capture.boxes[0].text.find("trace"), std::string::npos);
}

}  // namespace
}  // namespace quenza::app
