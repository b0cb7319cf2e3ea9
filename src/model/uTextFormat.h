#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// printf-like text with the compiler checking the arguments against the pattern.
std::string FormatPattern(const char* pattern, ...) __attribute__((format(printf, 1, 2)));

// A count with its thousands apart, as people read it in a message: "1,048,586".
std::string GroupedNumber(uint64_t value);

// Bytes as the traffic grids show them, as UTF-8: control bytes become \xNN, which no font draws;
// UTF-8 characters stay; a byte that is no part of one becomes \xNN as well.
std::string VisibleBytes(std::string_view bytes);

// Two upper-case hexadecimal digits per byte.
std::string HexEncode(std::string_view bytes);
