#include "ui/uMain.h"

#include "app/uLogging.h"
#include "app/uSecretStore.h"
#include "app/uSoftwareUpdate.h"
#include "controller/uHealthMonitor.h"
#include "controller/uNodeStatistics.h"
#include "core/uNodeFile.h"
#include "core/uZarnetCore.h"
#include "firmware/uFirmwareRepository.h"
#include "history/uHistoryStore.h"
#include "transport/uGatewayConnection.h"
#include "transport/uRelayServer.h"
#include "ui/uHistoryRecorder.h"
#include "ui/uNodeMenus.h"
#include "ui/uNodeNavigator.h"
#include "ui/uNodePresenter.h"
#include "ui/uNodeSelection.h"
#include "ui/uNodesGridModel.h"
#include "ui/uQtText.h"
#include "ui/uSendPanel.h"
#include "ui/uStringGrid.h"
#include "ui/uTrafficView.h"
#include "ui/ufrmInfo.h"

#include <QAction>
#include <QCloseEvent>
#include <QComboBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QSplitter>
#include <QVBoxLayout>
#include <algorithm>

TfrmMain::TfrmMain(const TProgramFiles& files, QWidget* parent) : QMainWindow(parent), Files(files) {
    FormCreate();
    // Bound after start-up has set the controls, so setting them runs no handler.
    BindHandlers();
}

TfrmMain::~TfrmMain() {
    FormDestroy();
}

void TfrmMain::closeEvent(QCloseEvent* event) {
    if (!FormCloseQuery()) {
        event->ignore();
        return;
    }
    FormClose();
    event->accept();
}

// The event record, the links and the core, which takes over the links' receive events.
void TfrmMain::CreateCore() {
    Event = std::make_unique<TZARMessage>();
    Connection = std::make_unique<TGatewayConnection>();
    GWModePort = std::make_unique<TRelayServer>();
    Secrets = new TSecretStore(QStringLiteral("ZARController"), this);
    Zarnet = std::make_unique<TZarnet>(Connection.get(), nullptr, GWModePort.get());
    Zarnet->Event = Event.get();
    Zarnet->OnEvent = [this] { HandleCoreEvent(); };
    NodeFile = std::make_unique<TNodeFile>(*Zarnet);
    Repository = std::make_unique<TFirmwareRepository>();
    Selection = std::make_unique<TNodeSelection>(*Zarnet);
    HistoryStore = std::make_unique<THistoryStore>();
    HistoryStore->OnLog = LogHandler();
}

void TfrmMain::CreateParts() {
    // The window's sizes are laid out for a compact 8-point text.
    QFont compact = font();
    compact.setPointSize(8);
    setFont(compact);
    Toolbar = TMainToolbar::Create(*this, imlMain);
    // Ctrl+Q closes as the window's close button does, through the close confirmation.
    auto* quit = new QAction(this);
    quit->setObjectName(QStringLiteral("acQuit"));
    quit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    addAction(quit);
    connect(quit, &QAction::triggered, this, &QWidget::close);
    Status = TMainStatusBar::Create(*this);
    Navigator = new TNodeNavigator(imlMain, this);
    Traffic = new TTrafficView(*Zarnet, Settings, imlMain, DebugSink(), this);
    Traffic->SetHistory(HistoryStore.get());
    AddTelegramObserver(Traffic);
    // After the grids: a chart takes a reading once the grids show it.
    HistoryRecorder = std::make_unique<THistoryRecorder>(*HistoryStore, this);
    AddTelegramObserver(HistoryRecorder.get());
    SendPanel = new TSendPanel(
        *Zarnet, *Selection, [this] { UpdateCounters(); }, this);
    const TWindowParts parts{
        *Zarnet,    *Navigator, *Traffic,    *SendPanel,
        *Selection, Companions, DebugSink(), [this](uint8_t node) { ForgetNodeActivity(node); }};
    Presenter = std::make_unique<TNodePresenter>(parts, Settings, *Repository);
    Menus = std::make_unique<TNodeMenus>(parts, *Presenter, *Repository, imlMain, this);

    splMain = new QSplitter(Qt::Horizontal, this);
    splMain->setHandleWidth(5);
    splMain->setChildrenCollapsible(false);
    splMain->addWidget(Navigator);
    pnlMain = new QWidget(splMain);
    auto* mainLayout = new QVBoxLayout(pnlMain);
    mainLayout->setContentsMargins(0, 0, 0, 0);
    mainLayout->setSpacing(0);
    mainLayout->addWidget(Traffic, 1);
    mainLayout->addWidget(SendPanel);
    splMain->addWidget(pnlMain);
    splMain->setStretchFactor(0, 0);
    splMain->setStretchFactor(1, 1);
    splMain->setSizes({226, 1072 - 226});
    setCentralWidget(splMain);
    resize(1072, 646);
}

