#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

// Chunk lengths from 1 to 64, drawn from the data itself so that a finding replays exactly.
inline std::vector<size_t> ChunkLengths(std::string_view data) {
    std::vector<size_t> lengths;
    uint32_t state = 2166136261u;
    for (char c : data)
        state = (state ^ static_cast<uint8_t>(c)) * 16777619u;
    for (size_t done = 0; done < data.size();) {
        state = state * 1103515245u + 12345u;
        const size_t length = std::min<size_t>(1 + (state >> 16) % 64, data.size() - done);
        lengths.push_back(length);
        done += length;
    }
    return lengths;
}
