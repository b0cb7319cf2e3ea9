// The node and routing menus: their items, what each opening shows, and the firmware submenu.
#include "ui/uNodeMenus.h"

#include "core/uZarnetCore.h"
#include "firmware/uFirmwareRepository.h"
#include "model/uClock.h"
#include "ui/uImageList.h"
#include "ui/uNodeMenuRules.h"
#include "ui/uNodeNavigator.h"
#include "ui/uNodePresenter.h"
#include "ui/uNodeSelection.h"
#include "ui/uStringGrid.h"
#include "ui/uTrafficView.h"

#include <QMenu>

// Both menus are children of the window, which deletes them. The firmware submenu is still empty
// after construction; BuildFirmwareMenu fills it.
TNodeMenus::TNodeMenus(const TWindowParts& parts, TNodePresenter& presenter, TFirmwareRepository& repository,
                       const TImageList& images, QWidget* window)
    : Parts(parts), Presenter(presenter), Repository(repository), Images(images), Window(window),
      pumNodes(new QMenu(window)), pumRouting(new QMenu(window)) {
    pumNodes->setObjectName(QStringLiteral("pumNodes"));
    pumRouting->setObjectName(QStringLiteral("pumRouting"));
    CreateNodeMenu();
    CreateRoutingMenu();
}

// The menu owns the new action. The object name is what identifies an item that is not kept in a
// member, so a renamed item must be renamed wherever it is looked up.
QAction* TNodeMenus::AddItem(QMenu* menu, const char* name, const QString& caption, int image) {
    QAction* action = menu->addAction(Images.Icon(image), caption);
    action->setObjectName(QLatin1String(name));
    return action;
}

// Submenus are added to the node menu only. To hide one, callers go through its menuAction(), the
// entry in the parent menu; hiding the QMenu itself would leave that entry in place.
QMenu* TNodeMenus::AddSubmenu(const char* name, const QString& caption, int image) {
    QMenu* menu = pumNodes->addMenu(Images.Icon(image), caption);
    menu->setObjectName(QLatin1String(name));
    return menu;
}

void TNodeMenus::CreateNodeMenu() {
    // Makes a checkable item and replaces the plain icon set by AddItem with the one from
    // CheckIcon. Qt flips the mark of a checkable item before it sends triggered, so a handler
    // already sees the new state.
    const auto check = [this](QMenu* menu, const char* name, const QString& caption, int image) {
        QAction* action = AddItem(menu, name, caption, image);
        action->setIcon(Images.CheckIcon(image));
        action->setCheckable(true);
        return action;
    };
    // The items appear in the order of these calls. Members hold the items and submenus that are
    // used again after creation; the others are reachable by name.
    miInfo = AddItem(pumNodes, "miInfo", "Info", 16);
    miFirmware = AddSubmenu("miFirmware", "Assign FW", 10);
    miRebootNode = AddItem(pumNodes, "miRebootNode", "Reboot", 3);
    miRegistration = AddSubmenu("miRegistration", "Registration", 46);
    AddItem(miRegistration, "miRegistrationTrue", "true", 47);
    AddItem(miRegistration, "miRegistrationFalse", "false", 48);
    miDebugMessage = AddSubmenu("miDebugMessage", "Debug", 23);
    AddItem(miDebugMessage, "miDebugFrequency", "Frequency (cHz)", -1);
    AddItem(miDebugMessage, "miDebugVoltage", "Voltage (mV)", -1);
    AddItem(miDebugMessage, "miDebugFreeMemory", "Free memory (B)", -1);
    AddItem(miDebugMessage, "miDebugRoutingTable", "Routing table", -1);
    AddItem(miDebugMessage, "miDebugClearEEPROM", "!! clear EEPROM !!", -1);
    miAddNode = AddSubmenu("miAddNode", "Add node", 15);
    AddItem(miAddNode, "MenuItem2", "Next available ID", 12);
    AddItem(miAddNode, "miAddNodeFixID", "Enter ID", 25);
    miDeleteNode = AddItem(pumNodes, "miDeleteNode", "Delete node", 11);
    miAddSensor = AddItem(pumNodes, "miAddSensor", "Add sensor", 39);
    miDeleteSensor = AddItem(pumNodes, "miDeleteSensor", "Delete sensor", 40);
    miSettings = AddSubmenu("miSettings", "Settings", 29);
    miZARBootloader = check(miSettings, "miZARBootloader", "Board with ZARBootloader", 28);
    miBatteryPowered = check(miSettings, "miBatteryPowered", "Battery-powered / sleeping", 32);
    miFennickBoard = check(miSettings, "miFennickBoard", "Fennick board", 31);
    miBootloaderCommands = AddSubmenu("miBootloaderCommands", "ZARBootloader CMDs", 28);
    AddItem(miBootloaderCommands, "miClearEEPROM", "Clear EEPROM", 26);
    AddItem(miBootloaderCommands, "miReassignID", "Reassign ID", 25);
    AddItem(miBootloaderCommands, "miReassignParentID", "Reassign ParentID", 18);
    miRequestPresentation = AddItem(pumNodes, "miRequestPresentation", "Request presentation", 4);
    AddItem(pumNodes, "miHeartbeat", "Request heartbeat", 43);
    pumNodes->addSeparator();
    miChart = AddItem(pumNodes, "miChart", "Chart", -1);
    miAddToChart = AddItem(pumNodes, "miAddToChart", "Add to chart", -1);
    miExportNodesGrid = AddItem(pumNodes, "miExportNodesGrid", QStringLiteral("Export CSV…"), -1);
    // This class is no QObject, so the menu serves as the context and the connection ends with it.
    // The lambda uses this object, which therefore has to live as long as the menu can be clicked.
    QObject::connect(miExportNodesGrid, &QAction::triggered, pumNodes,
                     [this] { Parts.Traffic.ExportNodesCsv(); });
}

