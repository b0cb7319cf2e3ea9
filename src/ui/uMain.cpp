/*
 * Builds the main window from its parts and routes events between them and the controller. User
 * actions reach the window's handlers through BindHandlers, and the controller's signals reach the
 * show methods through BindController, so the parts must exist before either kind of event comes.
 * Telegrams go to the registered observers in the order they were added, and the counters follow
 * at most once per turn of the event loop. Log lines make a round trip: a part writes to its debug
 * sink, the line goes to the controller, and the grid gets its row when the controller signals it.
 */
#include "ui/uMain.h"

#include "controller/uController.h"
#include "controller/uHistoryRecorder.h"
#include "core/uZarnetCore.h"
#include "services/uSecretStore.h"
#include "ui/uChartWindows.h"
#include "ui/uNodeMenus.h"
#include "ui/uNodeNavigator.h"
#include "ui/uNodePresenter.h"
#include "ui/uNodeSelection.h"
#include "ui/uNodesGridModel.h"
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

TfrmMain::TfrmMain(const TProgramFiles& files, QWidget* parent) : QMainWindow(parent) {
    // A child, so its timers are found among the window's, but destroyed by the window itself.
    NetworkController = std::make_unique<TController>(files, TControllerLinks{}, this);
    Secrets = new TSecretStore(QStringLiteral("ZARController"), this);
    // BindHandlers dereferences the navigator, traffic view, send panel and menus, so they have to
    // be built by the time this returns.
    FormCreate();
    // Bound after start-up has set the controls, so setting them runs no handler.
    BindHandlers();
}

TfrmMain::~TfrmMain() {
    // Runs in the destructor's body, while all of the window's members still exist.
    FormDestroy();
}

void TfrmMain::closeEvent(QCloseEvent* event) {
    // A refusal ignores the event, which keeps the window open, and FormClose is not reached. So
    // FormClose runs only for a close that really goes ahead.
    if (!FormCloseQuery()) {
        event->ignore();
        return;
    }
    FormClose();
    event->accept();
}

TZarnet& TfrmMain::Core() const {
    // This and the getters below hold nothing of their own; the references they give are valid as
    // long as the controller, which the window owns.
    return NetworkController->Core();
}

const TAppSettings& TfrmMain::AppSettings() const {
    return NetworkController->Settings();
}

TFirmwareRepository& TfrmMain::FirmwareRepository() const {
    return NetworkController->Repository();
}

TGatewayConnection& TfrmMain::Gateway() const {
    return NetworkController->Gateway();
}

TRelayServer& TfrmMain::Relay() const {
    // The controller gives a pointer here, unlike its other getters, so this may be called only
    // while a relay server exists.
    return *NetworkController->Relay();
}

TSoftwareUpdate& TfrmMain::UpdateChecker() const {
    return NetworkController->UpdateChecker();
}

THistoryStore& TfrmMain::History() const {
    return NetworkController->History();
}

