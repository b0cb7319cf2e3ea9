/*
 * The setters reduce a pointer to its ID, null to an empty optional, and the getters turn the
 * stored ID back into an object through the core.
 */
#include "ui/uNodeSelection.h"

#include "core/uZarnetCore.h"

namespace {

std::optional<uint8_t> IDOf(const TBaseClass* object) {
    return object ? std::optional<uint8_t>(object->ID) : std::nullopt;
}

} // namespace

TNode* TNodeSelection::Node() const {
    return NodeID ? Core.FindNode(*NodeID) : nullptr;
}

// The stored sensor ID is looked up under whichever node is stored now, so a change of node alone
// can give another sensor with that ID.
TSensor* TNodeSelection::Sensor() const {
    const TNode* node = Node();
    return node && SensorID ? node->FindSensor(*SensorID) : nullptr;
}

TNode* TNodeSelection::RoutingNode() const {
    return RoutingNodeID ? Core.FindNode(*RoutingNodeID) : nullptr;
}

void TNodeSelection::SetNode(const TNode* node) {
    NodeID = IDOf(node);
}

void TNodeSelection::SetSensor(const TSensor* sensor) {
    SensorID = IDOf(sensor);
}

void TNodeSelection::SetRoutingNode(const TNode* node) {
    RoutingNodeID = IDOf(node);
}
