/*
 * Pins down how a semicolon-separated line is taken apart and put together. SplitLine cuts it into
 * fields, ReadInteger and ReadByteField turn a field into a number or nothing, and FormatLine
 * joins the numbers and the payload again. HexEncode gives the text form of raw bytes.
 */
#include "core/uTelegram.h"
#include "model/uTextFormat.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using ::testing::ElementsAreArray;

namespace {

struct TSplitCase {
    const char* Name;
    std::string Line;
    std::vector<std::string> Fields;
};

void PrintTo(const TSplitCase& testCase, std::ostream* out) {
    *out << testCase.Name;
}

class SplitLineTest : public ::testing::TestWithParam<TSplitCase> {};

TEST_P(SplitLineTest, YieldsTheFields) {
    EXPECT_THAT(SplitLine(GetParam().Line), ElementsAreArray(GetParam().Fields));
}

// A quote has its special meaning where a field begins: "a;b" is one field, but a"b keeps its
// quote. Text right after a closing quote starts a field of its own, so "a"bc;d gives a, bc and d.
// A semicolon in an unquoted payload yields a seventh field.
INSTANTIATE_TEST_SUITE_P(
    Lines, SplitLineTest,
    ::testing::Values(
        TSplitCase{"TrailingSeparatorGivesEmptyLastField", "0;0;3;0;14;", {"0", "0", "3", "0", "14", ""}},
        TSplitCase{"EmptyLineHasNoFields", "", {}}, TSplitCase{"EmptyFieldsCount", ";;", {"", "", ""}},
        TSplitCase{"NothingIsTrimmed", " 5 ;\t;x\r", {" 5 ", "\t", "x\r"}},
        TSplitCase{"QuotedFieldHoldsSeparator", "1;\"a;b\"", {"1", "a;b"}},
        TSplitCase{"DoubledQuoteStandsForOne", "\"say \"\"hi\"\"\";x", {"say \"hi\"", "x"}},
        TSplitCase{"TextAfterClosingQuoteBeginsField", "\"a\"bc;d", {"a", "bc", "d"}},
        TSplitCase{"QuoteInsideUnquotedFieldIsPlain", "a\"b;c", {"a\"b", "c"}},
        TSplitCase{"UnterminatedQuoteRunsToTheEnd", "1;\"a;b", {"1", "a;b"}},
        TSplitCase{"QuotedEmptyFieldThenSeparator", "\"\";", {"", ""}},
        TSplitCase{
            "SevenFieldsFromSemicolonInPayload", "1;2;1;0;0;21.5;x", {"1", "2", "1", "0", "0", "21.5", "x"}}),
    [](const auto& info) { return std::string(info.param.Name); });

struct TNumberCase {
    const char* Name;
    std::string Text;
    std::optional<long long> Value;
};

void PrintTo(const TNumberCase& testCase, std::ostream* out) {
    *out << testCase.Name;
}

class ReadIntegerTest : public ::testing::TestWithParam<TNumberCase> {};

TEST_P(ReadIntegerTest, ReadsWholeDecimalIntegers) {
    EXPECT_EQ(ReadInteger(GetParam().Text), GetParam().Value);
}

// The lowest value is accepted while the same digits without the sign overflow, so they cannot be
// gathered as a positive long long and negated at the end. Blanks may stand before the number, but
// not after the sign or at the end.
INSTANTIATE_TEST_SUITE_P(
    Texts, ReadIntegerTest,
    ::testing::Values(
        TNumberCase{"Plain", "42", 42}, TNumberCase{"LeadingBlanksAndTabs", " \t 7", 7},
        TNumberCase{"PlusSign", "+5", 5}, TNumberCase{"MinusSign", "-3", -3},
        TNumberCase{"LeadingZeros", "007", 7}, TNumberCase{"Empty", "", std::nullopt},
        TNumberCase{"OnlyBlanks", "  ", std::nullopt}, TNumberCase{"OnlySign", "-", std::nullopt},
        TNumberCase{"TrailingBlank", "5 ", std::nullopt}, TNumberCase{"BlankAfterSign", "- 5", std::nullopt},
        TNumberCase{"TrailingText", "12abc", std::nullopt}, TNumberCase{"Hexadecimal", "0x10", std::nullopt},
        TNumberCase{"Fraction", "21.5", std::nullopt},
        TNumberCase{"LowestValue", "-9223372036854775808", std::numeric_limits<long long>::min()},
        TNumberCase{"Overflow", "9223372036854775808", std::nullopt},
        TNumberCase{"HugeOverflow", "99999999999999999999999", std::nullopt}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST(ReadByteField, AcceptsOnlyZeroTo255) {
    EXPECT_EQ(ReadByteField("0"), 0);
    EXPECT_EQ(ReadByteField(" 255"), 255);
    // Must give nothing rather than wrap to 0, as a cast to a byte would.
    EXPECT_EQ(ReadByteField("256"), std::nullopt);
    EXPECT_EQ(ReadByteField("-1"), std::nullopt);
    EXPECT_EQ(ReadByteField("300"), std::nullopt);
}

TEST(FormatLine, WritesDecimalFieldsAndThePayloadAsItIs) {
    EXPECT_EQ(FormatLine(7, 0, 3, false, 13, "0"), "7;0;3;0;13;0");
    EXPECT_EQ(FormatLine(255, 255, 3, true, 20, ""), "255;255;3;1;20;");
    // Ten characters of head and three payload bytes make 13; without the lengths both literals
    // would end at the zero byte.
    EXPECT_EQ(FormatLine(1, 2, 1, false, 0, std::string("a\0\xff", 3)), std::string("1;2;1;0;0;a\0\xff", 13));
}

TEST(HexEncode, TwoUpperCaseDigitsPerByte) {
    // Bytes from 0x80 up, such as 0xAB, can be negative as char and must still give two digits.
    EXPECT_EQ(HexEncode(std::string("\x01\xab\x00\xff", 4)), "01AB00FF");
    EXPECT_EQ(HexEncode(""), "");
}

} // namespace
