/*
 * Carries changes in the model to the trees, the traffic view and the log, and turns clicks into
 * the shared selection, the send panel's destination and the information window's node. A click in
 * the tree stores the item's key, from which ResolveTreeSelection looks up the objects; a click in
 * the grid looks them up from the IDs of its row. The selection holds plain pointers, so
 * ClearNodeDisplay and ForgetNode have to run while the node and its sensors still exist. The
 * information window is optional and is tested before each use.
 */
#include "ui/uNodePresenter.h"

#include "core/uTypeTables.h"
#include "core/uZarnetCore.h"
#include "services/uQtText.h"
#include "ui/uNodeNavigator.h"
#include "ui/uNodeSelection.h"
#include "ui/uNodeTexts.h"
#include "ui/uSendPanel.h"
#include "ui/uTrafficView.h"
#include "ui/ufrmInfo.h"

#include <algorithm>

namespace {

// Null becomes an empty optional and not a number, because 0 and 255 are IDs in use.
std::optional<uint8_t> IDOf(const TBaseClass* object) {
    return object ? std::optional<uint8_t>(object->ID) : std::nullopt;
}

QString DiscoveryCaption(const TNode& node) {
    if (node.ID == 0)
        return QStringLiteral("0 - Gateway");
    if (node.ID == 255)
        return QStringLiteral("255 - Broadcast");
    QString caption = NodeText(node);
    // The version is added only behind a known sketch name; alone it would tell the reader
    // nothing.
    if (!node.Sketch.empty() && !node.Version.empty())
        caption += QLatin1Char(' ') + ToQString(node.Version);
    return caption;
}

int DiscoveryImage(const TNode& node) {
    switch (node.ID) {
    case 0:
        return 14;
    case 255:
        return 7;
    default:
        return 5;
    }
}

// The low byte of the bootloader version is shown first, so 0x0201 reads BL1.2. Node 7 with
// firmware type 10, version 2 gives "7 - Booting: 10.2 (BL1.2)".
QString BootCaption(const TNode& node, const char* state) {
    return QStringLiteral("%1 - %2 %3.%4 (BL%5.%6)")
        .arg(node.ID)
        .arg(QLatin1String(state))
        .arg(node.FirmwareType)
        .arg(node.FirmwareVersion)
        .arg(node.BootloaderVersion & 0xFF)
        .arg(node.BootloaderVersion >> 8);
}

// Compares addresses only and does not read the sensor passed in.
bool HasSensor(const TNode& node, const TSensor* sensor) {
    return std::any_of(node.Sensors.begin(), node.Sensors.end(),
                       [sensor](const auto& own) { return own.get() == sensor; });
}

} // namespace

TNodePresenter::TNodePresenter(const TWindowParts& parts) : Parts(parts) {}

void TNodePresenter::BuildNodeTree() {
    // The root comes first because nodes are placed below it, and the expanding last because it
    // affects only items already there.
    Parts.Navigator.ShowRoot(ToQString(Parts.Core.NetworkName), 36);
    Parts.Core.AddDefaultNodes();
    Parts.Navigator.ExpandNodeTree();
}

void TNodePresenter::ShowNewNode(TNode* node) {
    if (!node)
        return;
    // The tree and the traffic filter get the same caption, so a node reads alike in both.
    const QString caption = DiscoveryCaption(*node);
    Parts.Log("NODE", "New node discovered, node id=" + std::to_string(node->ID));
    Parts.Navigator.AddNode(node->ID, caption, DiscoveryImage(*node));
    Parts.Traffic.AddFilterEntry(node->ID, caption);
}

void TNodePresenter::ShowNewChild(TNode* node, TSensor* sensor) {
    // A child of a node that has no item is passed over without a log entry, as there is nowhere
    // to put it.
    if (!node || !sensor || !Parts.Navigator.NodeItem(node->ID))
        return;
    const QString caption = ChildCaption(*sensor);
    const std::string ids = std::to_string(node->ID) + ", child id=" + ToBytes(caption);
    // A sensor reported again is logged but gets no second item.
    if (Parts.Navigator.SensorItem(node->ID, sensor->ID)) {
        Parts.Log("CHILD", "Child already present, node id=" + ids);
        return;
    }
    Parts.Navigator.AddSensor(node->ID, sensor->ID, caption, sensor->ID == 255 ? 7 : 8);
    Parts.Log("CHILD", "New child discovered, node id=" + ids);
}

void TNodePresenter::ShowRouteChange(TNode* node) {
    // A node without a parent passes an empty ID, which leaves its routing item where it is.
    if (node)
        Parts.Navigator.MoveRoute(node->ID, IDOf(node->Parent));
}

