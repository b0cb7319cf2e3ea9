#pragma once

#include "ui/uWindowParts.h"

class QPoint;
class TNode;
class TSensor;

// Shows what the core reports about nodes and sensors in the trees, the Nodes grid and the
// Filter Node list, and turns clicks in the node tree and the Nodes grid into the selection.
class TNodePresenter {
public:
    explicit TNodePresenter(const TWindowParts& parts);

    // The root standing for the core, with the built-in nodes below it.
    void BuildNodeTree();
    void ShowNewNode(TNode* node);
    void ShowNewChild(TNode* node, TSensor* sensor);
    void ShowRouteChange(TNode* node);
    void ShowNodeChanged(TNode* node);
    void ShowChildChanged(TNode* node, TSensor* sensor);
    void ShowUpdateStarted(TNode* node);
    // The controller has read the node's board and given it its Auto FW image by then.
    void ShowNodeBooting(TNode* node);
    void RemoveNodeRows(const TNode* node);
    void RemoveSensorRows(const TNode* node, const TSensor* sensor);

    void ResolveTreeSelection();
    void tvNodesClick();
    // A double click on a node or sensor opens the information window on its node.
    void tvNodesDblClick();
    // The item under the mouse becomes the selection, before the node menu opens.
    void SelectTreeItemAt(const QPoint& position);
    void sgNodesClick();
    // A node chosen in another view (the map, the Health grid): its tree item becomes the
    // selection, as a click on it makes it.
    void SelectNode(uint8_t id);
    // The same as a double click on its tree item: the information window opens on it.
    void OpenNode(uint8_t id);

    // Collapses the node's item, drops its child items and its Nodes grid rows, and forgets a
    // selected sensor of it. Runs before the core destroys the node's sensors.
    void ClearNodeDisplay(TNode* node);
    // Whoever destroys a node clears every reference to it first.
    void ForgetNode(TNode* node);
    // Points the information window at the node and refreshes it, shown or not.
    void ShowNodeInfo(TNode* node) const;
    // The same, and shows the window above the main window.
    void OpenNodeInfo(TNode* node) const;

private:
    bool HighlightNodeItem(uint8_t id);

    TWindowParts Parts;
};
