// The simulator's network file: any bytes as JSON. A plan it accepts names each node ID once
// and fits the protocol's ranges, so the simulated network can run it.
#include "FuzzCheck.h"
#include "uSimNetworkPlan.h"

#include <cstdint>
#include <set>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TSimNetworkPlan plan;
    const std::string error = ParseNetworkJson(std::string(reinterpret_cast<const char*>(data), size), plan);
    if (!error.empty())
        return 0;
    std::set<int> ids;
    for (const TSimNodePlan& node : plan.Nodes) {
        if (node.ID)
            FUZZ_CHECK(ids.insert(*node.ID).second, "node %d planned twice", *node.ID);
        FUZZ_CHECK(!node.ID || (*node.ID != 0 && *node.ID != 255), "node ID %d is reserved", *node.ID);
        FUZZ_CHECK(node.IntervalSeconds > 0, "node reports every %g s", node.IntervalSeconds);
        std::set<int> children;
        for (const TSimChildPlan& child : node.Children)
            FUZZ_CHECK(children.insert(child.ID).second, "child %d planned twice", child.ID);
    }
    return 0;
}
