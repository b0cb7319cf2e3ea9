#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <utility>

// Simulated time in milliseconds since the network was switched on.
using TSimTime = int64_t;

// Discrete events on the simulated clock. Actions due at the same time run in the order they were set.
class TSimScheduler {
public:
    TSimTime Now() const { return FNow; }
    void At(TSimTime when, std::function<void()> action);
    void After(TSimTime delay, std::function<void()> action) { At(FNow + delay, std::move(action)); }
    // Runs every action due up to the given time, also those that due actions set on the way.
    void AdvanceTo(TSimTime until);

private:
    TSimTime FNow = 0;
    uint64_t FSequence = 0;
    std::map<std::pair<TSimTime, uint64_t>, std::function<void()>> FPending;
};
