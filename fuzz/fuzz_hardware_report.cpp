// The bootloader's hardware report as the user pastes it: any text. It decodes exactly when its
// hexadecimal reading succeeds, into the fifteen lines in their order, each naming its byte.
#include "FuzzCheck.h"
#include "core/uZarnetCore.h"
#include "diagnostics/uHardwareInfo.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// The position in this array is the line's position in the report, so the order matters as much as
// the text. Only the start of a line is fixed here; what follows depends on the bytes.
const std::array<const char*, 15> LineStarts = {"******",
                                                "New string=",
                                                "Index=0x",
                                                "MCUSR=0x",
                                                "ClockCalibration=0x",
                                                "CompiledFrequency=",
                                                "ClockPrescaler=",
                                                "MeasuredFrequency=",
                                                "MeasureVoltage=",
                                                "LowFuse=0x",
                                                "ExtendedFuse=0x",
                                                "HighFuse=0x",
                                                "LockFuse=0x",
                                                "ID=0x",
                                                "Signature=0x"};

// Two digits with a leading zero and the terminating null fill the three characters: 10 becomes
// "0A".
std::string Hex(uint8_t byte) {
    char text[3];
    std::snprintf(text, sizeof text, "%02X", byte);
    return text;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Built from pointer and length, so null bytes in the input stay part of the text.
    const std::string text(reinterpret_cast<const char*>(data), size);
    TStreamBytes bytes;
    // The core's own decoder decides what counts as valid, and its bytes are the reference for the
    // values checked below.
    const bool decodes = TZarnet::DecodeStreamPayload(text, bytes);
    const auto lines = HardwareReportLines(text);
    // Checked before the early return, so both mismatches are caught: a report from text that does
    // not decode, and a refusal of text that does.
    FUZZ_CHECK(lines.has_value() == decodes, "report %s, hexadecimal reading %s", lines ? "given" : "refused",
               decodes ? "succeeds" : "fails");
    if (!lines)
        return 0;
    // The count has to be confirmed first, because the checks after it index the lines directly.
    FUZZ_CHECK(lines->size() == LineStarts.size(), "%zu lines", lines->size());
    for (size_t i = 0; i < LineStarts.size(); ++i)
        FUZZ_CHECK((*lines)[i].starts_with(LineStarts[i]), "line %zu is \"%s\"", i, (*lines)[i].c_str());
    FUZZ_CHECK((*lines)[2] == "Index=0x" + Hex(bytes[0]), "index line \"%s\"", (*lines)[2].c_str());
    FUZZ_CHECK((*lines)[13] == "ID=0x" + Hex(bytes[13]) + Hex(bytes[14]) + Hex(bytes[15]), "ID line \"%s\"",
               (*lines)[13].c_str());
    FUZZ_CHECK((*lines)[14] == "Signature=0x" + Hex(bytes[16]), "signature line \"%s\"",
               (*lines)[14].c_str());
    return 0;
}
