// The commands of the node and routing menus.
#include "controller/uController.h"
#include "core/uTypeTables.h"
#include "core/uZarnetCore.h"
#include "firmware/uFirmwareRepository.h"
#include "model/uTextFormat.h"
#include "ui/uNodeMenuRules.h"
#include "ui/uNodeMenus.h"
#include "ui/uNodeNavigator.h"
#include "ui/uNodePresenter.h"
#include "ui/uNodeSelection.h"
#include "ui/uSendPanel.h"
#include "ui/uTrafficView.h"
#include "ui/ufrmID.h"

#include <QAction>
#include <QMessageBox>

namespace {

std::string TrueFalseUpper(bool value) {
    return value ? "TRUE" : "FALSE";
}

} // namespace

void TNodeMenus::miInfoClick() {
    Presenter.OpenNodeInfo(Parts.Selection.Node());
}

// A plain reboot: bootloaderCommands is false here, while clearing the EEPROM and reassigning IDs
// pass true.
void TNodeMenus::miRebootNodeClick() {
    if (TNode* node = Parts.Selection.Node())
        ClearDisplayAndReboot(node, false);
}

// The display goes first, while the sensors its items and rows stand for still exist.
void TNodeMenus::ClearDisplayAndReboot(TNode* node, bool bootloaderCommands) {
    Presenter.ClearNodeDisplay(node);
    Parts.Controller.RebootNode(node, bootloaderCommands);
}

void TNodeMenus::miRegistrationClick(bool value) {
    if (TNode* node = Parts.Selection.Node())
        Parts.Core.SetRegistration(node, value);
}

void TNodeMenus::miDebugClick(const char* request) {
    if (TNode* node = Parts.Selection.Node())
        Parts.Core.RequestDebugInfo(node, request);
}

// Takes the next free ID without asking. If the core gives no node back, nothing is shown.
void TNodeMenus::miAddNodeClick() {
    if (TNode* node = Parts.Core.AddNode(Parts.Core.NextFreeID()))
        ShowMenuNode(node);
}

// Like miAddNodeClick, but the next free ID is just the dialog's starting value. The range handed
// to the dialog leaves out 0 and 255, the broadcast address.
void TNodeMenus::miAddNodeFixIDClick() {
    int id = Parts.Core.NextFreeID();
    if (!AskID("New Node: ID", 1, 254, id))
        return;
    if (TNode* node = Parts.Core.AddNode(static_cast<uint8_t>(id)))
        ShowMenuNode(node);
}

// A node made by hand has no sketch of its own to show.
void TNodeMenus::ShowMenuNode(TNode* node) {
    node->Sketch = "Dummy node";
    Presenter.ShowNewNode(node);
    Presenter.ShowNodeChanged(node);
}

// The node's rows and the presenter's hold on it go first, while the object still exists; then the
// controller deletes it, and its tree item goes last.
void TNodeMenus::miDeleteNodeClick() {
    TNode* node = Parts.Selection.Node();
    if (!node)
        return;
    Presenter.RemoveNodeRows(node);
    // Copied now, because node must not be read once DeleteNode has run, and the tree item is
    // removed by its ID.
    const uint8_t id = node->ID;
    Presenter.ForgetNode(node);
    // The tree item stays when the controller reports that nothing was deleted.
    if (Parts.Controller.DeleteNode(node))
        Parts.Navigator.RemoveNode(id);
    Parts.SendPanel.SetSendEnabled(false);
}

void TNodeMenus::miAddSensorClick() {
    TNode* node = Parts.Selection.Node();
    if (!node)
        return;
    // The lowest free child ID is the starting value. Unlike node IDs, child IDs may take the full
    // range of a byte, so the cast below loses nothing.
    int id = LowestFreeChildID(*node);
    if (!AskID("New Sensor: ID", 0, 255, id))
        return;
    TSensor* sensor = node->AddSensor(static_cast<uint8_t>(id));
    sensor->Type = S_CUSTOM;
    sensor->Description = "Dummy sensor";
    Presenter.ShowNewChild(node, sensor);
    Presenter.ShowChildChanged(node, sensor);
}