void TNodePresenter::ShowNodeChanged(TNode* node) {
    QTreeWidgetItem* item = node ? Parts.Navigator.NodeItem(node->ID) : nullptr;
    if (!item)
        return;
    // Without a sketch name the present caption stays, so a discovery or boot text is not replaced
    // by an empty name.
    if (!node->Sketch.empty()) {
        // Both texts go into one arg call, which replaces them in a single pass; in separate calls
        // a sketch name containing "%3" would be taken for a place marker.
        item->setText(0, QStringLiteral("%1 - %2 %3")
                             .arg(node->ID)
                             .arg(ToQString(node->Sketch), ToQString(node->Version)));
        Parts.Traffic.RenameNodeRows(*node);
    }
    // The Fennick image wins when a node is also battery-powered.
    Parts.Navigator.SetImage(item, node->Fennick ? 33 : node->Battery ? 34 : 5);
}

void TNodePresenter::ShowChildChanged(TNode* node, TSensor* sensor) {
    QTreeWidgetItem* item = node && sensor ? Parts.Navigator.SensorItem(node->ID, sensor->ID) : nullptr;
    if (!item)
        return;
    item->setText(0, PresentedSensorText(*sensor));
    Parts.Log("DEBUG",
              "Update child id=" + std::to_string(sensor->ID) + ", type=" + PresentationName(sensor->Type));
    Parts.Traffic.RenameSensorRows(node->ID, *sensor);
}

void TNodePresenter::ShowUpdateStarted(TNode* node) {
    QTreeWidgetItem* item = node ? Parts.Navigator.NodeItem(node->ID) : nullptr;
    if (!item)
        return;
    // Stands in for the name only for a while: ShowNodeBooting overwrites it, and so does
    // ShowNodeChanged once the sketch is known.
    item->setText(0, QStringLiteral("FW updating..."));
    Parts.Navigator.SetImage(item, 37);
    Parts.Log("DEBUG", "FW update started, node id = " + std::to_string(node->ID));
}

void TNodePresenter::ShowNodeBooting(TNode* node) {
    QTreeWidgetItem* item = node ? Parts.Navigator.NodeItem(node->ID) : nullptr;
    if (!item)
        return;
    // A type or version of 0xFFFF counts as no firmware. Type 10, version 2 with CRC 0xFFFF
    // therefore reads "Error", while type 0xFFFF with the same CRC is an ordinary boot.
    const bool defined = node->FirmwareType != 0xFFFF && node->FirmwareVersion != 0xFFFF;
    const bool failed = defined && node->FirmwareCRC == 0xFFFF;
    item->setText(0, BootCaption(*node, failed ? "Error" : "Booting:"));
    Parts.Navigator.SetImage(item, failed ? 24 : 10);
}

void TNodePresenter::RemoveNodeRows(const TNode* node) {
    Parts.Traffic.RemoveNodeRows(node->ID);
}

void TNodePresenter::RemoveSensorRows(const TNode* node, const TSensor* sensor) {
    Parts.Traffic.RemoveSensorRows(node->ID, sensor->ID);
}

// Derives the root, node and sensor from the stored tree key, so it can be repeated whenever the
// objects may have changed. A sensor that is no longer found leaves its node selected alone. With
// the core selected the destination is empty and sending is off; with no item at all the send
// panel stays as it was.
void TNodePresenter::ResolveTreeSelection() {
    TNodeSelection& selection = Parts.Selection;
    const TTreeKey key = selection.TreeItem();
    // True for nodes and sensors too, as they lie below the root.
    selection.SetRoot(key.Kind != TTreeObject::None);
    TNode* node = key.Kind == TTreeObject::Node || key.Kind == TTreeObject::Sensor
                      ? Parts.Core.FindNode(key.Node)
                      : nullptr;
    selection.SetNode(node);
    selection.SetSensor(node && key.Kind == TTreeObject::Sensor ? node->FindSensor(key.Sensor) : nullptr);
    if (key.Kind == TTreeObject::None)
        return;
    Parts.SendPanel.ShowDestination(IDOf(selection.Node()), IDOf(selection.Sensor()));
    Parts.SendPanel.SetSendEnabled(selection.Node() != nullptr);
}

// Works from the tree's current item, so code that selects a node itself must make its item
// current first. The information window is updated here but not opened.
void TNodePresenter::tvNodesClick() {
    Parts.Selection.SetTreeItem(TNodeTree::KeyOf(Parts.Navigator.NodeTree()->currentItem()));
    ResolveTreeSelection();
    if (TNode* node = Parts.Selection.Node())
        ShowNodeInfo(node);
}

