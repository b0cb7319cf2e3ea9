#pragma once

#include "controller/uNodeHealth.h"
#include "controller/uNodeStatistics.h"
#include "controller/uTopology.h"

#include <QString>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class THealthMonitor;
class TNode;

// A battery below this many percent is shown as low.
constexpr uint8_t LowBatteryLevel = 20;

// What the views of the network show of one node: what it reported, how healthy it is and what it did.
struct TNodeFacts {
    uint8_t ID = 0;
    std::string Sketch;
    bool Repeater = false;
    uint8_t BatteryLevel = 0xFF;           // percent; 0xFF when not reported
    std::optional<uint8_t> UpdateProgress; // percent, while its firmware is updated
    std::optional<uint8_t> Parent;         // as the node reported it
    TRoute Route;
    THealthState Health = THealthState::Unknown;
    std::optional<double> SinceHeard; // seconds, once heard in this run
    double Interval = 0;              // seconds: learnt, or the default until then
    bool IntervalLearned = false;
    TNodeCounts Counts;
    std::optional<double> MessagesPerHour;

    bool BatteryKnown() const { return BatteryLevel <= 100; }
    bool BatteryLow() const { return BatteryKnown() && BatteryLevel < LowBatteryLevel; }
};

// The network as its views take it: the routing tree and the facts of every node but the broadcast
// address, in ID order.
struct TNetworkFacts {
    TTopology Topology;
    std::vector<TNodeFacts> Nodes;

    const TNodeFacts* Find(uint8_t id) const;
};

// Where the views read each node's health and statistics; whoever keeps them owns both.
struct TNetworkSources {
    const THealthMonitor* Health = nullptr;
    const TNodeStatistics* Statistics = nullptr;
};

TNodeFacts GatherNodeFacts(const TNode& node, const TNetworkSources& sources, double now);
TNetworkFacts GatherNetworkFacts(const std::vector<std::unique_ptr<TNode>>& registry,
                                 const TNetworkSources& sources);

// The nodes that have a health, and how many of them are in each state.
struct TNodesSummary {
    int Nodes = 0;
    int Alive = 0;
    int Silent = 0;
    int Dead = 0;
};
TNodesSummary SummaryOf(const TNetworkFacts& facts);

// "alive", "silent", "dead", "unknown".
QString HealthText(THealthState state);
// "Nodes: 9 · 7 alive · 1 silent · 1 dead".
QString NodesStatusText(const TNodesSummary& summary);
// "Last heard 3 min ago (usually every 60 s)"; empty for a node not heard in this run.
QString LastHeardText(const TNodeFacts& node);
// "3 min ago"; empty for a node not heard in this run.
QString SinceHeardText(const TNodeFacts& node);
// "60 s", or "15 min (default)" before the node's own interval is learnt.
QString IntervalText(const TNodeFacts& node);
