/*
 * Tests TLogging against real files in a temporary folder: file names, line format, buffering, the
 * switch to a new file at a size limit, and files that cannot be created or written. The fixture
 * fixes the clock for each test, so names and time stamps can be compared as exact text. Several
 * tests hand what OnLog reports back to WriteLine, so the logger's own messages land in its file
 * too. The contents are read back through FileText, which sees only what has already left the
 * logger's buffer.
 */
#include "services/uLogging.h"
#include "uRunUntil.h"
#include "uSmallDisk.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <algorithm>
#include <gtest/gtest.h>
#include <optional>
#include <vector>

namespace {

// 2026-03-04 05:06:07.089 as a day count.
constexpr TDateTime Stamp = 46085.0 + (5 * 3600 + 6 * 60 + 7.089) / 86400.0;

class LoggingTest : public testing::Test {
protected:
    void SetUp() override { FixClock(TFixedTime{Stamp, Stamp}); }
    // The fixed time is set outside the fixture object, so it has to be taken back or it would
    // stay in force after the test.
    void TearDown() override { FixClock(std::nullopt); }

    // Opens the file anew on each call, so it can be polled while a logger still writes. A file
    // that cannot be opened fails the test, which then goes on with an empty text.
    QByteArray FileText(const QString& name) {
        QFile file(name);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return file.readAll();
    }

    // GoogleTest builds a new fixture for each test, so the same Stamp gives the same file name
    // without two tests meeting in one folder.
    QTemporaryDir Dir;
    std::vector<std::string> Lines; // category + " " + text of every Log call
};

} // namespace

TEST_F(LoggingTest, FileNameIsTheStartTimeBesideTheProgram) {
    // The fraction of Stamp is 18367.089 seconds, or 05:06:07.089; the name leaves out the
    // milliseconds.
    EXPECT_EQ(LogFileName(Dir.path(), Stamp), Dir.path() + "/Zarnet_20260304-050607.log");
}

TEST_F(LoggingTest, EntryFormatAndStartStopLines) {
    const QString name = LogFileName(Dir.path(), Stamp);
    {
        // The inner scope destroys the logger before the file is read. The second start has no
        // stop of its own: the last STOP line expected below comes from the destructor.
        TLogging logging(name);
        logging.BuildText = "1.2.3 (build 4)";
        // The window writes what the writer logs while its button is down; here every line.
        logging.OnLog = [&](TBaseClass*, const std::string& category, const std::string& text) {
            logging.WriteLine(0, category, text);
        };
        EXPECT_FALSE(QFile::exists(name)) << "no file before the first line";
        EXPECT_TRUE(logging.StartLogging());
        // Level 2 is written as "Error" and level 0 as "Info". The carriage return inside the text
        // stays as it is and does not end the entry.
        logging.WriteLine(2, "RX", "0;0;3;0;9;a\rb");
        logging.StopLogging();
        // A second stop in a row must add nothing: only one STOP line is expected before the next
        // START.
        logging.StopLogging();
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
        QFile old(name);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("older run\r\n");
    }
    // The temporary logger is destroyed at the end of this statement, which puts its line on disk
    // before the file is read.
    TLogging(name).WriteLine(0, "TX", "x");
    EXPECT_EQ(FileText(name).toStdString(), " [2026-03-04 05:06:07.089 Info] TX\tx\r\n");
}

