#pragma once

#include "model/uBaseClass.h"
#include "services/uAppPaths.h"
#include "services/uAppSettings.h"
#include "ui/uImageList.h"
#include "ui/uMainToolbar.h"
#include "ui/uWindowParts.h"

#include <QMainWindow>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QAction;
class QModelIndex;
class QSplitter;
class QTimer;
class QTreeWidgetItem;
class TBaseClass;
class TChartWindows;
class TController;
class TFirmwareRepository;
class TGatewayConnection;
class THealthPage;
class THistoryStore;
class TInfoStatistics;
class TMapPage;
class TNetworkViews;
class TNode;
class TNodeMenus;
class TNodeNavigator;
class TNodePresenter;
class TNodeSelection;
class TRelayServer;
class TSecretStore;
class TSendPanel;
class TSensor;
class TSoftwareUpdate;
class TTelegramObserver;
class TTrafficView;
class TZARTelegram;
class TZarnet;
enum class TTelegramGrid;

// The main window: a view of the controller. It owns the controller and the window's parts
// (navigator, traffic view, send panel, node menus, charts), binds their controls to the handlers
// below and hands each of the controller's events to the part it concerns.
class TfrmMain : public QMainWindow {
    Q_OBJECT

public:
    // Keeps its own copy of files, made before any start-up step runs.
    explicit TfrmMain(const TProgramFiles& files, QWidget* parent = nullptr);
    ~TfrmMain() override;

    void SetCompanions(const TCompanionWindows& windows);

    // What tests and the program's main routine reach besides the controls.
    TController& Controller() const { return *NetworkController; }
    TZarnet& Core() const;
    const TAppSettings& AppSettings() const;
    TFirmwareRepository& FirmwareRepository() const;
    TGatewayConnection& Gateway() const;
    TRelayServer& Relay() const;
    TSoftwareUpdate& UpdateChecker() const;
    THistoryStore& History() const;
    TChartWindows& Charts() const { return *ChartWindows; }
    const TImageList& Images() const { return imlMain; }
    TNode* SelectedNode() const;
    TSensor* SelectedSensor() const;
    TZarnet* SelectedRoot() const;
    QTreeWidgetItem* SelectedTreeItem() const;
    TNode* RoutingNode() const;

    // Debug sink and counters (uMain.cpp).
    void AddDebugLine(TBaseClass* sender, const std::string& category, const std::string& message);
    void UpdateCounters();

    // Traffic grids: the decoded telegrams go to every observer, the grids first (uMain.cpp).
    void AddTelegramObserver(TTelegramObserver* observer);
    void RemoveTelegramObserver(TTelegramObserver* observer);
    void ShowReceivedTelegram(const TZARTelegram& telegram);
    // written: the line reached the gateway.
    void ShowSentTelegram(const TZARTelegram& telegram, bool written);
    void AddTelegramRow(TTelegramGrid grid, bool scroll, bool received, const TZARTelegram& telegram);
    void UpdateNodesGridRow(const TZARTelegram& telegram);
    void AddGatewayDebugRow(bool scroll, const TZARTelegram& telegram);
    static int sgNodesCompareCells(const QString& a, const QString& b);
    // A double click on a Nodes row opens a chart of its sensor (uMainHistory.cpp).
    void sgNodesDblClick(const QModelIndex& index);
    void MenuItem1Click();
    void MenuItem4Click();
    void MenuItem11Click();
    void miClearDebugMemoClick();

    // Node tree, routing view and selection (uMainForwarders.cpp).
    void ShowNewNode(TNode* node);
    void ShowNewChild(TNode* node, TSensor* sensor);
    void ShowRouteChange(TNode* node);
    void ShowNodeChanged(TNode* node);
    void ShowChildChanged(TNode* node, TSensor* sensor);
    void ShowUpdateStarted(TNode* node);
    void ShowNodeBooting(TNode* node);
    void RemoveNodeRows(const TNode* node);
    void RemoveSensorRows(const TNode* node, const TSensor* sensor);
    void ResolveTreeSelection();
    void tvNodesClick();
    void tvNodesDblClick();
    void tvNodesContextPopup(const QPoint& position);
    void sgNodesClick();
    static int tvNodesCompare(const QTreeWidgetItem* a, const QTreeWidgetItem* b);

