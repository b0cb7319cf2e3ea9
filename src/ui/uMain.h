#pragma once

#include "services/uAppPaths.h"
#include "services/uAppSettings.h"
#include "ui/uImageList.h"
#include "ui/uWindowParts.h"

#include <QMainWindow>
#include <QStringList>
#include <memory>

class QSplitter;

// The main window: a view of the controller. It owns the controller, makes the window's parts
// (toolbar, status bar, navigator, traffic view, send panel, node menus, charts, the program's
// commands and the views of the network), each of which connects its own controls and handlers,
// lays them out, and runs the start-up and the close.
class TfrmMain : public QMainWindow {
    Q_OBJECT

public:
    explicit TfrmMain(const TProgramFiles& files, QWidget* parent = nullptr);
    ~TfrmMain() override;

    // The windows the parts open; main() creates them after the main window.
    void SetCompanions(const TCompanionWindows& windows);
    TMainParts& Parts() const { return *WindowParts; }
    // What a termination signal does: the close, without confirmation or a save question.
    void CloseWithoutAsking();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    // The parts, made in their order, and their places (uMain.cpp).
    void CreateParts();
    void LayOutParts();
    void CentreOnScreen();
    // The layout as the settings file keeps it (uMainLayout.cpp).
    TWindowLayout WindowLayout() const;
    void RestoreWindowLayout();

    // Start-up and shutdown (uMainStartup.cpp).
    void FormCreate();
    bool FormCloseQuery();
    void FormClose();
    bool AskToSaveAgain(const QStringList& failures);
    void FormDestroy();

    TCompanionWindows Companions;
    TImageList imlMain;
    std::unique_ptr<TController> NetworkController;
    // The charts read the controller's history: they close first.
    std::unique_ptr<TChartWindows> ChartWindows;
    std::unique_ptr<TNodeSelection> Selection;
    std::unique_ptr<TNodePresenter> Presenter;
    std::unique_ptr<TNodeMenus> Menus;
    std::unique_ptr<TMainParts> WindowParts;
    QSplitter* splMain = nullptr;
    QWidget* pnlMain = nullptr;
    bool AskBeforeClosing = true; // false once the session ends under the window
};