void TNodeMenus::CreateRoutingMenu() {
    // Only this item is kept, because pumRoutingPopup enables or disables it for the selected
    // node.
    miRouteReboot = AddItem(pumRouting, "miRouteReboot", "Reboot", 3);
    AddItem(pumRouting, "miClearRoutingTable", "Clear Routing Table", 21);
    AddItem(pumRouting, "miRoutingRefresh", "Refresh", 4);
}

// The position is relative to the given view, so the callers pass the viewport in which the click
// was measured. QMenu::isEmpty counts visible actions only, and popup returns at once without
// waiting for a choice.
void TNodeMenus::PopupNodeMenu(QWidget* view, const QPoint& position) {
    if (!pumNodes->isEmpty())
        pumNodes->popup(view->mapToGlobal(position));
}

void TNodeMenus::tvNodesContextPopup(const QPoint& position) {
    // The selection is settled before the menu opens, since pumNodesPopup decides from it which
    // items are visible.
    Presenter.SelectTreeItemAt(position);
    OpenedOnNodesGrid = false;
    PopupNodeMenu(Parts.Navigator.NodeTree()->viewport(), position);
}

// The right click has highlighted the row under the mouse, so the menu acts on that row.
void TNodeMenus::sgNodesContextPopup(const QPoint& position) {
    // Takes the node and sensor from the grid's selected row, as a left click does. Only this way
    // of opening sets the flag that shows the CSV export.
    Presenter.sgNodesClick();
    OpenedOnNodesGrid = true;
    PopupNodeMenu(Parts.Traffic.NodesGrid()->viewport(), position);
}

void TNodeMenus::NodeContextPopup(const QPoint& globalPosition) {
    // The flag outlives the menu, so it is reset here; otherwise the export item would still show
    // after an earlier opening on the grid. The selection is taken as it stands, and the position
    // is already in screen coordinates.
    OpenedOnNodesGrid = false;
    if (!pumNodes->isEmpty())
        pumNodes->popup(globalPosition);
}

