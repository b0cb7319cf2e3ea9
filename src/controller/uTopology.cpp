/*
 * Turns the parent each node reports into a route for every ID. The constructor fills FParents and
 * then calls Resolve, which fills FRoutes from it; the queries afterwards only read these two
 * arrays. A later change in the registry does not show until a new TTopology is built.
 */
#include "controller/uTopology.h"

#include "model/uZarnetComponents.h"

std::string_view RouteName(TRouteKind kind) {
    switch (kind) {
    case TRouteKind::Routed:
        return "routed";
    case TRouteKind::UnknownParent:
        return "unknown parent";
    case TRouteKind::Loop:
        return "loop";
    case TRouteKind::Unrouted:
        break;
    }
    return "unrouted";
}

std::string HopsText(const TRoute& route) {
    // The gateway itself shows "0"; unrouted nodes and those with an unknown parent show nothing.
    if (route.Kind == TRouteKind::Routed)
        return std::to_string(route.Hops);
    if (route.Kind == TRouteKind::Loop)
        return std::string(RouteName(route.Kind));
    return {};
}

TTopology::TTopology(std::span<const TTopologyNode> nodes) {
    for (const TTopologyNode& node : nodes)
        FParents[node.ID] = node.Parent ? int16_t(*node.Parent) : NoParent;
    Resolve();
}

TTopology TTopology::Of(const std::vector<std::unique_ptr<TNode>>& registry) {
    std::vector<TTopologyNode> nodes;
    nodes.reserve(registry.size());
    for (const auto& node : registry) {
        // As 255 is not listed, a node that has it as its parent resolves to UnknownParent.
        if (node->ID != 255)
            nodes.push_back({node->ID, node->Parent ? std::optional(node->Parent->ID) : std::nullopt});
    }
    return TTopology(nodes);
}

std::optional<uint8_t> TTopology::Parent(uint8_t id) const {
    if (FParents[id] < 0)
        return std::nullopt;
    return uint8_t(FParents[id]);
}

std::vector<uint8_t> TTopology::Nodes() const {
    std::vector<uint8_t> ids;
    for (int id = 0; id < 256; ++id)
        if (Listed(uint8_t(id)))
            ids.push_back(uint8_t(id));
    return ids;
}

std::vector<uint8_t> TTopology::Children(uint8_t parent) const {
    std::vector<uint8_t> ids;
    // The negative marks in FParents match no parent ID. The gateway is left out whatever parent
    // it reports, so it is nobody's child.
    for (int id = 0; id < 256; ++id)
        if (FParents[size_t(id)] == parent && id != TTopology::Gateway)
            ids.push_back(uint8_t(id));
    return ids;
}

// Each chain is walked once, up to the first node already resolved; the nodes on the way take their
// route from where the walk ended, nearest first.
void TTopology::Resolve() {
    enum TMark : uint8_t { Open, OnPath, Done };
    std::array<TMark, 256> marks{};
    std::array<uint8_t, 256> path{};
    // Done from the start, the gateway ends every walk that reaches it, and its own reported
    // parent is ignored. If it is not listed, chains that lead to 0 end as UnknownParent.
    if (Listed(Gateway)) {
        FRoutes[Gateway] = {TRouteKind::Routed, 0};
        marks[Gateway] = Done;
    }
    for (int start = 0; start < 256; ++start) {
        if (!Listed(uint8_t(start)) || marks[size_t(start)] == Done)
            continue;
        size_t length = 0;
        int id = start;
        TRoute end;
        while (true) {
            // The sign is tested first: cast to uint8_t, NoParent would become 255.
            if (id < 0 || !Listed(uint8_t(id))) {
                end = {id == NoParent ? TRouteKind::Unrouted : TRouteKind::UnknownParent, 0};
                break;
            }
            if (marks[size_t(id)] == Done) {
                end = FRoutes[size_t(id)];
                break;
            }
            // Earlier walks left their nodes Done, so OnPath means this walk. With 5 under 7, 7
            // under 9 and 9 under 7, the walk from 5 meets 7 again, and all three become Loop.
            if (marks[size_t(id)] == OnPath) {
                end = {TRouteKind::Loop, 0};
                break;
            }
            marks[size_t(id)] = OnPath;
            path[length++] = uint8_t(id);
            id = FParents[size_t(id)];
        }
        // With 1 under 2, 2 under 3 and 3 under the gateway, the path is 1, 2, 3; taken from its
        // end, 3 gets 1 hop, 2 gets 2 and 1 gets 3. At most 255 nodes lie below the gateway, so
        // Hops cannot overflow.
        while (length > 0) {
            const uint8_t node = path[--length];
            if (end.Kind == TRouteKind::Routed)
                ++end.Hops;
            FRoutes[node] = end;
            marks[node] = Done;
        }
    }
}
