#pragma once

#include "model/uHealthSettings.h"
#include "model/uHealthState.h"

#include <array>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Times here are seconds on one steady timeline of the caller's choosing; only differences count.

constexpr const char* HealthCategory = "HEALTH";

// The line a change is logged with under HealthCategory; empty for a first message, which is not logged.
std::string HealthLogText(const THealthChange& change);

// A compact duration: "45 s", "3 min", "2 h 5 min", "3 d 4 h" (whole units, rounded down).
std::string DurationText(double seconds);

struct THealthCounts {
    int Alive = 0;
    int Silent = 0;
    int Dead = 0;
};

// What the controller knows of each node's liveliness: the usual interval learnt from the node's own
// messages, and the state that follows from how long it has been quiet. Changes come out through
// OnChange as they happen: in Heard (a node that is back, or heard first) and in Advance (silent, dead).
//
// A message costs O(1) and no allocation. The next due time is kept as a lower bound: a message
// only moves its node's deadline, and the due time is pulled earlier only when a deadline comes
// before it. Advance settles whatever is due with one pass over the nodes and finds the exact next
// due time, so a timer set to NextDue wakes only when a state may change.
class TNodeHealth {
public:
    // Gaps between the last 16 messages; the interval is learnt from 4 of them on.
    static constexpr size_t GapWindow = 15;
    static constexpr size_t GapsToLearn = 4;
    // A message this close to the one before belongs to the same burst (a node that reports several
    // sensors at once): its gap of a few milliseconds says nothing of the node's interval.
    static constexpr double BurstGap = 0.25;
    static constexpr double Never = std::numeric_limits<double>::infinity();

    explicit TNodeHealth(const THealthSettings& settings = {});
    // New limits for every node from now on: what was learnt stays, the due times follow. A node
    // that is silent or dead stays so until it is heard.
    void SetSettings(const THealthSettings& settings);

    // The gateway and the broadcast address have no health.
    static bool HasHealth(uint8_t node) { return ::HasHealth(node); }

    // A message from the node. True when the next due time came earlier: a timer set for it must be set anew.
    bool Heard(uint8_t node, double now);
    // Settles every change due by now and returns the next due time (Never when nothing can change).
    double Advance(double now);
    double NextDue() const { return FNextDue; }
    // The node is gone from the registry: it is unknown again.
    void Forget(uint8_t node);

    THealthState State(uint8_t node) const { return FNodes[node].State; }
    // The learnt interval, or the default until enough gaps were seen.
    double Interval(uint8_t node) const { return FNodes[node].Interval; }
    bool IntervalLearned(uint8_t node) const { return FNodes[node].GapCount >= GapsToLearn; }
    std::optional<double> LastHeard(uint8_t node) const;
    const THealthCounts& Counts() const { return FCounts; }
    const THealthSettings& Settings() const { return FSettings; }

    std::function<void(const THealthChange&)> OnChange;

private:
    struct TNode {
        std::array<double, GapWindow> Gaps{};   // in arrival order, a ring from Oldest
        std::array<double, GapWindow> Sorted{}; // the same gaps, ascending
        uint8_t GapCount = 0;
        uint8_t Oldest = 0;
        THealthState State = THealthState::Unknown;
        double LastHeard = 0;
        double Interval = 0;
        double Due = Never; // when the state changes next unless the node is heard
    };

    void AddGap(TNode& node, double gap);
    double Median(const TNode& node) const;
    void Settle(uint8_t id, TNode& node, double now);
    void Change(uint8_t id, TNode& node, THealthState to, double sinceHeard);
    int* CountOf(THealthState state);

    THealthSettings FSettings;
    std::vector<TNode> FNodes; // indexed by node ID
    THealthCounts FCounts;
    double FNextDue = Never;
};
