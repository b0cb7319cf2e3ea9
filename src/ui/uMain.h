#pragma once

#include "app/uAppSettings.h"
#include "model/uClock.h"
#include "ui/uImageList.h"

#include <QMainWindow>
#include <QString>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QAction;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QSplitter;
class QStatusBar;
class QTabWidget;
class QTimer;
class QToolBar;
class QTreeWidget;
class QTreeWidgetItem;
class QWidget;
class TBaseClass;
class TFirmware;
class TFirmwareRepository;
class TLogging;
class TNode;
class TNodeNavigator;
class TRelayServer;
class TSensor;
class TSerialLink;
class TSoftwareUpdate;
class TStringGrid;
class TTCPLink;
class TTelegramObserver;
class TTrafficView;
class TZARMessage;
class TZARTelegram;
class TZarnet;
class TfrmAbout;
enum class TTelegramGrid;
class TfrmID;
class TfrmInfo;
class TfrmSettings;

// Where the program keeps its files: settings, log and "Firmware" beside the program, the
// node file in the working directory.
struct TProgramFiles {
    QString ProgramFolder;
    QString IniFile;
    QString NodeFile;

    static TProgramFiles Default();
};

// The windows the main window opens; main() creates them after the main window.
struct TCompanionWindows {
    TfrmSettings* Settings = nullptr;
    TfrmAbout* About = nullptr;
    TfrmID* ID = nullptr;
    QWidget* Diagnosis = nullptr;
    TfrmInfo* Info = nullptr;
};

// The main window: consumer of the core's events, host of the grids, trees and send panel.
class TfrmMain : public QMainWindow {
    Q_OBJECT

public:
    explicit TfrmMain(const TProgramFiles& files, QWidget* parent = nullptr);
    ~TfrmMain() override;

    void SetCompanions(const TCompanionWindows& windows) { Companions = windows; }

    // Event channel and debug sink (uMain.cpp).
    void HandleCoreEvent();
    void AddDebugLine(TBaseClass* sender, const std::string& category, const std::string& message);
    void SendToGateway(const std::string& text);
    void UpdateCounters();

    // Traffic grids (uMain.cpp): the decoded telegrams go to every observer, the grids first.
    void AddTelegramObserver(TTelegramObserver* observer);
    void RemoveTelegramObserver(TTelegramObserver* observer);
    void ShowReceivedTelegram(const TZARTelegram& telegram);
    void ShowSentTelegram(const TZARTelegram& telegram);
    void AddTelegramRow(TTelegramGrid grid, bool scroll, bool received, const TZARTelegram& telegram);
    void UpdateNodesGridRow(const TZARTelegram& telegram);
    void AddGatewayDebugRow(bool scroll, const TZARTelegram& telegram);
    static int sgNodesCompareCells(const QString& a, const QString& b);
    void MenuItem1Click();
    void MenuItem4Click();
    void MenuItem11Click();
    void miClearDebugMemoClick();

    // Node tree and routing view (uMainTree.cpp).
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
    void tvNodesContextPopup(const QPoint& position);
    void sgNodesClick();
    static int tvNodesCompare(const QTreeWidgetItem* a, const QTreeWidgetItem* b);

    // Start-up, shutdown and the toolbar switches (uMainStartup.cpp).
    void FormCreate();
    bool FormCloseQuery();
    void FormClose();
    void FormDestroy();
    void tbAutoIDClick();
    void tbAutoFWClick();
    void tbRXonlyClick();
    void tbLoggingClick();
    void ToolButton1Click();

    // Gateway links, relay mode, settings and About dialogs, update check (uMainLinks.cpp).
    void tbConnectClick();
    void tbDiscoverClick();
    void TCPPortError(const QString& message);
    void SerialPortFailed(const QString& reason);
    void WriteToGateway(const std::string& line);
    void tbGatewayModeClick();
    void GWModePortAccept(const QString& address, quint16 port);
    void GWModePortClientDropped(const QString& address, quint16 port, qint64 backlog);
    void GWModePortClientRefused(const QString& address, quint16 port);
    void tbSettingsClick();
    void tbAboutClick();
    void timUpdateCheckTimer();
    void tbUpdateSoftwareClick();
    std::unique_ptr<TSoftwareUpdate> SoftwareUpdate;
    QTimer* timUpdateCheck = nullptr;

    // Node and routing menus (uMainMenus.cpp).
    void CreateNodeMenus();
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
    void miRouteRebootClick();
    void miClearRoutingTableClick();
    void miRoutingRefreshClick();

    // Send panel (uMainSend.cpp).
    void cbMsgTypeChange();
    void btSendClick();
    void edPayloadKeyDown(int key);

    // Long-lived objects.
    std::unique_ptr<TZARMessage> Event;
    std::unique_ptr<TZarnet> Zarnet;
    std::unique_ptr<TLogging> Logging;
    std::unique_ptr<TFirmwareRepository> Repository;
    std::unique_ptr<TSerialLink> SerialPort;
    std::unique_ptr<TTCPLink> TCPPort;
    std::unique_ptr<TRelayServer> GWModePort;
    TAppSettings Settings;
    TProgramFiles Files;
    std::string BuildText;
    TCompanionWindows Companions;
    TImageList imlMain;

    // Selection (non-owning).
    QTreeWidgetItem* SelectedTreeItem = nullptr;
    TZarnet* SelectedRoot = nullptr;
    TNode* SelectedNode = nullptr;
    TSensor* SelectedSensor = nullptr;

