// The node tree, the routing tree and the selection they and the Nodes grid make.
#include "core/uTypeTables.h"
#include "core/uZarnetCore.h"
#include "firmware/uAutoFirmware.h"
#include "firmware/uFirmwareRepository.h"
#include "ui/uMain.h"
#include "ui/uNodeTexts.h"
#include "ui/uQtText.h"
#include "ui/uTrafficView.h"
#include "ui/ufrmInfo.h"

#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

namespace {

constexpr int ObjectRole = Qt::UserRole;
constexpr int KindRole = Qt::UserRole + 1;
constexpr int ImageRole = Qt::UserRole + 2;

// Siblings stand in the numeric order of the IDs they carry.
class TTreeItem : public QTreeWidgetItem {
public:
    TTreeItem(TTreeObject kind, void* object, const QString& caption) {
        setText(0, caption);
        setData(0, ObjectRole, QVariant::fromValue(reinterpret_cast<quintptr>(object)));
        setData(0, KindRole, static_cast<int>(kind));
    }
    bool operator<(const QTreeWidgetItem& other) const override {
        return TfrmMain::tvNodesCompare(this, &other) < 0;
    }
    // A caption cut by a narrow navigator shows whole as the tooltip.
    QVariant data(int column, int role) const override {
        return role == Qt::ToolTipRole ? QTreeWidgetItem::data(column, Qt::DisplayRole)
                                       : QTreeWidgetItem::data(column, role);
    }
};

int ItemKey(const QTreeWidgetItem* item) {
    switch (TfrmMain::CarriedKind(item)) {
    case TTreeObject::Node:
        return static_cast<const TNode*>(TfrmMain::CarriedObject(item))->ID;
    case TTreeObject::Sensor:
        return static_cast<const TSensor*>(TfrmMain::CarriedObject(item))->ID;
    default:
        return -1;
    }
}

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

TTreeObject TfrmMain::CarriedKind(const QTreeWidgetItem* item) {
    return item ? static_cast<TTreeObject>(item->data(0, KindRole).toInt()) : TTreeObject::None;
}

void* TfrmMain::CarriedObject(const QTreeWidgetItem* item) {
    return item ? reinterpret_cast<void*>(item->data(0, ObjectRole).value<quintptr>()) : nullptr;
}

int TfrmMain::ItemImage(const QTreeWidgetItem* item) {
    const QVariant image = item->data(0, ImageRole);
    return image.isValid() ? image.toInt() : -1;
}

int TfrmMain::tvNodesCompare(const QTreeWidgetItem* a, const QTreeWidgetItem* b) {
    return ItemKey(a) - ItemKey(b);
}

QTreeWidgetItem* TfrmMain::FindTreeItem(QTreeWidget* tree, const void* object) {
    for (QTreeWidgetItemIterator it(tree); *it; ++it)
        if (CarriedObject(*it) == object)
            return *it;
    return nullptr;
}

bool TfrmMain::IsWithin(const QTreeWidgetItem* item, const QTreeWidgetItem* ancestor) {
    for (const QTreeWidgetItem* step = item; step; step = step->parent())
        if (step == ancestor)
            return true;
    return false;
}

void TfrmMain::SetTreeItemImage(QTreeWidgetItem* item, int image) {
    item->setIcon(0, imlMain.Icon(image));
    item->setData(0, ImageRole, image);
}

void TfrmMain::SortTree(QTreeWidget* tree) {
    tree->sortItems(0, Qt::AscendingOrder);
}

void TfrmMain::ShowNewNode(TNode* node) {
    if (!node)
        return;
    const QString caption = DiscoveryCaption(*node);
    AddDebugLine(nullptr, "NODE", "New node discovered, node id=" + std::to_string(node->ID));
    auto* item = new TTreeItem(TTreeObject::Node, node, caption);
    if (QTreeWidgetItem* root = FindTreeItem(tvNodes, Zarnet.get()))
        root->addChild(item);
    else
        tvNodes->addTopLevelItem(item);
    tvRouting->addTopLevelItem(new TTreeItem(TTreeObject::Node, node, caption));
    SortTree(tvRouting);
    SetTreeItemImage(item, DiscoveryImage(*node));
    SortTree(tvNodes);
    Traffic->AddFilterEntry(node->ID, caption);
}

void TfrmMain::ShowNewChild(TNode* node, TSensor* sensor) {
    QTreeWidgetItem* nodeItem = FindTreeItem(tvNodes, node);
    if (!nodeItem || !sensor)
        return;
    const QString caption = ChildCaption(*sensor);
    const std::string ids = std::to_string(node->ID) + ", child id=" + ToBytes(caption);
    if (FindTreeItem(tvNodes, sensor)) {
        AddDebugLine(nullptr, "CHILD", "Child already present, node id=" + ids);
        return;
    }
    auto* item = new TTreeItem(TTreeObject::Sensor, sensor, caption);
    nodeItem->addChild(item);
    SetTreeItemImage(item, sensor->ID == 255 ? 7 : 8);
    SortTree(tvNodes);
    AddDebugLine(nullptr, "CHILD", "New child discovered, node id=" + ids);
}

void TfrmMain::ShowRouteChange(TNode* node) {
    QTreeWidgetItem* item = FindTreeItem(tvRouting, node);
    if (!item)
        return;
    QTreeWidgetItem* parentItem = node->Parent ? FindTreeItem(tvRouting, node->Parent) : nullptr;
    // Without the parent's item the node stays where it is; below itself it would build a loop.
    if (parentItem && !IsWithin(parentItem, item) && item->parent() != parentItem) {
        if (QTreeWidgetItem* former = item->parent())
            former->removeChild(item);
        else
            tvRouting->takeTopLevelItem(tvRouting->indexOfTopLevelItem(item));
        parentItem->addChild(item);
    }
    SortTree(tvRouting);
    tvRouting->expandAll();
}

void TfrmMain::ShowNodeChanged(TNode* node) {
    QTreeWidgetItem* item = FindTreeItem(tvNodes, node);
    if (!item)
        return;
    const int image = node->Fennick ? 33 : node->Battery ? 34 : 5;
    if (!node->Sketch.empty()) {
        item->setText(0, QStringLiteral("%1 - %2 %3")
                             .arg(node->ID)
                             .arg(ToQString(node->Sketch), ToQString(node->Version)));
        Traffic->RenameNodeRows(*node);
    }
    SetTreeItemImage(item, image);
}

void TfrmMain::ShowChildChanged(TNode* node, TSensor* sensor) {
    QTreeWidgetItem* item = FindTreeItem(tvNodes, sensor);
    if (!item || !node)
        return;
    item->setText(0, PresentedSensorText(*sensor));
    AddDebugLine(nullptr, "DEBUG",
                 "Update child id=" + std::to_string(sensor->ID) +
                     ", type=" + PresentationName(sensor->Type));
    Traffic->RenameSensorRows(node->ID, *sensor);
}

void TfrmMain::ShowUpdateStarted(TNode* node) {
    QTreeWidgetItem* item = FindTreeItem(tvNodes, node);
    if (!item)
        return;
    item->setText(0, QStringLiteral("FW updating..."));
    SetTreeItemImage(item, 37);
    AddDebugLine(nullptr, "DEBUG", "FW update started, node id = " + std::to_string(node->ID));
}

void TfrmMain::ShowNodeBooting(TNode* node) {
    QTreeWidgetItem* item = FindTreeItem(tvNodes, node);
    if (!item)
        return;
    int image = 10;
    QString caption = BootCaption(*node, "Booting:");
    const uint8_t bootloader = node->BootloaderVersion == 0xFFFF ? 0 : node->BootloaderVersion & 0xFF;
    node->Fennick = bootloader == 3;
    node->ZARBootloader = bootloader == 1 || bootloader == 2;
    const std::string id = std::to_string(node->ID);
    if (node->FirmwareType == 0xFFFF || node->FirmwareVersion == 0xFFFF) {
        AddDebugLine(nullptr, "DEBUG", "Undefined firmware/type for node=" + id);
    } else if (node->FirmwareCRC == 0xFFFF) {
        caption = BootCaption(*node, "Error");
        image = 24;
        AddDebugLine(nullptr, "ERROR", "FW upload failed for node=" + id);
    }
    if (tbAutoFW->isChecked())
        AssignFirmwareAtBoot(*node);
    item->setText(0, caption);
    SetTreeItemImage(item, image);
}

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
    tvNodes->clear();
    auto* root = new TTreeItem(TTreeObject::Core, Zarnet.get(), ToQString(Zarnet->NetworkName));
    tvNodes->addTopLevelItem(root);
    SetTreeItemImage(root, 36);
    Zarnet->AddDefaultNodes();
    tvNodes->expandAll();
}