// Needs both a node and a sensor chosen. The rows, the selection and the send panel let go of the
// sensor before the controller deletes it.
void TNodeMenus::miDeleteSensorClick() {
    TNodeSelection& selection = Parts.Selection;
    TNode* node = selection.Node();
    TSensor* sensor = selection.Sensor();
    if (!node || !sensor)
        return;
    Presenter.RemoveSensorRows(node, sensor);
    // Built while the sensor can still be read; its IDs find the tree item after the deletion.
    const TTreeKey item = TTreeKey::ForSensor(node->ID, sensor->ID);
    // The node stays chosen, as its highlight in the tree shows.
    if (selection.TreeItem() == item)
        selection.SetTreeItem(TTreeKey::ForNode(node->ID));
    // Cleared whichever tree item is chosen, so the selection keeps no pointer to a sensor about
    // to be deleted.
    selection.SetSensor(nullptr);
    Parts.SendPanel.ShowDestinationSensor(std::nullopt);
    // Through the controller, so messages held for the sensor and its entities on the hub go with it.
    if (Parts.Controller.DeleteSensor(node, sensor))
        Parts.Navigator.RemoveSensor(item.Node, item.Sensor);
    Parts.SendPanel.SetSendEnabled(false);
}

// A board setting follows its check mark; a board is either a Fennick board or runs the
// ZARBootloader, never both.
void TNodeMenus::ApplyBoardSetting(const QAction* item, bool TNode::*setting, bool TNode::*excluded,
                                   const std::string& label) {
    // The two member pointers name bool fields of TNode, so one method serves three menu items. A
    // null excluded means that the setting rules out no other.
    TNode* node = Parts.Selection.Node();
    if (!node)
        return;
    node->*setting = item->isChecked();
    // Only switching on clears the other setting. Checking Fennick on a node with ZARBootloader
    // set leaves Fennick true and ZARBootloader false; unchecking Fennick leaves ZARBootloader as
    // it was.
    if (excluded && node->*setting)
        node->*excluded = false;
    Presenter.ShowNodeChanged(node);
    Parts.Log("CLICK", label + "=" + TrueFalseUpper(node->*setting));
}

void TNodeMenus::miZARBootloaderClick() {
    ApplyBoardSetting(miZARBootloader, &TNode::ZARBootloader, &TNode::Fennick, "Board with ZARBootloader");
}

// Battery power goes with either kind of board, so there is nothing to exclude.
void TNodeMenus::miBatteryPoweredClick() {
    ApplyBoardSetting(miBatteryPowered, &TNode::Battery, nullptr, "Battery powered");
}

void TNodeMenus::miFennickBoardClick() {
    ApplyBoardSetting(miFennickBoard, &TNode::Fennick, &TNode::ZARBootloader, "Fennick board");
}

void TNodeMenus::miClearEEPROMClick() {
    TNode* node = Parts.Selection.Node();
    if (!node)
        return;
    Parts.Log("CLICK", "Clear EEPROM of node " + std::to_string(node->ID));
    // Set before the reboot is asked for, so the mark is already on the node when the controller
    // gets it.
    node->ClearEEPROMPending = true;
    ClearDisplayAndReboot(node, true);
}

void TNodeMenus::miReassignIDClick() {
    TNode* node = Parts.Selection.Node();
    if (!node)
        return;
    int id = node->ID;
    // The result needs no check: after a cancel id still equals the node's own ID, and the test
    // below ends the command just as it does for an unchanged ID.
    AskID("Reassign Node ID", 1, 254, id);
    if (id == node->ID)
        return;
    Parts.Log("CLICK", FormatPattern("Reassign ID from %d to %d", node->ID, id));
    // The node's ID stays as it is here and the wish waits in NewID. Moving node 5 to 12 leaves ID
    // at 5 and NewID at 12 when the reboot is asked for.
    node->NewID = static_cast<uint8_t>(id);
    ClearDisplayAndReboot(node, true);
}

