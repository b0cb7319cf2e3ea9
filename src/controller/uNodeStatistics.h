#pragma once

#include <array>
#include <cstdint>
#include <optional>

struct TNodeCounts {
    uint64_t Received = 0;
    uint64_t Sent = 0;
    uint64_t Errors = 0;   // lines that failed to parse while naming the node
    double FirstHeard = 0; // seconds, as the health clock counts them; set with the first message
};

// What each node did since the start: counters per node ID, O(1) per message and no allocation.
class TNodeStatistics {
public:
    void Received(uint8_t node, double now);
    void Sent(uint8_t node) { ++FNodes[node].Sent; }
    void ParseFailed(uint8_t node) { ++FNodes[node].Errors; }
    void Forget(uint8_t node) { FNodes[node] = {}; }

    const TNodeCounts& Of(uint8_t node) const { return FNodes[node]; }
    // Messages received per hour since the node was first heard; none before a second message.
    std::optional<double> MessagesPerHour(uint8_t node, double now) const;

private:
    std::array<TNodeCounts, 256> FNodes{};
};
