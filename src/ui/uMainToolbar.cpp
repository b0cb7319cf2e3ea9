#include "ui/uMainToolbar.h"

#include "ui/uImageList.h"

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

TMainToolbar TMainToolbar::Create(QMainWindow& window, const TImageList& images) {
    TMainToolbar t;
    t.tbMain = window.addToolBar(QStringLiteral("tbMain"));
    t.tbMain->setObjectName(QStringLiteral("tbMain"));
    t.tbMain->setMovable(false);
    t.tbMain->setFloatable(false);
    t.tbMain->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    t.tbMain->setIconSize(QSize(24, 24));
    t.tbMain->setContextMenuPolicy(Qt::PreventContextMenu);
    // The bar hugs its 48-pixel buttons.
    t.tbMain->setFixedHeight(ToolBarHeight);
    t.tbMain->layout()->setContentsMargins(1, 1, 1, 1);

    TToolbarBuilder add(t.tbMain, images);
    t.tbConnect = add.Button("tbConnect", "Connect", {}, 0, true);
    t.tbConnect->setShortcut(QKeySequence(Qt::Key_F5));
    t.tbSettings = add.Button("tbSettings", "Settings", {}, 29, false);
    if (auto* button = qobject_cast<QToolButton*>(t.tbMain->widgetForAction(t.tbSettings)))
        button->setToolButtonStyle(Qt::ToolButtonIconOnly);
    t.tbScrolling = add.Button("tbScrolling", "Scrolling", "Follow the newest message", 45, true);
    t.tbScrolling->setChecked(true);
    t.tbLogging = add.Button("tbLogging", "Logging", "Log communication", 13, true);
    t.tbAutoID = add.Button("tbAutoID", "Auto ID", "Automatically assign ID", 12, true);
    t.tbAutoFW = add.Button("tbAutoFW", "Auto FW", "Automatically assign firmware", 19, true);
    t.tbMain->addSeparator();
    t.tbDiscover = add.Button("tbDiscover", "Discover", "Discover nodes", 3, false);
    t.tbDiscover->setEnabled(false);
    t.tbRXonly = add.Button("tbRXonly", "RX only", "Receive only, do not send", 38, true);
    t.tbGatewayMode = add.Button("tbGatewayMode", "GW mode", "Relay/Proxy traffic ", 44, true);
    t.tbGatewayMode->setEnabled(false);
    t.tbReloadRepository =
        add.Button("tbReloadRepository", "Reload repo", "Reload firmware repository", 4, false);
    t.tbReloadRepository->setEnabled(false);
    t.tbMain->addSeparator();
    t.tbUpdateSoftware = add.Button("tbUpdateSoftware", "Update", "Download update", 17, false);
    t.tbUpdateSoftware->setEnabled(false);
    t.ToolButton1 = add.Button("ToolButton1", "Diagnosis", {}, 2, false);
    t.ToolButton1->setVisible(false);
    t.tbAbout = add.Button("tbAbout", "About", {}, 16, false);
    return t;
}

void TMainToolbar::ShowConnected(bool connected, const TImageList& images) const {
    tbSettings->setEnabled(!connected);
    tbDiscover->setEnabled(connected);
    SetImage(tbConnect, images, connected ? 1 : 0);
    tbConnect->setText(connected ? QStringLiteral("Disconnect") : QStringLiteral("Connect"));
    tbGatewayMode->setEnabled(connected);
}

TMainStatusBar TMainStatusBar::Create(QMainWindow& window) {
    TMainStatusBar s;
    s.sbMain = window.statusBar();
    s.sbMain->setObjectName(QStringLiteral("sbMain"));
    s.sbMain->setFixedHeight(StatusBarHeight);
    s.sbMain->setSizeGripEnabled(true);
    // Panels stay at their widths, but the connection's: a lost link's reason and countdown need
    // more than 250 pixels, so it takes the room the bar has to spare.
    const auto panel = [&s](const char* name, int width, bool stretch) {
        auto* label = new TElidedLabel(s.sbMain);
        label->setObjectName(QLatin1String(name));
        label->setMinimumWidth(width);
        label->setTextFormat(Qt::PlainText);
        // A panel of a fixed size takes a new text without laying out the bar, and with it the
        // window, again: the counters change with every turn of a flood.
        if (!stretch)
            label->setFixedSize(width, label->fontMetrics().height());
        s.sbMain->addWidget(label, stretch ? 1 : 0);
        return label;
    };
    s.sbPanel0 = panel("sbPanel0", 250, true);
    s.sbPanel1 = panel("sbPanel1", 200, false);
    // As wide as its text, so a lost link's reason keeps its room; narrower, it is cut.
    s.sbNodes = panel("sbNodes", 120, false);
    s.sbNodes->setMaximumWidth(260);
    // Only while the bridge is on.
    s.sbBridge = panel("sbBridge", 90, false);
    s.sbBridge->setMaximumWidth(220);
    s.sbBridge->hide();
    s.Notice = new TStatusNotice(s.sbMain);
    s.sbMain->addWidget(s.Notice, 1);
    s.sbPanel2 = s.Notice->Text();
    return s;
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

void TMainStatusBar::ShowBridge(const QString& text, const QString& broker) const {
    sbBridge->setText(text);
    sbBridge->setToolTip(QStringLiteral("Home automation over MQTT: %1").arg(broker));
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