// Brings the items in line with the current selection and with OpenedOnNodesGrid, so both must be
// set before it runs. Visibility is set both ways on each call, because the same actions are
// reused and would otherwise keep the state of the previous opening.
void TNodeMenus::pumNodesPopup(bool chartOpen) {
    const TNodeSelection& selection = Parts.Selection;
    const TNodeMenuState state =
        NodeMenuState(selection.Node(), selection.Sensor(), selection.Root() != nullptr, Repository.Loaded);
    miInfo->setVisible(state.Info);
    miFirmware->menuAction()->setVisible(state.AssignFirmware);
    miRebootNode->setVisible(state.Reboot);
    miAddNode->menuAction()->setVisible(state.AddNode);
    miDeleteNode->setVisible(state.DeleteNode);
    miAddSensor->setVisible(state.AddSensor);
    miDeleteSensor->setVisible(state.DeleteSensor);
    miSettings->menuAction()->setVisible(state.Settings);
    // These depend on the node alone being selected, whereas the submenu's own entry is also shown
    // for a sensor.
    for (QAction* setting : {miZARBootloader, miBatteryPowered, miFennickBoard})
        setting->setVisible(state.SettingsItems);
    miBootloaderCommands->menuAction()->setVisible(state.BootloaderCommands);
    miRequestPresentation->setVisible(state.RequestPresentation);
    miChart->setVisible(state.Chart);
    // Shown with every sensor, so it is found; it acts once a chart is open to take the sensor.
    miAddToChart->setVisible(state.Chart);
    miAddToChart->setEnabled(chartOpen);
    miExportNodesGrid->setVisible(OpenedOnNodesGrid);
    // Without a node of its own to show, the marks keep their last values, which does no harm as
    // the three items are hidden then. setChecked does not send triggered, so refreshing a mark
    // does not count as a click.
    if (state.SetChecks) {
        miZARBootloader->setChecked(state.ZARBootloaderChecked);
        miBatteryPowered->setChecked(state.BatteryChecked);
        miFennickBoard->setChecked(state.FennickChecked);
    }
}

void TNodeMenus::tvRoutingContextPopup(const QPoint& position) {
    TNodeTree* tree = Parts.Navigator.RoutingTree();
    // A click beside the items leaves the current item alone, so the menu then opens for the item
    // selected before.
    if (QTreeWidgetItem* item = tree->itemAt(position))
        tree->setCurrentItem(item);
    if (pumRoutingPopup())
        pumRouting->popup(tree->viewport()->mapToGlobal(position));
}

// Stores the node of the selected routing item for the routing commands and prepares the menu. A
// selected item is enough to let the menu open; the stored node becomes null when the item's key
// leads to no node, so a node from an earlier opening does not linger.
bool TNodeMenus::pumRoutingPopup() {
    const QList<QTreeWidgetItem*> selected = Parts.Navigator.RoutingTree()->selectedItems();
    if (selected.isEmpty())
        return false;
    const TTreeKey key = TNodeTree::KeyOf(selected.first());
    TNode* node = key.Kind == TTreeObject::Node ? Parts.Core.FindNode(key.Node) : nullptr;
    Parts.Selection.SetRoutingNode(node);
    if (node)
        miRouteReboot->setEnabled(node->Rebootable);
    return true;
}

// Has to run after each load of the repository, because the items carry indexes into it. Clearing
// the menu deletes its old actions, so pointers to them must not be kept.
void TNodeMenus::BuildFirmwareMenu() {
    miFirmware->clear();
    for (const TFirmwareMenuEntry& entry : FirmwareMenuEntries(Repository, Now())) {
        // With two images the tags run -1, -2, 0, 1: the second becomes a separator without data,
        // and the rest become items that carry their tag.
        if (entry.Tag == FirmwareSeparatorTag) {
            miFirmware->addSeparator();
            continue;
        }
        QAction* action = miFirmware->addAction(Images.Icon(entry.Icon), entry.Caption);
        action->setData(entry.Tag);
    }
}

// The reload replaces every image, so no node keeps one and the menu is rebuilt.
void TNodeMenus::tbReloadRepositoryClick() {
    // The pointers are cleared before the load, so at no moment does a node refer to an image that
    // is gone.
    for (const auto& node : Parts.Core.Nodes)
        node->AssignedFirmware = nullptr;
    Repository.Load("");
    BuildFirmwareMenu();
}
