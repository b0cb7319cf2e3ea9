#include "ui/uMain.h"

#include "controller/uController.h"
#include "ui/uChartWindows.h"
#include "ui/uMainCommands.h"
#include "ui/uMainNetwork.h"
#include "ui/uMainToolbar.h"
#include "ui/uNodeMenus.h"
#include "ui/uNodeNavigator.h"
#include "ui/uNodePresenter.h"
#include "ui/uNodeSelection.h"
#include "ui/uSendPanel.h"
#include "ui/uTelegramObserver.h"
#include "ui/uTrafficView.h"
#include "ui/ufrmInfo.h"

#include <QAction>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QSplitter>
#include <QVBoxLayout>

TfrmMain::TfrmMain(const TProgramFiles& files, QWidget* parent) : QMainWindow(parent) {
    // A child, so its timers are found among the window's, but destroyed by the window itself.
    NetworkController = std::make_unique<TController>(files, TControllerLinks{}, this);
    FormCreate();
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

// Each part connects its own controls and what of the controller it shows as it is made, before
// start-up sets the controls.
void TfrmMain::CreateParts() {
    // The window's sizes are laid out for a compact 8-point text.
    QFont compact = font();
    compact.setPointSize(8);
    setFont(compact);
    TController& controller = *NetworkController;
    auto* toolbar = new TMainToolbar(controller, imlMain, this);
    addToolBar(toolbar);
    // Ctrl+Q closes as the window's close button does, through the close confirmation.
    auto* quit = new QAction(this);
    quit->setObjectName(QStringLiteral("acQuit"));
    quit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    addAction(quit);
    connect(quit, &QAction::triggered, this, &QWidget::close);
    Selection = std::make_unique<TNodeSelection>(controller.Core());
    auto* navigator = new TNodeNavigator(imlMain, this);
    ChartWindows = std::make_unique<TChartWindows>(controller, this);
    auto* traffic = new TTrafficView(controller, *ChartWindows, *toolbar, imlMain, this);
    auto* telegrams = new TTelegramFeed(controller, *traffic, this);
    auto* status = new TMainStatusBar(controller, *traffic, this);
    setStatusBar(status);
    auto* sendPanel = new TSendPanel(
        controller.Core(), *Selection, [status] { status->UpdateCounters(); }, this);
    const TDebugSink log = [&controller](const std::string& category, const std::string& text) {
        controller.Log(category, text);
    };
    const TWindowParts parts{controller, controller.Core(), *navigator, *traffic,
                             *sendPanel, *Selection,        Companions, log};
    Presenter = std::make_unique<TNodePresenter>(parts);
    Menus = std::make_unique<TNodeMenus>(parts, *Presenter, *ChartWindows, *toolbar, controller.Repository(),
                                         imlMain, this);
    auto* commands = new TMainCommands(controller, *toolbar, Companions, this);
    WindowParts = std::make_unique<TMainParts>(
        TMainParts{controller, imlMain, *toolbar, *status, *Selection, *navigator, *ChartWindows, *traffic,
                   *telegrams, *sendPanel, *Presenter, *Menus, *commands, nullptr});
    LayOutParts();
}

void TfrmMain::SetCompanions(const TCompanionWindows& windows) {
    Companions = windows;
    if (Companions.Info)
        Companions.Info->SetStatistics(&Parts().Network->Statistics());
}

void TfrmMain::LayOutParts() {
    splMain = new QSplitter(Qt::Horizontal, this);
    splMain->setHandleWidth(5);
    splMain->setChildrenCollapsible(false);
    splMain->addWidget(&Parts().Navigator);
    pnlMain = new QWidget(splMain);
    auto* mainLayout = new QVBoxLayout(pnlMain);
    mainLayout->setContentsMargins(0, 0, 0, 0);
    mainLayout->setSpacing(0);
    mainLayout->addWidget(&Parts().Traffic, 1);
    mainLayout->addWidget(&Parts().SendPanel);
    splMain->addWidget(pnlMain);
    splMain->setStretchFactor(0, 0);
    splMain->setStretchFactor(1, 1);
    splMain->setSizes({226, 1072 - 226});
    setCentralWidget(splMain);
    resize(1072, 646);
}

void TfrmMain::CentreOnScreen() {
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect frame = frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
}
