// The Intel HEX reader. Any text, fed whole or in chunks, reads alike and never writes outside
// the 32 KiB image (the harness hands it a buffer of exactly that size on the heap). Records the
// harness writes itself read into exactly the image they describe.
#include "FuzzCheck.h"
#include "FuzzChunks.h"
#include "FuzzInputKinds.h"
#include "firmware/uFirmwareRepository.h"
#include "firmware/uIntelHex.h"

#include <cstdint>
#include <cstdio>
#include <fuzzer/FuzzedDataProvider.h>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

struct TReadResult {
    std::vector<uint8_t> Image;
    long Highest = -1;
    std::optional<std::string> Error;
};

TReadResult Read(std::string_view text, const std::vector<size_t>& lengths) {
    TReadResult result;
    // Exactly the capacity, on the heap, so that a write beyond it is caught.
    auto image = std::make_unique<uint8_t[]>(TFirmware::Capacity);
    std::fill_n(image.get(), TFirmware::Capacity, 0xFF);
    TIntelHexReader reader(std::span<uint8_t>(image.get(), TFirmware::Capacity));
    try {
        size_t done = 0;
        for (size_t length : lengths) {
            reader.Feed(text.substr(done, length));
            done += length;
        }
        reader.Finish();
    } catch (const TFirmwareError& error) {
        result.Error = error.what();
    }
    result.Highest = reader.HighestAddress();
    result.Image.assign(image.get(), image.get() + TFirmware::Capacity);
    FUZZ_CHECK(result.Highest >= -1 && result.Highest < static_cast<long>(TFirmware::Capacity),
               "highest address %ld", result.Highest);
    return result;
}

void CheckAnyText(std::string_view text) {
    const TReadResult whole = Read(text, {text.size()});
    const TReadResult chunked = Read(text, ChunkLengths(text));
    FUZZ_CHECK(whole.Error == chunked.Error, "chunking changed the error: \"%s\" against \"%s\"",
               whole.Error.value_or("none").c_str(), chunked.Error.value_or("none").c_str());
    if (!whole.Error) {
        FUZZ_CHECK(whole.Image == chunked.Image, "chunking changed the image");
        FUZZ_CHECK(whole.Highest == chunked.Highest, "chunking changed the highest address");
    }
}

std::string Record(uint16_t address, uint8_t type, const std::vector<uint8_t>& data) {
    unsigned sum = static_cast<unsigned>(data.size()) + (address >> 8) + (address & 0xFF) + type;
    char text[16];
    std::snprintf(text, sizeof text, ":%02X%04X%02X", static_cast<unsigned>(data.size()), address, type);
    std::string line = text;
    for (uint8_t byte : data) {
        std::snprintf(text, sizeof text, "%02x", byte); // lower case is hexadecimal too
        line += text;
        sum += byte;
    }
    std::snprintf(text, sizeof text, "%02X", (0x100 - (sum & 0xFF)) & 0xFF);
    return line + text;
}

// Random records (data, other types, lines that are no records) with random line ends; the
// image they describe is applied by the harness as it writes them.
void CheckWrittenRecords(FuzzedDataProvider& input) {
    static const char* const lineEnds[] = {"\n", "\r\n", "\r"};
    std::vector<uint8_t> expected(TFirmware::Capacity, 0xFF);
    long highest = -1;
    std::string text;
    while (input.remaining_bytes() > 0) {
        const uint8_t kind = input.ConsumeIntegralInRange<uint8_t>(0, 9);
        if (kind == 0) {
            text += "; a remark, not a record";
        } else {
            const uint16_t address = input.ConsumeIntegral<uint16_t>();
            const uint8_t type = kind == 1 ? input.ConsumeIntegralInRange<uint8_t>(1, 5) : 0;
            const std::vector<uint8_t> data =
                input.ConsumeBytes<uint8_t>(input.ConsumeIntegralInRange<size_t>(0, 32));
            text += Record(address, type, data);
            for (size_t i = 0; type == 0 && i < data.size(); ++i) {
                const uint16_t target = static_cast<uint16_t>(address + i);
                if (target < expected.size()) {
                    expected[target] = data[i];
                    highest = std::max<long>(highest, target);
                }
            }
        }
        text += lineEnds[input.ConsumeIntegralInRange<size_t>(0, 2)];
    }
    const TReadResult read = Read(text, ChunkLengths(text));
    FUZZ_CHECK(!read.Error, "well-formed records rejected: %s", read.Error->c_str());
    FUZZ_CHECK(read.Image == expected, "well-formed records read into another image");
    FUZZ_CHECK(read.Highest == highest, "highest address %ld, written %ld", read.Highest, highest);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    DispatchFuzzInput(data, size, CheckWrittenRecords, CheckAnyText);
    return 0;
}
