/*
 * Turns the bytes of a hardware report into readable lines. HardwareReportLines has TZarnet decode
 * the hexadecimal text, copies the register and fuse bytes into a THardwareConfig, and passes that
 * to the text functions, whose results are set beside the raw bytes. The text functions read the
 * config alone and keep no state, so they can be called in any order. Fuse bits count as set when
 * they read 0, which is why the tables and tests look inverted.
 */
#include "diagnostics/uHardwareInfo.h"

#include "core/uZarnetCore.h"
#include "model/uTextFormat.h"
#include "model/uZarnetComponents.h"

#include <algorithm>
#include <array>

namespace {

// The mask keeps the index within the four entries, so callers shift the wanted pair down to bits
// 1-0 and need not clear what lies above it.
const char* PairText(const std::array<const char*, 4>& texts, unsigned value) {
    return texts[value & 3];
}

// Indexed by the raw bit pair: 0, with both bits programmed, is the strictest entry and 3, with
// both unprogrammed, the free one. Reordering the entries changes the meaning of a fuse.
const std::array<const char*, 4> SectionProtection = {"no SPM&LPM", "no LPM", "no SPM", "no restriction"};
const std::array<const char*, 4> MemoryProtection = {"N/A", "no prog/no read", "no progr", "no restriction"};
// The trailing blanks here and in ClockSources separate the parts, since LowFuseText joins them
// without adding any.
const std::array<const char*, 4> StartUpTimes = {"6CK/14CK ", "6CK/14CK/4.1ms ", "6CK/14CK/65ms ", "RES. "};
const std::array<const char*, 16> ClockSources = {
    "Ext. ",       "RES. ",       "int. 8Mhz ", "int. 128kHz ", "LowFreq. XOSC ", "LowFreq. XOSC ",
    "FullS XOSC ", "FullS XOSC ", "LowP XOSC ", "LowP XOSC ",   "LowP XOSC ",     "LowP XOSC ",
    "LowP XOSC ",  "LowP XOSC ",  "LowP XOSC ", "LowP XOSC "};

bool Programmed(uint8_t fuse, int bit) {
    return (fuse >> bit & 1) == 0;
}

// 1,100 mV of the internal reference read on a 10-bit scale of the supply.
constexpr unsigned ReferenceMillivoltSteps = 1100 * 1023;

// Texts arrive as UTF-8; a pasted report counts in characters, whatever follows its digits.
size_t CharacterCount(const std::string& text) {
    // UTF-8 continuation bytes have the form 10xxxxxx and are passed over, so a two-byte letter
    // counts once.
    return static_cast<size_t>(std::count_if(
        text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

} // namespace

std::string McusrText(const THardwareConfig& config) {
    // A name is given when exactly one of the four low flags is set; none, or a mix such as 0x05,
    // gives an empty text.
    switch (config.MCUSR & 0x0F) {
    case 1:
        return "PORF";
    case 2:
        return "EXTRF";
    case 4:
        return "BORF";
    case 8:
        return "WDRF";
    default:
        return "";
    }
}

std::string ClockPrescalerText(const THardwareConfig& config) {
    // Doubled in decimal digits: the register byte may hold more than a 64-bit shift allows.
    std::string digits = "1"; // least significant digit first
    // Each pass doubles the number: a prescaler of 3 goes 1, 2, 4, 8, and 0 leaves "1".
    for (int i = 0; i < config.ClockPrescaler; ++i) {
        int carry = 0;
        // Doubling 16, held as "61": 6 becomes 12, so 2 is written and 1 carried, then 1 becomes
        // 3, leaving "23", which is 32.
        for (char& digit : digits) {
            const int doubled = (digit - '0') * 2 + carry;
            digit = static_cast<char>('0' + doubled % 10);
            carry = doubled / 10;
        }
        // A doubled digit with its carry is at most 19, so the number grows by no more than one
        // digit a pass.
        if (carry > 0)
            digits += static_cast<char>('0' + carry);
    }
    return std::string(digits.rbegin(), digits.rend());
}

std::string LowFuseText(const THardwareConfig& config) {
    const uint8_t fuse = config.LowFuse;
    std::string text;
    if (Programmed(fuse, 7))
        text += "CKDIV8 ";
    if (Programmed(fuse, 6))
        text += "CKOUT ";
    // Bits 5-4 choose the start-up time and bits 3-0 the clock. For 0x62, bit 7 is 0 and gives
    // CKDIV8, the pair is 2 and the clock entry is 2: "CKDIV8 6CK/14CK/65ms int. 8Mhz ".
    text += PairText(StartUpTimes, fuse >> 4);
    text += ClockSources[fuse & 0x0F];
    return text;
}

std::string LockFuseText(const THardwareConfig& config) {
    const uint8_t fuse = config.LockFuse;
    // Bits 3-2 cover the application, 5-4 the boot loader and 1-0 the memory. 0xCF gives pairs 3,
    // 0 and 3, so the boot loader section alone is restricted.
    return std::string("APP: ") + PairText(SectionProtection, fuse >> 2) +
           ",BL: " + PairText(SectionProtection, fuse >> 4) + ",MEM: " + PairText(MemoryProtection, fuse);
}

std::string ExtendedFuseText(const THardwareConfig& config) {
    // The upper five bits are ignored: 0xFD leaves 5, "BOD 2.7V". Values 0 to 3 have no level and
    // give "N/A".
    switch (config.ExtendedFuse & 0x07) {
    case 4:
        return "BOD 4.3V";
    case 5:
        return "BOD 2.7V";
    case 6:
        return "BOD 1.8V";
    case 7:
        return "BOD dis.";
    default:
        return "N/A";
    }
}

std::string HighFuseText(const THardwareConfig& config) {
    const uint8_t fuse = config.HighFuse;
    std::string text;
    static const std::array<const char*, 5> FlagNames = {"RSTDISBL ", "DWEN ", "SPIEN ", "WDTON ", "EESAVE "};
    // FlagNames runs from bit 7 down to bit 3, so its order must follow the bits.
    for (int i = 0; i < 5; ++i)
        if (Programmed(fuse, 7 - i))
            text += FlagNames[static_cast<size_t>(i)];
    // Bits 2-1 halve the boot section from 4096 bytes down to 512. 0xDE has the pair 3 and bits 5
    // and 0 programmed, which reads "SPIEN 512B BOOTRST ".
    text += std::to_string(4096 >> (fuse >> 1 & 3)) + "B ";
    if (Programmed(fuse, 0))
        text += "BOOTRST ";
    return text;
}

std::optional<std::vector<std::string>> HardwareReportLines(const std::string& text) {
    TStreamBytes b;
    if (!TZarnet::DecodeStreamPayload(text, b))
        return std::nullopt;
    THardwareConfig config;
    config.MCUSR = b[1];
    config.LowFuse = b[5];
    config.LockFuse = b[6];
    config.ExtendedFuse = b[7];
    config.HighFuse = b[8];
    // Two-byte values come low byte first. The report multiplies this one by 2048, so 7812 shows
    // as 15998976 Hz; even 65535 stays within 32 bits.
    const unsigned measuredFrequency = b[9] | b[10] << 8;
    // The reading is the fixed reference measured against the supply, so a higher reading means a
    // lower voltage: 225 gives 1125300 / 225 = 5001 mV, with the fraction cut off.
    const unsigned voltageReading = b[11] | b[12] << 8;
    // A board that reads 0 gives no voltage rather than a division by zero.
    const std::string voltage =
        voltageReading == 0 ? std::string("MeasureVoltage=N/A")
                            : FormatPattern("MeasureVoltage=%u mV", ReferenceMillivoltSteps / voltageReading);
    // Len halves the character count because two hexadecimal digits make a byte. The temporary
    // strings behind the c_str() calls live until the whole list is built, so their pointers hold
    // while the lines are formatted.
    return std::vector<std::string>{
        "******",
        FormatPattern("New string=%s, Len=%zu ", text.c_str(), CharacterCount(text) / 2),
        FormatPattern("Index=0x%2.2X", b[0]),
        FormatPattern("MCUSR=0x%2.2X (%s)", b[1], McusrText(config).c_str()),
        FormatPattern("ClockCalibration=0x%2.2X", b[4]),
        FormatPattern("CompiledFrequency=%u Hz", b[2] * 100000u),
        FormatPattern("ClockPrescaler=%d", b[3]),
        FormatPattern("MeasuredFrequency=%u Hz", measuredFrequency * 2048u),
        voltage,
        FormatPattern("LowFuse=0x%2.2X (%s)", b[5], LowFuseText(config).c_str()),
        FormatPattern("ExtendedFuse=0x%2.2X (%s)", b[7], ExtendedFuseText(config).c_str()),
        FormatPattern("HighFuse=0x%2.2X (%s)", b[8], HighFuseText(config).c_str()),
        FormatPattern("LockFuse=0x%2.2X (%s)", b[6], LockFuseText(config).c_str()),
        FormatPattern("ID=0x%2.2X%2.2X%2.2X", b[13], b[14], b[15]),
        FormatPattern("Signature=0x%2.2X", b[16]),
    };
}
