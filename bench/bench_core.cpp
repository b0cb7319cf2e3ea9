// The core's receive path against the link it serves: how many lines a second, and what share
// of a 115,200-baud link's own time for the same bytes the core needs. Counters print with SI
// prefixes: LinkTimeRatio=120u means 0.00012, the core needs 0.012 % of the link's time.
#include "uAllocationCount.h"
#include "uBenchCore.h"

namespace {

// A busy network as the gateway reports it: presentations, sensor values, housekeeping,
// the gateway's debug trace and now and then a broken line.
const std::vector<std::string> TrafficMix = {
    "1;0;1;0;0;21.5",
    "1;1;1;0;1;64.2",
    "2;3;1;0;16;1",
    "1;2;1;0;4;1013.25",
    "3;1;1;0;2;0",
    "1;255;3;0;0;87",
    "0;0;3;0;9;TSF:MSG:READ,1-1-0,s=0,c=1,t=0,pt=7,l=5,sg=0:21.5",
    "4;0;1;0;38;3.29",
    "2;255;3;0;22;123456",
    "4;255;0;0;17;2.3.2",
    "4;0;0;0;6;Outside temperature",
    "5;1;1;0;47;hello from the garden",
    "1;0;2;0;0;",
    "3;255;3;0;21;0",
    "6;255;3;0;12;1.4",
    "x;y;1;0;0;p",
    "2;3;1;0;16;0",
    "1;0;1;0;0;21.6",
    "7;1;1;0;0;21.5;extra",
    "0;0;3;0;14;Gateway startup complete.",
};

void ReportAgainstTheLink(benchmark::State& state, size_t lines, size_t bytesPerRound,
                          long long allocations) {
    state.counters["AllocationsPerLine"] =
        static_cast<double>(allocations) /
        static_cast<double>(lines * static_cast<size_t>(state.iterations()));
    ReportLinkTime(state, lines, bytesPerRound);
}

void BM_ProcessLine(benchmark::State& state) {
    TIdleCore idle;
    const long long before = AllocationsSoFar();
    for (auto _ : state)
        for (const auto& line : TrafficMix)
            idle.Core.ProcessLine(line);
    ReportAgainstTheLink(state, TrafficMix.size(), WireBytes(TrafficMix), AllocationsSoFar() - before);
}
BENCHMARK(BM_ProcessLine);

// The whole receive path: link chunks cut into lines, logged and dispatched.
void BM_AppendReceived(benchmark::State& state) {
    std::string capture;
    for (const auto& line : TrafficMix)
        capture += line + "\n";
    const size_t chunk = static_cast<size_t>(state.range(0));
    std::vector<std::string> chunks;
    for (size_t pos = 0; pos < capture.size(); pos += chunk)
        chunks.push_back(capture.substr(pos, chunk));
    TIdleCore idle;
    const long long before = AllocationsSoFar();
    for (auto _ : state)
        for (const auto& piece : chunks)
            idle.Serial.Deliver(piece);
    ReportAgainstTheLink(state, TrafficMix.size(), capture.size(), AllocationsSoFar() - before);
}
BENCHMARK(BM_AppendReceived)->Arg(1)->Arg(64)->Arg(4096);

} // namespace

BENCHMARK_MAIN();