TDebugSink TfrmMain::DebugSink() {
    return [this](const std::string& category, const std::string& text) {
        AddDebugLine(nullptr, category, text);
    };
}

TLogHandler TfrmMain::LogHandler() {
    return [this](TBaseClass* sender, const std::string& category, const std::string& text) {
        AddDebugLine(sender, category, text);
    };
}

void TfrmMain::CentreOnScreen() {
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect frame = frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
}

// The form's bindings: every control's event reaches its handler here, which hands it on.
void TfrmMain::BindHandlers() {
    const std::pair<const char*, void (TfrmMain::*)()> clicks[] = {
        {"tbConnect", &TfrmMain::tbConnectClick},
        {"tbSettings", &TfrmMain::tbSettingsClick},
        {"tbLogging", &TfrmMain::tbLoggingClick},
        {"tbAutoID", &TfrmMain::tbAutoIDClick},
        {"tbAutoFW", &TfrmMain::tbAutoFWClick},
        {"tbDiscover", &TfrmMain::tbDiscoverClick},
        {"tbRXonly", &TfrmMain::tbRXonlyClick},
        {"tbGatewayMode", &TfrmMain::tbGatewayModeClick},
        {"tbReloadRepository", &TfrmMain::tbReloadRepositoryClick},
        {"tbUpdateSoftware", &TfrmMain::tbUpdateSoftwareClick},
        {"ToolButton1", &TfrmMain::ToolButton1Click},
        {"tbAbout", &TfrmMain::tbAboutClick},
        {"MenuItem1", &TfrmMain::MenuItem1Click},
        {"MenuItem4", &TfrmMain::MenuItem4Click},
        {"MenuItem11", &TfrmMain::MenuItem11Click},
        {"miClearDebugMemo", &TfrmMain::miClearDebugMemoClick},
        {"miInfo", &TfrmMain::miInfoClick},
        {"miRebootNode", &TfrmMain::miRebootNodeClick},
        {"miRegistrationTrue", &TfrmMain::miRegistrationTrueClick},
        {"miRegistrationFalse", &TfrmMain::miRegistrationFalseClick},
        {"miDebugFrequency", &TfrmMain::miDebugFrequencyClick},
        {"miDebugVoltage", &TfrmMain::miDebugVoltageClick},
        {"miDebugFreeMemory", &TfrmMain::miDebugFreeMemoryClick},
        {"miDebugRoutingTable", &TfrmMain::miDebugRoutingTableClick},
        {"miDebugClearEEPROM", &TfrmMain::miDebugClearEEPROMClick},
        {"MenuItem2", &TfrmMain::miAddNodeClick},
        {"miAddNodeFixID", &TfrmMain::miAddNodeFixIDClick},
        {"miDeleteNode", &TfrmMain::miDeleteNodeClick},
        {"miAddSensor", &TfrmMain::miAddSensorClick},
        {"miDeleteSensor", &TfrmMain::miDeleteSensorClick},
        {"miZARBootloader", &TfrmMain::miZARBootloaderClick},
        {"miBatteryPowered", &TfrmMain::miBatteryPoweredClick},
        {"miFennickBoard", &TfrmMain::miFennickBoardClick},
        {"miClearEEPROM", &TfrmMain::miClearEEPROMClick},
        {"miReassignID", &TfrmMain::miReassignIDClick},
        {"miReassignParentID", &TfrmMain::miReassignParentIDClick},
        {"miRequestPresentation", &TfrmMain::miRequestPresentationClick},
        {"miHeartbeat", &TfrmMain::miHeartbeatClick},
        {"miChart", &TfrmMain::miChartClick},
        {"miAddToChart", &TfrmMain::miAddToChartClick},
        {"miRouteReboot", &TfrmMain::miRouteRebootClick},
        {"miClearRoutingTable", &TfrmMain::miClearRoutingTableClick},
        {"miRoutingRefresh", &TfrmMain::miRoutingRefreshClick},
    };
    for (const auto& [name, handler] : clicks)
        connect(findChild<QAction*>(QLatin1String(name)), &QAction::triggered, this, handler);
    connect(Toolbar.tbScrolling, &QAction::toggled, Traffic, &TTrafficView::SetScrolling);

    connect(Navigator->NodeTree(), &QTreeWidget::itemClicked, this, &TfrmMain::tvNodesClick);
    connect(Navigator->NodeTree(), &QTreeWidget::itemDoubleClicked, this, &TfrmMain::tvNodesDblClick);
    connect(Navigator->NodeTree(), &QWidget::customContextMenuRequested, this,
            &TfrmMain::tvNodesContextPopup);
    connect(Navigator->RoutingTree(), &QWidget::customContextMenuRequested, this,
            &TfrmMain::tvRoutingContextPopup);
    connect(Traffic->NodesGrid(), &TStringGrid::Click, this, &TfrmMain::sgNodesClick);
    connect(Traffic->NodesGrid(), &QAbstractItemView::doubleClicked, this, &TfrmMain::sgNodesDblClick);
    // The Nodes grid offers the node menu too.
    connect(Traffic->NodesGrid(), &QWidget::customContextMenuRequested, this,
            [this](const QPoint& position) { Menus->sgNodesContextPopup(position); });
    connect(Menus->NodeMenu(), &QMenu::aboutToShow, this, &TfrmMain::pumNodesPopup);
    connect(Menus->FirmwareMenu(), &QMenu::triggered, this, &TfrmMain::AssignFirmwareClick);

    connect(SendPanel->TypeList(), &QComboBox::currentIndexChanged, this, &TfrmMain::cbMsgTypeChange);
    connect(SendPanel->SendButton(), &QPushButton::clicked, this, &TfrmMain::btSendClick);
    for (QLineEdit* edit : SendPanel->EnterFields())
        connect(edit, &QLineEdit::returnPressed, this, [this] { edPayloadKeyDown(Qt::Key_Return); });
    BindLinkHandlers();
}

