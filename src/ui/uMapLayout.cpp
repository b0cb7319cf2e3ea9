/*
 * Turns a topology into coordinates for nodes, ghosts, captions and edges, all within the
 * constructor. It first finds the circles of parents, then sorts the nodes into child lists and
 * the roots of the broken groups, and places the trees from left to right through the shared
 * counter FNextSlot. Cutting the circles first is what lets PlaceTree recurse without a guard
 * against loops. The indexes and edges are built last, since they need the finished spots.
 */
#include "ui/uMapLayout.h"

#include <algorithm>
#include <cmath>

namespace {

// The circle each node of a circle of parents belongs to, numbered from 0; -1 for the others.
using TCircles = std::array<int16_t, 256>;

bool InLoop(const TTopology& topology, int id) {
    // Listed is asked first, so the route is looked up just for nodes that are in the mesh.
    return topology.Listed(uint8_t(id)) && topology.Route(uint8_t(id)).Kind == TRouteKind::Loop;
}

// Each loop node is walked once: a walk stops at the first node an earlier walk (or itself) passed,
// and closes a circle only when that node is its own.
TCircles FindCircles(const TTopology& topology) {
    TCircles circle;
    circle.fill(-1);
    // Holds the start ID of the walk that passed each node, which tells a node met again in this
    // walk from one left by an earlier walk.
    std::array<int16_t, 256> walkOf;
    walkOf.fill(-1);
    std::vector<uint8_t> path;
    int16_t circles = 0;
    for (const uint8_t start : topology.Nodes()) {
        if (!InLoop(topology, start) || walkOf[start] >= 0)
            continue;
        path.clear();
        int id = start;
        while (InLoop(topology, id) && walkOf[size_t(id)] < 0) {
            walkOf[size_t(id)] = start;
            path.push_back(uint8_t(id));
            const std::optional<uint8_t> parent = topology.Parent(uint8_t(id));
            if (!parent)
                break;
            id = *parent;
        }
        // Meeting this walk's own mark means a circle has closed at id. With parents 5 to 6, 6 to
        // 7 and 7 to 6, the walk from 5 comes back to 6.
        if (!InLoop(topology, id) || walkOf[size_t(id)] != start)
            continue;
        // Nodes before id in the path lead into the circle without being on it. In that example 6
        // and 7 get the number, while 5 keeps -1 and later hangs below 6 as an ordinary child.
        for (auto member = std::find(path.begin(), path.end(), uint8_t(id)); member != path.end(); ++member)
            circle[*member] = circles;
        ++circles;
    }
    return circle;
}

} // namespace

TMapLayout::TMapLayout(const TTopology& topology) {
    const TCircles circle = FindCircles(topology);
    // The tree edges: a node of a circle heads its tree instead of hanging below its parent.
    TChildren children;
    std::vector<uint8_t> unrouted, loops;
    std::array<bool, 256> ghost{};
    for (const uint8_t id : topology.Nodes()) {
        if (id == TTopology::Gateway)
            continue;
        const std::optional<uint8_t> parent = topology.Parent(id);
        if (circle[id] >= 0)
            loops.push_back(id);
        else if (!parent)
            unrouted.push_back(id);
        else
            children[*parent].push_back(id);
        // A flag per ID makes one ghost however many nodes name that parent, and reading the flags
        // back gives the ghosts in ID order.
        if (parent && !topology.Listed(*parent))
            ghost[*parent] = true;
    }
    // Brings the members of one circle side by side, which the arcs between them rely on; being
    // stable, the sort keeps their order within the circle.
    std::stable_sort(loops.begin(), loops.end(), [&](uint8_t a, uint8_t b) { return circle[a] < circle[b]; });
    std::vector<uint8_t> ghosts;
    for (int id = 0; id < 256; ++id)
        if (ghost[size_t(id)])
            ghosts.push_back(uint8_t(id));

    // Without a gateway nothing is placed above the band, and this start value puts the first
    // caption at -96 + 64 = -32. With a lone gateway at 0 the caption is at 64 and the band's
    // first row at 152.
    double bottom = -LayerHeight;
    if (topology.Listed(TTopology::Gateway)) {
        PlaceTree(TTopology::Gateway, 0, 0, TMapGroup::Mesh, children, false);
        for (const TMapSpot& spot : FSpots)
            bottom = std::max(bottom, spot.At.Y);
    }
    FBandTop = bottom + BandGap + CaptionHeight + LayerHeight / 2;
    FNextSlot = 0;
    PlaceBandGroup("No route reported", unrouted, TMapGroup::Unrouted, false, children);
    PlaceBandGroup("Parent not in the mesh", ghosts, TMapGroup::UnknownParent, true, children);
    PlaceBandGroup("Loop of parents", loops, TMapGroup::Loop, false, children);

    // Indexes are stored rather than pointers, and filled once the vectors have stopped growing.
    for (size_t i = 0; i < FSpots.size(); ++i)
        FSpotIndex[FSpots[i].ID] = int16_t(i);
    for (size_t i = 0; i < FGhosts.size(); ++i)
        FGhostIndex[FGhosts[i].ID] = int16_t(i);
    AddEdges(topology, circle);
}

