#include "core/uTextFormat.h"
#include "core/uTypeTables.h"
#include "core/uZarnetCore.h"
#include "firmware/uFirmwareRepository.h"
#include "model/uClock.h"
#include "ui/uMain.h"
#include "ui/uNodeMenuRules.h"
#include "ui/uNodeNavigator.h"
#include "ui/uStringGrid.h"
#include "ui/uTrafficView.h"
#include "ui/ufrmID.h"
#include "ui/ufrmInfo.h"

#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTreeWidget>
#include <algorithm>

namespace {

std::string TrueFalseUpper(bool value) {
    return value ? "TRUE" : "FALSE";
}

// Compares addresses only and does not read through the sensor pointer.
bool HasSensor(const TNode& node, const TSensor* sensor) {
    return std::any_of(node.Sensors.begin(), node.Sensors.end(),
                       [sensor](const auto& own) { return own.get() == sensor; });
}

} // namespace

void TfrmMain::CreateNodeMenus() {
    const auto item = [this](QMenu* menu, const char* name, const QString& caption, int image,
                             void (TfrmMain::*handler)()) {
        QAction* action = menu->addAction(imlMain.Icon(image), caption);
        action->setObjectName(QLatin1String(name));
        connect(action, &QAction::triggered, this, handler);
        return action;
    };
    const auto submenu = [this](const char* name, const QString& caption, int image) {
        QMenu* menu = pumNodes->addMenu(imlMain.Icon(image), caption);
        menu->setObjectName(QLatin1String(name));
        return menu;
    };
    const auto check = [&item](QMenu* menu, const char* name, const QString& caption, int image,
                               void (TfrmMain::*handler)()) {
        QAction* action = item(menu, name, caption, image, handler);
        action->setCheckable(true);
        return action;
    };

    miInfo = item(pumNodes, "miInfo", "Info", 16, &TfrmMain::miInfoClick);
    miFirmware = submenu("miFirmware", "Assign FW", 10);
    miRebootNode = item(pumNodes, "miRebootNode", "Reboot", 3, &TfrmMain::miRebootNodeClick);
    miRegistration = submenu("miRegistration", "Registration", 46);
    miRegistrationTrue =
        item(miRegistration, "miRegistrationTrue", "true", 47, &TfrmMain::miRegistrationTrueClick);
    miRegistrationFalse =
        item(miRegistration, "miRegistrationFalse", "false", 48, &TfrmMain::miRegistrationFalseClick);
    miDebugMessage = submenu("miDebugMessage", "Debug", 23);
    miDebugFrequency =
        item(miDebugMessage, "miDebugFrequency", "Frequency (cHz)", -1, &TfrmMain::miDebugFrequencyClick);
    miDebugVoltage =
        item(miDebugMessage, "miDebugVoltage", "Voltage (mV)", -1, &TfrmMain::miDebugVoltageClick);
    miDebugFreeMemory =
        item(miDebugMessage, "miDebugFreeMemory", "Free memory (B)", -1, &TfrmMain::miDebugFreeMemoryClick);
    miDebugRoutingTable =
        item(miDebugMessage, "miDebugRoutingTable", "Routing table", -1, &TfrmMain::miDebugRoutingTableClick);
    miDebugClearEEPROM = item(miDebugMessage, "miDebugClearEEPROM", "!! clear EEPROM !!", -1,
                              &TfrmMain::miDebugClearEEPROMClick);
    miAddNode = submenu("miAddNode", "Add node", 15);
    MenuItem2 = item(miAddNode, "MenuItem2", "Next available ID", 12, &TfrmMain::miAddNodeClick);
    miAddNodeFixID = item(miAddNode, "miAddNodeFixID", "Enter ID", 25, &TfrmMain::miAddNodeFixIDClick);
    miDeleteNode = item(pumNodes, "miDeleteNode", "Delete node", 11, &TfrmMain::miDeleteNodeClick);
    miAddSensor = item(pumNodes, "miAddSensor", "Add sensor", 39, &TfrmMain::miAddSensorClick);
    miDeleteSensor = item(pumNodes, "miDeleteSensor", "Delete sensor", 40, &TfrmMain::miDeleteSensorClick);
    miSettings = submenu("miSettings", "Settings", 29);
    miZARBootloader =
        check(miSettings, "miZARBootloader", "Board with ZARBootloader", 28, &TfrmMain::miZARBootloaderClick);
    miBatteryPowered = check(miSettings, "miBatteryPowered", "Battery-powered / sleeping", 32,
                             &TfrmMain::miBatteryPoweredClick);
    miFennickBoard = check(miSettings, "miFennickBoard", "Fennick board", 31, &TfrmMain::miFennickBoardClick);
    miBootloaderCommands = submenu("miBootloaderCommands", "ZARBootloader CMDs", 28);
    miClearEEPROM =
        item(miBootloaderCommands, "miClearEEPROM", "Clear EEPROM", 26, &TfrmMain::miClearEEPROMClick);
    miReassignID =
        item(miBootloaderCommands, "miReassignID", "Reassign ID", 25, &TfrmMain::miReassignIDClick);
    miReassignParentID = item(miBootloaderCommands, "miReassignParentID", "Reassign ParentID", 18,
                              &TfrmMain::miReassignParentIDClick);
    miRequestPresentation = item(pumNodes, "miRequestPresentation", "Request presentation", 4,
                                 &TfrmMain::miRequestPresentationClick);
    miHeartbeat = item(pumNodes, "miHeartbeat", "Request heartbeat", 43, &TfrmMain::miHeartbeatClick);
    connect(pumNodes, &QMenu::aboutToShow, this, &TfrmMain::pumNodesPopup);
    // The Nodes grid offers the same menu; the right click has highlighted the row under the mouse,
    // so the menu acts on that row.
    auto* nodesGrid = Traffic->findChild<TStringGrid*>(QStringLiteral("sgNodes"));
    connect(nodesGrid, &QWidget::customContextMenuRequested, this, [this, nodesGrid](const QPoint& position) {
        sgNodesClick();
        pumNodes->popup(nodesGrid->viewport()->mapToGlobal(position));
    });

    miRouteReboot = item(pumRouting, "miRouteReboot", "Reboot", 3, &TfrmMain::miRouteRebootClick);
    miClearRoutingTable = item(pumRouting, "miClearRoutingTable", "Clear Routing Table", 21,
                               &TfrmMain::miClearRoutingTableClick);
    miRoutingRefresh = item(pumRouting, "miRoutingRefresh", "Refresh", 4, &TfrmMain::miRoutingRefreshClick);
    connect(Navigator->RoutingTree(), &QWidget::customContextMenuRequested, this,
            &TfrmMain::tvRoutingContextPopup);

    // The reload replaces every image, so this menu is rebuilt with it.
    connect(tbReloadRepository, &QAction::triggered, this, &TfrmMain::tbReloadRepositoryClick);
}

