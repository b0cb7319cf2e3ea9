/*
 * Turns the registry of nodes, the health monitor and the statistics into plain values the views
 * can show, then puts those values into words. GatherNetworkFacts builds the routing tree, gathers
 * the facts of each node but 255 and sorts them by ID, the order the binary search in Find relies
 * on. SummaryOf counts the gathered health states and NodesStatusText words the count. Either
 * source may be null; the facts it would give then keep their defaults.
 */
#include "ui/uNetworkFacts.h"

#include "controller/uHealthMonitor.h"
#include "model/uZarnetComponents.h"
#include "services/uQtText.h"

#include <algorithm>

// Returns a pointer into Nodes, good until that vector changes. The search gives the first ID not
// below the one asked for, so the ID is compared again: with nodes 0, 3 and 7, asking for 5 lands
// on 7 and gives null.
const TNodeFacts* TNetworkFacts::Find(uint8_t id) const {
    const auto found = std::lower_bound(Nodes.begin(), Nodes.end(), id,
                                        [](const TNodeFacts& node, uint8_t key) { return node.ID < key; });
    return found != Nodes.end() && found->ID == id ? &*found : nullptr;
}

// Leaves Route at its default, as a route needs the tree of the whole network; GatherNetworkFacts
// fills it in afterwards.
TNodeFacts GatherNodeFacts(const TNode& node, const TNetworkSources& sources, double now) {
    TNodeFacts facts;
    facts.ID = node.ID;
    facts.Sketch = node.Sketch;
    facts.Repeater = node.Repeater == 1;
    facts.BatteryLevel = node.BatteryLevel;
    if (node.FirmwareUpdateRunning)
        facts.UpdateProgress = node.FirmwareProgress;
    if (node.Parent)
        facts.Parent = node.Parent->ID;
    if (sources.Health) {
        const TNodeHealth& health = sources.Health->Health();
        facts.Health = health.State(node.ID);
        if (const std::optional<double> heard = health.LastHeard(node.ID))
            facts.SinceHeard = std::max(0.0, now - *heard);
        facts.Interval = health.Interval(node.ID);
        facts.IntervalLearned = health.IntervalLearned(node.ID);
    }
    if (sources.Statistics) {
        facts.Counts = sources.Statistics->Of(node.ID);
        facts.MessagesPerHour = sources.Statistics->MessagesPerHour(node.ID, now);
    }
    return facts;
}

TNetworkFacts GatherNetworkFacts(const std::vector<std::unique_ptr<TNode>>& registry,
                                 const TNetworkSources& sources) {
    TNetworkFacts facts;
    facts.Topology = TTopology::Of(registry);
    // One reading of the clock serves the whole pass, so the ages of different nodes can be
    // compared.
    const double now = sources.Health ? sources.Health->Now() : 0;
    facts.Nodes.reserve(registry.size());
    for (const auto& node : registry) {
        if (node->ID == 255)
            continue;
        facts.Nodes.push_back(GatherNodeFacts(*node, sources, now));
        facts.Nodes.back().Route = facts.Topology.Route(node->ID);
    }
    std::sort(facts.Nodes.begin(), facts.Nodes.end(),
              [](const TNodeFacts& a, const TNodeFacts& b) { return a.ID < b.ID; });
    return facts;
}

TNodesSummary SummaryOf(const TNetworkFacts& facts) {
    TNodesSummary summary;
    for (const TNodeFacts& node : facts.Nodes) {
        if (!HasHealth(node.ID))
            continue;
        // Counted before the state is looked at, so an unknown node is in the total but in no
        // state: 7 alive, 1 silent and 1 unknown give 9 nodes and 0 dead.
        ++summary.Nodes;
        switch (node.Health) {
        case THealthState::Alive:
            ++summary.Alive;
            break;
        case THealthState::Silent:
            ++summary.Silent;
            break;
        case THealthState::Dead:
            ++summary.Dead;
            break;
        case THealthState::Unknown:
            break;
        }
    }
    return summary;
}

QString HealthText(THealthState state) {
    const std::string_view name = HealthStateName(state);
    // A string_view need not end in a null character, so the length goes along.
    return QString::fromLatin1(name.data(), qsizetype(name.size()));
}

QString NodesStatusText(const TNodesSummary& summary) {
    return QStringLiteral("Nodes: %1 · %2 alive · %3 silent · %4 dead")
        .arg(summary.Nodes)
        .arg(summary.Alive)
        .arg(summary.Silent)
        .arg(summary.Dead);
}

QString SinceHeardText(const TNodeFacts& node) {
    if (!node.SinceHeard)
        return {};
    return ToQString(DurationText(*node.SinceHeard)) + QStringLiteral(" ago");
}

QString LastHeardText(const TNodeFacts& node) {
    if (!node.SinceHeard)
        return {};
    // Both texts go in with one call, so nothing in the first can be taken for the place of the
    // second.
    return QStringLiteral("Last heard %1 (usually every %2)")
        .arg(SinceHeardText(node), ToQString(DurationText(node.Interval)));
}

QString IntervalText(const TNodeFacts& node) {
    const QString interval = ToQString(DurationText(node.Interval));
    return node.IntervalLearned ? interval : interval + QStringLiteral(" (default)");
}