// Children are placed before their root, because the root's slot is the middle of its first and
// last child. Each leaf takes the next free slot: two leaves at 0 and 1 put their parent at 0.5.
// The recursion ends because nodes of a circle are roots and appear in no child list.
double TMapLayout::PlaceTree(uint8_t root, int depth, double top, TMapGroup group, const TChildren& children,
                             bool ghost) {
    const std::vector<uint8_t>& below = children[root];
    const bool leavesOnly =
        std::all_of(below.begin(), below.end(), [&](uint8_t id) { return children[id].empty(); });
    double slot = 0;
    if (below.empty()) {
        slot = FNextSlot++;
    } else if (leavesOnly && below.size() >= LeafBlockFrom) {
        slot = PlaceLeafBlock(below, depth + 1, top, group);
    } else {
        const double first = PlaceTree(below.front(), depth + 1, top, group, children, false);
        double last = first;
        for (size_t i = 1; i < below.size(); ++i)
            last = PlaceTree(below[i], depth + 1, top, group, children, false);
        slot = (first + last) / 2;
    }
    (ghost ? FGhosts : FSpots).push_back({root, {slot * SlotWidth, top + depth * LayerHeight}, group});
    return slot;
}

// About as many columns as rows, so the block is as wide as it is deep.
double TMapLayout::PlaceLeafBlock(const std::vector<uint8_t>& leaves, int depth, double top,
                                  TMapGroup group) {
    // Seven leaves give 3 columns and 3 rows, filled as 3, 3 and 1. The root is centred at the
    // first slot plus 1, and the next tree starts 3 slots further on.
    const size_t columns = size_t(std::ceil(std::sqrt(double(leaves.size()))));
    const size_t rows = (leaves.size() + columns - 1) / columns;
    const double first = FNextSlot;
    for (size_t i = 0; i < leaves.size(); ++i) {
        const double x = (first + double(i / rows)) * SlotWidth;
        const double y = top + (depth + int(i % rows)) * LayerHeight;
        FSpots.push_back({leaves[i], {x, y}, group});
        FStacked[leaves[i]] = true;
    }
    FNextSlot += double(columns);
    return first + double(columns - 1) / 2;
}

void TMapLayout::PlaceBandGroup(const std::string& caption, const std::vector<uint8_t>& roots,
                                TMapGroup group, bool ghosts, const TChildren& children) {
    // An empty group takes neither a caption nor a gap, so the groups that exist close up to the
    // left.
    if (roots.empty())
        return;
    FCaptions.push_back(
        {caption, {(FNextSlot - 0.5) * SlotWidth, FBandTop - LayerHeight / 2 - CaptionHeight}});
    for (const uint8_t root : roots)
        PlaceTree(root, 0, FBandTop, group, children, ghosts);
    FNextSlot += GroupGap;
}

void TMapLayout::AddEdges(const TTopology& topology, const std::array<int16_t, 256>& circle) {
    FEdges.reserve(FSpots.size());
    for (const TMapSpot& spot : FSpots) {
        const std::optional<uint8_t> parent = topology.Parent(spot.ID);
        if (!parent || spot.ID == TTopology::Gateway)
            continue;
        TMapEdgeKind kind = TMapEdgeKind::Tree;
        // A missing parent has no spot, so it must be recognised before the circle test; To is
        // then looked up among the ghosts. A node that merely hangs below a circle gets a Tree
        // edge.
        if (!topology.Listed(*parent))
            kind = TMapEdgeKind::Ghost;
        else if (circle[spot.ID] >= 0)
            kind = TMapEdgeKind::Circle;
        FEdges.push_back({spot.ID, *parent, kind, FStacked[spot.ID]});
    }
}

// The pointer leads into this layout's own vector and is valid as long as the layout is; an ID
// that was not placed gives nullptr.
const TMapSpot* TMapLayout::SpotOf(uint8_t id) const {
    return FSpotIndex[id] < 0 ? nullptr : &FSpots[size_t(FSpotIndex[id])];
}

const TMapSpot* TMapLayout::GhostOf(uint8_t id) const {
    return FGhostIndex[id] < 0 ? nullptr : &FGhosts[size_t(FGhostIndex[id])];
}
