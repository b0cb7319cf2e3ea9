#pragma once

#include <QStatusBar>
#include <QString>
#include <QToolBar>
#include <QWidget>
#include <string>

class QAction;
class QLabel;
class QMainWindow;
class TController;
class TImageList;
class TTrafficView;
class TZarnet;
struct TAppSettings;

// The main window's toolbar; each button carries its name. The toolbar runs the gateway link,
// relay mode and the switches itself (uToolbarCommands.cpp); the parts that do the work of the
// other buttons connect to them.
class TMainToolbar : public QToolBar {
    Q_OBJECT
public:
    TMainToolbar(TController& controller, const TImageList& images, QMainWindow* window);

    // The gateway link and relay mode. The button is the user's wish, not the link's state.
    void tbConnectClick();
    void tbDiscoverClick();
    void tbGatewayModeClick();
    // The switches, each one the controller's.
    void tbAutoIDClick();
    void tbAutoFWClick();
    void tbRXonlyClick();
    void tbLoggingClick();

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

private:
    void CreateButtons();
    void BindButtons();
    // The buttons as a connection, or its end, leaves them.
    void ShowConnected(bool connected) const;
    // Nothing is left to wait for: the button comes up, and the status bar tells why.
    void GatewayCannotConnect();
    // The switches as the settings have them.
    void ShowSwitches(const TAppSettings& settings);

    TController& Controller;
    const TImageList& Images;
};

// Panel 2 of the status bar, empty but for what wants the user's eye. An error he has not seen
// (the debug list was hidden when it came) goes first, with a warning sign, until he opens the
// list, which a click on it does; otherwise a log that has stopped, until logging is on again.
class TStatusNotice : public QWidget {
    Q_OBJECT
public:
    explicit TStatusNotice(QWidget* parent);

    QLabel* Text() const { return Label; }
    // The newest one is shown.
    void ShowUnseenError(const QString& text);
    void ErrorsSeen();
    // An empty reason: logging goes on. `line` is the whole ERROR line.
    void ShowLogStopped(const QString& reason, const QString& line);

signals:
    void ErrorClicked();

protected:
    void mousePressEvent(QMouseEvent* event) override;

private:
    void Refresh();

    QLabel* Sign;
    QLabel* Label;
    QString UnseenError;
    QString LogStopped;     // the reason
    QString LogStoppedLine; // the ERROR line that told it
};

// The status bar: the connection (panel 0), the traffic counters (panel 1), the nodes and their
// health, the home-automation bridge while it is on, and the notices (panel 2).
class TMainStatusBar : public QStatusBar {
    Q_OBJECT
public:
    // The notice tells of an error the debug list holds while hidden, until the list is opened.
    TMainStatusBar(TController& controller, TTrafficView& debugList, QMainWindow* window);

    // Panel 0's text; too long for the panel, it is cut at its end and read in full in the
    // tooltip, which a shown tooltip follows at once.
    void ShowConnection(const QString& text) const;
    // The home-automation bridge's state; an empty text (the bridge is off) hides the panel.
    void ShowBridge(const QString& text) const;
    // A flood changes the counters with every line; the panel takes them once the turn of the
    // event loop is done, so the window lays out its status bar once a turn, not once a line.
    void UpdateCounters();
    void ShowCounters();

    QLabel* sbPanel0 = nullptr;
    QLabel* sbPanel1 = nullptr;
    QLabel* sbNodes = nullptr;
    QLabel* sbBridge = nullptr;
    TStatusNotice* Notice = nullptr;
    QLabel* sbPanel2 = nullptr; // the notice's text

private:
    // Empty: logging goes on.
    void ShowLoggingStopped(const std::string& reason, const std::string& line);

    const TController& Controller;
    const TZarnet& Core;
    bool CountersDue = false;
};
