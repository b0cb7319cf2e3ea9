/*
 * Turns one protocol line into the chunks to be written, optionally with a malformed line ahead of
 * it and with the bytes cut at random places. Frame is the entry point: it draws whether to add
 * garbage, and Append does the cutting for both lines. The real line is never altered or dropped,
 * and joining the chunks gives back the full text. All draws share one generator, so their order
 * affects every later result.
 */
#include "uSimFaults.h"

#include <algorithm>

TSimFaults::TSimFaults(double garbageShare, bool split, uint32_t seed)
    : FGarbageShare(garbageShare), FSplit(split), FRandom(seed) {}

std::string TSimFaults::GarbageLine() {
    auto number = [this](int from, int to) {
        return std::to_string(std::uniform_int_distribution<int>(from, to)(FRandom));
    };
    switch (std::uniform_int_distribution<int>(0, 5)(FRandom)) {
    case 0: // the node field is no number
        return "x" + number(0, 9) + ";" + number(0, 255) + ";1;0;0;noise";
    case 1: // a node ID outside 0..255
        return number(256, 9999) + ";1;1;0;0;" + number(0, 99);
    case 2: // a blank after the node ID
        return number(1, 254) + " ;1;1;0;0;x";
    case 3: // a field too many
        return number(1, 254) + ";2;1;0;0;21.5;x";
    case 4: // a field too few
        return number(1, 254) + ";255;3;0;" + number(10, 99);
    default: { // noise without any separator
        std::string noise;
        const int length = std::uniform_int_distribution<int>(10, 40)(FRandom);
        for (int i = 0; i < length; ++i)
            noise += static_cast<char>(std::uniform_int_distribution<int>(33, 126)(FRandom));
        // A semicolon would split the noise into fields, so it is replaced.
        for (char& c : noise)
            if (c == ';')
                c = '#';
        return noise;
    }
    }
}

void TSimFaults::Append(std::vector<std::string>& chunks, const std::string& bytes) {
    // A single byte has no inner position to cut at.
    if (!FSplit || bytes.size() < 2) {
        chunks.push_back(bytes);
        return;
    }
    const int cuts = std::uniform_int_distribution<int>(1, 3)(FRandom);
    std::vector<size_t> at;
    for (int i = 0; i < cuts; ++i)
        at.push_back(std::uniform_int_distribution<size_t>(1, bytes.size() - 1)(FRandom));
    std::sort(at.begin(), at.end());
    size_t from = 0;
    for (const size_t cut : at) {
        // Equal cuts would give an empty chunk and are skipped. For 10 bytes cut at 4, 4 and 7,
        // the chunks hold 4, 3 and 3 bytes.
        if (cut > from)
            chunks.push_back(bytes.substr(from, cut - from));
        from = std::max(from, cut);
    }
    chunks.push_back(bytes.substr(from));
}

std::vector<std::string> TSimFaults::Frame(const std::string& line) {
    std::vector<std::string> chunks;
    // A share of 0 skips the draw altogether and leaves the generator untouched.
    if (FGarbageShare > 0 && std::uniform_real_distribution<double>(0, 1)(FRandom) < FGarbageShare) {
        ++FGarbageLines;
        Append(chunks, GarbageLine() + "\n");
    }
    Append(chunks, line + "\n");
    return chunks;
}
