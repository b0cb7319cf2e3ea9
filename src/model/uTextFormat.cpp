/*
 * Builds text for messages and grids: printf-like formatting, grouped counts, hexadecimal, and raw
 * bytes made displayable as UTF-8. The functions keep no state and return new strings.
 * VisibleBytes walks its input once, copies each well-formed character whole and has HexEncode
 * spell out the bytes it can't show.
 */
#include "model/uTextFormat.h"

#include <cstdarg>
#include <cstdio>

std::string FormatPattern(const char* pattern, ...) {
    va_list args;
    va_start(args, pattern);
    va_list measure;
    // The measuring pass uses up its argument list, so it gets a copy and args stays fresh for the
    // writing pass.
    va_copy(measure, args);
    const int length = std::vsnprintf(nullptr, 0, pattern, measure);
    va_end(measure);
    std::string text;
    // A negative length is a formatting error; like an empty result it gives an empty string.
    if (length > 0) {
        text.resize(static_cast<size_t>(length));
        std::vsnprintf(text.data(), text.size() + 1, pattern, args);
    }
    va_end(args);
    return text;
}

std::string HexEncode(std::string_view bytes) {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(bytes.size() * 2);
    for (const char c : bytes) {
        // Where char is signed, a byte such as 0xE4 would be negative and index outside digits; as
        // unsigned it gives "E4".
        const auto byte = static_cast<unsigned char>(c);
        text += digits[byte >> 4];
        text += digits[byte & 0x0F];
    }
    return text;
}

std::string GroupedNumber(uint64_t value) {
    std::string digits = std::to_string(value);
    // Works from the right, so an insertion never shifts a place still to come: 1048586 becomes
    // 1048,586 and then 1,048,586.
    for (size_t at = digits.size(); at > 3; at -= 3)
        digits.insert(at - 3, 1, ',');
    return digits;
}

namespace {

bool IsContinuation(unsigned char byte) {
    return (byte & 0xC0) == 0x80;
}

// The length of the well-formed UTF-8 character at the front of bytes (2 to 4), or 0.
size_t MultiByteLength(std::string_view bytes) {
    const auto at = [&bytes](size_t i) { return static_cast<unsigned char>(bytes[i]); };
    // Reads the first byte unchecked, so bytes must not be empty.
    const unsigned char lead = at(0);
    size_t length = 0;
    unsigned char low = 0x80, high = 0xBF; // the allowed range of the second byte
    // 0xC0 and 0xC1 are left out because they could only start overlong forms of ASCII.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        low = lead == 0xE0 ? 0xA0 : 0x80;  // no overlong forms
        high = lead == 0xED ? 0x9F : 0xBF; // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF; // nothing above U+10FFFF
    }
    if (length == 0 || bytes.size() < length || at(1) < low || at(1) > high)
        return 0;
    for (size_t i = 2; i < length; ++i)
        if (!IsContinuation(at(i)))
            return 0;
    return length;
}

void AppendHexEscape(std::string& out, char byte) {
    out += "\\x";
    out += HexEncode(std::string_view(&byte, 1));
}

} // namespace

std::string VisibleBytes(std::string_view bytes) {
    std::string shown;
    shown.reserve(bytes.size());
    for (size_t i = 0; i < bytes.size();) {
        const auto byte = static_cast<unsigned char>(bytes[i]);
        if (byte < 0x20) {
            AppendHexEscape(shown, bytes[i]);
            ++i;
        } else if (byte < 0x80) {
            shown += bytes[i++];
        } else if (const size_t length = MultiByteLength(bytes.substr(i)); length > 0) {
            shown.append(bytes.substr(i, length));
            i += length;
        } else {
            // Only this one byte is escaped and the scan resumes at the next, so a broken sequence
            // can't swallow the text behind it: C3 41 shows as \xC3A.
            AppendHexEscape(shown, bytes[i]);
            ++i;
        }
    }
    return shown;
}