void TfrmMain::SetCompanions(const TCompanionWindows& windows) {
    Companions = windows;
    if (Companions.Info)
        Companions.Info->SetStatistics(InfoStatistics);
}

void TfrmMain::HandleCoreEvent() {
    TZARMessage& record = *Event;
    const TZARTelegram* telegram = record.Telegram;
    WatchNetwork(record);
    switch (record.Kind) {
    case ZM_IDLE:
        AddDebugLine(static_cast<TBaseClass*>(record.Sender), "UNDEFINED", record.Text);
        break;
    case ZM_LOG:
        AddDebugLine(static_cast<TBaseClass*>(record.Sender), record.Category, record.Text);
        // A rejected line raises the counters without a telegram event to show them.
        if (record.Category == "ERROR")
            UpdateCounters();
        break;
    case ZM_TRANSMITTED:
        if (telegram)
            ShowSentTelegram(*telegram);
        break;
    case ZM_RECEIVED:
        if (telegram)
            ShowReceivedTelegram(*telegram);
        break;
    case ZM_TRANSMIT:
        if (Toolbar.tbRXonly->isChecked())
            AddDebugLine(nullptr, "!TX", record.Text);
        else
            SendToGateway(record.Text);
        break;
    case ZM_RELAY_INPUT:
        AddDebugLine(nullptr, "FWD", record.Text);
        SendToGateway(record.Text);
        break;
    case ZM_NODE_CHANGED:
        if (telegram)
            ShowNodeChanged(telegram->Node);
        break;
    case ZM_UPDATE_STARTED:
        if (telegram)
            ShowUpdateStarted(telegram->Node);
        break;
    case ZM_PRESENTATION:
        if (telegram)
            ShowChildChanged(telegram->Node, telegram->Sensor);
        break;
    case ZM_FIRMWARE_CONFIG_REQUEST:
        if (telegram)
            ShowNodeBooting(telegram->Node);
        break;
    case ZM_NODE_ADDED:
        ShowNewNode(record.Node);
        break;
    case ZM_SENSOR_ADDED:
        ShowNewChild(record.Node, record.Sensor);
        break;
    case ZM_PARENT_CHANGED:
        ShowRouteChange(record.Node);
        break;
    default:
        break;
    }
    record.Clear();
}