void TNodeMenus::miReassignParentIDClick() {
    TNode* node = Parts.Selection.Node();
    if (!node)
        return;
    // A node without a parent starts at 0 in the dialog. Confirming that 0 counts as no change, as
    // does a cancel.
    const int parentID = node->Parent ? node->Parent->ID : 0;
    int id = parentID;
    AskID("New Parent: ID", 0, 254, id);
    if (id == parentID)
        return;
    Parts.Log("CLICK", FormatPattern("Reassign parent ID of node %d from %d to %d", node->ID, parentID, id));
    node->NewParentID = static_cast<uint8_t>(id);
    ClearDisplayAndReboot(node, true);
}

void TNodeMenus::miRequestPresentationClick() {
    if (TNode* node = Parts.Selection.Node())
        Parts.Core.RequestPresentation(node);
}

void TNodeMenus::miHeartbeatClick() {
    if (TNode* node = Parts.Selection.Node())
        Parts.Core.RequestHeartbeat(node);
}

// The value changes only when the user confirms.
bool TNodeMenus::AskID(const QString& caption, int minID, int maxID, int& value) {
    // Without a dialog the question counts as cancelled and value stays untouched.
    TfrmID* dialog = Parts.Companions.ID;
    if (!dialog)
        return false;
    dialog->setWindowTitle(caption);
    dialog->MinID = minID;
    dialog->MaxID = maxID;
    dialog->Value = value;
    // Blocks until the dialog closes, so the range and the starting value are set before it and
    // the answer is read after it.
    dialog->exec();
    if (dialog->Accepted)
        value = dialog->Value;
    return dialog->Accepted;
}

// The data of the menu item tells what to assign: a negative number clears the assignment, any
// other is an index into the repository.
void TNodeMenus::AssignFirmwareClick(QAction* item) {
    TNode* node = Parts.Selection.Node();
    if (!node || !item)
        return;
    const int tag = item->data().toInt();
    if (tag < 0) {
        node->AssignedFirmware = nullptr;
        Parts.Log("INFO", FormatPattern("FW assignment cleared from node %d", node->ID));
        return;
    }
    // An index past the end is ignored, such as 3 when there are three images. Negative numbers
    // were dealt with above; the cast would turn them into huge ones.
    if (static_cast<size_t>(tag) >= Repository.Count())
        return;
    TFirmware* image = Repository.Item(static_cast<size_t>(tag));
    // The image is assigned before the configuration is sent, and the queue is flushed last, once
    // the configuration has been handed to the core. A node with neither board setting keeps the
    // assignment it had.
    if (node->Fennick) {
        AssignFirmware(node, image);
        Parts.Core.SendFirmwareConfig(node);
        Parts.Core.FlushQueue();
    } else if (node->ZARBootloader) {
        if (QMessageBox::question(Window, Window->windowTitle(),
                                  QStringLiteral("Reboot node to initiate FW update?"),
                                  QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes)
            miRebootNodeClick();
        AssignFirmware(node, image);
    }
}

// The node holds a pointer to the image, not a copy, so the image must live as long as it is
// assigned.
void TNodeMenus::AssignFirmware(TNode* node, TFirmware* image) {
    node->AssignedFirmware = image;
    Parts.Log("INFO", FormatPattern("FW \"%s\" assigned to node %d", image->Name.c_str(), node->ID));
}

// Acts on the selection's RoutingNode, not on Node as the commands above do, but shares their way
// of clearing the display before the reboot.
void TNodeMenus::miRouteRebootClick() {
    if (TNode* node = Parts.Selection.RoutingNode())
        ClearDisplayAndReboot(node, false);
}

void TNodeMenus::miClearRoutingTableClick() {
    if (TNode* node = Parts.Selection.RoutingNode())
        Parts.Core.ClearRoutingTable(node);
}

// Takes no node, so unlike the other two routing commands it works with nothing chosen.
void TNodeMenus::miRoutingRefreshClick() {
    Parts.Core.Discover();
}