struct TFlushCase {
    const char* Name;
    // Takes the optional itself, not the logger, so that the Close case can destroy the logger
    // through it.
    void (*Trigger)(std::optional<TLogging>& logging); // after which the waiting line is on disk
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name instead of the raw
// bytes of the struct.
void PrintTo(const TFlushCase& flush, std::ostream* out) {
    *out << flush.Name;
}

const TFlushCase FlushCases[] = {
    {"ErrorLine", [](std::optional<TLogging>& logging) { logging->WriteLine(0, "ERROR", "link lost"); }},
    {"BufferFull",
     [](std::optional<TLogging>& logging) {
         // Each of these lines is 51 bytes long once formatted. Counting only 40 for each makes
         // the loop run past MaxWaiting with a margin.
         for (qsizetype written = 0; written < TLogging::MaxWaiting; written += 40)
             logging->WriteLine(0, "RX", "1;1;1;0;0;22.5");
     }},
    {"Close", [](std::optional<TLogging>& logging) { logging.reset(); }},
    {"Timer", [](std::optional<TLogging>&) {}}, // the event loop runs, nothing else
};

class LogFlush : public LoggingTest, public testing::WithParamInterface<TFlushCase> {};

TEST_P(LogFlush, PutsTheWaitingLinesOnDisk) {
    const QString name = LogFileName(Dir.path(), Stamp);
    std::optional<TLogging> logging(std::in_place, name);
    logging->WriteLine(0, "RX", "0;0;3;0;9;first");
    logging->WriteLine(0, "TX", "0;0;3;0;2;second");
    // FileText also expects the file to open, so at this point it must exist and still be empty.
    ASSERT_EQ(FileText(name), "") << "the lines wait in memory";

    GetParam().Trigger(logging);
    const QByteArray lines = " [2026-03-04 05:06:07.089 Info] RX\t0;0;3;0;9;first\r\n"
                             " [2026-03-04 05:06:07.089 Info] TX\t0;0;3;0;2;second\r\n";
    // Compares only the start of the file, because ErrorLine and BufferFull add lines of their own
    // after the two waiting ones.
    EXPECT_TRUE(RunUntil([&] { return FileText(name).startsWith(lines); }, 5000))
        << FileText(name).left(200).toStdString();
}

INSTANTIATE_TEST_SUITE_P(Triggers, LogFlush, testing::ValuesIn(FlushCases),
                         [](const testing::TestParamInfo<TFlushCase>& info) {
                             // The name becomes part of the test's name, where GoogleTest allows
                             // no spaces or other punctuation.
                             return std::string(info.param.Name);
                         });

TEST_F(LoggingTest, AFileThatCannotBeCreatedIsReportedOnce) {
    const QString name = Dir.filePath("no-such-folder/Zarnet.log");
    TLogging logging(name);
    logging.OnLog = [&](TBaseClass*, const std::string& category, const std::string& text) {
        Lines.push_back(category + " " + text);
    };
    EXPECT_FALSE(logging.StartLogging());
    ASSERT_EQ(Lines.size(), 1u);
    // rfind with position 0 looks only at the start of the text, so this checks the prefix and
    // leaves the reason open.
    EXPECT_EQ(Lines[0].rfind("ERROR Logging: ", 0), 0u) << Lines[0];
    // Logging stays switched on although StartLogging returned false, so the next WriteLine meets
    // a logger that is active but has no file.
    EXPECT_TRUE(logging.Active);
    logging.WriteLine(0, "RX", "lost");
    EXPECT_FALSE(QFile::exists(name));
}

namespace {

// The log files in the folder, by name, and their sizes.
std::vector<std::pair<QString, qint64>> LogFiles(const QString& folder) {
    std::vector<std::pair<QString, qint64>> files;
    for (const QFileInfo& file : QDir(folder).entryInfoList({"Zarnet_*.log"}, QDir::Files, QDir::Name))
        files.emplace_back(file.fileName(), file.size());
    return files;
}

} // namespace

TEST_F(LoggingTest, AFullFileGoesOnInANewOneAndOnlyThisRunsNewestAreKept) {
    // One day earlier gives Zarnet_20260303-050607.log, which sorts before this run's files and is
    // therefore the first entry of the list below.
    const QString earlier = LogFileName(Dir.path(), Stamp - 1.0);
    {
        QFile file(earlier);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("an earlier run\r\n");
    }
    std::vector<std::string> named;
    {
        TLogging logging(LogFileName(Dir.path(), Stamp));
        // At most 4000 bytes a file and three files of this run; with the earlier run's file that
        // makes the four expected below.
        logging.SetLimits(4000, 3);
        logging.OnLog = [&](TBaseClass*, const std::string& category, const std::string& text) {
            named.push_back(category + " " + text);
            logging.WriteLine(0, category, text);
        };
        // Each line differs, as traffic does: none is held back.
        for (int i = 0; i < 1000; ++i) {
            // A formatted line takes 48 to 50 bytes, so the loop writes about 49,900 bytes, enough
            // for at least 13 files. A flush every 50 lines passes on about 2,500 bytes at a time,
            // less than one file holds.
            logging.WriteLine(0, "RX", "1;0;1;0;0;" + std::to_string(i));
            if (i % 50 == 0)
                logging.Flush();
        }
    }
    // The fixed clock puts every switch into the same second: the files are numbered on.
    const std::vector<std::pair<QString, qint64>> files = LogFiles(Dir.path());
    ASSERT_EQ(files.size(), 4u);
    const auto numbered = [&](int number) {
        // Cuts off ".log" and adds the number: 7 gives Zarnet_20260304-050607-7.log.
        return LogFileName(Dir.path(), Stamp).chopped(4) + QStringLiteral("-%1.log").arg(number);
    };
    ASSERT_EQ(files.front().first, QFileInfo(earlier).fileName());
    EXPECT_EQ(files.front().second, 16) << "an earlier run's file is never touched";
    EXPECT_FALSE(QFile::exists(LogFileName(Dir.path(), Stamp))) << "the first file of the run is gone";
    for (size_t i = 1; i < files.size(); ++i)
        EXPECT_LE(files[i].second, 4000) << files[i].first.toStdString();
    // The latest announcement names the file in use at the end, which must hold the last line,
    // number 999.
    const std::string lastNamed = named.back();
    ASSERT_EQ(lastNamed.rfind("INFO Log file: ", 0), 0u) << lastNamed;
    const QString last = QString::fromStdString(lastNamed.substr(std::string("INFO Log file: ").size()));
    EXPECT_TRUE(FileText(last).contains("1;0;1;0;0;999"));
    // Takes what follows the last dash, so dashes in the folder or the date do no harm: "-13.log"
    // gives 13, and files 11, 12 and 13 must then exist.
    const int number = last.section('-', -1).chopped(4).toInt();
    EXPECT_GT(number, 3) << lastNamed;
    for (const int kept : {number - 2, number - 1, number})
        EXPECT_TRUE(QFile::exists(numbered(kept))) << kept;
}

// Found by filling the disk through the relay: lines that failed were dropped without a word,
// and each batch tried again.
TEST_F(LoggingTest, AWriteThatFailsStopsLoggingOnceUntilItIsStartedAgain) {
    TSmallDisk disk;
    if (!disk.Why().empty())
        GTEST_SKIP() << disk.Why();
    const QString name = LogFileName(disk.Path(), Stamp);
    TLogging logging(name);
    std::vector<std::string> stops;
    logging.OnLog = [&](TBaseClass*, const std::string& category, const std::string& text) {
        Lines.push_back(category + " " + text);
        // Hands the failure report back to the logger that has just failed. The counts below thus
        // also show that the report does not set off another one.
        logging.WriteLine(0, category, text);
    };
    logging.OnStopped = [&](const std::string& reason, const std::string& line) {
        stops.push_back(reason);
        EXPECT_EQ(line, "Logging stopped: cannot write " + name.toStdString() + ": " + reason);
    };
    ASSERT_TRUE(logging.StartLogging());
    // Filled only after the start, so that logging begins normally and a later write is the one
    // that fails.
    ASSERT_TRUE(disk.Fill());
    for (int i = 0; i < 3000; ++i)
        logging.WriteLine(0, "RX", "1;0;1;0;0;" + std::to_string(i));
    // An error line does not wait in memory, so the failure has shown itself by the checks below,
    // however much the buffer holds.
    logging.WriteLine(0, "ERROR", "flushed at once");

    EXPECT_EQ(stops, std::vector<std::string>{"No space left on device"});
    EXPECT_EQ(
        std::count(Lines.begin(), Lines.end(),
                   "ERROR Logging stopped: cannot write " + name.toStdString() + ": No space left on device"),
        1);

    // Space alone does not resume logging; the stop and the new start do. The count of stops must
    // still be one at the end.
    disk.Empty();
    logging.StopLogging();
    ASSERT_TRUE(logging.StartLogging());
    logging.WriteLine(0, "RX", "after the disk was freed");
    logging.Flush();
    EXPECT_NE(logging.FileName(), name) << "goes on in a file of its own";
    EXPECT_TRUE(FileText(logging.FileName()).contains("after the disk was freed"));
    EXPECT_EQ(stops.size(), 1u);
}