// NodeMenuState makes the decisions from the selection and from whether a repository is loaded;
// this method only copies them to the actions. A new rule belongs there, a new item needs a line
// here.
void TfrmMain::pumNodesPopup() {
    const TNodeMenuState state = NodeMenuState(SelectedNode, SelectedSensor, SelectedRoot != nullptr,
                                               Repository && Repository->Loaded);
    miInfo->setVisible(state.Info);
    // A submenu's entry in its parent is its menuAction(), so that is what must be hidden, not the
    // QMenu itself.
    miFirmware->menuAction()->setVisible(state.AssignFirmware);
    miRebootNode->setVisible(state.Reboot);
    miAddNode->menuAction()->setVisible(state.AddNode);
    miDeleteNode->setVisible(state.DeleteNode);
    miAddSensor->setVisible(state.AddSensor);
    miDeleteSensor->setVisible(state.DeleteSensor);
    miSettings->menuAction()->setVisible(state.Settings);
    for (QAction* setting : {miZARBootloader, miBatteryPowered, miFennickBoard})
        setting->setVisible(state.SettingsItems);
    miBootloaderCommands->menuAction()->setVisible(state.BootloaderCommands);
    miRequestPresentation->setVisible(state.RequestPresentation);
    // setChecked() emits toggled but not triggered, so bringing the marks in line with the node
    // does not run the handlers and change the node again.
    if (state.SetChecks) {
        miZARBootloader->setChecked(state.ZARBootloaderChecked);
        miBatteryPowered->setChecked(state.BatteryChecked);
        miFennickBoard->setChecked(state.FennickChecked);
    }
}

void TfrmMain::miInfoClick() {
    TfrmInfo* info = Companions.Info;
    if (!info)
        return;
    // SelectedNode may be null here and is passed on as it is. The window is shown with show(), so
    // it can stay open while nodes are deleted; that is why ForgetNode also tells it.
    info->SetInfoNode(SelectedNode);
    info->RefreshInfo();
    info->show();
    info->raise();
}

void TfrmMain::miRebootNodeClick() {
    if (SelectedNode)
        ClearDisplayAndReboot(SelectedNode, false);
}

