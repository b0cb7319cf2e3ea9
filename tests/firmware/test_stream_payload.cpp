/*
 * Checks that DecodeStreamPayload turns pairs of hexadecimal digits into a fixed array of bytes in
 * which places without a pair hold 0xFF, by decoding a text per case and comparing the whole
 * array.
 */
#include "core/uZarnetCore.h"

#include <gtest/gtest.h>

namespace {

struct PayloadCase {
    const char* Name;
    std::string Text;
    bool Success;
    std::vector<uint8_t> Leading; // the bytes expected first; all others are 0xFF
};

void PrintTo(const PayloadCase& testCase, std::ostream* out) {
    *out << testCase.Name;
}

class StreamPayloadTest : public ::testing::TestWithParam<PayloadCase> {};

TEST_P(StreamPayloadTest, Decodes) {
    const PayloadCase& c = GetParam();
    TStreamBytes bytes;
    // Zeros first, so that a byte the decoder leaves unwritten differs from the expected 0xFF.
    bytes.fill(0);
    EXPECT_EQ(TZarnet::DecodeStreamPayload(c.Text, bytes), c.Success);
    TStreamBytes expected;
    expected.fill(0xFF);
    std::copy(c.Leading.begin(), c.Leading.end(), expected.begin());
    EXPECT_EQ(bytes, expected);
}

// A bad digit fails the whole text: 010G leaves not even the 01 before it. At most 50 digits are
// read, giving 25 bytes, so the ZZ behind them does no harm; of 49 digits the last has no partner
// and 24 bytes come out.
INSTANTIATE_TEST_SUITE_P(Payloads, StreamPayloadTest,
                         ::testing::Values(PayloadCase{"Empty", "", true, {}},
                                           PayloadCase{"EitherCase", "0aB0fF", true, {0x0A, 0xB0, 0xFF}},
                                           PayloadCase{"OddLastIgnored", "01020", true, {0x01, 0x02}},
                                           PayloadCase{"NotHexadecimal", "010G", false, {}},
                                           PayloadCase{"SignNotADigit", "+1", false, {}},
                                           PayloadCase{"FirstFiftyOnly", std::string(50, '1') + "ZZ", true,
                                                       std::vector<uint8_t>(25, 0x11)},
                                           PayloadCase{"OddFortyNine", std::string(49, '2'), true,
                                                       std::vector<uint8_t>(24, 0x22)}),
                         [](const auto& info) { return std::string(info.param.Name); });

} // namespace
