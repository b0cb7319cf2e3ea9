#include "ui/uMainToolbar.h"

#include "controller/uController.h"
#include "core/uZarnetCore.h"
#include "services/uQtText.h"
#include "ui/uImageList.h"
#include "ui/uTrafficView.h"

#include <QAction>
#include <QCursor>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QMainWindow>
#include <QPainter>
#include <QStatusBar>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>
#include <QToolTip>

namespace {

constexpr int ToolButtonWidth = 70;
constexpr int ToolButtonHeight = 48;
constexpr int ToolBarHeight = 50;
constexpr int StatusBarHeight = 23;

class TToolbarBuilder {
public:
    TToolbarBuilder(QToolBar* bar, const TImageList& images) : Bar(bar), Images(images) {}

    QAction* Button(const char* name, const QString& caption, const QString& hint, int image, bool check) {
        QAction* action = Bar->addAction(Images.Icon(image), caption);
        action->setObjectName(QLatin1String(name));
        action->setCheckable(check);
        // Without a hint of its own a button's tooltip is its caption, whatever the caption becomes.
        if (!hint.isEmpty())
            action->setToolTip(hint);
        action->setProperty("imageIndex", image);
        if (QWidget* button = Bar->widgetForAction(action))
            button->setFixedSize(ToolButtonWidth, ToolButtonHeight);
        return action;
    }

private:
    QToolBar* Bar;
    const TImageList& Images;
};

// A panel whose text, when too long for it, is cut at its end. text() keeps the whole.
class TElidedLabel : public QLabel {
public:
    using QLabel::QLabel;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        const QRect area = contentsRect();
        const QString shown = fontMetrics().elidedText(text(), Qt::ElideRight, area.width());
        style()->drawItemText(&painter, area, int(alignment()), palette(), isEnabled(), shown,
                              foregroundRole());
    }
};

void SetImage(QAction* action, const TImageList& images, int image) {
    action->setIcon(images.Icon(image));
    action->setProperty("imageIndex", image);
}

} // namespace

TMainToolbar::TMainToolbar(TController& controller, const TImageList& images, QMainWindow* window)
    : QToolBar(window), Controller(controller), Images(images) {
    setWindowTitle(QStringLiteral("tbMain"));
    setObjectName(QStringLiteral("tbMain"));
    setMovable(false);
    setFloatable(false);
    setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    setIconSize(QSize(24, 24));
    setContextMenuPolicy(Qt::PreventContextMenu);
    // The bar hugs its 48-pixel buttons.
    setFixedHeight(ToolBarHeight);
    layout()->setContentsMargins(1, 1, 1, 1);
    CreateButtons();
    BindButtons();
}

void TMainToolbar::CreateButtons() {
    TToolbarBuilder add(this, Images);
    tbConnect = add.Button("tbConnect", "Connect", {}, 0, true);
    tbConnect->setShortcut(QKeySequence(Qt::Key_F5));
    tbSettings = add.Button("tbSettings", "Settings", {}, 29, false);
    if (auto* button = qobject_cast<QToolButton*>(widgetForAction(tbSettings)))
        button->setToolButtonStyle(Qt::ToolButtonIconOnly);
    tbScrolling = add.Button("tbScrolling", "Scrolling", "Follow the newest message", 45, true);
    tbScrolling->setChecked(true);
    tbLogging = add.Button("tbLogging", "Logging", "Log communication", 13, true);
    tbAutoID = add.Button("tbAutoID", "Auto ID", "Automatically assign ID", 12, true);
    tbAutoFW = add.Button("tbAutoFW", "Auto FW", "Automatically assign firmware", 19, true);
    addSeparator();
    tbDiscover = add.Button("tbDiscover", "Discover", "Discover nodes", 3, false);
    tbDiscover->setEnabled(false);
    tbRXonly = add.Button("tbRXonly", "RX only", "Receive only, do not send", 38, true);
    tbGatewayMode = add.Button("tbGatewayMode", "GW mode", "Relay/Proxy traffic ", 44, true);
    tbGatewayMode->setEnabled(false);
    tbReloadRepository =
        add.Button("tbReloadRepository", "Reload repo", "Reload firmware repository", 4, false);
    tbReloadRepository->setEnabled(false);
    addSeparator();
    tbUpdateSoftware = add.Button("tbUpdateSoftware", "Update", "Download update", 17, false);
    tbUpdateSoftware->setEnabled(false);
    ToolButton1 = add.Button("ToolButton1", "Diagnosis", {}, 2, false);
    ToolButton1->setVisible(false);
    tbAbout = add.Button("tbAbout", "About", {}, 16, false);
}

void TMainToolbar::ShowConnected(bool connected) const {
    tbSettings->setEnabled(!connected);
    tbDiscover->setEnabled(connected);
    SetImage(tbConnect, Images, connected ? 1 : 0);
    tbConnect->setText(connected ? QStringLiteral("Disconnect") : QStringLiteral("Connect"));
    tbGatewayMode->setEnabled(connected);
}

