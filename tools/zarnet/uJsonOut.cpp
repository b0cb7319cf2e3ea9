#include "uJsonOut.h"

#include "core/uByteScan.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

namespace {

// What one byte becomes inside a JSON string: itself, an escape, or two bytes of UTF-8.
// Eight bytes each, so that any entry is copied whole and only its length is counted.
struct TEscape {
    uint8_t Length = 0;
    std::array<char, 7> Text{};
};

constexpr size_t LongestEscape = 6; // \u00XX

constexpr std::array<TEscape, 256> MakeEscapes() {
    constexpr char hex[] = "0123456789abcdef";
    std::array<TEscape, 256> escapes{};
    for (int byte = 0; byte < 256; ++byte) {
        TEscape& escape = escapes[static_cast<size_t>(byte)];
        const auto set = [&escape](std::initializer_list<char> text) {
            escape.Length = static_cast<uint8_t>(text.size());
            std::copy(text.begin(), text.end(), escape.Text.begin());
        };
        switch (byte) {
        case '"':
            set({'\\', '"'});
            break;
        case '\\':
            set({'\\', '\\'});
            break;
        case '\n':
            set({'\\', 'n'});
            break;
        case '\r':
            set({'\\', 'r'});
            break;
        case '\t':
            set({'\\', 't'});
            break;
        case '\b':
            set({'\\', 'b'});
            break;
        case '\f':
            set({'\\', 'f'});
            break;
        default:
            if (byte < 0x20 || byte == 0x7F)
                set({'\\', 'u', '0', '0', hex[byte >> 4], hex[byte & 0x0F]});
            else if (byte >= 0x80) // U+0080..U+00FF in UTF-8
                set({static_cast<char>(0xC0 | (byte >> 6)), static_cast<char>(0x80 | (byte & 0x3F))});
            else
                set({static_cast<char>(byte)});
        }
    }
    return escapes;
}

constexpr std::array<TEscape, 256> Escapes = MakeEscapes();

// The escaped form of bytes at out; where it ends.
char* PutEscaped(std::string_view bytes, char* out) {
    for (const char c : bytes) {
        const TEscape& escape = Escapes[static_cast<unsigned char>(c)];
        // A byte that stands as it is, the usual case, costs no wait for its entry's length.
        if (escape.Length == 1) {
            *out++ = c;
            continue;
        }
        std::memcpy(out, escape.Text.data(), escape.Text.size());
        out += escape.Length;
    }
    return out;
}

// The top bit of each byte of the word that a JSON string cannot hold as it is.
uint64_t EscapeFlags(uint64_t word) {
    using namespace ByteScan;
    return BelowFlags(word, 0x20) | (word & ~Low7) | EqualFlags(word, 0x7F) | EqualFlags(word, '"') |
           EqualFlags(word, '\\');
}

} // namespace

std::string JsonString(std::string_view bytes) {
    TJsonWriter json;
    json.String(bytes);
    return std::string(json.Text());
}

void TJsonWriter::Grow(size_t count) {
    const size_t capacity = std::max({Size + count, 2 * Capacity, size_t{4096}});
    auto buffer = std::make_unique<char[]>(capacity);
    if (Size > 0)
        std::memcpy(buffer.get(), Buffer.get(), Size);
    Buffer = std::move(buffer);
    Capacity = capacity;
}

void TJsonWriter::PutString(std::string_view bytes) {
    // Every entry is copied whole: room for the longest, and for the rest of the last one.
    char* out = Room(2 + bytes.size() * LongestEscape + sizeof(TEscape::Text));
    *out++ = '"';
    // Plain ASCII, the usual text, goes eight bytes at a time.
    size_t pos = 0;
    for (; bytes.size() - pos >= sizeof(uint64_t); pos += sizeof(uint64_t)) {
        uint64_t word = 0;
        std::memcpy(&word, bytes.data() + pos, sizeof word);
        if (EscapeFlags(word) == 0) {
            std::memcpy(out, &word, sizeof word);
            out += sizeof word;
        } else {
            out = PutEscaped(bytes.substr(pos, sizeof word), out);
        }
    }
    out = PutEscaped(bytes.substr(pos), out);
    *out++ = '"';
    Size = static_cast<size_t>(out - Buffer.get());
}

TJsonWriter& TJsonWriter::Number(double value) {
    if (!std::isfinite(value))
        return Null();
    BeforeValue();
    // The shortest text that reads back as the same value.
    constexpr size_t Digits = 32;
    char* out = Room(Digits);
    Size = static_cast<size_t>(std::to_chars(out, out + Digits, value).ptr - Buffer.get());
    return *this;
}
