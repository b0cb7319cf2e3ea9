#pragma once

#include "ui/uWindowParts.h"

#include <QString>
#include <string>

class QAction;
class QMenu;
class QPoint;
class TChartWindows;
class TFirmware;
class TFirmwareRepository;
class TImageList;
class TMainToolbar;
class TNode;
class TNodePresenter;

// The node menu (node tree and Nodes grid) and the routing menu, with the commands they give and
// the toolbar's "Reload repo", which renews the "Assign FW" submenu. Items carry their names.
// Opened on the Nodes grid, the node menu also exports the grid.
class TNodeMenus {
public:
    TNodeMenus(const TWindowParts& parts, TNodePresenter& presenter, TChartWindows& charts,
               const TMainToolbar& toolbar, TFirmwareRepository& repository, const TImageList& images,
               QWidget* window);

    // A right click: the selection follows the mouse, then the menu opens.
    void tvNodesContextPopup(const QPoint& position);
    void sgNodesContextPopup(const QPoint& position);
    void tvRoutingContextPopup(const QPoint& position);
    // The node menu of the selection, opened by another view (the map) at that place of the screen.
    void NodeContextPopup(const QPoint& globalPosition);
    void pumNodesPopup();
    // False when the routing menu must not open.
    bool pumRoutingPopup();

    // The "Assign FW" submenu; every image item's click reaches AssignFirmwareClick.
    void BuildFirmwareMenu();
    void AssignFirmwareClick(QAction* item);
    void tbReloadRepositoryClick();

    void miInfoClick();
    void miRebootNodeClick();
    void miRegistrationTrueClick();
    void miRegistrationFalseClick();
    void miDebugFrequencyClick();
    void miDebugVoltageClick();
    void miDebugFreeMemoryClick();
    void miDebugRoutingTableClick();
    void miDebugClearEEPROMClick();
    void miAddNodeClick();
    void miAddNodeFixIDClick();
    void miDeleteNodeClick();
    void miAddSensorClick();
    void miDeleteSensorClick();
    void miZARBootloaderClick();
    void miBatteryPoweredClick();
    void miFennickBoardClick();
    void miClearEEPROMClick();
    void miReassignIDClick();
    void miReassignParentIDClick();
    void miRequestPresentationClick();
    void miHeartbeatClick();
    // "Chart" and "Add to chart" of the selected sensor.
    void miChartClick();
    void miAddToChartClick();
    void miRouteRebootClick();
    void miClearRoutingTableClick();
    void miRoutingRefreshClick();

private:
    using THandler = void (TNodeMenus::*)();

    void CreateNodeMenu();
    void CreateRoutingMenu();
    void BindViews(const TMainToolbar& toolbar);
    QAction* AddItem(QMenu* menu, const char* name, const QString& caption, int image, THandler handler);
    QMenu* AddSubmenu(const char* name, const QString& caption, int image);
    void PopupNodeMenu(QWidget* view, const QPoint& position);
    void miRegistrationClick(bool value);
    // The debug request with its one-letter payload.
    void miDebugClick(const char* request);
    void ChartSelectedSensor(bool addToOpenChart);

    void ShowMenuNode(TNode* node);
    void ClearDisplayAndReboot(TNode* node, bool bootloaderCommands);
    void ApplyBoardSetting(const QAction* item, bool TNode::*setting, bool TNode::*excluded,
                           const std::string& label);
    bool AskID(const QString& caption, int minID, int maxID, int& value);
    void AssignFirmware(TNode* node, TFirmware* image);

    TWindowParts Parts;
    TNodePresenter& Presenter;
    TChartWindows& Charts;
    TFirmwareRepository& Repository;
    const TImageList& Images;
    QWidget* Window;

    QMenu* pumNodes;
    QMenu* pumRouting;
    QAction* miInfo = nullptr;
    QMenu* miFirmware = nullptr;
    QAction* miRebootNode = nullptr;
    QMenu* miRegistration = nullptr;
    QMenu* miDebugMessage = nullptr;
    QMenu* miAddNode = nullptr;
    QAction* miDeleteNode = nullptr;
    QAction* miAddSensor = nullptr;
    QAction* miDeleteSensor = nullptr;
    QMenu* miSettings = nullptr;
    QAction* miZARBootloader = nullptr;
    QAction* miBatteryPowered = nullptr;
    QAction* miFennickBoard = nullptr;
    QMenu* miBootloaderCommands = nullptr;
    QAction* miRequestPresentation = nullptr;
    QAction* miChart = nullptr;
    QAction* miAddToChart = nullptr;
    QAction* miExportNodesGrid = nullptr;
    QAction* miRouteReboot = nullptr;
    bool OpenedOnNodesGrid = false;
};