TMainStatusBar::TMainStatusBar(TController& controller, TTrafficView& debugList, QMainWindow* window)
    : QStatusBar(window), Controller(controller), Core(controller.Core()) {
    setObjectName(QStringLiteral("sbMain"));
    // As a main window makes its own status bar: its panels never make the window wider.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    setFixedHeight(StatusBarHeight);
    setSizeGripEnabled(true);
    // Panels stay at their widths, but the connection's: a lost link's reason and countdown need
    // more than 250 pixels, so it takes the room the bar has to spare.
    const auto panel = [this](const char* name, int width, bool stretch) {
        auto* label = new TElidedLabel(this);
        label->setObjectName(QLatin1String(name));
        label->setMinimumWidth(width);
        label->setTextFormat(Qt::PlainText);
        // A panel of a fixed size takes a new text without laying out the bar, and with it the
        // window, again: the counters change with every turn of a flood.
        if (!stretch)
            label->setFixedSize(width, label->fontMetrics().height());
        addWidget(label, stretch ? 1 : 0);
        return label;
    };
    sbPanel0 = panel("sbPanel0", 250, true);
    sbPanel1 = panel("sbPanel1", 200, false);
    // As wide as its text, so a lost link's reason keeps its room; narrower, it is cut.
    sbNodes = panel("sbNodes", 120, false);
    sbNodes->setMaximumWidth(260);
    // Only while the bridge is on.
    sbBridge = panel("sbBridge", 90, false);
    sbBridge->setMaximumWidth(220);
    sbBridge->hide();
    Notice = new TStatusNotice(this);
    addWidget(Notice, 1);
    sbPanel2 = Notice->Text();
    connect(&debugList, &TTrafficView::UnseenError, Notice, &TStatusNotice::ShowUnseenError);
    connect(&debugList, &TTrafficView::DebugListOpened, Notice, &TStatusNotice::ErrorsSeen);
    connect(Notice, &TStatusNotice::ErrorClicked, &debugList, &TTrafficView::ShowDebugList);

    connect(&controller, &TController::LinkStatusChanged, this, &TMainStatusBar::ShowConnection);
    connect(&controller, &TController::BridgeStatusChanged, this, &TMainStatusBar::ShowBridge);
    connect(&controller, &TController::LoggingStopped, this, &TMainStatusBar::ShowLoggingStopped);
    connect(&controller, &TController::CountersChanged, this, &TMainStatusBar::UpdateCounters);
    connect(&controller, &TController::TelegramReceived, this, &TMainStatusBar::UpdateCounters);
    connect(&controller, &TController::TelegramSent, this, &TMainStatusBar::UpdateCounters);
}

TStatusNotice::TStatusNotice(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("sbNotice"));
    setMinimumWidth(200);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    Sign = new QLabel(this);
    Sign->setObjectName(QStringLiteral("sbNoticeSign"));
    const int size = style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, this);
    Sign->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning, nullptr, this).pixmap(size, size));
    Sign->hide();
    layout->addWidget(Sign);
    Label = new TElidedLabel(this);
    Label->setObjectName(QStringLiteral("sbPanel2"));
    Label->setTextFormat(Qt::PlainText);
    layout->addWidget(Label, 1);
    Refresh();
}

void TStatusNotice::ShowUnseenError(const QString& text) {
    UnseenError = text;
    Refresh();
}

void TStatusNotice::ErrorsSeen() {
    UnseenError.clear();
    Refresh();
}

void TStatusNotice::ShowLogStopped(const QString& reason, const QString& line) {
    LogStopped = reason;
    LogStoppedLine = line;
    Refresh();
}

void TStatusNotice::mousePressEvent(QMouseEvent* event) {
    if (!UnseenError.isEmpty())
        emit ErrorClicked();
    QWidget::mousePressEvent(event);
}

void TStatusNotice::Refresh() {
    const bool error = !UnseenError.isEmpty();
    Sign->setVisible(error);
    Label->setText(error                  ? UnseenError
                   : LogStopped.isEmpty() ? QString()
                                          : QStringLiteral("Log stopped: ") + LogStopped);
    const QString tip =
        error ? UnseenError + QStringLiteral("\nClick to open the ZARController Debug list") : LogStoppedLine;
    setToolTip(tip);
    Label->setToolTip(tip);
    // A notice shares the spare room with the connection, and leaves the other panels theirs;
    // without one, the connection has it all.
    setSizePolicy(Label->text().isEmpty() ? QSizePolicy::Fixed : QSizePolicy::Ignored,
                  QSizePolicy::Preferred);
    setCursor(error ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void TMainStatusBar::ShowBridge(const QString& text) const {
    const TBridgeSettings& bridge = Controller.Settings().Bridge;
    sbBridge->setText(text);
    sbBridge->setToolTip(QStringLiteral("Home automation over MQTT: broker %1:%2")
                             .arg(ToQString(bridge.Host))
                             .arg(bridge.Port));
    sbBridge->setVisible(!text.isEmpty());
}

void TMainStatusBar::ShowConnection(const QString& text) const {
    const bool tipShown = QToolTip::isVisible() && QToolTip::text() == sbPanel0->toolTip();
    sbPanel0->setText(text);
    sbPanel0->setToolTip(text);
    // A tooltip on the screen keeps the text it was shown with: a countdown would stand still in it.
    if (tipShown)
        QToolTip::showText(QCursor::pos(), text, sbPanel0);
}

void TMainStatusBar::UpdateCounters() {
    if (CountersDue)
        return;
    CountersDue = true;
    QMetaObject::invokeMethod(this, &TMainStatusBar::ShowCounters, Qt::QueuedConnection);
}

void TMainStatusBar::ShowCounters() {
    CountersDue = false;
    sbPanel1->setText(QStringLiteral("R:%1 | S:%2 | E:%3 | P:%4")
                          .arg(Core.RxCount)
                          .arg(Core.TxCount)
                          .arg(Core.ErrorCount)
                          .arg(Core.Triggers.size()));
}

// The status bar keeps telling it, whether or not the debug list is shown, until logging is
// switched on again.
void TMainStatusBar::ShowLoggingStopped(const std::string& reason, const std::string& line) {
    Notice->ShowLogStopped(ToQString(reason), ToQString(line));
}
