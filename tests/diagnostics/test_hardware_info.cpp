/*
 * Covers the decoding of a hardware report, a run of hex digits, into readable lines. The register
 * functions are tried first, one configuration byte at a time through TextOf, against the reset,
 * fuse and lock bits of the ATmega328P. HardwareReportLines then runs on whole texts: it decodes
 * at most the first fifty characters as byte pairs, shows absent bytes as 0xFF and returns nothing
 * when a digit is not hexadecimal.
 */
#include "diagnostics/uHardwareInfo.h"
#include "model/uZarnetComponents.h"

#include <gtest/gtest.h>

namespace {

enum class Register { MCUSR, ClockPrescaler, LowFuse, LockFuse, ExtendedFuse, HighFuse };

struct TextCase {
    const char* Name;
    Register Field;
    uint8_t Value;
    std::string Text;
};

void PrintTo(const TextCase& testCase, std::ostream* out) {
    *out << testCase.Name;
}

// Sets one byte in a fresh THardwareConfig, so a text cannot depend on what an earlier case left
// behind.
std::string TextOf(Register field, uint8_t value) {
    THardwareConfig config;
    switch (field) {
    case Register::MCUSR:
        config.MCUSR = value;
        return McusrText(config);
    case Register::ClockPrescaler:
        config.ClockPrescaler = value;
        return ClockPrescalerText(config);
    case Register::LowFuse:
        config.LowFuse = value;
        return LowFuseText(config);
    case Register::LockFuse:
        config.LockFuse = value;
        return LockFuseText(config);
    case Register::ExtendedFuse:
        config.ExtendedFuse = value;
        return ExtendedFuseText(config);
    case Register::HighFuse:
        config.HighFuse = value;
        return HighFuseText(config);
    }
    // Reached only by a value outside the enumerators; without it such a call would run off the
    // end of a function that returns a string.
    return {};
}

class RegisterTextTest : public ::testing::TestWithParam<TextCase> {};

TEST_P(RegisterTextTest, NamesTheBits) {
    EXPECT_EQ(TextOf(GetParam().Field, GetParam().Value), GetParam().Text);
}

// A fuse bit counts as programmed when it is 0. High fuse 0xDA is 1101 1010: bit 5 is 0 for SPIEN,
// bits 2 and 1 are 01 for 2048B, and bit 0 is 0 for BOOTRST. Lock byte 0x24 is 0010 0100: bits 5
// and 4 (10) belong to BL, bits 3 and 2 (01) to APP, bits 1 and 0 (00) to MEM. The prescaler is an
// exponent of two, so 3 gives 8, and 70 gives a number too large for 64 bits.
INSTANTIATE_TEST_SUITE_P(
    Atmega328p, RegisterTextTest,
    ::testing::Values(
        TextCase{"McusrPowerOn", Register::MCUSR, 0x01, "PORF"},
        TextCase{"McusrExternal", Register::MCUSR, 0x02, "EXTRF"},
        TextCase{"McusrBrownOut", Register::MCUSR, 0x04, "BORF"},
        TextCase{"McusrWatchdog", Register::MCUSR, 0x08, "WDRF"},
        TextCase{"McusrHighBitsIgnored", Register::MCUSR, 0x21, "PORF"},
        TextCase{"McusrTwoFlags", Register::MCUSR, 0x05, ""},
        TextCase{"McusrNoFlag", Register::MCUSR, 0x00, ""},
        TextCase{"PrescalerZero", Register::ClockPrescaler, 0, "1"},
        TextCase{"PrescalerThree", Register::ClockPrescaler, 3, "8"},
        TextCase{"PrescalerBeyond64Bits", Register::ClockPrescaler, 70, "1180591620717411303424"},
        TextCase{"LowFuse62", Register::LowFuse, 0x62, "CKDIV8 6CK/14CK/65ms int. 8Mhz "},
        TextCase{"LowFuseFF", Register::LowFuse, 0xFF, "RES. LowP XOSC "},
        TextCase{"LowFuseAllProgrammed", Register::LowFuse, 0x00, "CKDIV8 CKOUT 6CK/14CK Ext. "},
        TextCase{"LowFuseSources", Register::LowFuse, 0xD3, "6CK/14CK/4.1ms int. 128kHz "},
        TextCase{"LowFuseLowFreq", Register::LowFuse, 0xF5, "RES. LowFreq. XOSC "},
        TextCase{"LowFuseFullSwing", Register::LowFuse, 0xF7, "RES. FullS XOSC "},
        TextCase{"LowFuseReserved", Register::LowFuse, 0xF1, "RES. RES. "},
        TextCase{"HighFuseDA", Register::HighFuse, 0xDA, "SPIEN 2048B BOOTRST "},
        TextCase{"HighFuseDE", Register::HighFuse, 0xDE, "SPIEN 512B BOOTRST "},
        TextCase{"HighFuseFF", Register::HighFuse, 0xFF, "512B "},
        TextCase{"HighFuseAllProgrammed", Register::HighFuse, 0x00,
                 "RSTDISBL DWEN SPIEN WDTON EESAVE 4096B BOOTRST "},
        TextCase{"HighFuse1024", Register::HighFuse, 0xDD, "SPIEN 1024B "},
        TextCase{"ExtendedFD", Register::ExtendedFuse, 0xFD, "BOD 2.7V"},
        TextCase{"ExtendedFC", Register::ExtendedFuse, 0xFC, "BOD 4.3V"},
        TextCase{"ExtendedFE", Register::ExtendedFuse, 0xFE, "BOD 1.8V"},
        TextCase{"ExtendedFF", Register::ExtendedFuse, 0xFF, "BOD dis."},
        TextCase{"ExtendedF8", Register::ExtendedFuse, 0xF8, "N/A"},
        TextCase{"Extended03", Register::ExtendedFuse, 0x03, "N/A"},
        TextCase{"LockCF", Register::LockFuse, 0xCF,
                 "APP: no restriction,BL: no SPM&LPM,MEM: no restriction"},
        TextCase{"LockFF", Register::LockFuse, 0xFF,
                 "APP: no restriction,BL: no restriction,MEM: no restriction"},
        TextCase{"LockMixed", Register::LockFuse, 0x24, "APP: no LPM,BL: no SPM,MEM: N/A"},
        TextCase{"LockMemory", Register::LockFuse, 0xFD,
                 "APP: no restriction,BL: no restriction,MEM: no prog/no read"},
        TextCase{"LockMemoryProgram", Register::LockFuse, 0xFE,
                 "APP: no restriction,BL: no restriction,MEM: no progr"}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST(HardwareReport, EmptyTextShowsUnknownBytes) {
    // The 0xFF bytes go through the usual arithmetic: 255 × 100000 is 25500000 Hz, and 65535 ×
    // 2048 is 134215680 Hz.
    EXPECT_EQ(HardwareReportLines(""),
              (std::vector<std::string>{
                  "******", "New string=, Len=0 ", "Index=0xFF", "MCUSR=0xFF ()", "ClockCalibration=0xFF",
                  "CompiledFrequency=25500000 Hz", "ClockPrescaler=255", "MeasuredFrequency=134215680 Hz",
                  "MeasureVoltage=17 mV", "LowFuse=0xFF (RES. LowP XOSC )", "ExtendedFuse=0xFF (BOD dis.)",
                  "HighFuse=0xFF (512B )",
                  "LockFuse=0xFF (APP: no restriction,BL: no restriction,MEM: no restriction)", "ID=0xFFFFFF",
                  "Signature=0xFF"}));
}

TEST(HardwareReport, DecodesFullReport) {
    // index 3, power-on reset, 8 MHz compiled, prescaler 0, calibration 0x9A, fuses E2 FF FD DA,
    // 3906 × 2048 Hz measured, reading 341 (3300 mV), ID 1E950F, signature 0x42
    const std::string text = "030150009AE2FFFDDA420F55011E950F42";
    // Two-byte values come low byte first: 420F is 0x0F42, or 3906, and 5501 is 0x0155, or 341.
    // The three ID bytes keep their order. Lines do not follow the byte order: the lock byte FF
    // stands before FD and DA in the text but is printed after them.
    EXPECT_EQ(HardwareReportLines(text),
              (std::vector<std::string>{
                  "******", "New string=" + text + ", Len=17 ", "Index=0x03", "MCUSR=0x01 (PORF)",
                  "ClockCalibration=0x9A", "CompiledFrequency=8000000 Hz", "ClockPrescaler=0",
                  "MeasuredFrequency=7999488 Hz", "MeasureVoltage=3300 mV",
                  "LowFuse=0xE2 (6CK/14CK/65ms int. 8Mhz )", "ExtendedFuse=0xFD (BOD 2.7V)",
                  "HighFuse=0xDA (SPIEN 2048B BOOTRST )",
                  "LockFuse=0xFF (APP: no restriction,BL: no restriction,MEM: no restriction)", "ID=0x1E950F",
                  "Signature=0x42"}));
}

TEST(HardwareReport, ZeroVoltageReadingIsNotDivided) {
    const auto lines = HardwareReportLines("0000000000000000000000000000000000");
    ASSERT_TRUE(lines);
    // Index 8 is the voltage line. The voltage varies inversely with the reading (341 gives 3300
    // mV, 65535 gives 17), so 0 needs a case of its own.
    EXPECT_EQ((*lines)[8], "MeasureVoltage=N/A");
}

// One bad digit spoils the whole report, even behind good bytes as in 01020x; no partial list is
// returned.
TEST(HardwareReport, NonHexadecimalTextFails) {
    EXPECT_FALSE(HardwareReportLines("0G"));
    EXPECT_FALSE(HardwareReportLines("01020x"));
}

TEST(HardwareReport, OnlyFirstFiftyCharactersCount) {
    // The Z is character 51, past the decoded part, so the call succeeds. It still appears in the
    // printed text, and Len is 51 / 2, rounded down to 25.
    const auto lines = HardwareReportLines(std::string(50, '0') + "Z");
    ASSERT_TRUE(lines);
    EXPECT_EQ((*lines)[1], "New string=" + std::string(50, '0') + "Z, Len=25 ");
}

TEST(HardwareReport, LengthCountsCharactersNotBytes) {
    // The 52 characters give Len 26; counting the 54 bytes would give 27.
    const std::string text = std::string(50, '0') + "\u00e9\u00e9"; // two characters, four bytes
    const auto lines = HardwareReportLines(text);
    ASSERT_TRUE(lines);
    EXPECT_EQ((*lines)[1], "New string=" + text + ", Len=26 ");
}

} // namespace