// The display goes first, while the sensors its items and rows point at still exist.
void TfrmMain::ClearDisplayAndReboot(TNode* node, bool bootloaderCommands) {
    ClearNodeDisplay(node);
    Zarnet->RebootNode(node, bootloaderCommands);
}

void TfrmMain::miRegistrationTrueClick() {
    if (SelectedNode)
        Zarnet->SetRegistration(SelectedNode, true);
}

void TfrmMain::miRegistrationFalseClick() {
    if (SelectedNode)
        Zarnet->SetRegistration(SelectedNode, false);
}

// Shared by the five debug items, which differ only in the request they pass. Nothing is sent when
// no node is selected.
void TfrmMain::RequestDebug(const char* request) {
    if (SelectedNode)
        Zarnet->RequestDebugInfo(SelectedNode, request);
}

void TfrmMain::miDebugFrequencyClick() {
    RequestDebug("F");
}
void TfrmMain::miDebugVoltageClick() {
    RequestDebug("V");
}
void TfrmMain::miDebugFreeMemoryClick() {
    RequestDebug("M");
}
void TfrmMain::miDebugRoutingTableClick() {
    RequestDebug("R");
}
void TfrmMain::miDebugClearEEPROMClick() {
    RequestDebug("E");
}

// AddNode can give back null, in which case nothing is displayed.
void TfrmMain::miAddNodeClick() {
    if (TNode* node = Zarnet->AddNode(Zarnet->NextFreeID()))
        ShowMenuNode(node);
}

void TfrmMain::miAddNodeFixIDClick() {
    // The next free ID is only the suggestion in the dialog. The limits of 1 and 254 keep the
    // value within uint8_t for the cast below.
    int id = Zarnet->NextFreeID();
    if (!AskID("New Node: ID", 1, 254, id))
        return;
    if (TNode* node = Zarnet->AddNode(static_cast<uint8_t>(id)))
        ShowMenuNode(node);
}

// A node made by hand has no sketch of its own to show.
void TfrmMain::ShowMenuNode(TNode* node) {
    // Set before the display calls, so they already find the text on the node.
    node->Sketch = "Dummy node";
    ShowNewNode(node);
    ShowNodeChanged(node);
}

void TfrmMain::miDeleteNodeClick() {
    TNode* node = SelectedNode;
    if (!node)
        return;
    RemoveNodeRows(node);
    const uint8_t id = node->ID;
    ForgetNode(node, Navigator->NodeItem(id));
    if (Zarnet->DeleteNode(node))
        Navigator->RemoveNode(id);
    btSend->setEnabled(false);
}

// Whoever destroys a node clears the references to it first.
void TfrmMain::ForgetNode(TNode* node, const QTreeWidgetItem* item) {
    if (Companions.Info)
        Companions.Info->ForgetNode(node);
    Traffic->RemoveFilterEntry(node->ID);
    if (RoutingNode == node)
        RoutingNode = nullptr;
    if (item && TNodeTree::IsWithin(SelectedTreeItem, item))
        SelectedTreeItem = nullptr;
    SelectedNode = nullptr;
    SelectedSensor = nullptr;
    edDestNode->setText(QStringLiteral("NA"));
    edDestSensor->setText(QStringLiteral("NA"));
}

void TfrmMain::miAddSensorClick() {
    TNode* node = SelectedNode;
    if (!node)
        return;
    int id = LowestFreeChildID(*node);
    if (!AskID("New Sensor: ID", 0, 255, id))
        return;
    TSensor* sensor = node->AddSensor(static_cast<uint8_t>(id));
    sensor->Type = S_CUSTOM;
    sensor->Description = "Dummy sensor";
    ShowNewChild(node, sensor);
    ShowChildChanged(node, sensor);
}

void TfrmMain::miDeleteSensorClick() {
    TNode* node = SelectedNode;
    TSensor* sensor = SelectedSensor;
    if (!node || !sensor)
        return;
    RemoveSensorRows(node, sensor);
    const uint8_t id = sensor->ID;
    if (SelectedTreeItem == Navigator->SensorItem(node->ID, id))
        SelectedTreeItem = nullptr;
    SelectedSensor = nullptr;
    edDestSensor->setText(QStringLiteral("NA"));
    // Through the core, so messages held for the sensor go with it.
    if (Zarnet->DeleteSensor(node, sensor))
        Navigator->RemoveSensor(node->ID, id);
    btSend->setEnabled(false);
}

