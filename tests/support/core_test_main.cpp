#include <QCoreApplication>
#include <gtest/gtest.h>

// For tests that wait for answers an event loop delivers, without widgets.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
