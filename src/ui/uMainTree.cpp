// The node tree, the routing tree and the selection they and the Nodes grid make.
#include "core/uTypeTables.h"
#include "core/uZarnetCore.h"
#include "firmware/uAutoFirmware.h"
#include "firmware/uFirmwareRepository.h"
#include "ui/uMain.h"
#include "ui/uNodeNavigator.h"
#include "ui/uNodeTexts.h"
#include "ui/uQtText.h"
#include "ui/uTrafficView.h"
#include "ui/ufrmInfo.h"

#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTreeWidget>

namespace {

// A version is shown only behind a sketch name. Node 12 with sketch "Relay" and version "1.2"
// gives "12 - Relay 1.2"; with no sketch it gives just "12", even if a version is known. IDs 0 and
// 255 have fixed captions, whatever sketch they carry.
QString DiscoveryCaption(const TNode& node) {
    if (node.ID == 0)
        return QStringLiteral("0 - Gateway");
    if (node.ID == 255)
        return QStringLiteral("255 - Broadcast");
    QString caption = QString::number(node.ID);
    if (!node.Sketch.empty()) {
        caption += QStringLiteral(" - ") + ToQString(node.Sketch);
        if (!node.Version.empty())
            caption += QLatin1Char(' ') + ToQString(node.Version);
    }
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

QString ChildCaption(const TSensor& sensor) {
    return sensor.ID == 255 ? QStringLiteral("internal") : SensorText(sensor);
}

// The bootloader's major number is the low byte and its minor number the high byte: 0x0103 reads
// "BL3.1".
QString BootCaption(const TNode& node, const char* state) {
    return QStringLiteral("%1 - %2 %3.%4 (BL%5.%6)")
        .arg(node.ID)
        .arg(QLatin1String(state))
        .arg(node.FirmwareType)
        .arg(node.FirmwareVersion)
        .arg(node.BootloaderVersion & 0xFF)
        .arg(node.BootloaderVersion >> 8);
}

} // namespace

int TfrmMain::tvNodesCompare(const QTreeWidgetItem* a, const QTreeWidgetItem* b) {
    return TNodeTree::Compare(a, b);
}

// The tree and the traffic filter get the same caption. The node's item has to be there before its
// children come, since ShowNewChild drops a child whose node has no item.
void TfrmMain::ShowNewNode(TNode* node) {
    if (!node)
        return;
    const QString caption = DiscoveryCaption(*node);
    AddDebugLine(nullptr, "NODE", "New node discovered, node id=" + std::to_string(node->ID));
    Navigator->AddNode(node->ID, caption, DiscoveryImage(*node));
    Traffic->AddFilterEntry(node->ID, caption);
}

void TfrmMain::ShowNewChild(TNode* node, TSensor* sensor) {
    if (!node || !sensor || !Navigator->NodeItem(node->ID))
        return;
    const QString caption = ChildCaption(*sensor);
    const std::string ids = std::to_string(node->ID) + ", child id=" + ToBytes(caption);
    // A child that is presented again keeps its item and its caption; only the debug line tells of
    // it.
    if (Navigator->SensorItem(node->ID, sensor->ID)) {
        AddDebugLine(nullptr, "CHILD", "Child already present, node id=" + ids);
        return;
    }
    Navigator->AddSensor(node->ID, sensor->ID, caption, sensor->ID == 255 ? 7 : 8);
    AddDebugLine(nullptr, "CHILD", "New child discovered, node id=" + ids);
}

void TfrmMain::ShowRouteChange(TNode* node) {
    if (!node)
        return;
    // A node without a parent is passed on as nullopt, not as ID 0, which is the gateway's.
    Navigator->MoveRoute(node->ID, node->Parent ? std::optional<uint8_t>(node->Parent->ID) : std::nullopt);
}

void TfrmMain::ShowNodeChanged(TNode* node) {
    QTreeWidgetItem* item = node ? Navigator->NodeItem(node->ID) : nullptr;
    if (!item)
        return;
    // Fennick goes before Battery, so a node with both flags gets image 33.
    const int image = node->Fennick ? 33 : node->Battery ? 34 : 5;
    // Without a sketch name the item keeps the text it has, perhaps a boot caption; the image is
    // set either way.
    if (!node->Sketch.empty()) {
        // Sketch and version go in with one arg() call, so a "%3" inside a sketch name stays text
        // and is not filled with the version.
        item->setText(0, QStringLiteral("%1 - %2 %3")
                             .arg(node->ID)
                             .arg(ToQString(node->Sketch), ToQString(node->Version)));
        Traffic->RenameNodeRows(*node);
    }
    Navigator->SetImage(item, image);
}

void TfrmMain::ShowChildChanged(TNode* node, TSensor* sensor) {
    QTreeWidgetItem* item = node && sensor ? Navigator->SensorItem(node->ID, sensor->ID) : nullptr;
    if (!item)
        return;
    item->setText(0, PresentedSensorText(*sensor));
    AddDebugLine(nullptr, "DEBUG",
                 "Update child id=" + std::to_string(sensor->ID) +
                     ", type=" + PresentationName(sensor->Type));
    Traffic->RenameSensorRows(node->ID, *sensor);
}

void TfrmMain::ShowUpdateStarted(TNode* node) {
    QTreeWidgetItem* item = node ? Navigator->NodeItem(node->ID) : nullptr;
    if (!item)
        return;
    // This text replaces the node's caption until a boot, or a node change with a sketch name,
    // writes a new one.
    item->setText(0, QStringLiteral("FW updating..."));
    Navigator->SetImage(item, 37);
    AddDebugLine(nullptr, "DEBUG", "FW update started, node id = " + std::to_string(node->ID));
}

// Besides the item's looks this sets the node's bootloader flags, and ShowNodeChanged later picks
// its image by Fennick.
void TfrmMain::ShowNodeBooting(TNode* node) {
    QTreeWidgetItem* item = node ? Navigator->NodeItem(node->ID) : nullptr;
    if (!item)
        return;
    int image = 10;
    QString caption = BootCaption(*node, "Booting:");
    // The major number alone decides the flags: 0x0103 gives 3, so Fennick is set and
    // ZARBootloader cleared. An unset version, 0xFFFF, counts as 0 and clears both.
    const uint8_t bootloader = node->BootloaderVersion == 0xFFFF ? 0 : node->BootloaderVersion & 0xFF;
    node->Fennick = bootloader == 3;
    node->ZARBootloader = bootloader == 1 || bootloader == 2;
    const std::string id = std::to_string(node->ID);
    // The order matters: a CRC of 0xFFFF counts as a failed upload only when both type and version
    // are set. Otherwise the node keeps the "Booting:" caption and image 10.
    if (node->FirmwareType == 0xFFFF || node->FirmwareVersion == 0xFFFF) {
        AddDebugLine(nullptr, "DEBUG", "Undefined firmware/type for node=" + id);
    } else if (node->FirmwareCRC == 0xFFFF) {
        caption = BootCaption(*node, "Error");
        image = 24;
        AddDebugLine(nullptr, "ERROR", "FW upload failed for node=" + id);
    }
    // The flags are already up to date here, and the caption is already built, so it shows the
    // firmware values the node had before the assignment.
    if (tbAutoFW->isChecked())
        AssignFirmwareAtBoot(*node);
    item->setText(0, caption);
    Navigator->SetImage(item, image);
}

// Does nothing without a repository; a debug line is written only when the assignment returns one.
void TfrmMain::AssignFirmwareAtBoot(TNode& node) {
    if (!Repository)
        return;
    if (const std::optional<std::string> line = AutoAssignFirmware(node, *Repository))
        AddDebugLine(nullptr, "DEBUG", *line);
}

void TfrmMain::ShowNodeInfo(TNode* node) {
    if (!Companions.Info)
        return;
    Companions.Info->SetInfoNode(node);
    Companions.Info->RefreshInfo();
}

void TfrmMain::BuildNodeTree() {
    Navigator->ShowRoot(ToQString(Zarnet->NetworkName), 36);
    Zarnet->AddDefaultNodes();
    Navigator->ExpandNodeTree();
}

// The node must not be null: unlike the Show methods, this one reads its ID unchecked.
void TfrmMain::RemoveNodeRows(const TNode* node) {
    Traffic->RemoveNodeRows(node->ID);
}

void TfrmMain::RemoveSensorRows(const TNode* node, const TSensor* sensor) {
    Traffic->RemoveSensorRows(node->ID, sensor->ID);
}

// Finds the selected objects anew from the item's key instead of keeping pointers in the tree. A
// sensor's key names its node too: node 12, sensor 3 selects both and fills the fields with "12"
// and "3". The root selects no node, so both fields read "NA" and sending is disabled.
void TfrmMain::ResolveTreeSelection() {
    SelectedNode = nullptr;
    SelectedSensor = nullptr;
    SelectedRoot = nullptr;
    const TTreeKey key = TNodeTree::KeyOf(SelectedTreeItem);
    if (key.Kind == TTreeObject::None)
        return;
    SelectedRoot = Zarnet.get();
    if (key.Kind != TTreeObject::Core)
        SelectedNode = Zarnet->FindNode(key.Node);
    // The node may be gone from the core although its item was chosen, so the sensor is looked up
    // only in a node that was found.
    if (key.Kind == TTreeObject::Sensor && SelectedNode)
        SelectedSensor = SelectedNode->FindSensor(key.Sensor);
    edDestNode->setText(SelectedNode ? QString::number(SelectedNode->ID) : QStringLiteral("NA"));
    edDestSensor->setText(SelectedSensor ? QString::number(SelectedSensor->ID) : QStringLiteral("NA"));
    btSend->setEnabled(SelectedNode != nullptr);
}

void TfrmMain::tvNodesClick() {
    SelectedTreeItem = Navigator->NodeTree()->currentItem();
    ResolveTreeSelection();
    if (SelectedNode)
        ShowNodeInfo(SelectedNode);
}

// The item under the cursor becomes the selection before the menu opens, so the menu finds the
// selection already resolved. Over empty space the tree's current item stays, but nothing is
// selected.
void TfrmMain::tvNodesContextPopup(const QPoint& position) {
    TNodeTree* tree = Navigator->NodeTree();
    SelectedTreeItem = tree->itemAt(position);
    if (SelectedTreeItem)
        tree->setCurrentItem(SelectedTreeItem);
    ResolveTreeSelection();
    // The position is in the viewport's coordinates, as itemAt() takes it, so the viewport has to
    // map it to the screen.
    if (!pumNodes->isEmpty())
        pumNodes->popup(tree->viewport()->mapToGlobal(position));
}

// The grid's counterpart of ResolveTreeSelection: the row gives a node ID and a sensor ID, and
// both are looked up in the core. A row whose sensor isn't found still selects its node, with "NA"
// as the sensor.
void TfrmMain::sgNodesClick() {
    SelectedSensor = nullptr;
    SelectedNode = nullptr;
    if (const std::optional<TNodeSensorIDs> row = Traffic->SelectedNodesRow()) {
        SelectedNode = Zarnet->FindNode(row->first);
        SelectedSensor = SelectedNode ? SelectedNode->FindSensor(row->second) : nullptr;
    }
    if (!SelectedNode)
        return;
    ShowNodeInfo(SelectedNode);
    edDestNode->setText(QString::number(SelectedNode->ID));
    edDestSensor->setText(SelectedSensor ? QString::number(SelectedSensor->ID) : QStringLiteral("NA"));
    btSend->setEnabled(true);
}
