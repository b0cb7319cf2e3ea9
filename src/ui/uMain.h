#pragma once

#include "app/uAppPaths.h"
#include "app/uAppSettings.h"
#include "model/uBaseClass.h"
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
class TFirmwareRepository;
class TGatewayConnection;
class THistoryRecorder;
class THistoryStore;
class TLogging;
class TNode;
class TNodeFile;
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
class TZARMessage;
class TZARTelegram;
class TZarnet;
enum class TTelegramGrid;

// The main window: the one consumer of the core's events. It owns the long-lived objects and the
// window's parts (navigator, traffic view, send panel, node menus, gateway connection, history),
// binds their controls to the handlers below and hands each event to the part it concerns.
class TfrmMain : public QMainWindow {
    Q_OBJECT

public:
    explicit TfrmMain(const TProgramFiles& files, QWidget* parent = nullptr);
    ~TfrmMain() override;

    void SetCompanions(const TCompanionWindows& windows) { Companions = windows; }

    // What tests and the program's main routine reach besides the controls.
    TZarnet& Core() const { return *Zarnet; }
    TZARMessage& EventRecord() const { return *Event; }
    TAppSettings& AppSettings() { return Settings; }
    TFirmwareRepository& FirmwareRepository() const { return *Repository; }
    TGatewayConnection& Gateway() const { return *Connection; }
    TRelayServer& Relay() const { return *GWModePort; }
    TSoftwareUpdate& UpdateChecker() const { return *SoftwareUpdate; }
    THistoryStore& History() const { return *HistoryStore; }
    THistoryRecorder& Recorder() const { return *HistoryRecorder; }
    const TImageList& Images() const { return imlMain; }
    TNode* SelectedNode() const;
    TSensor* SelectedSensor() const;
    TZarnet* SelectedRoot() const;
    QTreeWidgetItem* SelectedTreeItem() const;
    TNode* RoutingNode() const;

    // Event channel, debug sink, gateway output, counters (uMain.cpp).
    void HandleCoreEvent();
    void AddDebugLine(TBaseClass* sender, const std::string& category, const std::string& message);
    void SendToGateway(const std::string& text);
    void UpdateCounters();

    // Traffic grids: the decoded telegrams go to every observer, the grids first (uMain.cpp).
    void AddTelegramObserver(TTelegramObserver* observer);
    void RemoveTelegramObserver(TTelegramObserver* observer);
    void ShowReceivedTelegram(const TZARTelegram& telegram);
    void ShowSentTelegram(const TZARTelegram& telegram);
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
    // What the link owner logs: the link errors that the TCP client's error event once gave,
    // now of every link, and its notices.
    void TCPPortError(const QString& category, const QString& message);
    // Panel 0 follows the link's true state.
    void ShowLinkStatus(const QString& text);
    void GatewayCannotConnect();
    void tbGatewayModeClick();
    void GWModePortAccept(const QString& address, quint16 port);
    void GWModePortClientDropped(const QString& address, quint16 port, qint64 backlog);
    void GWModePortClientRefused(const QString& address, quint16 port);
    void GWModePortClientNotAllowed(const QString& address);

    // The settings and About dialogs, update check (uMainCommands.cpp).
    void tbSettingsClick();
    void tbAboutClick();
    void timUpdateCheckTimer();
    void tbUpdateSoftwareClick();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    // The window's parts and the binding of their controls to the handlers (uMain.cpp).
    void CreateCore();
    void CreateParts();
    void BindHandlers();
    void CentreOnScreen();
    // The layout as the settings file keeps it (uMainLayout.cpp).
    TWindowLayout WindowLayout() const;
    void RestoreWindowLayout();
    // The parts and services write their debug lines through AddDebugLine.
    TDebugSink DebugSink();
    TLogHandler LogHandler();
    void ShowCounters();

    // Start-up steps (uMainStartup.cpp).
    void LoadSettings();
    void ApplySettings();
    void LoadRepository();
    void LoadSavedNodes();
    QString SaveSettingsFile();
    QString SaveNodeFile();
    bool AskToSaveAgain(const QStringList& failures);
    // Empty: logging goes on.
    void ShowLoggingStopped(const std::string& reason, const std::string& line);

    // The history of the traffic and the charts over it (uMainHistory.cpp).
    void OpenHistory();
    // Where the history lies, the file or the server; empty while it is off.
    QString HistoryLocation() const;
    std::optional<THistoryTarget> HistoryTarget() const;
    void CloseHistory();
    void OpenChart(uint8_t nodeID, uint8_t sensorID, bool addToOpenChart);

    void CreateUpdateCheck();
    void UpdateCheckDone();

    // Gateway links and relay (uMainLinks.cpp).
    void BindLinkHandlers();
    // Opens the gateway link once the broker's password, if one is needed, is known.
    void ConnectGateway();
    void ApplyRelayAllowList();

    // Long-lived objects.
    TProgramFiles Files;
    TAppSettings Settings;
    std::string BuildText;
    TCompanionWindows Companions;
    TImageList imlMain;
    std::unique_ptr<TZARMessage> Event;
    std::unique_ptr<TGatewayConnection> Connection;
    std::unique_ptr<TRelayServer> GWModePort;
    TSecretStore* Secrets = nullptr;
    // Counts the user's connects and disconnects, so a password that arrives late opens nothing
    // the user has since closed.
    quint64 ConnectRequest = 0;
    std::unique_ptr<TZarnet> Zarnet;
    std::unique_ptr<TNodeFile> NodeFile;
    std::unique_ptr<TLogging> Logging;
    std::unique_ptr<TFirmwareRepository> Repository;
    std::unique_ptr<TSoftwareUpdate> SoftwareUpdate;
    QTimer* timUpdateCheck = nullptr;
    // The recorder writes to the store and reads it for its charts: it goes first.
    std::unique_ptr<THistoryStore> HistoryStore;
    std::unique_ptr<THistoryRecorder> HistoryRecorder;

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
    bool CountersDue = false;
    bool AskBeforeClosing = true; // false once the session ends under the window
};
