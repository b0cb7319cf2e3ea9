/*
 * Checks Crc16Modbus and Sha256 against fixed values, then what TFirmware makes of Intel HEX text.
 * The fixture's Load writes a text to image.hex in a temporary folder and runs LoadHex on it, so a
 * case needs just the text and the result. Cases that load are compared by size, block count,
 * chosen bytes, CRC and digest; cases that fail must throw a TFirmwareError that names the file
 * and the bad digits. The last tests cover an absent file and block numbers past the image.
 */
#include "HexFixture.h"
#include "firmware/uChecksum.h"
#include "firmware/uFirmwareRepository.h"
#include "firmware/uIntelHex.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace hexfixture;

namespace {

// Pointers to int cannot become uint8_t, so the braces pick the constructor from an iterator
// range, which converts value by value; a number above 255 would lose its high bits.
std::vector<uint8_t> Bytes(std::initializer_list<int> values) {
    return {values.begin(), values.end()};
}

TEST(Checksum, Crc16ModbusCheckValue) {
    const std::string text = "123456789";
    EXPECT_EQ(Crc16Modbus(std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size())), 0x4B37);
    // With no bytes the result is the start value, which the test of an empty image relies on too.
    EXPECT_EQ(Crc16Modbus({}), 0xFFFF);
}

