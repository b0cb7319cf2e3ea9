#pragma once

#include <string>

// printf-like text with the compiler checking the arguments against the pattern.
std::string FormatPattern(const char* pattern, ...) __attribute__((format(printf, 1, 2)));