    // Toolbar.
    QToolBar* tbMain = nullptr;
    QAction* tbConnect = nullptr;
    QAction* tbSettings = nullptr;
    QAction* tbScrolling = nullptr;
    QAction* tbLogging = nullptr;
    QAction* tbAutoID = nullptr;
    QAction* tbAutoFW = nullptr;
    QAction* tbDiscover = nullptr;
    QAction* tbRXonly = nullptr;
    QAction* tbGatewayMode = nullptr;
    QAction* tbReloadRepository = nullptr;
    QAction* tbUpdateSoftware = nullptr;
    QAction* ToolButton1 = nullptr;
    QAction* tbAbout = nullptr;

    // Status bar panels.
    QStatusBar* sbMain = nullptr;
    QLabel* sbPanel0 = nullptr;
    QLabel* sbPanel1 = nullptr;
    QLabel* sbPanel2 = nullptr;

    // Navigator.
    TNodeNavigator* Navigator = nullptr;
    QMenu* pumNodes = nullptr;
    QMenu* pumRouting = nullptr;

    // Node menu, its submenus and the routing menu.
    QAction* miInfo = nullptr;
    QMenu* miFirmware = nullptr;
    QAction* miRebootNode = nullptr;
    QMenu* miRegistration = nullptr;
    QAction* miRegistrationTrue = nullptr;
    QAction* miRegistrationFalse = nullptr;
    QMenu* miDebugMessage = nullptr;
    QAction* miDebugFrequency = nullptr;
    QAction* miDebugVoltage = nullptr;
    QAction* miDebugFreeMemory = nullptr;
    QAction* miDebugRoutingTable = nullptr;
    QAction* miDebugClearEEPROM = nullptr;
    QMenu* miAddNode = nullptr;
    QAction* MenuItem2 = nullptr;
    QAction* miAddNodeFixID = nullptr;
    QAction* miDeleteNode = nullptr;
    QAction* miAddSensor = nullptr;
    QAction* miDeleteSensor = nullptr;
    QMenu* miSettings = nullptr;
    QAction* miZARBootloader = nullptr;
    QAction* miBatteryPowered = nullptr;
    QAction* miFennickBoard = nullptr;
    QMenu* miBootloaderCommands = nullptr;
    QAction* miClearEEPROM = nullptr;
    QAction* miReassignID = nullptr;
    QAction* miReassignParentID = nullptr;
    QAction* miRequestPresentation = nullptr;
    QAction* miHeartbeat = nullptr;
    QAction* miRouteReboot = nullptr;
    QAction* miClearRoutingTable = nullptr;
    QAction* miRoutingRefresh = nullptr;
    // The node of the routing item the routing menu was last opened for (non-owning).
    TNode* RoutingNode = nullptr;

    // Pages and grids.
    QSplitter* splMain = nullptr;
    QWidget* pnlMain = nullptr;
    TTrafficView* Traffic = nullptr;
    std::vector<TTelegramObserver*> TelegramObservers;

    // Send panel.
    QGroupBox* pnlSendMsg = nullptr;
    QLabel* lbDestNode = nullptr;
    QLineEdit* edDestNode = nullptr;
    QLabel* lbDestSensor = nullptr;
    QLineEdit* edDestSensor = nullptr;
    QLabel* lbMsgType = nullptr;
    QComboBox* cbMsgType = nullptr;
    QLabel* lbMsgSubType = nullptr;
    QComboBox* cbMsgSubType = nullptr;
    QLabel* lbACK = nullptr;
    QComboBox* cbACK = nullptr;
    QLabel* lbPayload = nullptr;
    QLineEdit* edPayload = nullptr;
    QLabel* lnMsgTrigger = nullptr;
    QComboBox* cbSendMode = nullptr;
    QPushButton* btSend = nullptr;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    // Layout (uMain.cpp, uMainLayout.cpp).
    void CreateControls();
    void CreateToolbar();
    QAction* AddToolButton(const QString& caption, const QString& hint, int image, bool check);
    void CreateStatusBar();
    QWidget* CreateNavigator();
    QWidget* CreateMessagePages();
    QWidget* CreateSendPanel();
    void CentreOnScreen();

    // Links and update check (uMainLinks.cpp).
    void ConnectLinkEvents();
    std::string OpenGatewayLink();
    std::string CloseGatewayLink();
    void ApplyLinkSettings();
    void CreateUpdateCheck();
    void UpdateCheckDone();
    bool GatewayStalled = false;

    // Start-up steps (uMainStartup.cpp).
    void LoadSettings();
    void ApplySettings();
    void LoadRepository();
    void FillMessageTypes();
    void LoadSavedNodes();
    QString SaveSettingsFile();
    QString SaveNodeFile();

    void CreateLinks();
    void ShowNodeInfo(TNode* node);
    void AssignFirmwareAtBoot(TNode& node);
    void BuildNodeTree();

    // Node commands' steps (uMainMenus.cpp) and the send panel's wiring (uMainSend.cpp).
    void RequestDebug(const char* request);
    void ShowMenuNode(TNode* node);
    void ForgetNode(TNode* node, const QTreeWidgetItem* item);
    void ClearNodeDisplay(TNode* node);
    void ClearDisplayAndReboot(TNode* node, bool bootloaderCommands);
    void ApplyBoardSetting(const QAction* item, bool TNode::*setting, bool TNode::*excluded,
                           const std::string& label);
    bool AskID(const QString& caption, int minID, int maxID, int& value);
    void AssignFirmware(TNode* node, TFirmware* image);
    void ConnectSendPanel();
};