TEST(Checksum, Sha256OfAbc) {
    const std::string text = "abc";
    const TSha256Digest digest =
        Sha256(std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(digest.data()), 32).toHex().toStdString(),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

struct HexCase {
    const char* Name;
    std::string Text;
    // Size once padded: 0x7F as the highest address gives 128, 0x80 gives 256.
    uint16_t Size;
    // Bytes that must hold a value after the load (address, value).
    std::vector<std::pair<uint16_t, uint8_t>> Expect;
};

// GoogleTest finds this function through the type's namespace and shows the name in failure
// messages instead of the raw members.
void PrintTo(const HexCase& testCase, std::ostream* out) {
    *out << testCase.Name;
}

class HexFileTest : public ::testing::Test {
protected:
    std::unique_ptr<TFirmware> Load(const std::string& text) {
        auto firmware = std::make_unique<TFirmware>();
        firmware->FileName = (Dir.path() + "/image.hex").toStdString();
        EXPECT_TRUE(WriteFile(QString::fromStdString(firmware->FileName), text));
        firmware->LoadHex();
        return firmware;
    }
    QTemporaryDir Dir;
};

class IntelHexTest : public HexFileTest, public ::testing::WithParamInterface<HexCase> {};

TEST_P(IntelHexTest, ReadsImage) {
    const HexCase& c = GetParam();
    const auto loaded = Load(c.Text);
    const TFirmware& firmware = *loaded;
    EXPECT_TRUE(firmware.Loaded);
    EXPECT_GT(firmware.FileDate, 40000.0);
    EXPECT_EQ(firmware.Size, c.Size);
    // 0x3A80 bytes make 0x3A8 blocks of 16, and an image without data makes none.
    EXPECT_EQ(firmware.Blocks, c.Size / 16);
    for (const auto& [address, value] : c.Expect)
        EXPECT_EQ(firmware.Data[address], value) << "at " << address;
    // The padding counts in CRC and digest: both are over the image as a node receives it.
    std::vector<uint8_t> image(firmware.Data.begin(), firmware.Data.begin() + c.Size);
    EXPECT_EQ(firmware.CRC, Crc16Modbus(image));
    EXPECT_EQ(firmware.SHA256, Sha256(image));
}

// Sizes go up to the next multiple of 128: data to 0x3A5F gives 0x3A80 bytes, the rest being 0xFF.
// Addresses count in 16 bits, so a record at 0xFFFF puts its second byte at 0, while bytes from
// 0x8000 up are dropped. The sum of 01 00 00 00 42 is 0x43, so BD is the right checksum, yet FF
// loads as well. A blank before the colon or after the checksum makes the line skipped without an
// error.
INSTANTIATE_TEST_SUITE_P(
    Files, IntelHexTest,
    ::testing::Values(
        HexCase{"DataUpTo3A5F",
                Image(0x3A60),
                0x3A80,
                {{0x0000, ImageByte(0)}, {0x3A5F, ImageByte(0x3A5F)}, {0x3A60, 0xFF}, {0x3A7F, 0xFF}}},
        HexCase{"HighestAt7F",
                Record(0x0070, 0, std::vector<uint8_t>(16, 0x11)),
                128,
                {{0x7F, 0x11}, {0x6F, 0xFF}}},
        HexCase{
            "HighestAt80", Record(0x0080, 0, Bytes({0x22})), 256, {{0x80, 0x22}, {0x81, 0xFF}, {0x00, 0xFF}}},
        HexCase{"AddressRecordsChangeNothing",
                Record(0, 4, Bytes({0x00, 0x01})) + "\n" + Record(0x0010, 0, Bytes({0xAB})) + "\n" +
                    Record(0, 2, Bytes({0x10, 0x00})) + "\n" + Record(0x8000, 0, Bytes({1, 2})) + "\n" +
                    Record(0, 5, Bytes({0, 0, 0, 0})) + "\n",
                128,
                {{0x10, 0xAB}}},
        HexCase{"BytesFrom8000Dropped",
                Record(0x7FFE, 0, Bytes({1, 2, 3, 4})),
                0x8000,
                {{0x7FFE, 1}, {0x7FFF, 2}}},
        HexCase{"AddressWrapsAt64K", Record(0xFFFF, 0, Bytes({9, 8})), 128, {{0x0000, 8}}},
        HexCase{"WrongChecksumAccepted", ":0100000042FF\n", 128, {{0, 0x42}}},
        HexCase{"TrailingBlankSkipped", Record(0, 0, Bytes({0x42})) + " \n", 0, {{0, 0xFF}}},
        HexCase{"LowerCaseDigits", ":0100000042bd\n:01000100ab53\n", 128, {{0, 0x42}, {1, 0xAB}}},
        HexCase{"CrOnlyLineEnds",
                Record(0, 0, Bytes({1})) + "\r" + Record(1, 0, Bytes({2})) + "\r",
                128,
                {{0, 1}, {1, 2}}},
        HexCase{
            "RecordsAfterEndOfFileStillRead", EndOfFile() + "\n" + Record(5, 0, Bytes({7})), 128, {{5, 7}}},
        HexCase{"OtherLinesIgnored",
                "; comment\n\n  :0100000042BD\n" + Record(3, 0, Bytes({3})),
                128,
                {{0, 0xFF}, {3, 3}}},
        HexCase{"NoDataRecord", EndOfFile() + "\n", 0, {}}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST_F(HexFileTest, EmptyImageHasStartCrcAndDigestOfNothing) {
    const auto firmware = Load(EndOfFile());
    EXPECT_EQ(firmware->CRC, 0xFFFF);
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(firmware->SHA256.data()), 32).toHex().toStdString(),
              "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
}

// The record behind a line of three million digits must still load, so the reader has to go on to
// the next line end instead of failing.
TEST_F(HexFileTest, OverlongLineIsSkippedWithBoundedBuffer) {
    const std::string huge = ":10" + std::string(3'000'000, '0') + "\n" + Record(0, 0, Bytes({5}));
    const auto firmware = Load(huge);
    EXPECT_EQ(firmware->Size, 128);
    EXPECT_EQ(firmware->Data[0], 5);
}

struct BadHexCase {
    const char* Name;
    std::string Text;
    std::string Reason;
};

void PrintTo(const BadHexCase& testCase, std::ostream* out) {
    *out << testCase.Name;
}

class IntelHexErrorTest : public HexFileTest, public ::testing::WithParamInterface<BadHexCase> {};

TEST_P(IntelHexErrorTest, ConversionErrorNamesFileAndLine) {
    try {
        Load(GetParam().Text);
        // Reached when Load throws nothing; without it such a case would pass unnoticed.
        FAIL() << "no error raised";
    } catch (const TFirmwareError& error) {
        const std::string message = error.what();
        EXPECT_NE(message.find("image.hex"), std::string::npos) << message;
        EXPECT_NE(message.find(GetParam().Reason), std::string::npos) << message;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Files, IntelHexErrorTest,
    ::testing::Values(BadHexCase{"BadCount", ":G100000042BD\n", "line 1: \"G1\" at column 2"},
                      BadHexCase{"BadCountOnShortLine", Record(0, 0, Bytes({1})) + "\r\n:Z\r\n",
                                 "line 2: \"Z\" at column 2"},
                      BadHexCase{"BadAddress", ":01000X0042BD\n", "\"0X\" at column 6"},
                      BadHexCase{"BadType", ":010000Q042BD\n", "\"Q0\" at column 8"},
                      BadHexCase{"BadChecksumDigits", ":0100000042ZZ\n", "\"ZZ\" at column 12"},
                      BadHexCase{"BadDataDigits", ":01000000-1BD\n", "\"-1\" at column 10"},
                      BadHexCase{"DataOfOtherRecordsUnchecked", ":01000001ZZBD\n:0\n",
                                 "line 2: \"0\" at column 2"}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST_F(HexFileTest, MissingFileRaisesError) {
    TFirmware firmware;
    firmware.FileName = (Dir.path() + "/absent.hex").toStdString();
    EXPECT_THROW(firmware.LoadHex(), TFirmwareError);
    EXPECT_FALSE(firmware.Loaded);
}

// 0x100 bytes are blocks 0 to 15, the last starting at 0xF0. Numbers past it give an empty result,
// not an error.
TEST_F(HexFileTest, BlockAccessStaysInsideImage) {
    const auto firmware = Load(Image(0x100));
    ASSERT_EQ(firmware->Blocks, 16);
    EXPECT_EQ(firmware->Block(15).size(), 16u);
    EXPECT_EQ(firmware->Block(15)[0], ImageByte(0xF0));
    EXPECT_TRUE(firmware->Block(16).empty());
    EXPECT_TRUE(firmware->Block(0xFFFF).empty());
}

} // namespace
