#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <string_view>

// Byte searches over the short texts of a line, eight bytes in one step. The fields and tokens
// of a line are a few bytes long, too short for a memchr call each.
namespace ByteScan {

constexpr uint64_t Ones = 0x0101010101010101;
constexpr uint64_t Low7 = 0x7F7F7F7F7F7F7F7F;
constexpr size_t WordBytes = sizeof(uint64_t);

// Eight bytes of text from pos, byte i of the text in byte i of the word (the lowest first), zeros
// past the end. The last word is read as the text's last eight bytes and shifted, so nothing
// beyond the text is touched.
inline uint64_t WordAt(std::string_view text, size_t pos) {
    const size_t left = text.size() - pos;
    uint64_t word = 0;
    if (left < WordBytes && text.size() < WordBytes) {
        for (size_t i = 0; i < left; ++i)
            word |= uint64_t{static_cast<unsigned char>(text[pos + i])} << (8 * i);
        return word;
    }
    const size_t from = left >= WordBytes ? pos : text.size() - WordBytes;
    std::memcpy(&word, text.data() + from, WordBytes);
    if constexpr (std::endian::native == std::endian::big)
        word = __builtin_bswap64(word);
    return left >= WordBytes ? word : word >> (8 * (WordBytes - left));
}

// The top bit of each byte of the word that equals c, exactly.
inline uint64_t EqualFlags(uint64_t word, char c) {
    const uint64_t zeroWhereEqual = word ^ (Ones * static_cast<unsigned char>(c));
    return ~(((zeroWhereEqual & Low7) + Low7) | zeroWhereEqual | Low7);
}

// The top bit of each byte of the word below limit (at most 0x80), exactly.
inline uint64_t BelowFlags(uint64_t word, unsigned limit) {
    return ~(((word & Low7) + Ones * (0x80 - limit)) | word) & ~Low7;
}

// The top bit of each byte of the word that is a blank: a code from 0 to 32, exactly.
inline uint64_t BlankFlags(uint64_t word) {
    return BelowFlags(word, 33);
}

// The flags of a word as eight bits, bit i for byte i.
inline uint64_t PackFlags(uint64_t flags) {
    return ((flags >> 7) * 0x0102040810204080) >> 56;
}

inline size_t FirstFlagged(size_t word, uint64_t flags) {
    return word + static_cast<size_t>(std::countr_zero(flags)) / 8;
}

// The first byte at or after pos that the flags of its word mark, or the end of the text; the
// zeros past the end may be marked, which counts as the end.
template <class Flags> size_t FindFlagged(std::string_view text, size_t pos, Flags flags) {
    for (; pos < text.size(); pos += WordBytes)
        if (const uint64_t found = flags(WordAt(text, pos)); found != 0)
            return std::min(FirstFlagged(pos, found), text.size());
    return text.size();
}

inline size_t Find(std::string_view text, size_t pos, char c) {
    return FindFlagged(text, pos, [c](uint64_t word) { return EqualFlags(word, c); });
}

inline size_t FindBlank(std::string_view text, size_t pos) {
    return FindFlagged(text, pos, BlankFlags);
}

inline size_t FindNonBlank(std::string_view text, size_t pos) {
    return FindFlagged(text, pos, [](uint64_t word) { return ~BlankFlags(word) & ~Low7; });
}

// Calls onPart(part, next) with each part of the text from pos, cut at every separator (empty
// parts count), where next is the position after the part's separator, or npos after the last.
// onPart returns false to stop.
template <class OnPart> void ForEachPart(std::string_view text, size_t pos, char separator, OnPart&& onPart) {
    size_t start = pos;
    for (size_t word = pos; word < text.size(); word += WordBytes) {
        for (uint64_t flags = EqualFlags(WordAt(text, word), separator); flags != 0; flags &= flags - 1) {
            const size_t end = FirstFlagged(word, flags);
            if (!onPart(std::string_view(text.data() + start, end - start), end + 1))
                return;
            start = end + 1;
        }
    }
    onPart(std::string_view(text.data() + start, text.size() - start), std::string_view::npos);
}

} // namespace ByteScan
