// The node and routing menus: their items, what each opening shows, and the firmware submenu.
#include "ui/uNodeMenus.h"

#include "core/uZarnetCore.h"
#include "firmware/uFirmwareRepository.h"
#include "model/uClock.h"
#include "ui/uChartWindows.h"
#include "ui/uImageList.h"
#include "ui/uMainToolbar.h"
#include "ui/uNodeMenuRules.h"
#include "ui/uNodeNavigator.h"
#include "ui/uNodePresenter.h"
#include "ui/uNodeSelection.h"
#include "ui/uStringGrid.h"
#include "ui/uTrafficView.h"

#include <QAction>
#include <QMenu>

TNodeMenus::TNodeMenus(const TWindowParts& parts, TNodePresenter& presenter, TChartWindows& charts,
                       const TMainToolbar& toolbar, TFirmwareRepository& repository, const TImageList& images,
                       QWidget* window)
    : Parts(parts), Presenter(presenter), Charts(charts), Repository(repository), Images(images),
      Window(window), pumNodes(new QMenu(window)), pumRouting(new QMenu(window)) {
    pumNodes->setObjectName(QStringLiteral("pumNodes"));
    pumRouting->setObjectName(QStringLiteral("pumRouting"));
    CreateNodeMenu();
    CreateRoutingMenu();
    BindViews(toolbar);
}

// The menus open on the trees and the Nodes grid; "Reload repo" renews the firmware submenu.
void TNodeMenus::BindViews(const TMainToolbar& toolbar) {
    TNodeTree* nodeTree = Parts.Navigator.NodeTree();
    QObject::connect(nodeTree, &QWidget::customContextMenuRequested, pumNodes,
                     [this](const QPoint& position) { tvNodesContextPopup(position); });
    TNodeTree* routingTree = Parts.Navigator.RoutingTree();
    QObject::connect(routingTree, &QWidget::customContextMenuRequested, pumRouting,
                     [this](const QPoint& position) { tvRoutingContextPopup(position); });
    QObject::connect(Parts.Traffic.NodesGrid(), &QWidget::customContextMenuRequested, pumNodes,
                     [this](const QPoint& position) { sgNodesContextPopup(position); });
    QObject::connect(pumNodes, &QMenu::aboutToShow, pumNodes, [this] { pumNodesPopup(); });
    QObject::connect(miFirmware, &QMenu::triggered, pumNodes,
                     [this](QAction* item) { AssignFirmwareClick(item); });
    QObject::connect(toolbar.tbReloadRepository, &QAction::triggered, pumNodes,
                     [this] { tbReloadRepositoryClick(); });
}

// Each item with a handler runs it on a click.
QAction* TNodeMenus::AddItem(QMenu* menu, const char* name, const QString& caption, int image,
                             THandler handler) {
    QAction* action = menu->addAction(Images.Icon(image), caption);
    action->setObjectName(QLatin1String(name));
    if (handler)
        QObject::connect(action, &QAction::triggered, menu, [this, handler] { (this->*handler)(); });
    return action;
}

QMenu* TNodeMenus::AddSubmenu(const char* name, const QString& caption, int image) {
    QMenu* menu = pumNodes->addMenu(Images.Icon(image), caption);
    menu->setObjectName(QLatin1String(name));
    return menu;
}

