#include "core/uZarnetCore.h"
#include "firmware/uHexDigit.h"

#include <algorithm>

namespace {

constexpr size_t MaxPayloadDigits = 2 * std::tuple_size_v<TStreamBytes>;

} // namespace

bool TZarnet::DecodeStreamPayload(const std::string& payload, TStreamBytes& bytes) {
    bytes.fill(0xFF);
    const size_t digits = std::min(payload.size(), MaxPayloadDigits) / 2 * 2;
    for (size_t i = 0; i < digits; i += 2) {
        const int high = HexDigitValue(payload[i]);
        const int low = HexDigitValue(payload[i + 1]);
        if (high < 0 || low < 0) {
            bytes.fill(0xFF);
            return false;
        }
        bytes[i / 2] = static_cast<uint8_t>(high * 16 + low);
    }
    return true;
}