void TNodePresenter::tvNodesDblClick() {
    tvNodesClick();
    if (TNode* node = Parts.Selection.Node())
        OpenNodeInfo(node);
}

void TNodePresenter::SelectTreeItemAt(const QPoint& position) {
    TNodeTree* tree = Parts.Navigator.NodeTree();
    QTreeWidgetItem* item = tree->itemAt(position);
    if (item)
        tree->setCurrentItem(item);
    // The key comes from the item under the mouse and not from the current one, so a click on an
    // empty place does not act on the item still highlighted.
    Parts.Selection.SetTreeItem(TNodeTree::KeyOf(item));
    ResolveTreeSelection();
}

// Sets the node and sensor but leaves the stored tree item alone. A row without a known node
// clears both and keeps the send panel's present destination.
void TNodePresenter::sgNodesClick() {
    TNodeSelection& selection = Parts.Selection;
    const std::optional<TNodeSensorIDs> row = Parts.Traffic.SelectedNodesRow();
    TNode* node = row ? Parts.Core.FindNode(row->first) : nullptr;
    selection.SetNode(node);
    selection.SetSensor(node ? node->FindSensor(row->second) : nullptr);
    if (!node)
        return;
    ShowNodeInfo(node);
    Parts.SendPanel.ShowDestination(node->ID, IDOf(selection.Sensor()));
    Parts.SendPanel.SetSendEnabled(true);
}

// Moves the highlight only; SelectNode and OpenNode follow it with the click handler, which reads
// the current item. False means the node has no item and nothing changed.
bool TNodePresenter::HighlightNodeItem(uint8_t id) {
    QTreeWidgetItem* item = Parts.Navigator.NodeItem(id);
    if (item)
        Parts.Navigator.NodeTree()->setCurrentItem(item);
    return item != nullptr;
}

void TNodePresenter::SelectNode(uint8_t id) {
    if (HighlightNodeItem(id))
        tvNodesClick();
}

void TNodePresenter::OpenNode(uint8_t id) {
    if (HighlightNodeItem(id))
        tvNodesDblClick();
}

// Must run before the node drops its sensors, because the selected sensor is recognised by being
// among them. With sensor 3 of node 7 selected, the selection falls back to node 7 and only the
// sensor part of the destination is emptied.
void TNodePresenter::ClearNodeDisplay(TNode* node) {
    TNodeSelection& selection = Parts.Selection;
    // The stored key moves up to the node, so a later ResolveTreeSelection does not look for the
    // sensor again.
    if (const TTreeKey item = selection.TreeItem(); item.Kind == TTreeObject::Sensor && item.Node == node->ID)
        selection.SetTreeItem(TTreeKey::ForNode(node->ID));
    Parts.Navigator.ClearNodeChildren(node->ID);
    RemoveNodeRows(node);
    if (const TSensor* sensor = selection.Sensor(); sensor && HasSensor(*node, sensor)) {
        selection.SetSensor(nullptr);
        Parts.SendPanel.ShowDestinationSensor(std::nullopt);
    }
}

// Removes what the window still holds of a node about to go. The node's ID is read throughout, so
// it must not be deleted before this returns.
void TNodePresenter::ForgetNode(TNode* node) {
    TNodeSelection& selection = Parts.Selection;
    if (Parts.Companions.Info)
        Parts.Companions.Info->ForgetNode(node);
    Parts.Traffic.RemoveFilterEntry(node->ID);
    if (selection.RoutingNode() == node)
        selection.SetRoutingNode(nullptr);
    // The core's key belongs to no node, so its node number is not compared.
    if (const TTreeKey item = selection.TreeItem(); item.Kind != TTreeObject::Core && item.Node == node->ID)
        selection.SetTreeItem({});
    // The node and sensor are cleared whichever node was selected, and the destination is emptied
    // to match.
    selection.SetNode(nullptr);
    selection.SetSensor(nullptr);
    Parts.SendPanel.ShowDestination(std::nullopt, std::nullopt);
}

void TNodePresenter::ShowNodeInfo(TNode* node) const {
    if (!Parts.Companions.Info)
        return;
    Parts.Companions.Info->SetInfoNode(node);
    Parts.Companions.Info->RefreshInfo();
}

void TNodePresenter::OpenNodeInfo(TNode* node) const {
    TfrmInfo* info = Parts.Companions.Info;
    if (!info)
        return;
    // The node is set before the window is shown, so it does not first appear with the previous
    // one.
    ShowNodeInfo(node);
    info->show();
    // Showing a window that is already open does not bring it to the front.
    info->raise();
}
