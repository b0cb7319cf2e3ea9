#pragma once

#include <random>
#include <string>
#include <vector>

// Faults for tests: malformed lines among the good ones, lines cut at random byte boundaries.
class TSimFaults {
public:
    TSimFaults(double garbageShare, bool split, uint32_t seed);

    // The chunks to write for one line: perhaps a malformed line before it, and with splitting
    // every line cut into pieces that are written apart.
    std::vector<std::string> Frame(const std::string& line);
    long long GarbageLines() const { return FGarbageLines; }

    // A line of at least 10 characters that a controller must reject before it names a node,
    // so that it leaves nothing behind in the registry.
    std::string GarbageLine();

private:
    void Append(std::vector<std::string>& chunks, const std::string& bytes);

    double FGarbageShare;
    bool FSplit;
    std::mt19937 FRandom;
    long long FGarbageLines = 0;
};
