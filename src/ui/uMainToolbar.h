#pragma once

class QAction;
class QLabel;
class QMainWindow;
class QStatusBar;
class QString;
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

// The status bar: the connection (panel 0), the traffic counters (panel 1), the nodes and their
// health, and a panel empty but for a warning (panel 2).
struct TMainStatusBar {
    QStatusBar* sbMain = nullptr;
    QLabel* sbPanel0 = nullptr;
    QLabel* sbPanel1 = nullptr;
    QLabel* sbNodes = nullptr;
    QLabel* sbPanel2 = nullptr;

    static TMainStatusBar Create(QMainWindow& window);
    // Panel 0's text; too long for the panel, it is cut at its end and read in full in the
    // tooltip, which a shown tooltip follows at once.
    void ShowConnection(const QString& text) const;
};
