#pragma once

#include "model/uHealthState.h"
#include "ui/uNodeTree.h"

#include <QWidget>
#include <cstdint>
#include <optional>

class QLabel;
class QSplitter;
class TImageList;

// The navigator: the node tree (the core, its nodes, their sensors) and the routing tree (each
// node below the parent it reported). Items are known by ID.
class TNodeNavigator : public QWidget {
    Q_OBJECT
public:
    TNodeNavigator(const TImageList& images, QWidget* parent);

    // Empties the node tree and gives it its one root, standing for the core.
    void ShowRoot(const QString& caption, int image);
    void ExpandNodeTree();

    // The node's items in both trees, each at its sorted place.
    void AddNode(uint8_t node, const QString& caption, int image);
    // The sensor's item below its node's; none when the node has no item.
    QTreeWidgetItem* AddSensor(uint8_t node, uint8_t sensor, const QString& caption, int image);
    void SetImage(QTreeWidgetItem* item, int image) const;
    // A silent node's caption is muted, a dead node's greyed and struck through.
    void ShowNodeHealth(uint8_t node, THealthState state);
    // Moves the node's routing item below the parent's routing item; never below itself.
    void MoveRoute(uint8_t node, std::optional<uint8_t> parent);
    // Collapses the node's item and drops its sensors' items.
    void ClearNodeChildren(uint8_t node);
    // Drops the node's items; the routing items of the nodes routed through it go with its own.
    void RemoveNode(uint8_t node);
    void RemoveSensor(uint8_t node, uint8_t sensor);

    QTreeWidgetItem* RootItem() const;
    QTreeWidgetItem* NodeItem(uint8_t node) const;
    QTreeWidgetItem* SensorItem(uint8_t node, uint8_t sensor) const;
    QTreeWidgetItem* RoutingItem(uint8_t node) const;

    // The height of the routing panel below the node tree; 0 or less changes nothing.
    int TopologyHeight() const;
    void SetTopologyHeight(int height);

    TNodeTree* NodeTree() const { return tvNodes; }
    TNodeTree* RoutingTree() const { return tvRouting; }

private:
    const TImageList& Images;
    QSplitter* splNavigator;
    TNodeTree* tvNodes;
    QWidget* pnlTopology;
    QLabel* lbTopology;
    TNodeTree* tvRouting;
};