    // Node and routing menus (uMainForwarders.cpp).
    void pumNodesPopup();
    // False when the routing menu must not open.
    bool pumRoutingPopup();
    void tvRoutingContextPopup(const QPoint& position);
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
    // "Chart" and "Add to chart" of the selected sensor (uMainHistory.cpp).
    void miChartClick();
    void miAddToChartClick();
    void miRouteRebootClick();
    void miClearRoutingTableClick();
    void miRoutingRefreshClick();

    // Send panel (uMainForwarders.cpp).
    void cbMsgTypeChange();
    void btSendClick();
    void edPayloadKeyDown(int key);

    // Start-up, shutdown and the toolbar switches (uMainStartup.cpp).
    void FormCreate();
    bool FormCloseQuery();
    void FormClose();
    // What a termination signal does: the close, without confirmation or a save question.
    void CloseWithoutAsking();
    void FormDestroy();
    void tbAutoIDClick();
    void tbAutoFWClick();
    void tbRXonlyClick();
    void tbLoggingClick();
    void ToolButton1Click();

    // The gateway connection and relay mode (uMainLinks.cpp).
    void tbConnectClick();
    void tbDiscoverClick();
    // Panel 0 follows the link's true state.
    void ShowLinkStatus(const QString& text);
    // The home-automation bridge's panel, shown while the bridge is on.
    void ShowBridgeStatus(const QString& text);
    void GatewayCannotConnect();
    void tbGatewayModeClick();

    // The settings and About dialogs, update check (uMainCommands.cpp).
    void tbSettingsClick();
    void tbAboutClick();
    void timUpdateCheckTimer();
    void tbUpdateSoftwareClick();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    // The window's parts and the binding of their controls to the handlers (uMain.cpp).
    void CreateParts();
    void BindHandlers();
    // Each of the controller's events to the part it concerns.
    void BindController();
    void ShowDebugLine(const std::string& category, const std::string& text);
    void CentreOnScreen();
    // The layout as the settings file keeps it (uMainLayout.cpp).
    TWindowLayout WindowLayout() const;
    void RestoreWindowLayout();
    // The parts write their debug lines through AddDebugLine.
    TDebugSink DebugSink();
    void ShowCounters();

    // Start-up and shutdown steps (uMainStartup.cpp).
    // The switches and tabs as the settings have them.
    void ShowSettings(const TAppSettings& settings);
    bool AskToSaveAgain(const QStringList& failures);
    // Empty: logging goes on.
    void ShowLoggingStopped(const std::string& reason, const std::string& line);

    // The views of the network: map, Health grid, node count, statistics (uMainNetwork.cpp).
    void CreateNetworkViews();
    // The views follow whatever changes the network.
    void WatchNetwork();

    // The charts over the history (uMainHistory.cpp).
    void OpenChart(uint8_t nodeID, uint8_t sensorID, bool addToOpenChart);

    void ShowUpdateAvailable();

    // Gateway links and relay (uMainLinks.cpp): the keyring answers for the broker's password.
    void BindKeyring();

    // Long-lived objects.
    TCompanionWindows Companions;
    TImageList imlMain;
    std::unique_ptr<TController> NetworkController;
    TSecretStore* Secrets = nullptr;
    // The charts read the controller's history: they close first.
    std::unique_ptr<TChartWindows> ChartWindows;

    // The window's own controls and its parts.
    TMainToolbar Toolbar;
    TMainStatusBar Status;
    QSplitter* splMain = nullptr;
    QWidget* pnlMain = nullptr;
    TNodeNavigator* Navigator = nullptr;
    TTrafficView* Traffic = nullptr;
    TSendPanel* SendPanel = nullptr;
    std::unique_ptr<TNodeSelection> Selection;
    std::unique_ptr<TNodePresenter> Presenter;
    std::unique_ptr<TNodeMenus> Menus;
    std::vector<TTelegramObserver*> TelegramObservers;
    TMapPage* MapPage = nullptr;
    THealthPage* HealthPage = nullptr;
    TNetworkViews* NetworkViews = nullptr;
    TInfoStatistics* InfoStatistics = nullptr;
    bool CountersDue = false;
    bool AskBeforeClosing = true; // false once the session ends under the window
};
