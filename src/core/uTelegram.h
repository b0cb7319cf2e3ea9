#pragma once

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The fields of a line: ";" separates, quoted fields may hold ";", nothing is trimmed.
std::vector<std::string> SplitLine(std::string_view line);

// A whole decimal integer, optionally led by blanks/tabs and a sign; nothing may follow.
std::optional<long long> ReadInteger(std::string_view text);

// ReadInteger limited to 0..255, the rule for the line's number fields.
std::optional<uint8_t> ReadByteField(std::string_view text);

// ReadInteger limited to the signed 32-bit range.
inline std::optional<int32_t> ReadInt32(std::string_view text) {
    const auto value = ReadInteger(text);
    if (!value || *value < std::numeric_limits<int32_t>::min() ||
        *value > std::numeric_limits<int32_t>::max())
        return std::nullopt;
    return static_cast<int32_t>(*value);
}

// "%d;%d;%d;%d;%d;%s", without a line feed.
std::string FormatLine(int nodeID, int childID, int command, bool ack, int type, std::string_view payload);
