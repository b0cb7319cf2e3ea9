// Node health per received line: the model alone on a steady network of 254 nodes, the monitor with
// the program's clock, and the core's receive path with and without the bookkeeping. Counters:
// TimePerLine in seconds (46n: 46 ns), AllocationsPerLine, TimerSetsPerLine (how often a message moved
// the timer), WakesPerHour (timer expiries in the simulated hour).
#include "controller/uHealthMonitor.h"
#include "controller/uNodeStatistics.h"
#include "uAllocationCount.h"
#include "uBenchCore.h"

#include <random>

namespace {

constexpr int Nodes = 254;

// One message of a node, in time order: every node every minute, give or take five seconds.
struct TMessage {
    uint8_t Node;
    double Time;
};

std::vector<TMessage> SteadyNetwork(double seconds) {
    std::mt19937 random(7);
    std::uniform_real_distribution<double> jitter(-5, 5);
    std::vector<TMessage> messages;
    for (double round = 0; round < seconds; round += 60)
        for (int node = 1; node <= Nodes; ++node)
            messages.push_back({uint8_t(node), round + node * 60.0 / Nodes + jitter(random)});
    std::sort(messages.begin(), messages.end(),
              [](const TMessage& a, const TMessage& b) { return a.Time < b.Time; });
    return messages;
}

// The model as the monitor drives it: the timer's wake-up is due before a message when its time has come.
void BM_HealthHeard(benchmark::State& state) {
    const std::vector<TMessage> hour = SteadyNetwork(3600);
    TNodeHealth health;
    long long timerSets = 0, wakes = 0;
    double offset = 0;
    const long long before = AllocationsSoFar();
    for (auto _ : state) {
        for (const TMessage& message : hour) {
            const double now = offset + message.Time;
            if (now >= health.NextDue()) {
                health.Advance(now);
                ++wakes;
            }
            timerSets += health.Heard(message.Node, now);
        }
        offset += 3600;
    }
    const double lines = double(hour.size()) * double(state.iterations());
    state.SetItemsProcessed(static_cast<int64_t>(lines));
    state.counters["AllocationsPerLine"] = double(AllocationsSoFar() - before) / lines;
    state.counters["TimerSetsPerLine"] = double(timerSets) / lines;
    state.counters["WakesPerHour"] = double(wakes) / double(state.iterations());
    state.counters["TimePerLine"] =
        benchmark::Counter(lines, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_HealthHeard);

// One wake-up: the pass over every node that settles what is due.
void BM_HealthWake(benchmark::State& state) {
    TNodeHealth health;
    for (const TMessage& message : SteadyNetwork(600))
        health.Heard(message.Node, message.Time);
    for (auto _ : state)
        benchmark::DoNotOptimize(health.Advance(600));
}
BENCHMARK(BM_HealthWake);

// What the controller adds per received line: the clock read once, health and statistics.
void BM_MonitorHeard(benchmark::State& state) {
    THealthMonitor monitor{THealthSettings{}};
    TNodeStatistics statistics;
    const long long before = AllocationsSoFar();
    for (auto _ : state) {
        for (int node = 1; node <= Nodes; ++node) {
            const double now = monitor.Now();
            monitor.Heard(uint8_t(node), now);
            statistics.Received(uint8_t(node), now);
        }
    }
    const double lines = double(Nodes) * double(state.iterations());
    state.SetItemsProcessed(static_cast<int64_t>(lines));
    state.counters["AllocationsPerLine"] = double(AllocationsSoFar() - before) / lines;
    state.counters["TimePerLine"] =
        benchmark::Counter(lines, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_MonitorHeard);

std::vector<std::string> LinesOfEveryNode() {
    std::vector<std::string> lines;
    for (int node = 1; node <= Nodes; ++node)
        lines.push_back(std::to_string(node) + ";0;1;0;0;21.5");
    return lines;
}

// The core's receive path, with the controller's health and statistics bookkeeping per received
// line (range 1) or without it (range 0): their difference is what health costs the core.
void BM_CoreReceive(benchmark::State& state) {
    const bool withHealth = state.range(0) != 0;
    const std::vector<std::string> lines = LinesOfEveryNode();
    TIdleCore idle;
    THealthMonitor monitor{THealthSettings{}};
    TNodeStatistics statistics;
    idle.Core.OnEvent = [&] {
        if (withHealth && idle.Event.Kind == ZM_RECEIVED && idle.Event.Telegram->Node) {
            const uint8_t node = idle.Event.Telegram->Node->ID;
            const double now = monitor.Now();
            monitor.Heard(node, now);
            statistics.Received(node, now);
        }
        idle.Event.Clear();
    };
    for (const auto& line : lines)
        idle.Core.ProcessLine(line);
    const long long before = AllocationsSoFar();
    for (auto _ : state)
        for (const auto& line : lines)
            idle.Core.ProcessLine(line);
    const double count = double(lines.size()) * double(state.iterations());
    state.SetItemsProcessed(static_cast<int64_t>(count));
    state.counters["AllocationsPerLine"] = double(AllocationsSoFar() - before) / count;
    state.counters["TimePerLine"] =
        benchmark::Counter(count, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_CoreReceive)->ArgName("health")->Arg(0)->Arg(1);

} // namespace