// A board setting follows its check mark; a board is either a Fennick board or runs the
// ZARBootloader, never both.
void TfrmMain::ApplyBoardSetting(const QAction* item, bool TNode::*setting, bool TNode::*excluded,
                                 const std::string& label) {
    TNode* node = SelectedNode;
    if (!node)
        return;
    node->*setting = item->isChecked();
    // Only switching on clears the other flag. With Fennick true, ticking ZARBootloader leaves
    // ZARBootloader true and Fennick false; unticking it later leaves both false. The other item's
    // mark is corrected when the menu next opens.
    if (excluded && node->*setting)
        node->*excluded = false;
    ShowNodeChanged(node);
    AddDebugLine(nullptr, "CLICK", label + "=" + TrueFalseUpper(node->*setting));
}

void TfrmMain::miZARBootloaderClick() {
    ApplyBoardSetting(miZARBootloader, &TNode::ZARBootloader, &TNode::Fennick, "Board with ZARBootloader");
}

void TfrmMain::miBatteryPoweredClick() {
    ApplyBoardSetting(miBatteryPowered, &TNode::Battery, nullptr, "Battery powered");
}

void TfrmMain::miFennickBoardClick() {
    ApplyBoardSetting(miFennickBoard, &TNode::Fennick, &TNode::ZARBootloader, "Fennick board");
}

void TfrmMain::miClearEEPROMClick() {
    TNode* node = SelectedNode;
    if (!node)
        return;
    AddDebugLine(nullptr, "CLICK", "Clear EEPROM of node " + std::to_string(node->ID));
    // The flag is set before the reboot call, so the core finds it there, and the true passed
    // below marks this as a reboot with bootloader commands.
    node->ClearEEPROMPending = true;
    ClearDisplayAndReboot(node, true);
}

void TfrmMain::miReassignIDClick() {
    TNode* node = SelectedNode;
    if (!node)
        return;
    int id = node->ID;
    // The result can be ignored because AskID leaves id alone on cancel. For node 12, cancelling
    // or entering 12 again returns below, while entering 40 stores 40 in NewID. The node's ID
    // itself is not changed here.
    AskID("Reassign Node ID", 1, 254, id);
    if (id == node->ID)
        return;
    AddDebugLine(nullptr, "CLICK", FormatPattern("Reassign ID from %d to %d", node->ID, id));
    node->NewID = static_cast<uint8_t>(id);
    ClearDisplayAndReboot(node, true);
}

void TfrmMain::miReassignParentIDClick() {
    TNode* node = SelectedNode;
    if (!node)
        return;
    // A node without a parent counts as having parent 0, so entering 0 for it is no change and
    // nothing is sent. That is also why the range starts at 0 here and at 1 for node IDs.
    const int parentID = node->Parent ? node->Parent->ID : 0;
    int id = parentID;
    AskID("New Parent: ID", 0, 254, id);
    if (id == parentID)
        return;
    AddDebugLine(nullptr, "CLICK",
                 FormatPattern("Reassign parent ID of node %d from %d to %d", node->ID, parentID, id));
    node->NewParentID = static_cast<uint8_t>(id);
    ClearDisplayAndReboot(node, true);
}

void TfrmMain::miRequestPresentationClick() {
    if (SelectedNode)
        Zarnet->RequestPresentation(SelectedNode);
}

void TfrmMain::miHeartbeatClick() {
    if (SelectedNode)
        Zarnet->RequestHeartbeat(SelectedNode);
}

// Collapses the node's item, drops its child items and its Nodes grid rows. Runs before the
// core destroys the sensors, so that no item, row or selection is left pointing at one.
void TfrmMain::ClearNodeDisplay(TNode* node) {
    if (QTreeWidgetItem* item = Navigator->NodeItem(node->ID);
        item && SelectedTreeItem && SelectedTreeItem->parent() == item)
        SelectedTreeItem = item;
    Navigator->ClearNodeChildren(node->ID);
    RemoveNodeRows(node);
    if (SelectedSensor && HasSensor(*node, SelectedSensor)) {
        SelectedSensor = nullptr;
        edDestSensor->setText(QStringLiteral("NA"));
    }
}

// The value changes only when the user confirms.
bool TfrmMain::AskID(const QString& caption, int minID, int maxID, int& value) {
    // Without a dialog the answer is the same as a cancel: false, with value untouched. Callers
    // cast the result to uint8_t, so the limits they pass must stay within 0 to 255.
    TfrmID* dialog = Companions.ID;
    if (!dialog)
        return false;
    dialog->setWindowTitle(caption);
    dialog->MinID = minID;
    dialog->MaxID = maxID;
    dialog->Value = value;
    dialog->exec();
    if (dialog->Accepted)
        value = dialog->Value;
    return dialog->Accepted;
}