// The order of creation matters: the send panel takes the selection, the window parts take
// references to the navigator, traffic view, send panel and selection, and the presenter and menus
// are built from those parts. Moving a part below its first user would dereference a null pointer.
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
    // Closing the widget sends a close event, so closeEvent and its question run for the shortcut
    // too.
    connect(quit, &QAction::triggered, this, &QWidget::close);
    Status = TMainStatusBar::Create(*this);
    TController& controller = *NetworkController;
    Selection = std::make_unique<TNodeSelection>(controller.Core());
    Navigator = new TNodeNavigator(imlMain, this);
    Traffic = new TTrafficView(controller.Core(), controller.Settings(), imlMain, DebugSink(), this);
    Traffic->SetHistory(&controller.History());
    // Registered first, so the grids show a telegram before any observer added later sees it.
    AddTelegramObserver(Traffic);
    // Before start-up, whose errors the hidden debug list must not swallow.
    connect(Traffic, &TTrafficView::UnseenError, Status.Notice, &TStatusNotice::ShowUnseenError);
    connect(Traffic, &TTrafficView::DebugListOpened, Status.Notice, &TStatusNotice::ErrorsSeen);
    connect(Status.Notice, &TStatusNotice::ErrorClicked, Traffic, &TTrafficView::ShowDebugList);
    ChartWindows = std::make_unique<TChartWindows>(controller.History(), this);
    // The panel gets a callback instead of the window itself, so it can have the counters
    // refreshed without knowing TfrmMain.
    SendPanel = new TSendPanel(
        controller.Core(), *Selection, [this] { UpdateCounters(); }, this);
    const TWindowParts parts{controller, controller.Core(), *Navigator, *Traffic,
                             *SendPanel, *Selection,        Companions, DebugSink()};
    Presenter = std::make_unique<TNodePresenter>(parts);
    // The menus take the presenter by reference, so it has to be created on the line before.
    Menus = std::make_unique<TNodeMenus>(parts, *Presenter, controller.Repository(), imlMain, this);

    splMain = new QSplitter(Qt::Horizontal, this);
    splMain->setHandleWidth(5);
    // Neither side can be dragged down to nothing, so the navigator cannot vanish by accident.
    splMain->setChildrenCollapsible(false);
    splMain->addWidget(Navigator);
    pnlMain = new QWidget(splMain);
    auto* mainLayout = new QVBoxLayout(pnlMain);
    mainLayout->setContentsMargins(0, 0, 0, 0);
    mainLayout->setSpacing(0);
    // The stretch of 1 gives the traffic view all spare height; the send panel keeps the height it
    // needs.
    mainLayout->addWidget(Traffic, 1);
    mainLayout->addWidget(SendPanel);
    splMain->addWidget(pnlMain);
    // With factors 0 and 1, widening the window widens the traffic side and leaves the navigator
    // as it is.
    splMain->setStretchFactor(0, 0);
    splMain->setStretchFactor(1, 1);
    // The starting widths, 226 and 846, add up to the window's width of 1072 set below.
    splMain->setSizes({226, 1072 - 226});
    setCentralWidget(splMain);
    resize(1072, 646);
}

// Each sink captures the window by pointer, so whoever holds one must not call it after the window
// is gone.
TDebugSink TfrmMain::DebugSink() {
    return [this](const std::string& category, const std::string& text) {
        AddDebugLine(nullptr, category, text);
    };
}

void TfrmMain::CentreOnScreen() {
    // Without a screen the window stays where it is.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        // The frame includes the title bar and borders, and move() also places the frame, so the
        // whole window is centred and not just its content. The available area leaves out task
        // bars and docks.
        QRect frame = frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
}

// The form's bindings: every control's event reaches its handler here, which hands it on.
void TfrmMain::BindHandlers() {
    // Pairs an action's object name with its handler. The names are plain text that the compiler
    // cannot check: renaming an action means changing its entry here too. The two can differ, as
    // with MenuItem2, which adds a node.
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
    // Uses toggled, not triggered, so the traffic view also follows when code changes the switch
    // and not just when the user clicks it.
    connect(Toolbar.tbScrolling, &QAction::toggled, Traffic, &TTrafficView::SetScrolling);

    connect(Navigator->NodeTree(), &QTreeWidget::itemClicked, this, &TfrmMain::tvNodesClick);
    connect(Navigator->NodeTree(), &QTreeWidget::itemDoubleClicked, this, &TfrmMain::tvNodesDblClick);
    // Qt sends this signal only for a widget whose context menu policy is CustomContextMenu.
    connect(Navigator->NodeTree(), &QWidget::customContextMenuRequested, this,
            &TfrmMain::tvNodesContextPopup);
    connect(Navigator->RoutingTree(), &QWidget::customContextMenuRequested, this,
            &TfrmMain::tvRoutingContextPopup);
    connect(Traffic->NodesGrid(), &TStringGrid::Click, this, &TfrmMain::sgNodesClick);
    connect(Traffic->NodesGrid(), &QAbstractItemView::doubleClicked, this, &TfrmMain::sgNodesDblClick);
    // The Nodes grid offers the node menu too.
    connect(Traffic->NodesGrid(), &QWidget::customContextMenuRequested, this,
            [this](const QPoint& position) { Menus->sgNodesContextPopup(position); });
    // Sent just before the menu appears, so the handler runs before the user sees the entries.
    connect(Menus->NodeMenu(), &QMenu::aboutToShow, this, &TfrmMain::pumNodesPopup);
    // One connection on the menu serves all its entries, whenever they are added; the handler is
    // told which action was chosen.
    connect(Menus->FirmwareMenu(), &QMenu::triggered, this, &TfrmMain::AssignFirmwareClick);

    // This signal also comes when code changes the selected type, not only when the user does.
    connect(SendPanel->TypeList(), &QComboBox::currentIndexChanged, this, &TfrmMain::cbMsgTypeChange);
    connect(SendPanel->SendButton(), &QPushButton::clicked, this, &TfrmMain::btSendClick);
    // returnPressed comes for both Return and the keypad's Enter, and the handler is given
    // Key_Return for either.
    for (QLineEdit* edit : SendPanel->EnterFields())
        connect(edit, &QLineEdit::returnPressed, this, [this] { edPayloadKeyDown(Qt::Key_Return); });
}

