#include <QCoreApplication>
#include <gtest/gtest.h>

// Tests of event-loop code without windows (timers, signals) need a QCoreApplication.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
