#include "ui/uMain.h"

#include "app/uLogging.h"
#include "app/uSoftwareUpdate.h"
#include "core/uZarnetCore.h"
#include "firmware/uFirmwareRepository.h"
#include "transport/uRelayServer.h"
#include "transport/uSerialLink.h"
#include "transport/uTCPLink.h"
#include "ui/uNodesGridModel.h"
#include "ui/uQtText.h"
#include "ui/uTrafficView.h"

#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QSplitter>
#include <QTabWidget>
#include <QVBoxLayout>
#include <algorithm>

TProgramFiles TProgramFiles::Default() {
    TProgramFiles files;
    files.ProgramFolder = QCoreApplication::applicationDirPath();
    const QString program = QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName();
    files.IniFile = QDir(files.ProgramFolder).filePath(program + ".ini");
    files.NodeFile = QStringLiteral("Zarnet.xml");
    return files;
}

TfrmMain::TfrmMain(const TProgramFiles& files, QWidget* parent) : QMainWindow(parent), Files(files) {
    FormCreate();
    // Wired after start-up has filled the lists, so filling them runs no handler.
    ConnectSendPanel();
}

void TfrmMain::CreateControls() {
    // The window's sizes are laid out for a compact 8-point text.
    QFont compact = font();
    compact.setPointSize(8);
    setFont(compact);
    CreateToolbar();
    CreateStatusBar();

    splMain = new QSplitter(Qt::Horizontal, this);
    splMain->setHandleWidth(5);
    splMain->setChildrenCollapsible(false);
    splMain->addWidget(CreateNavigator());
    pnlMain = new QWidget(splMain);
    auto* mainLayout = new QVBoxLayout(pnlMain);
    mainLayout->setContentsMargins(0, 0, 0, 0);
    mainLayout->setSpacing(0);
    mainLayout->addWidget(CreateMessagePages(), 1);
    mainLayout->addWidget(CreateSendPanel());
    splMain->addWidget(pnlMain);
    splMain->setStretchFactor(0, 0);
    splMain->setStretchFactor(1, 1);
    splMain->setSizes({226, 1072 - 226});
    setCentralWidget(splMain);
    CentreOnScreen();
    CreateNodeMenus();
    ConnectLinkEvents();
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

void TfrmMain::HandleCoreEvent() {
    TZARMessage& record = *Event;
    const TZARTelegram* telegram = record.Telegram;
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
        if (tbRXonly->isChecked())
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
    if (tbLogging->isChecked() && Logging)
        Logging->WriteLine(0, category, text);
}

void TfrmMain::CreateLinks() {
    SerialPort = std::make_unique<TSerialLink>();
    TCPPort = std::make_unique<TTCPLink>();
    GWModePort = std::make_unique<TRelayServer>();
}

void TfrmMain::SendToGateway(const std::string& text) {
    AddDebugLine(nullptr, "TX", text);
    WriteToGateway(text + "\n");
}

void TfrmMain::UpdateCounters() {
    sbPanel1->setText(QStringLiteral("R:%1 | S:%2 | E:%3 | P:%4")
                          .arg(Zarnet->RxCount)
                          .arg(Zarnet->TxCount)
                          .arg(Zarnet->ErrorCount)
                          .arg(Zarnet->Triggers.size()));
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
