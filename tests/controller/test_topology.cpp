// The routing tree from reported parents: depths, and chains that loop or lead nowhere resolved at once.
#include "controller/uTopology.h"
#include "model/uZarnetComponents.h"

#include <gtest/gtest.h>
#include <random>

namespace {

// A mesh, the node asked about, its expected route, and the text the route is shown as.
struct TRouteCase {
    const char* Name;
    std::vector<TTopologyNode> Nodes;
    uint8_t Asked;
    TRoute Route;
    const char* Hops;
};

void PrintTo(const TRouteCase& value, std::ostream* out) {
    *out << value.Name;
}

class Routes : public testing::TestWithParam<TRouteCase> {};

TEST_P(Routes, AreResolved) {
    const TTopology topology(GetParam().Nodes);
    EXPECT_EQ(topology.Route(GetParam().Asked), GetParam().Route);
    EXPECT_EQ(HopsText(topology.Route(GetParam().Asked)), GetParam().Hops);
}

// Each entry is a node and its parent. An empty parent means none was reported, which differs from
// 0, the gateway.
const std::vector<TTopologyNode> Mesh = {
    {0, {}},   {1, 0},   {2, 0}, {3, 2}, {4, 3}, // a chain of repeaters
    {7, 8},    {8, 7},   {9, 8},                 // a loop, and a node that leads into it
    {10, 10},                                    // its own parent
    {11, 200}, {12, 11},                         // a parent that is no node of the mesh
    {13, {}},  {14, 13},                         // a parent that never told its own
};

// Only a routed node has hops; the other kinds carry 0. A node takes over the kind of its parent:
// 12 leads to 11, whose parent 200 isn't listed, so both are UnknownParent. The gateway too must
// be listed, or a node right below it has an unknown parent. Only hops and "loop" have a text; the
// other two kinds show nothing.
INSTANTIATE_TEST_SUITE_P(
    Table, Routes,
    testing::Values(TRouteCase{"Gateway", Mesh, 0, {TRouteKind::Routed, 0}, "0"},
                    TRouteCase{"BelowTheGateway", Mesh, 1, {TRouteKind::Routed, 1}, "1"},
                    TRouteCase{"ThreeHopsDown", Mesh, 4, {TRouteKind::Routed, 3}, "3"},
                    TRouteCase{"InALoop", Mesh, 8, {TRouteKind::Loop, 0}, "loop"},
                    TRouteCase{"IntoALoop", Mesh, 9, {TRouteKind::Loop, 0}, "loop"},
                    TRouteCase{"OwnParent", Mesh, 10, {TRouteKind::Loop, 0}, "loop"},
                    TRouteCase{"ParentOutsideTheMesh", Mesh, 11, {TRouteKind::UnknownParent, 0}, ""},
                    TRouteCase{"BelowAParentOutsideTheMesh", Mesh, 12, {TRouteKind::UnknownParent, 0}, ""},
                    TRouteCase{"NoParentReported", Mesh, 13, {TRouteKind::Unrouted, 0}, ""},
                    TRouteCase{"BelowANodeWithoutParent", Mesh, 14, {TRouteKind::Unrouted, 0}, ""},
                    TRouteCase{"NotListed", Mesh, 99, {TRouteKind::Unrouted, 0}, ""},
                    TRouteCase{"NoGatewayListed", {{1, 0}}, 1, {TRouteKind::UnknownParent, 0}, ""}),
    [](const testing::TestParamInfo<TRouteCase>& info) { return std::string(info.param.Name); });

// 254 nodes in one chain, and one in a circle of all of them: resolved in one pass each.
TEST(Topology, LongestChainAndLongestLoopResolve) {
    std::vector<TTopologyNode> chain{{0, {}}};
    // IDs stop at 254, because 255 is the broadcast address. Each node has the one before it as
    // parent, so node 254 is 254 hops down, which still fits in uint8_t.
    for (int id = 1; id < 255; ++id)
        chain.push_back({uint8_t(id), uint8_t(id - 1)});
    EXPECT_EQ(TTopology(chain).Route(254), (TRoute{TRouteKind::Routed, 254}));
    // The gateway is at index 0, so index 1 is node 1. With 254 as its parent the chain closes, 1
    // to 254 to 253 and down to 1 again, and the gateway is cut off.
    chain[1].Parent = 254;
    const TTopology circle(chain);
    EXPECT_EQ(circle.Route(1), (TRoute{TRouteKind::Loop, 0}));
    EXPECT_EQ(circle.Route(254), (TRoute{TRouteKind::Loop, 0}));
}

// Random meshes: every node's route agrees with its parent's, whatever the shape.
TEST(Topology, EachRouteFollowsFromTheParentsRoute) {
    // The fixed seed gives the same meshes on every run with the same standard library, so a
    // failure can be repeated.
    std::mt19937 random(21);
    for (int mesh = 0; mesh < 200; ++mesh) {
        std::vector<TTopologyNode> nodes{{0, {}}};
        const int count = std::uniform_int_distribution<int>(1, 60)(random);
        for (int i = 0; i < count; ++i) {
            // IDs are drawn from 1 to 80 and may repeat, and parents from -1 to 90. This brings in
            // nodes listed twice, nodes that are their own parent and parents outside the mesh; -1
            // stands for no parent.
            const auto id = uint8_t(std::uniform_int_distribution<int>(1, 80)(random));
            const int parent = std::uniform_int_distribution<int>(-1, 90)(random);
            nodes.push_back({id, parent < 0 ? std::nullopt : std::optional(uint8_t(parent))});
        }
        const TTopology topology(nodes);
        for (const uint8_t id : topology.Nodes()) {
            SCOPED_TRACE("mesh " + std::to_string(mesh) + ", node " + std::to_string(id));
            const TRoute route = topology.Route(id);
            // Asked of the topology, not of the input, because for an ID listed twice the input
            // alone doesn't tell which entry counts.
            const std::optional<uint8_t> parent = topology.Parent(id);
            if (id == TTopology::Gateway) {
                EXPECT_EQ(route, (TRoute{TRouteKind::Routed, 0}));
                continue;
            }
            // Without a parent this is a default route; each case below tests the parent before it
            // relies on this value.
            const TRoute above = parent ? topology.Route(*parent) : TRoute{};
            switch (route.Kind) {
            case TRouteKind::Routed:
                ASSERT_TRUE(parent && topology.Listed(*parent));
                // A node 3 hops down needs a parent 2 hops down. Together with the gateway's 0
                // this fixes every depth.
                EXPECT_EQ(above, (TRoute{TRouteKind::Routed, uint8_t(route.Hops - 1)}));
                break;
            case TRouteKind::Loop:
                ASSERT_TRUE(parent && topology.Listed(*parent));
                // The parent of a node that is in a loop or leads into one is itself in a loop or
                // leads into one.
                EXPECT_EQ(above.Kind, TRouteKind::Loop);
                break;
            case TRouteKind::UnknownParent:
                ASSERT_TRUE(parent);
                // Either the fault is here, with a parent that isn't listed, or it is passed down
                // from further up.
                EXPECT_TRUE(!topology.Listed(*parent) || above.Kind == TRouteKind::UnknownParent);
                break;
            case TRouteKind::Unrouted:
                EXPECT_TRUE(!parent || above.Kind == TRouteKind::Unrouted);
                break;
            }
        }
    }
}

TEST(Topology, ChildrenInIDOrderForTheLayout) {
    const TTopology topology(Mesh);
    EXPECT_EQ(topology.Children(0), (std::vector<uint8_t>{1, 2}));
    // Children follows the plain parent links, loops included: 7 is a child of 8 and 8 of 7, and
    // 10 is its own child. A walk down the tree needs its own stop for these.
    EXPECT_EQ(topology.Children(8), (std::vector<uint8_t>{7, 9}));
    EXPECT_EQ(topology.Children(10), (std::vector<uint8_t>{10}));
    EXPECT_EQ(topology.Nodes().size(), Mesh.size());
    // The reported parent is kept although no such node is listed.
    EXPECT_EQ(topology.Parent(11), 200);
    EXPECT_FALSE(topology.Listed(200));
}

TEST(Topology, FromTheRegistryWithoutTheBroadcastAddress) {
    std::vector<std::unique_ptr<TNode>> registry;
    for (const uint8_t id : {0, 4, 6, 255})
        registry.push_back(std::make_unique<TNode>(id));
    // The indexes follow the ID list above: 1 is node 4, put below the gateway, and 2 is node 6,
    // put below address 255. Parent is a plain pointer to a node the registry owns.
    registry[1]->Parent = registry[0].get();
    registry[2]->Parent = registry[3].get();
    const TTopology topology = TTopology::Of(registry);
    EXPECT_EQ(topology.Nodes(), (std::vector<uint8_t>{0, 4, 6}));
    EXPECT_EQ(topology.Route(4), (TRoute{TRouteKind::Routed, 1}));
    EXPECT_EQ(topology.Route(6).Kind, TRouteKind::UnknownParent) << "the broadcast address is no parent";
    EXPECT_EQ(topology, TTopology::Of(registry)) << "the same mesh compares equal, so no new layout";
}

} // namespace
