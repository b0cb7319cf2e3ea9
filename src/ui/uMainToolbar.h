#pragma once

#include <QString>
#include <QWidget>

class QAction;
class QLabel;
class QMainWindow;
class QStatusBar;
class QToolBar;
class TImageList;

// The main window's toolbar; each button carries its name.
struct TMainToolbar {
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

    static TMainToolbar Create(QMainWindow& window, const TImageList& images);
    // The buttons as a connection, or its end, leaves them.
    void ShowConnected(bool connected, const TImageList& images) const;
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
struct TMainStatusBar {
    QStatusBar* sbMain = nullptr;
    QLabel* sbPanel0 = nullptr;
    QLabel* sbPanel1 = nullptr;
    QLabel* sbNodes = nullptr;
    QLabel* sbBridge = nullptr;
    TStatusNotice* Notice = nullptr;
    QLabel* sbPanel2 = nullptr; // the notice's text

    static TMainStatusBar Create(QMainWindow& window);
    // Panel 0's text; too long for the panel, it is cut at its end and read in full in the
    // tooltip, which a shown tooltip follows at once.
    void ShowConnection(const QString& text) const;
    // The bridge's state, "broker" its HOST:PORT; an empty text hides the panel.
    void ShowBridge(const QString& text, const QString& broker) const;
};
