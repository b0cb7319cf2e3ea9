/*
 * Checks how records become CSV text, how that text reaches the disk, and how raw bytes are made
 * visible. Records are compared with the exact text expected and then read back with the project's
 * own reader, so writer and reader have to agree on quoting. A file takes records one by one and
 * replaces the old one only on commit, which returns an empty string or the reason it failed. The
 * byte display is a separate function, tested on valid and broken UTF-8.
 */
#include "core/uCsvWriter.h"
#include "firmware/uCsvReader.h"
#include "model/uTextFormat.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

struct TCsvCase {
    const char* Name;
    std::vector<std::string> Fields;
    std::string Written;
};

void PrintTo(const TCsvCase& value, std::ostream* out) {
    *out << value.Name;
}

class CsvRecord : public testing::TestWithParam<TCsvCase> {};

TEST_P(CsvRecord, QuotesWhatNeedsItAndReadsBack) {
    std::string text;
    AppendCsvRecord(text, GetParam().Fields);
    EXPECT_EQ(text, GetParam().Written);
    EXPECT_EQ(ReadCsv(text), std::vector<TCsvRecord>{GetParam().Fields});
}

// A field is quoted only if it holds a comma, a quote, a line feed or a carriage return, and
// quotes inside are doubled. A lone empty field is written as "" because the record would
// otherwise be a blank line. Literals are split after \xb0 because the C that follows is a hex
// digit and would be read as part of the escape.
INSTANTIATE_TEST_SUITE_P(Fields, CsvRecord,
                         testing::Values(TCsvCase{"Plain", {"Time", "21.5", "a b"}, "Time,21.5,a b\r\n"},
                                         TCsvCase{"Comma", {"a,b", "c"}, "\"a,b\",c\r\n"},
                                         TCsvCase{"Quote", {"say \"hi\""}, "\"say \"\"hi\"\"\"\r\n"},
                                         TCsvCase{"LineFeed", {"one\ntwo"}, "\"one\ntwo\"\r\n"},
                                         TCsvCase{"CarriageReturn", {"x\r"}, "\"x\r\"\r\n"},
                                         TCsvCase{"EmptyFieldsAmongOthers", {"", "b", ""}, ",b,\r\n"},
                                         TCsvCase{"OnlyFieldEmpty", {""}, "\"\"\r\n"},
                                         TCsvCase{"Utf8AndBlanksStay",
                                                  {" \xc2\xb0"
                                                   "C "},
                                                  " \xc2\xb0"
                                                  "C \r\n"}),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST(CsvFile, WritesAllOrLeavesTheOldFile) {
    QTemporaryDir dir;
    const std::string path = QDir(dir.path()).filePath("out.csv").toStdString();
    {
        TCsvFile file(path);
        file.Write(std::vector<std::string>{"A", "B"});
        for (int i = 0; i < 20000; ++i)
            file.Write(std::vector<std::string>{std::to_string(i), "x,y"});
        // One heading and 20000 rows make the 20001 records counted below.
        EXPECT_EQ(file.Commit(), "");
    }
    QFile written(QString::fromStdString(path));
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    const std::vector<TCsvRecord> records = ReadCsv(written.readAll().toStdString());
    ASSERT_EQ(records.size(), 20001u);
    EXPECT_EQ(records.back(), (TCsvRecord{"19999", "x,y"}));
    // QFile won't open twice without a close. Opening it again by name also makes sure that a
    // replaced file would be noticed.
    written.close();

    // An export that is dropped before its commit changes nothing.
    {
        // Leaves its scope without a commit, so the record written to it is discarded.
        TCsvFile dropped(path);
        dropped.Write(std::vector<std::string>{"new"});
    }
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(ReadCsv(written.readAll().toStdString()).size(), 20001u);
}

TEST(CsvFile, AFolderNobodyWritesGivesTheReason) {
    // On Linux no process can create a file in /proc/self, not even root, so this fails whoever
    // runs the tests. The error shows only at the commit.
    TCsvFile file("/proc/self/out.csv");
    file.Write(std::vector<std::string>{"A"});
    EXPECT_NE(file.Commit(), "");
}

struct TVisibleCase {
    const char* Name;
    std::string Bytes;
    std::string Shown;
};

void PrintTo(const TVisibleCase& value, std::ostream* out) {
    *out << value.Name;
}

class Visible : public testing::TestWithParam<TVisibleCase> {};

TEST_P(Visible, ShowsBytesAsTheGridsDo) {
    EXPECT_EQ(VisibleBytes(GetParam().Bytes), GetParam().Shown);
}

// Control bytes and bytes that aren't valid UTF-8 appear as \x and two capital hex digits; valid
// sequences stay whole. A backslash isn't doubled, so the result is for reading and can't be
// turned back for certain. The zero byte is appended on its own, with an explicit length for the
// bytes before it.
INSTANTIATE_TEST_SUITE_P(
    Bytes, Visible,
    testing::Values(TVisibleCase{"Plain", "21.5 x;y\\", "21.5 x;y\\"},
                    TVisibleCase{"ControlBytes", std::string("a\x01\t\r\n\x1f", 6) + std::string(1, '\0'),
                                 "a\\x01\\x09\\x0D\\x0A\\x1F\\x00"},
                    TVisibleCase{"Utf8Stays",
                                 "\xc2\xb0"
                                 "C \xe2\x82\xac \xf0\x9f\x98\x80",
                                 "\xc2\xb0"
                                 "C \xe2\x82\xac \xf0\x9f\x98\x80"},
                    TVisibleCase{"LoneBytesEscaped", "\x80\xff\xc3", "\\x80\\xFF\\xC3"},
                    TVisibleCase{"OverlongAndSurrogateEscaped", "\xc0\xaf\xed\xa0\x80",
                                 "\\xC0\\xAF\\xED\\xA0\\x80"},
                    TVisibleCase{"DeleteStays", "\x7f", "\x7f"}),
    [](const auto& info) { return std::string(info.param.Name); });

} // namespace