void TfrmMain::AddDebugLine(TBaseClass*, const std::string& category, const std::string& message) {
    std::string text = message;
    text.erase(std::remove(text.begin(), text.end(), '\n'), text.end());
    Traffic->AddDebugRow(category, text, Now());
    if (Toolbar.tbLogging->isChecked() && Logging)
        Logging->WriteLine(0, category, text);
}

void TfrmMain::SendToGateway(const std::string& text) {
    AddDebugLine(nullptr, "TX", text);
    Connection->Write(text + "\n");
}

// A flood changes the counters with every line; the panel takes them once the turn of the event
// loop is done, so the window lays out its status bar once a turn, not once a line.
void TfrmMain::UpdateCounters() {
    if (CountersDue)
        return;
    CountersDue = true;
    QMetaObject::invokeMethod(this, &TfrmMain::ShowCounters, Qt::QueuedConnection);
}

void TfrmMain::ShowCounters() {
    CountersDue = false;
    Status.sbPanel1->setText(QStringLiteral("R:%1 | S:%2 | E:%3 | P:%4")
                                 .arg(Zarnet->RxCount)
                                 .arg(Zarnet->TxCount)
                                 .arg(Zarnet->ErrorCount)
                                 .arg(Zarnet->Triggers.size()));
}

TNode* TfrmMain::SelectedNode() const {
    return Selection->Node();
}

TSensor* TfrmMain::SelectedSensor() const {
    return Selection->Sensor();
}

TZarnet* TfrmMain::SelectedRoot() const {
    return Selection->Root();
}

QTreeWidgetItem* TfrmMain::SelectedTreeItem() const {
    return Navigator->NodeTree()->Find(Selection->TreeItem());
}

TNode* TfrmMain::RoutingNode() const {
    return Selection->RoutingNode();
}

void TfrmMain::AddTelegramObserver(TTelegramObserver* observer) {
    TelegramObservers.push_back(observer);
}

void TfrmMain::RemoveTelegramObserver(TTelegramObserver* observer) {
    std::erase(TelegramObservers, observer);
}

void TfrmMain::ShowReceivedTelegram(const TZARTelegram& telegram) {
    const TDateTime now = Now();
    for (TTelegramObserver* observer : TelegramObservers)
        observer->TelegramReceived(telegram, now);
    UpdateCounters();
}

void TfrmMain::ShowSentTelegram(const TZARTelegram& telegram) {
    const TDateTime now = Now();
    for (TTelegramObserver* observer : TelegramObservers)
        observer->TelegramSent(telegram, now);
    UpdateCounters();
}

void TfrmMain::AddTelegramRow(TTelegramGrid grid, bool scroll, bool received, const TZARTelegram& telegram) {
    Traffic->AddTelegramRow(grid, scroll, received, telegram, Now());
}

void TfrmMain::UpdateNodesGridRow(const TZARTelegram& telegram) {
    Traffic->UpdateNodesGridRow(telegram);
}

void TfrmMain::AddGatewayDebugRow(bool scroll, const TZARTelegram& telegram) {
    Traffic->AddGatewayDebugRow(scroll, telegram, Now());
}

int TfrmMain::sgNodesCompareCells(const QString& a, const QString& b) {
    return TNodesGridModel::CompareKeys(a, b);
}

void TfrmMain::MenuItem1Click() {
    Traffic->MenuItem1Click();
}

void TfrmMain::MenuItem4Click() {
    Traffic->MenuItem4Click();
}

void TfrmMain::MenuItem11Click() {
    Traffic->MenuItem11Click();
}

void TfrmMain::miClearDebugMemoClick() {
    Traffic->miClearDebugMemoClick();
}