void TfrmMain::SetCompanions(const TCompanionWindows& windows) {
    Companions = windows;
    // The information window is optional. It gets the statistics pointer as it stands at this
    // call, which is null until the statistics object has been created.
    if (Companions.Info)
        Companions.Info->SetStatistics(InfoStatistics);
}

// Turns the controller's signals into calls on the window. Where a signal carries a whole telegram
// but the view needs only the node or sensor, a small lambda picks it out. What the controller
// signals before this runs does not reach the window.
void TfrmMain::BindController() {
    TController* controller = NetworkController.get();
    connect(controller, &TController::LogLine, this,
            [this](TLogSource, const std::string& category, const std::string& text) {
                ShowDebugLine(category, text);
            });
    connect(controller, &TController::TelegramReceived, this, &TfrmMain::ShowReceivedTelegram);
    connect(controller, &TController::TelegramSent, this, &TfrmMain::ShowSentTelegram);
    connect(controller, &TController::CountersChanged, this, &TfrmMain::UpdateCounters);
    connect(controller, &TController::NodeAdded, this, &TfrmMain::ShowNewNode);
    connect(controller, &TController::SensorAdded, this, &TfrmMain::ShowNewChild);
    connect(controller, &TController::ParentChanged, this, &TfrmMain::ShowRouteChange);
    connect(controller, &TController::NodeChanged, this,
            [this](const TZARTelegram& telegram) { ShowNodeChanged(telegram.Node); });
    connect(controller, &TController::ChildPresented, this,
            [this](const TZARTelegram& telegram) { ShowChildChanged(telegram.Node, telegram.Sensor); });
    connect(controller, &TController::NodeBooting, this,
            [this](const TZARTelegram& telegram) { ShowNodeBooting(telegram.Node); });
    connect(controller, &TController::UpdateStarted, this,
            [this](const TZARTelegram& telegram) { ShowUpdateStarted(telegram.Node); });
    connect(controller, &TController::LinkStatusChanged, this, &TfrmMain::ShowLinkStatus);
    connect(controller, &TController::BridgeStatusChanged, this, &TfrmMain::ShowBridgeStatus);
    connect(controller, &TController::CannotConnect, this, &TfrmMain::GatewayCannotConnect);
    connect(controller, &TController::SettingsChanged, this, &TfrmMain::ShowSettings);
    connect(controller, &TController::LoggingStopped, this, &TfrmMain::ShowLoggingStopped);
    connect(controller, &TController::UpdateAvailable, this, &TfrmMain::ShowUpdateAvailable);
    // A plain callback and not a signal: each row the recorder reports goes to the open charts, so
    // ChartWindows must exist before the first row comes.
    controller->Recorder().SetRowHandler([this](const THistoryRow& row) { ChartWindows->Append(row); });
}

void TfrmMain::AddDebugLine(TBaseClass*, const std::string& category, const std::string& message) {
    // Adds no row itself. The line goes to the controller, and ShowDebugLine adds the row when
    // LogLine arrives, so lines from the window's parts and from the controller take the same
    // path.
    NetworkController->Log(category, message);
}

// The grid half of the program's log; the controller writes the file.
void TfrmMain::ShowDebugLine(const std::string& category, const std::string& text) {
    Traffic->AddDebugRow(category, text, Now());
}

