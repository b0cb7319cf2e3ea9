/*
 * Runs two tables of cases, one for splitting CSV text into records of cells and one for turning a
 * single cell into a 16-bit number. The two readers are tested apart, so a failing case tells
 * whether the splitting or the number is wrong.
 */
#include "firmware/uCsvReader.h"
#include "firmware/uFirmwareRepository.h"

#include <gtest/gtest.h>

namespace {

struct CsvCase {
    const char* Name;
    std::string Text;
    std::vector<TCsvRecord> Records;
};

void PrintTo(const CsvCase& testCase, std::ostream* out) {
    *out << testCase.Name;
}

class CsvReaderTest : public ::testing::TestWithParam<CsvCase> {};

TEST_P(CsvReaderTest, ReadsRecords) {
    // Whole lists are compared, so a surplus empty record or cell fails as well as a wrong text.
    EXPECT_EQ(ReadCsv(GetParam().Text), GetParam().Records);
}

// A blank line gives no record, but a line holding only "" gives one record with one empty cell,
// and two commas give three empty cells. Breaks within quotes are kept byte for byte, carriage
// return included.
INSTANTIATE_TEST_SUITE_P(
    Rfc4180, CsvReaderTest,
    ::testing::Values(CsvCase{"Empty", "", {}},
                      CsvCase{"CrLfEnds", "a,b\r\nc,d\r\n", {{"a", "b"}, {"c", "d"}}},
                      CsvCase{"LfAndCrEnds", "a\nb\rc", {{"a"}, {"b"}, {"c"}}},
                      CsvCase{"NoBreakAfterLast", "1,x", {{"1", "x"}}},
                      CsvCase{"BlanksKept", " 1 , two ", {{" 1 ", " two "}}},
                      CsvCase{"QuotedComma", "\"a,b\",c", {{"a,b", "c"}}},
                      CsvCase{"DoubledQuote", "\"say \"\"hi\"\"\"", {{"say \"hi\""}}},
                      CsvCase{"BreakInsideQuotes", "\"two\r\nlines\",x\r\ny", {{"two\r\nlines", "x"}, {"y"}}},
                      CsvCase{"EmptyCells", ",,", {{"", "", ""}}},
                      CsvCase{"QuotedEmptyIsARecord", "\"\"\n", {{""}}},
                      CsvCase{"BlankLinesHoldNoRecord", "a\r\n\r\n\nb\r\n\r\n", {{"a"}, {"b"}}},
                      CsvCase{"UnclosedQuoteRunsToEnd", "\"abc,d", {{"abc,d"}}},
                      CsvCase{"TextAfterClosingQuoteKept", "\"ab\"c,d", {{"abc", "d"}}}),
    [](const auto& info) { return std::string(info.param.Name); });

// 0xFFFF is also the answer for a cell that cannot be read, so the result alone cannot tell such a
// cell from "65535".
struct NumberCase {
    const char* Name;
    std::string Cell;
    uint16_t Value;
};

void PrintTo(const NumberCase& testCase, std::ostream* out) {
    *out << testCase.Name;
}

class FirmwareNumberTest : public ::testing::TestWithParam<NumberCase> {};

TEST_P(FirmwareNumberTest, ReadsCell) {
    EXPECT_EQ(ReadFirmwareNumber(GetParam().Cell), GetParam().Value);
}

// Values wrap at 65536: 65537 - 65536 = 1, and -2 becomes 65536 - 2 = 0xFFFE. The twenty-digit
// number does not even fit 64 bits and counts as unreadable instead of wrapping. A blank is
// accepted before the digits but not after them.
INSTANTIATE_TEST_SUITE_P(
    Cells, FirmwareNumberTest,
    ::testing::Values(NumberCase{"Decimal", "12", 12}, NumberCase{"Hexadecimal", "$1F", 0x1F},
                      NumberCase{"LowerCaseHex", "$beef", 0xBEEF}, NumberCase{"Modulo65536", "65537", 1},
                      NumberCase{"Negative", "-2", 0xFFFE}, NumberCase{"LeadingBlank", " 7", 7},
                      NumberCase{"TrailingBlank", "7 ", 0xFFFF}, NumberCase{"Letters", "abc", 0xFFFF},
                      NumberCase{"Empty", "", 0xFFFF}, NumberCase{"DollarOnly", "$", 0xFFFF},
                      NumberCase{"TooLarge", "99999999999999999999", 0xFFFF}),
    [](const auto& info) { return std::string(info.param.Name); });

} // namespace
