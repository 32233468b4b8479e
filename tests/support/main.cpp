#include <QApplication>
#include <gtest/gtest.h>

#include <cstdlib>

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
