#pragma once

#include "ui/uNodeTree.h"

#include <cstdint>
#include <optional>

class TNode;
class TSensor;
class TZarnet;

// What the user has selected, by ID: the node-tree item last clicked, the core, a node and a
// sensor of it, and the node the routing menu was last opened for. The objects are looked up in
// the core on every read, so a deleted one reads as none.
class TNodeSelection {
public:
    explicit TNodeSelection(TZarnet& core) : Core(core) {}

    TZarnet* Root() const { return RootSelected ? &Core : nullptr; }
    TNode* Node() const;
    TSensor* Sensor() const;
    TNode* RoutingNode() const;
    // The key of the node-tree item last clicked; its Kind is None when there is none.
    TTreeKey TreeItem() const { return TreeKey; }

    void SetTreeItem(TTreeKey key) { TreeKey = key; }
    void SetRoot(bool selected) { RootSelected = selected; }
    void SetNode(const TNode* node);
    void SetSensor(const TSensor* sensor);
    void SetRoutingNode(const TNode* node);

private:
    TZarnet& Core;
    TTreeKey TreeKey;
    bool RootSelected = false;
    std::optional<uint8_t> NodeID;
    std::optional<uint8_t> SensorID;
    std::optional<uint8_t> RoutingNodeID;
};