void TNodeMenus::CreateNodeMenu() {
    const auto check = [this](QMenu* menu, const char* name, const QString& caption, int image,
                              THandler handler) {
        QAction* action = AddItem(menu, name, caption, image, handler);
        action->setIcon(Images.CheckIcon(image));
        action->setCheckable(true);
        return action;
    };
    miInfo = AddItem(pumNodes, "miInfo", "Info", 16, &TNodeMenus::miInfoClick);
    miFirmware = AddSubmenu("miFirmware", "Assign FW", 10);
    miRebootNode = AddItem(pumNodes, "miRebootNode", "Reboot", 3, &TNodeMenus::miRebootNodeClick);
    miRegistration = AddSubmenu("miRegistration", "Registration", 46);
    AddItem(miRegistration, "miRegistrationTrue", "true", 47, &TNodeMenus::miRegistrationTrueClick);
    AddItem(miRegistration, "miRegistrationFalse", "false", 48, &TNodeMenus::miRegistrationFalseClick);
    miDebugMessage = AddSubmenu("miDebugMessage", "Debug", 23);
    AddItem(miDebugMessage, "miDebugFrequency", "Frequency (cHz)", -1, &TNodeMenus::miDebugFrequencyClick);
    AddItem(miDebugMessage, "miDebugVoltage", "Voltage (mV)", -1, &TNodeMenus::miDebugVoltageClick);
    AddItem(miDebugMessage, "miDebugFreeMemory", "Free memory (B)", -1, &TNodeMenus::miDebugFreeMemoryClick);
    AddItem(miDebugMessage, "miDebugRoutingTable", "Routing table", -1,
            &TNodeMenus::miDebugRoutingTableClick);
    AddItem(miDebugMessage, "miDebugClearEEPROM", "!! clear EEPROM !!", -1,
            &TNodeMenus::miDebugClearEEPROMClick);
    miAddNode = AddSubmenu("miAddNode", "Add node", 15);
    AddItem(miAddNode, "MenuItem2", "Next available ID", 12, &TNodeMenus::miAddNodeClick);
    AddItem(miAddNode, "miAddNodeFixID", "Enter ID", 25, &TNodeMenus::miAddNodeFixIDClick);
    miDeleteNode = AddItem(pumNodes, "miDeleteNode", "Delete node", 11, &TNodeMenus::miDeleteNodeClick);
    miAddSensor = AddItem(pumNodes, "miAddSensor", "Add sensor", 39, &TNodeMenus::miAddSensorClick);
    miDeleteSensor =
        AddItem(pumNodes, "miDeleteSensor", "Delete sensor", 40, &TNodeMenus::miDeleteSensorClick);
    miSettings = AddSubmenu("miSettings", "Settings", 29);
    miZARBootloader = check(miSettings, "miZARBootloader", "Board with ZARBootloader", 28,
                            &TNodeMenus::miZARBootloaderClick);
    miBatteryPowered = check(miSettings, "miBatteryPowered", "Battery-powered / sleeping", 32,
                             &TNodeMenus::miBatteryPoweredClick);
    miFennickBoard =
        check(miSettings, "miFennickBoard", "Fennick board", 31, &TNodeMenus::miFennickBoardClick);
    miBootloaderCommands = AddSubmenu("miBootloaderCommands", "ZARBootloader CMDs", 28);
    AddItem(miBootloaderCommands, "miClearEEPROM", "Clear EEPROM", 26, &TNodeMenus::miClearEEPROMClick);
    AddItem(miBootloaderCommands, "miReassignID", "Reassign ID", 25, &TNodeMenus::miReassignIDClick);
    AddItem(miBootloaderCommands, "miReassignParentID", "Reassign ParentID", 18,
            &TNodeMenus::miReassignParentIDClick);
    miRequestPresentation = AddItem(pumNodes, "miRequestPresentation", "Request presentation", 4,
                                    &TNodeMenus::miRequestPresentationClick);
    AddItem(pumNodes, "miHeartbeat", "Request heartbeat", 43, &TNodeMenus::miHeartbeatClick);
    pumNodes->addSeparator();
    miChart = AddItem(pumNodes, "miChart", "Chart", -1, &TNodeMenus::miChartClick);
    miAddToChart = AddItem(pumNodes, "miAddToChart", "Add to chart", -1, &TNodeMenus::miAddToChartClick);
    miExportNodesGrid = AddItem(pumNodes, "miExportNodesGrid", QStringLiteral("Export CSV…"), -1, nullptr);
    QObject::connect(miExportNodesGrid, &QAction::triggered, pumNodes,
                     [this] { Parts.Traffic.ExportNodesCsv(); });
}

void TNodeMenus::CreateRoutingMenu() {
    miRouteReboot = AddItem(pumRouting, "miRouteReboot", "Reboot", 3, &TNodeMenus::miRouteRebootClick);
    AddItem(pumRouting, "miClearRoutingTable", "Clear Routing Table", 21,
            &TNodeMenus::miClearRoutingTableClick);
    AddItem(pumRouting, "miRoutingRefresh", "Refresh", 4, &TNodeMenus::miRoutingRefreshClick);
}

void TNodeMenus::PopupNodeMenu(QWidget* view, const QPoint& position) {
    if (!pumNodes->isEmpty())
        pumNodes->popup(view->mapToGlobal(position));
}

void TNodeMenus::tvNodesContextPopup(const QPoint& position) {
    Presenter.SelectTreeItemAt(position);
    OpenedOnNodesGrid = false;
    PopupNodeMenu(Parts.Navigator.NodeTree()->viewport(), position);
}

// The right click has highlighted the row under the mouse, so the menu acts on that row.
void TNodeMenus::sgNodesContextPopup(const QPoint& position) {
    Presenter.sgNodesClick();
    OpenedOnNodesGrid = true;
    PopupNodeMenu(Parts.Traffic.NodesGrid()->viewport(), position);
}

void TNodeMenus::NodeContextPopup(const QPoint& globalPosition) {
    OpenedOnNodesGrid = false;
    if (!pumNodes->isEmpty())
        pumNodes->popup(globalPosition);
}

void TNodeMenus::pumNodesPopup() {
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
    for (QAction* setting : {miZARBootloader, miBatteryPowered, miFennickBoard})
        setting->setVisible(state.SettingsItems);
    miBootloaderCommands->menuAction()->setVisible(state.BootloaderCommands);
    miRequestPresentation->setVisible(state.RequestPresentation);
    miChart->setVisible(state.Chart);
    // Shown with every sensor, so it is found; it acts once a chart is open to take the sensor.
    miAddToChart->setVisible(state.Chart);
    miAddToChart->setEnabled(Charts.OpenCharts() > 0);
    miExportNodesGrid->setVisible(OpenedOnNodesGrid);
    if (state.SetChecks) {
        miZARBootloader->setChecked(state.ZARBootloaderChecked);
        miBatteryPowered->setChecked(state.BatteryChecked);
        miFennickBoard->setChecked(state.FennickChecked);
    }
}

void TNodeMenus::tvRoutingContextPopup(const QPoint& position) {
    TNodeTree* tree = Parts.Navigator.RoutingTree();
    if (QTreeWidgetItem* item = tree->itemAt(position))
        tree->setCurrentItem(item);
    if (pumRoutingPopup())
        pumRouting->popup(tree->viewport()->mapToGlobal(position));
}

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

void TNodeMenus::BuildFirmwareMenu() {
    miFirmware->clear();
    for (const TFirmwareMenuEntry& entry : FirmwareMenuEntries(Repository, Now())) {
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
    for (const auto& node : Parts.Core.Nodes)
        node->AssignedFirmware = nullptr;
    Repository.Load("");
    BuildFirmwareMenu();
}
