#include "controller/uNodeStatistics.h"

void TNodeStatistics::Received(uint8_t node, double now) {
    TNodeCounts& counts = FNodes[node];
    if (counts.Received++ == 0)
        counts.FirstHeard = now;
}

std::optional<double> TNodeStatistics::MessagesPerHour(uint8_t node, double now) const {
    const TNodeCounts& counts = FNodes[node];
    const double elapsed = now - counts.FirstHeard;
    if (counts.Received < 2 || elapsed <= 0)
        return std::nullopt;
    // The first message opens the span; each later one took some of it.
    return static_cast<double>(counts.Received - 1) * 3600 / elapsed;
}
