#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

class TNode;

enum class TRouteKind : uint8_t {
    Routed,        // the parent chain reaches the gateway
    Unrouted,      // the chain ends at a node that has not reported its parent (maybe this one)
    UnknownParent, // the chain names a node that is not in the mesh
    Loop,          // the chain comes back to a node it passed, or leads into such a circle
};

struct TRoute {
    TRouteKind Kind = TRouteKind::Unrouted;
    uint8_t Hops = 0; // the depth below the gateway, for a routed node
    bool operator==(const TRoute&) const = default;
};

// "routed", "unrouted", "unknown parent", "loop".
std::string_view RouteName(TRouteKind kind);
// The Hops column: the depth, "loop", or empty when the route is not known.
std::string HopsText(const TRoute& route);

struct TTopologyNode {
    uint8_t ID = 0;
    std::optional<uint8_t> Parent; // as the node reported it
};

// The routing tree from each node's reported parent, with every route resolved at once in O(nodes):
// nothing walks a chain again, so a loop or a chain to nowhere can never make a caller hang.
class TTopology {
public:
    static constexpr uint8_t Gateway = 0;

    TTopology() = default;
    // Later entries for the same ID win.
    explicit TTopology(std::span<const TTopologyNode> nodes);
    // The registry's mesh: every node but the broadcast address.
    static TTopology Of(const std::vector<std::unique_ptr<TNode>>& registry);

    bool Listed(uint8_t id) const { return FParents[id] != NotListed; }
    std::optional<uint8_t> Parent(uint8_t id) const;
    // Routed with 0 hops for the gateway; Unrouted for an ID that is not listed.
    TRoute Route(uint8_t id) const { return FRoutes[id]; }
    // Listed IDs, ascending.
    std::vector<uint8_t> Nodes() const;
    // The listed nodes that name id as their parent, ascending: siblings in ID order.
    std::vector<uint8_t> Children(uint8_t id) const;

    bool operator==(const TTopology&) const = default;

private:
    static constexpr int16_t NotListed = -2;
    static constexpr int16_t NoParent = -1;

    void Resolve();

    static constexpr std::array<int16_t, 256> Unlisted() {
        std::array<int16_t, 256> parents{};
        parents.fill(NotListed);
        return parents;
    }

    std::array<int16_t, 256> FParents = Unlisted(); // parent IDs, NoParent or NotListed
    std::array<TRoute, 256> FRoutes{};
};