void TfrmMain::BuildFirmwareMenu() {
    // clear() also deletes the actions this menu owns, and their connections end with them, so
    // rebuilding does not pile up handlers.
    miFirmware->clear();
    if (!Repository)
        return;
    for (const TFirmwareMenuEntry& entry : FirmwareMenuEntries(*Repository, Now())) {
        if (entry.Tag == FirmwareSeparatorTag) {
            miFirmware->addSeparator();
            continue;
        }
        QAction* action = miFirmware->addAction(imlMain.Icon(entry.Icon), entry.Caption);
        // The tag travels with the action: 0 or more is an index into the repository, a negative
        // one clears the assignment. AssignFirmwareClick reads it back.
        action->setData(entry.Tag);
        // The captured action is also the sender, so the lambda cannot run after the action is
        // gone.
        connect(action, &QAction::triggered, this, [this, action] { AssignFirmwareClick(action); });
    }
}

void TfrmMain::AssignFirmwareClick(QAction* item) {
    TNode* node = SelectedNode;
    if (!node || !item)
        return;
    const int tag = item->data().toInt();
    if (tag < 0) {
        node->AssignedFirmware = nullptr;
        AddDebugLine(nullptr, "INFO", FormatPattern("FW assignment cleared from node %d", node->ID));
        return;
    }
    // The tag is known not to be negative at this point, so the cast cannot wrap round to a huge
    // index. With 3 images, tags 0 to 2 pass and 3 is turned away.
    if (!Repository || static_cast<size_t>(tag) >= Repository->Count())
        return;
    TFirmware* image = Repository->Item(static_cast<size_t>(tag));
    // A Fennick board gets its firmware configuration at once and the queue is flushed. A
    // ZARBootloader board is offered a reboot, and answering No still assigns the image. A node
    // with neither flag is left unchanged.
    if (node->Fennick) {
        AssignFirmware(node, image);
        Zarnet->SendFirmwareConfig(node);
        Zarnet->FlushQueue();
    } else if (node->ZARBootloader) {
        if (QMessageBox::question(this, windowTitle(), QStringLiteral("Reboot node to initiate FW update?"),
                                  QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes)
            miRebootNodeClick();
        AssignFirmware(node, image);
    }
}

void TfrmMain::AssignFirmware(TNode* node, TFirmware* image) {
    // The node keeps a bare pointer to an image that belongs to the repository, so it must be
    // reset before the repository drops its images.
    node->AssignedFirmware = image;
    AddDebugLine(nullptr, "INFO",
                 FormatPattern("FW \"%s\" assigned to node %d", image->Name.c_str(), node->ID));
}

void TfrmMain::tbReloadRepositoryClick() {
    // Runs before Load, which would otherwise leave nodes pointing at images that no longer exist.
    // The menu is rebuilt last, because its tags are indexes into the old list.
    for (const auto& node : Zarnet->Nodes)
        node->AssignedFirmware = nullptr;
    Repository->Load("");
    BuildFirmwareMenu();
}

void TfrmMain::tvRoutingContextPopup(const QPoint& position) {
    TNodeTree* tree = Navigator->RoutingTree();
    if (QTreeWidgetItem* item = tree->itemAt(position))
        tree->setCurrentItem(item);
    if (pumRoutingPopup())
        pumRouting->popup(tree->viewport()->mapToGlobal(position));
}

bool TfrmMain::pumRoutingPopup() {
    const QList<QTreeWidgetItem*> selected = Navigator->RoutingTree()->selectedItems();
    if (selected.isEmpty())
        return false;
    const TTreeKey key = TNodeTree::KeyOf(selected.first());
    RoutingNode = key.Kind == TTreeObject::Node ? Zarnet->FindNode(key.Node) : nullptr;
    if (RoutingNode)
        miRouteReboot->setEnabled(RoutingNode->Rebootable);
    return true;
}

// Uses RoutingNode and not SelectedNode, so a node can be rebooted from this tree while another is
// selected elsewhere.
void TfrmMain::miRouteRebootClick() {
    if (RoutingNode)
        ClearDisplayAndReboot(RoutingNode, false);
}

void TfrmMain::miClearRoutingTableClick() {
    if (RoutingNode)
        Zarnet->ClearRoutingTable(RoutingNode);
}

// Needs no node: it starts the same discovery as the Discover button.
void TfrmMain::miRoutingRefreshClick() {
    Zarnet->Discover();
}
