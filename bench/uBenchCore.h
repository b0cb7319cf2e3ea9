#pragma once

#include "core/uFakeLinks.h"
#include "core/uZarnetCore.h"

#include <benchmark/benchmark.h>
#include <string>
#include <vector>

// A core started as the window starts it, whose events cost nothing.
class TIdleCore {
public:
    TIdleCore() : Core(&Serial, &TCP, &Relay) {
        Core.Event = &Event;
        Core.OnEvent = [this] { Event.Clear(); };
        Core.AddDefaultNodes();
    }
    TFakeLink Serial, TCP;
    TFakeRelay Relay;
    TZARMessage Event;
    TZarnet Core;
};

// The bytes the lines take on the link, each with its line feed.
inline size_t WireBytes(const std::vector<std::string>& lines) {
    size_t bytes = 0;
    for (const auto& line : lines)
        bytes += line.size() + 1;
    return bytes;
}

// Lines and bytes a second, and the share of a 115,200-baud link's own time for the same bytes.
inline void ReportLinkTime(benchmark::State& state, size_t lines, size_t bytesPerRound) {
    constexpr double LinkBitsPerByte = 10.0;
    constexpr double LinkBaud = 115200.0;
    const double bytes = static_cast<double>(bytesPerRound) * static_cast<double>(state.iterations());
    state.SetItemsProcessed(static_cast<int64_t>(lines) * state.iterations());
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
    // elapsed / link seconds: below 1 the core keeps ahead of the link.
    state.counters["LinkTimeRatio"] = benchmark::Counter(
        bytes * LinkBitsPerByte / LinkBaud, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
