#include "services/uLogging.h"
#include "uRunUntil.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <optional>
#include <vector>

namespace {

// 2026-03-04 05:06:07.089 as a day count.
constexpr TDateTime Stamp = 46085.0 + (5 * 3600 + 6 * 60 + 7.089) / 86400.0;

class LoggingTest : public testing::Test {
protected:
    void SetUp() override { FixClock(TFixedTime{Stamp, Stamp}); }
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
        logging.WriteLine(2, "RX", "0;0;3;0;9;a\rb");
        logging.StopLogging();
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
    TLogging(name).WriteLine(0, "TX", "x");
    EXPECT_EQ(FileText(name).toStdString(), " [2026-03-04 05:06:07.089 Info] TX\tx\r\n");
}

struct TFlushCase {
    const char* Name;
    void (*Trigger)(std::optional<TLogging>& logging); // after which the waiting line is on disk
};

void PrintTo(const TFlushCase& flush, std::ostream* out) {
    *out << flush.Name;
}

const TFlushCase FlushCases[] = {
    {"ErrorLine", [](std::optional<TLogging>& logging) { logging->WriteLine(0, "ERROR", "link lost"); }},
    {"BufferFull",
     [](std::optional<TLogging>& logging) {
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
    ASSERT_EQ(FileText(name), "") << "the lines wait in memory";

    GetParam().Trigger(logging);
    const QByteArray lines = " [2026-03-04 05:06:07.089 Info] RX\t0;0;3;0;9;first\r\n"
                             " [2026-03-04 05:06:07.089 Info] TX\t0;0;3;0;2;second\r\n";
    EXPECT_TRUE(RunUntil([&] { return FileText(name).startsWith(lines); }, 5000))
        << FileText(name).left(200).toStdString();
}

INSTANTIATE_TEST_SUITE_P(Triggers, LogFlush, testing::ValuesIn(FlushCases),
                         [](const testing::TestParamInfo<TFlushCase>& info) {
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
    EXPECT_EQ(Lines[0].rfind("ERROR Logging: ", 0), 0u) << Lines[0];
    EXPECT_TRUE(logging.Active);
    logging.WriteLine(0, "RX", "lost");
    EXPECT_FALSE(QFile::exists(name));
}
