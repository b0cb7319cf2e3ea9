#pragma once

#include "controller/uTopology.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// Which part of the map a node stands in.
enum class TMapGroup : uint8_t {
    Mesh,          // below the gateway
    Unrouted,      // below a node that has not reported its parent
    UnknownParent, // below a parent that is not in the mesh
    Loop,          // on a circle of parents, or below one
};

struct TMapPoint {
    double X = 0;
    double Y = 0;
    bool operator==(const TMapPoint&) const = default;
};

// A node's place: the centre of its shape.
struct TMapSpot {
    uint8_t ID = 0;
    TMapPoint At;
    TMapGroup Group = TMapGroup::Mesh;
};

enum class TMapEdgeKind : uint8_t {
    Tree,   // to the parent one layer up
    Circle, // between two nodes of a circle of parents, or from a node to itself
    Ghost,  // to a parent that is not in the mesh
};

struct TMapEdge {
    uint8_t From = 0;
    uint8_t To = 0; // a node, or a ghost's ID for a Ghost edge
    TMapEdgeKind Kind = TMapEdgeKind::Tree;
    bool Stacked = false; // From stands in a block of its parent's leaves, reached from its left
};

// A heading over a group that stands apart.
struct TMapCaption {
    std::string Text;
    TMapPoint At; // top left
};

// Where the map draws the mesh: a layered tree with the gateway at the root, one layer per hop,
// siblings in ID order and each parent centred over its children. A parent with many children
// and no grandchildren (a repeater with its sensors) has them in a block of columns below it,
// read down each column, so that a wide mesh still fits a window. Nodes whose route is broken
// stand apart in a band below it, each kind in a group of its own: trees below a node that has not
// reported its parent, trees below a parent that is not in the mesh (drawn as a ghost of its ID),
// and the circles of parents with what leads into them. Everything is found in one pass over the
// nodes, so no chain of parents is ever followed twice and a loop cannot make it hang.
class TMapLayout {
public:
    static constexpr double SlotWidth = 112;    // between neighbours in a layer
    static constexpr double LayerHeight = 96;   // between layers
    static constexpr double GroupGap = 1;       // slots between the groups of the band
    static constexpr double BandGap = 64;       // between the mesh and the band below it
    static constexpr double CaptionHeight = 40; // above a group of the band
    static constexpr size_t LeafBlockFrom = 5;  // leaves of one parent that stand in a block

    TMapLayout() = default;
    explicit TMapLayout(const TTopology& topology);

    const std::vector<TMapSpot>& Spots() const { return FSpots; }
    const std::vector<TMapSpot>& Ghosts() const { return FGhosts; }
    const std::vector<TMapEdge>& Edges() const { return FEdges; }
    const std::vector<TMapCaption>& Captions() const { return FCaptions; }
    const TMapSpot* SpotOf(uint8_t id) const;
    const TMapSpot* GhostOf(uint8_t id) const;

private:
    using TChildren = std::array<std::vector<uint8_t>, 256>;

    // Lays out the tree below root (a node, or a ghost) and returns the root's place, in slots.
    double PlaceTree(uint8_t root, int depth, double top, TMapGroup group, const TChildren& children,
                     bool ghost);
    void PlaceBandGroup(const std::string& caption, const std::vector<uint8_t>& roots, TMapGroup group,
                        bool ghosts, const TChildren& children);
    // The children of root in a block of columns; returns root's place, in slots.
    double PlaceLeafBlock(const std::vector<uint8_t>& leaves, int depth, double top, TMapGroup group);
    void AddEdges(const TTopology& topology, const std::array<int16_t, 256>& circle);

    std::vector<TMapSpot> FSpots;
    std::vector<TMapSpot> FGhosts;
    std::vector<TMapEdge> FEdges;
    std::vector<TMapCaption> FCaptions;
    std::array<int16_t, 256> FSpotIndex = Unplaced();
    std::array<int16_t, 256> FGhostIndex = Unplaced();
    std::array<bool, 256> FStacked{};
    double FNextSlot = 0;
    double FBandTop = 0;

    static constexpr std::array<int16_t, 256> Unplaced() {
        std::array<int16_t, 256> index{};
        index.fill(-1);
        return index;
    }
};
