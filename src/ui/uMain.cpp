#include "ui/uMain.h"

#include "app/uDateText.h"
#include "app/uLogging.h"
#include "app/uSoftwareUpdate.h"
#include "core/uNodeFile.h"
#include "core/uZarnetCore.h"
#include "firmware/uFirmwareRepository.h"
#include "transport/uRelayServer.h"
#include "transport/uSerialLink.h"
#include "transport/uTCPLink.h"
#include "ui/uQtText.h"
#include "ui/uStringGrid.h"

#include <QAction>
#include <QCloseEvent>
#include <QLabel>
#include <QSplitter>
#include <QTabWidget>
#include <QVBoxLayout>
#include <algorithm>

namespace {

constexpr int DebugGridLimit = 500; // entries, the newest last

} // namespace

TfrmMain::TfrmMain(const TProgramFiles& files, QWidget* parent) : QMainWindow(parent), Files(files) {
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

    FormCreate();
    // Wired after start-up has filled the lists, so filling them runs no handler.
    ConnectSendPanel();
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
            ShowChildChanged(telegram->Sensor);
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

    if (pcMessages->isTabVisible(pcMessages->indexOf(tsDebug))) {
        // The view repaints once the event loop runs, never inside the trim and append.
        TGridModel* model = sgZARControllerDebug->Model();
        model->TrimTo(DebugGridLimit - 1);
        const int row = model->AppendRow({{GridTimestamp(Now()), ToQString(category), ToQString(text)}});
        sgZARControllerDebug->SetCurrentRow(row);
    }
    if (tbLogging->isChecked() && Logging)
        Logging->WriteLine(0, category, text);
}

void TfrmMain::CreateLinks() {
    SerialPort = std::make_unique<TSerialLink>();
    TCPPort = std::make_unique<TTCPLink>();
    GWModePort = std::make_unique<TRelayServer>();
    ConnectLinkEvents();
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
