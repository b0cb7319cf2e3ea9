// Hexadecimal stream payloads: any text decodes exactly as a plain reading of the rule does,
// and never into more than the 25 bytes of a record.
#include "FuzzCheck.h"
#include "core/uZarnetCore.h"
#include "model/uTextFormat.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <optional>
#include <string>

namespace {

std::optional<uint8_t> HexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return std::nullopt;
}

// The rule read plainly: pairs of the first 50 characters; any bad pair voids them all.
std::optional<TStreamBytes> Expected(const std::string& payload) {
    TStreamBytes bytes;
    bytes.fill(0xFF);
    const size_t pairs = std::min<size_t>(payload.size(), 50) / 2;
    for (size_t i = 0; i < pairs; ++i) {
        const auto high = HexDigit(payload[2 * i]);
        const auto low = HexDigit(payload[2 * i + 1]);
        if (!high || !low)
            return std::nullopt;
        bytes[i] = static_cast<uint8_t>(*high * 16 + *low);
    }
    return bytes;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string payload(reinterpret_cast<const char*>(data), size);
    TStreamBytes decoded;
    decoded.fill(0x5A);
    const bool ok = TZarnet::DecodeStreamPayload(payload, decoded);
    const std::optional<TStreamBytes> expected = Expected(payload);
    FUZZ_CHECK(ok == expected.has_value(), "success %d for \"%s\"", ok, payload.c_str());
    TStreamBytes allFF;
    allFF.fill(0xFF);
    FUZZ_CHECK(decoded == expected.value_or(allFF), "wrong bytes for \"%s\"", payload.c_str());
    if (ok) {
        // The outgoing coding writes the same pairs back, in upper case.
        const size_t pairs = std::min<size_t>(payload.size(), 50) / 2;
        std::string upper = payload.substr(0, 2 * pairs);
        std::transform(upper.begin(), upper.end(), upper.begin(), [](char c) { return std::toupper(c); });
        FUZZ_CHECK(HexEncode(std::string(decoded.begin(), decoded.begin() + pairs)) == upper,
                   "\"%s\" does not encode back", payload.c_str());
    }
    return 0;
}
