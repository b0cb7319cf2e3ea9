#include <QCoreApplication>
#include <gtest/gtest.h>

// Tests of what runs without a window still need the application's event loop.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
