#include <QApplication>
#include <gtest/gtest.h>

#include <cstdlib>

// Leaks inside system libraries that Qt loads are not ours; compiled in so
// that every way of running a test uses them.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig\n"
           "leak:libdbus\n"
           "leak:libglib\n"
           "leak:libQt6Gui\n"
           "leak:libQt6Core\n"
           "leak:libQt6Widgets\n";
}

extern "C" const char* __ubsan_default_options() { return "print_stacktrace=1"; }

// Every test process gets a QApplication so that widget tests and tests of
// code that posts to the UI queue share one entry point.
int main(int argc, char** argv) {
    if (!std::getenv("QT_QPA_PLATFORM")) {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    }
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