// A flood changes the counters with every line; the panel takes them once the turn of the event
// loop is done, so the window lays out its status bar once a turn, not once a line.
void TfrmMain::UpdateCounters() {
    // If 500 telegrams arrive in one turn, the first call queues ShowCounters and the other 499
    // return here.
    if (CountersDue)
        return;
    CountersDue = true;
    // The queued connection matters: a direct call would update the label within the same turn,
    // once for each change.
    QMetaObject::invokeMethod(this, &TfrmMain::ShowCounters, Qt::QueuedConnection);
}

void TfrmMain::ShowCounters() {
    // Cleared on entry, so a change from here on queues a new update. The numbers are read now,
    // not when the update was queued, so the panel shows the latest.
    CountersDue = false;
    Status.sbPanel1->setText(QStringLiteral("R:%1 | S:%2 | E:%3 | P:%4")
                                 .arg(Core().RxCount)
                                 .arg(Core().TxCount)
                                 .arg(Core().ErrorCount)
                                 .arg(Core().Triggers.size()));
}

TNode* TfrmMain::SelectedNode() const {
    // The selection is kept in TNodeSelection alone; the window stores no copy that could fall out
    // of step with it.
    return Selection->Node();
}

TSensor* TfrmMain::SelectedSensor() const {
    return Selection->Sensor();
}

TZarnet* TfrmMain::SelectedRoot() const {
    return Selection->Root();
}

QTreeWidgetItem* TfrmMain::SelectedTreeItem() const {
    // The tree item is looked up at each call, so no pointer to a row that has since been removed
    // is kept here.
    return Navigator->NodeTree()->Find(Selection->TreeItem());
}

TNode* TfrmMain::RoutingNode() const {
    return Selection->RoutingNode();
}

void TfrmMain::AddTelegramObserver(TTelegramObserver* observer) {
    // The list does not own its observers, so one must be removed before it is destroyed. There is
    // no check for duplicates: an observer added twice gets each telegram twice. Neither adding
    // nor removing may happen from within an observer's own call, as the loops below walk this
    // list.
    TelegramObservers.push_back(observer);
}

void TfrmMain::RemoveTelegramObserver(TTelegramObserver* observer) {
    // Removes every entry of the observer; one that was never added changes nothing.
    std::erase(TelegramObservers, observer);
}

void TfrmMain::ShowReceivedTelegram(const TZARTelegram& telegram) {
    // The core read the clock as it took the line in.
    const TDateTime now = telegram.Timestamp != 0 ? telegram.Timestamp : Now();
    // All observers get the same time, so a telegram carries one time wherever it is shown or
    // kept.
    for (TTelegramObserver* observer : TelegramObservers)
        observer->TelegramReceived(telegram, now);
    UpdateCounters();
}

void TfrmMain::ShowSentTelegram(const TZARTelegram& telegram, bool written) {
    // Read once before the loop, so the observers agree on the time. A telegram that did not reach
    // the gateway is passed on too, with written false, and each observer decides what to do with
    // it.
    const TDateTime now = Now();
    for (TTelegramObserver* observer : TelegramObservers)
        observer->TelegramSent(telegram, now, written);
    UpdateCounters();
}

void TfrmMain::AddTelegramRow(TTelegramGrid grid, bool scroll, bool received, const TZARTelegram& telegram) {
    // Adds a row to one grid directly, past the observers and the counters. It is stamped with the
    // present time, not with the telegram's own timestamp.
    Traffic->AddTelegramRow(grid, scroll, received ? THistoryDirection::Received : THistoryDirection::Sent,
                            telegram, Now());
}

void TfrmMain::UpdateNodesGridRow(const TZARTelegram& telegram) {
    Traffic->UpdateNodesGridRow(telegram);
}

void TfrmMain::AddGatewayDebugRow(bool scroll, const TZARTelegram& telegram) {
    Traffic->AddGatewayDebugRow(scroll, telegram, Now());
}

int TfrmMain::sgNodesCompareCells(const QString& a, const QString& b) {
    // Uses the Nodes grid model's own comparison, so the order has a single definition.
    return TNodesGridModel::CompareKeys(a, b);
}

// This and the next three handlers exist so the table in BindHandlers can name a window method for
// each action; the work is done by the traffic view, which owns the grids.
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
