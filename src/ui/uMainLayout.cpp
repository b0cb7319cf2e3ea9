// The main window's controls, their sizes, captions and start states.
#include "ui/uMain.h"
#include "ui/uNodeNavigator.h"
#include "ui/uStringGrid.h"
#include "ui/uTrafficView.h"

#include <QAction>
#include <QComboBox>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QSplitter>
#include <QStatusBar>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

constexpr int ToolButtonWidth = 70;
constexpr int ToolButtonHeight = 48;
constexpr int ToolBarHeight = 50;
constexpr int StatusBarHeight = 23;
constexpr int SendPanelHeight = 77;

// The send panel's places count from below the box's caption.
constexpr int SendPanelCaption = 8;

// A labelled control of the send panel: caption at 8, control at 24 pixels below the box's top.
template <typename TControl>
TControl* PlaceControl(QGroupBox* box, QLabel*& label, const QString& caption, int left, int width,
                       const char* labelName, const char* controlName) {
    label = new QLabel(caption, box);
    label->setObjectName(QLatin1String(labelName));
    label->move(left, SendPanelCaption + 8);
    auto* control = new TControl(box);
    control->setObjectName(QLatin1String(controlName));
    control->setGeometry(left, SendPanelCaption + 24, width, 23);
    label->setBuddy(control);
    return control;
}

void MakeDestinationField(QLineEdit* field, const QString& hint) {
    field->setReadOnly(true);
    QFont bold = field->font();
    bold.setBold(true);
    field->setFont(bold);
    field->setToolTip(hint);
    QPalette palette = field->palette();
    palette.setColor(QPalette::Base, palette.color(QPalette::Button));
    field->setPalette(palette);
}

} // namespace

QAction* TfrmMain::AddToolButton(const QString& caption, const QString& hint, int image, bool check) {
    QAction* action = tbMain->addAction(imlMain.Icon(image), caption);
    action->setCheckable(check);
    action->setToolTip(hint.isEmpty() ? caption : hint);
    action->setProperty("imageIndex", image);
    if (QWidget* button = tbMain->widgetForAction(action))
        button->setFixedSize(ToolButtonWidth, ToolButtonHeight);
    return action;
}

void TfrmMain::CreateToolbar() {
    tbMain = addToolBar(QStringLiteral("tbMain"));
    tbMain->setObjectName(QStringLiteral("tbMain"));
    tbMain->setMovable(false);
    tbMain->setFloatable(false);
    tbMain->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    tbMain->setIconSize(QSize(24, 24));
    tbMain->setContextMenuPolicy(Qt::PreventContextMenu);
    // The bar hugs its 48-pixel buttons.
    tbMain->setFixedHeight(ToolBarHeight);
    tbMain->layout()->setContentsMargins(1, 1, 1, 1);

    tbConnect = AddToolButton("Connect", {}, 0, true);
    tbSettings = AddToolButton("Settings", {}, 29, false);
    if (auto* button = qobject_cast<QToolButton*>(tbMain->widgetForAction(tbSettings)))
        button->setToolButtonStyle(Qt::ToolButtonIconOnly);
    tbScrolling = AddToolButton("Scrolling", "Follow the newest message", 45, true);
    tbScrolling->setChecked(true);
    tbLogging = AddToolButton("Logging", "Log communication", 13, true);
    tbAutoID = AddToolButton("Auto ID", "Automatically assign ID", 12, true);
    tbAutoFW = AddToolButton("Auto FW", "Automatically assign firmware", 19, true);
    tbMain->addSeparator();
    tbDiscover = AddToolButton("Discover", "Discover nodes", 3, false);
    tbDiscover->setEnabled(false);
    tbRXonly = AddToolButton("RX only", "Receive only, do not send", 38, true);
    tbGatewayMode = AddToolButton("GW mode", "Relay/Proxy traffic ", 44, true);
    tbGatewayMode->setEnabled(false);
    tbReloadRepository = AddToolButton("Reload repo", "Reload firmware repository", 4, false);
    tbReloadRepository->setEnabled(false);
    tbMain->addSeparator();
    tbUpdateSoftware = AddToolButton("Update", "Download update", 17, false);
    tbUpdateSoftware->setEnabled(false);
    ToolButton1 = AddToolButton("Diagnosis", {}, 2, false);
    ToolButton1->setVisible(false);
    tbAbout = AddToolButton("About", {}, 16, false);

    connect(tbLogging, &QAction::triggered, this, &TfrmMain::tbLoggingClick);
    connect(tbAutoID, &QAction::triggered, this, &TfrmMain::tbAutoIDClick);
    connect(tbAutoFW, &QAction::triggered, this, &TfrmMain::tbAutoFWClick);
    connect(tbRXonly, &QAction::triggered, this, &TfrmMain::tbRXonlyClick);
    connect(ToolButton1, &QAction::triggered, this, &TfrmMain::ToolButton1Click);
}

