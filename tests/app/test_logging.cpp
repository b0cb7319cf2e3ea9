/*
 * Checks the log file's name, the form of its lines and what happens when it cannot be created.
 * The fixture fixes the clock, so names and time stamps can be compared as exact text. Where a
 * test sets OnLog, the callback stands in for the program around the logger, either writing lines
 * on to the file or collecting them.
 */
#include "app/uLogging.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <vector>

namespace {

// 2026-03-04 05:06:07.089 as a day count.
constexpr TDateTime Stamp = 46085.0 + (5 * 3600 + 6 * 60 + 7.089) / 86400.0;

class LoggingTest : public testing::Test {
protected:
    void SetUp() override { FixClock(TFixedTime{Stamp, Stamp}); }
    // The fixed clock is set through a free function and would otherwise outlast this test.
    void TearDown() override { FixClock(std::nullopt); }

    QByteArray FileText(const QString& name) {
        QFile file(name);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return file.readAll();
    }

    QTemporaryDir Dir;
    std::vector<std::string> Lines; // category + " " + text of every Log call
};

} // namespace

TEST_F(LoggingTest, FileNameIsTheStartTimeBesideTheProgram) {
    // The name goes down to seconds; the .089 of Stamp is dropped.
    EXPECT_EQ(LogFileName(Dir.path(), Stamp), Dir.path() + "/Zarnet_20260304-050607.log");
}

TEST_F(LoggingTest, EntryFormatAndStartStopLines) {
    const QString name = LogFileName(Dir.path(), Stamp);
    {
        TLogging logging(name);
        logging.BuildText = "1.2.3 (build 4)";
        // The window writes what the writer logs while its button is down; here every line.
        logging.OnLog = [&](TBaseClass*, const std::string& category, const std::string& text) {
            logging.WriteLine(0, category, text);
        };
        EXPECT_FALSE(QFile::exists(name)) << "no file before the first line";
        EXPECT_TRUE(logging.StartLogging());
        // Level 2 is written as Error, level 0 as Info. The \r inside the text is kept as it is.
        logging.WriteLine(2, "RX", "0;0;3;0;9;a\rb");
        logging.StopLogging();
        // Stopping twice adds no second STOP line.
        logging.StopLogging();
        // A second start goes on in the same file. It is left running, so the last STOP line comes
        // from the destructor at the end of the block.
        EXPECT_TRUE(logging.StartLogging());
    }
    EXPECT_EQ(FileText(name).toStdString(), " [2026-03-04 05:06:07.089 Info] INFO\t*** Logging START ***\r\n"
                                            " [2026-03-04 05:06:07.089 Info] VERSION\t1.2.3 (build 4)\r\n"
                                            " [2026-03-04 05:06:07.089 Error] RX\t0;0;3;0;9;a\rb\r\n"
                                            " [2026-03-04 05:06:07.089 Info] INFO\t*** Logging STOP ***\r\n"
                                            " [2026-03-04 05:06:07.089 Info] INFO\t*** Logging START ***\r\n"
                                            " [2026-03-04 05:06:07.089 Info] VERSION\t1.2.3 (build 4)\r\n"
                                            " [2026-03-04 05:06:07.089 Info] INFO\t*** Logging STOP ***\r\n");
}

TEST_F(LoggingTest, AnExistingFileOfTheSameNameIsReplaced) {
    const QString name = LogFileName(Dir.path(), Stamp);
    {
        // The inner block closes this file before the logger replaces it.
        QFile old(name);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("older run\r\n");
    }
    TLogging logging(name);
    logging.WriteLine(0, "TX", "x");
    // The logger is still alive here, so the line must reach the file without waiting for
    // StopLogging.
    EXPECT_EQ(FileText(name).toStdString(), " [2026-03-04 05:06:07.089 Info] TX\tx\r\n");
}

TEST_F(LoggingTest, AFileThatCannotBeCreatedIsReportedOnce) {
    const QString name = Dir.filePath("no-such-folder/Zarnet.log");
    TLogging logging(name);
    logging.OnLog = [&](TBaseClass*, const std::string& category, const std::string& text) {
        Lines.push_back(category + " " + text);
    };
    EXPECT_FALSE(logging.StartLogging());
    ASSERT_EQ(Lines.size(), 1u);
    // rfind from position 0 tests the beginning alone, because the reason after it depends on the
    // system.
    EXPECT_EQ(Lines[0].rfind("ERROR Logging: ", 0), 0u) << Lines[0];
    // A failed start still leaves Active set; later lines are dropped without creating a file.
    EXPECT_TRUE(logging.Active);
    logging.WriteLine(0, "RX", "lost");
    EXPECT_FALSE(QFile::exists(name));
}
