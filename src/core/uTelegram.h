#pragma once

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The fields of a line: ";" separates, quoted fields may hold ";", nothing is trimmed.
std::vector<std::string> SplitLine(std::string_view line);

// A whole decimal integer within [lowest, highest] (lowest <= 0 <= highest), optionally led by
// blanks/tabs and a sign; nothing may follow. Inline: the receive path reads six for each line.
inline std::optional<long long> ReadBoundedInteger(std::string_view text, long long lowest,
                                                   long long highest) {
    const char* pos = text.data();
    const char* const end = pos + text.size();
    while (pos != end && (*pos == ' ' || *pos == '\t'))
        ++pos;
    bool negative = false;
    if (pos != end && (*pos == '+' || *pos == '-')) {
        negative = *pos == '-';
        ++pos;
    }
    if (pos == end)
        return std::nullopt;
    unsigned long long magnitude = 0;
    for (; pos != end; ++pos) {
        const unsigned digit = static_cast<unsigned char>(*pos) - static_cast<unsigned>('0');
        if (digit > 9 || __builtin_mul_overflow(magnitude, 10ull, &magnitude) ||
            __builtin_add_overflow(magnitude, digit, &magnitude))
            return std::nullopt;
    }
    const unsigned long long limit =
        negative ? 0ull - static_cast<unsigned long long>(lowest) : static_cast<unsigned long long>(highest);
    if (magnitude > limit)
        return std::nullopt;
    return negative ? static_cast<long long>(0ull - magnitude) : static_cast<long long>(magnitude);
}

inline std::optional<long long> ReadInteger(std::string_view text) {
    return ReadBoundedInteger(text, std::numeric_limits<long long>::min(),
                              std::numeric_limits<long long>::max());
}

// The rule for the line's number fields: 0..255.
inline std::optional<uint8_t> ReadByteField(std::string_view text) {
    const auto value = ReadBoundedInteger(text, 0, 255);
    if (!value)
        return std::nullopt;
    return static_cast<uint8_t>(*value);
}

inline std::optional<int32_t> ReadInt32(std::string_view text) {
    const auto value =
        ReadBoundedInteger(text, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max());
    if (!value)
        return std::nullopt;
    return static_cast<int32_t>(*value);
}

// "%d;%d;%d;%d;%d;%s", without a line feed.
std::string FormatLine(int nodeID, int childID, int command, bool ack, int type, std::string_view payload);
