#pragma once

#include <algorithm>

// Seconds before reconnection attempt N (counted from 1): 1, 2, 4, 8, 16, then 30 for ever.
constexpr int ReconnectDelaySeconds(int attempt) {
    constexpr int Longest = 30; // from the sixth attempt on
    return attempt >= 6 ? Longest : 1 << std::max(0, attempt - 1);
}