void TfrmMain::RemoveNodeRows(const TNode* node) {
    Traffic->RemoveNodeRows(node->ID);
}

void TfrmMain::RemoveSensorRows(const TNode* node, const TSensor* sensor) {
    Traffic->RemoveSensorRows(node->ID, sensor->ID);
}

void TfrmMain::ResolveTreeSelection() {
    SelectedNode = nullptr;
    SelectedSensor = nullptr;
    SelectedRoot = nullptr;
    if (!CarriedObject(SelectedTreeItem))
        return;
    const auto coreOf = [](const QTreeWidgetItem* item) {
        return item && CarriedKind(item) == TTreeObject::Core ? static_cast<TZarnet*>(CarriedObject(item))
                                                              : nullptr;
    };
    const auto nodeOf = [](const QTreeWidgetItem* item) {
        return item && CarriedKind(item) == TTreeObject::Node ? static_cast<TNode*>(CarriedObject(item))
                                                              : nullptr;
    };
    switch (CarriedKind(SelectedTreeItem)) {
    case TTreeObject::Core:
        SelectedRoot = coreOf(SelectedTreeItem);
        break;
    case TTreeObject::Node:
        SelectedNode = nodeOf(SelectedTreeItem);
        SelectedRoot = coreOf(SelectedTreeItem->parent());
        break;
    case TTreeObject::Sensor:
        SelectedSensor = static_cast<TSensor*>(CarriedObject(SelectedTreeItem));
        SelectedNode = nodeOf(SelectedTreeItem->parent());
        SelectedRoot = coreOf(SelectedTreeItem->parent() ? SelectedTreeItem->parent()->parent() : nullptr);
        break;
    case TTreeObject::None:
        break;
    }
    edDestNode->setText(SelectedNode ? QString::number(SelectedNode->ID) : QStringLiteral("NA"));
    edDestSensor->setText(SelectedSensor ? QString::number(SelectedSensor->ID) : QStringLiteral("NA"));
    btSend->setEnabled(SelectedNode != nullptr);
}

void TfrmMain::tvNodesClick() {
    SelectedTreeItem = tvNodes->currentItem();
    ResolveTreeSelection();
    if (SelectedNode)
        ShowNodeInfo(SelectedNode);
}

void TfrmMain::tvNodesContextPopup(const QPoint& position) {
    SelectedTreeItem = tvNodes->itemAt(position);
    if (SelectedTreeItem)
        tvNodes->setCurrentItem(SelectedTreeItem);
    ResolveTreeSelection();
    if (!pumNodes->isEmpty())
        pumNodes->popup(tvNodes->viewport()->mapToGlobal(position));
}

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
