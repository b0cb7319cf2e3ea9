// How fast the simulated network runs: the ceiling of zarnet-sim's --time-scale.
#include "uSimGateway.h"

#include <benchmark/benchmark.h>

namespace {

constexpr TSimTime SimulatedHour = 3600 * 1000;

void BM_SimulatedHour(benchmark::State& state) {
    TSimGatewayOptions options;
    options.DebugLog = state.range(0) != 0;
    size_t lines = 0;
    for (auto _ : state) {
        TSimGateway gateway(DefaultNetwork(), options);
        // Set before the controller connects, so lines sent on connecting are counted too. The
        // counter runs on over all iterations and is reported as a rate.
        gateway.OnLine = [&lines](const std::string&) { ++lines; };
        gateway.ControllerConnected();
        gateway.AdvanceTo(SimulatedHour);
    }
    state.counters["lines"] = benchmark::Counter(static_cast<double>(lines), benchmark::Counter::kIsRate);
    // Simulated seconds per elapsed second: 10 iterations in 2 s give 36,000 / 2 = 18,000.
    state.counters["time_scale"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * 3600, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SimulatedHour)->Arg(0)->Arg(1)->ArgName("debug_log")->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
