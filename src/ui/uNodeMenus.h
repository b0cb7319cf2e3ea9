#pragma once

#include "ui/uWindowParts.h"

#include <QString>
#include <string>

class QAction;
class QMenu;
class QPoint;
class TFirmware;
class TFirmwareRepository;
class TImageList;
class TNode;
class TNodePresenter;

// The node menu (node tree and Nodes grid) and the routing menu, with the commands they give.
// Items carry their names; the window binds them to its handlers. Opened on the Nodes grid, the
// node menu also exports the grid.
class TNodeMenus {
public:
    TNodeMenus(const TWindowParts& parts, TNodePresenter& presenter, TFirmwareRepository& repository,
               const TImageList& images, QWidget* window);

    QMenu* NodeMenu() const { return pumNodes; }
    // The "Assign FW" submenu; every image item's click reaches AssignFirmwareClick.
    QMenu* FirmwareMenu() const { return miFirmware; }

    // A right click: the selection follows the mouse, then the menu opens.
    void tvNodesContextPopup(const QPoint& position);
    void sgNodesContextPopup(const QPoint& position);
    void tvRoutingContextPopup(const QPoint& position);
    // The node menu of the selection, opened by another view (the map) at that place of the screen.
    void NodeContextPopup(const QPoint& globalPosition);
    // chartOpen: a chart window is open that a sensor can join.
    void pumNodesPopup(bool chartOpen);
    // False when the routing menu must not open.
    bool pumRoutingPopup();

    void BuildFirmwareMenu();
    void AssignFirmwareClick(QAction* item);
    void tbReloadRepositoryClick();

    void miInfoClick();
    void miRebootNodeClick();
    void miRegistrationClick(bool value);
    // The debug request with its one-letter payload.
    void miDebugClick(const char* request);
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
    void miRouteRebootClick();
    void miClearRoutingTableClick();
    void miRoutingRefreshClick();

private:
    void CreateNodeMenu();
    void CreateRoutingMenu();
    QAction* AddItem(QMenu* menu, const char* name, const QString& caption, int image);
    QMenu* AddSubmenu(const char* name, const QString& caption, int image);
    void PopupNodeMenu(QWidget* view, const QPoint& position);

    void ShowMenuNode(TNode* node);
    void ClearDisplayAndReboot(TNode* node, bool bootloaderCommands);
    void ApplyBoardSetting(const QAction* item, bool TNode::*setting, bool TNode::*excluded,
                           const std::string& label);
    bool AskID(const QString& caption, int minID, int maxID, int& value);
    void AssignFirmware(TNode* node, TFirmware* image);

    TWindowParts Parts;
    TNodePresenter& Presenter;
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