void TfrmMain::CreateStatusBar() {
    sbMain = statusBar();
    sbMain->setFixedHeight(StatusBarHeight);
    sbMain->setSizeGripEnabled(true);
    const auto panel = [this](int width) {
        auto* label = new QLabel(sbMain);
        label->setFixedWidth(width);
        label->setTextFormat(Qt::PlainText);
        sbMain->addWidget(label);
        return label;
    };
    sbPanel0 = panel(250);
    sbPanel1 = panel(200);
    sbPanel2 = panel(200);
}

QWidget* TfrmMain::CreateNavigator() {
    Navigator = new TNodeNavigator(imlMain, this);
    pumNodes = new QMenu(this);
    pumNodes->setObjectName(QStringLiteral("pumNodes"));
    pumRouting = new QMenu(this);
    pumRouting->setObjectName(QStringLiteral("pumRouting"));
    connect(Navigator->NodeTree(), &QTreeWidget::itemClicked, this, &TfrmMain::tvNodesClick);
    connect(Navigator->NodeTree(), &QWidget::customContextMenuRequested, this,
            &TfrmMain::tvNodesContextPopup);
    return Navigator;
}

QWidget* TfrmMain::CreateMessagePages() {
    Traffic = new TTrafficView(*Zarnet, Settings, imlMain, this);
    AddTelegramObserver(Traffic);
    connect(tbScrolling, &QAction::toggled, Traffic, &TTrafficView::SetScrolling);
    auto* nodesGrid = Traffic->findChild<TStringGrid*>(QStringLiteral("sgNodes"));
    connect(nodesGrid, &TStringGrid::Click, this, &TfrmMain::sgNodesClick);
    const std::pair<const char*, void (TfrmMain::*)()> clears[] = {
        {"MenuItem1", &TfrmMain::MenuItem1Click},
        {"MenuItem4", &TfrmMain::MenuItem4Click},
        {"MenuItem11", &TfrmMain::MenuItem11Click},
        {"miClearDebugMemo", &TfrmMain::miClearDebugMemoClick}};
    for (const auto& [name, handler] : clears)
        connect(Traffic->findChild<QAction*>(QLatin1String(name)), &QAction::triggered, this, handler);
    return Traffic;
}

QWidget* TfrmMain::CreateSendPanel() {
    pnlSendMsg = new QGroupBox("Send Message", this);
    pnlSendMsg->setObjectName(QStringLiteral("pnlSendMsg"));
    pnlSendMsg->setFixedHeight(SendPanelHeight);

    edDestNode = PlaceControl<QLineEdit>(pnlSendMsg, lbDestNode, "Node", 8, 40, "lbDestNode", "edDestNode");
    MakeDestinationField(edDestNode, "Select node in node panel");
    edDestSensor =
        PlaceControl<QLineEdit>(pnlSendMsg, lbDestSensor, "Sensor", 56, 40, "lbDestSensor", "edDestSensor");
    MakeDestinationField(edDestSensor, "Select sensor in node panel");
    cbMsgType = PlaceControl<QComboBox>(pnlSendMsg, lbMsgType, "Type", 104, 104, "lbMsgType", "cbMsgType");
    cbMsgSubType = PlaceControl<QComboBox>(pnlSendMsg, lbMsgSubType, "Subtype", 216, 144, "lbMsgSubType",
                                           "cbMsgSubType");
    cbMsgSubType->setMaxVisibleItems(20);
    cbACK = PlaceControl<QComboBox>(pnlSendMsg, lbACK, "ACK", 368, 48, "lbACK", "cbACK");
    cbACK->addItems({"NO", "YES"});
    edPayload = PlaceControl<QLineEdit>(pnlSendMsg, lbPayload, "Payload", 424, 224, "lbPayload", "edPayload");
    cbSendMode =
        PlaceControl<QComboBox>(pnlSendMsg, lnMsgTrigger, "Trigger", 656, 92, "lnMsgTrigger", "cbSendMode");
    cbSendMode->addItems({"Immediate", "Upon RX"});
    btSend = new QPushButton("Send", pnlSendMsg);
    btSend->setObjectName(QStringLiteral("btSend"));
    btSend->setGeometry(752, SendPanelCaption + 22, 75, 25);
    btSend->setEnabled(false);
    return pnlSendMsg;
}

void TfrmMain::CentreOnScreen() {
    resize(1072, 646);
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect frame = frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
}
