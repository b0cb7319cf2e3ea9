// Start-up, shutdown and the toolbar switches.
#include "controller/uController.h"
#include "controller/uHistoryRecorder.h"
#include "core/uZarnetCore.h"
#include "firmware/uFirmwareRepository.h"
#include "services/uQtText.h"
#include "ui/uChartWindows.h"
#include "ui/uMain.h"
#include "ui/uNodePresenter.h"
#include "ui/uSendPanel.h"
#include "ui/uTrafficView.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <functional>

void TfrmMain::FormCreate() {
    CreateParts();
    BindController();
    const TVersionInfo& version = NetworkController->Version();
    setWindowTitle(QStringLiteral("ZARController %1beta (build %2)")
                       .arg(ToQString(version.VersionText))
                       .arg(version.FileVersion[3]));

    // Start-up may need a password already: the history server's, the bridge's broker's.
    BindKeyring();
    NetworkController->Open();
    Traffic->ShowMessagesPage();
    RestoreWindowLayout();
    CreateNetworkViews();
    Toolbar.tbReloadRepository->setEnabled(FirmwareRepository().Loaded);
    BuildFirmwareMenu();
    AddDebugLine(nullptr, "STARTUP", "Initialize message types");
    SendPanel->FillMessageTypes();
    Presenter->BuildNodeTree();
    NetworkController->LoadSavedNodes();
    ShowCounters();
}

void TfrmMain::ShowSettings(const TAppSettings& settings) {
    Toolbar.tbLogging->setChecked(settings.Logging);
    Toolbar.tbAutoFW->setChecked(settings.AutoFW);
    Toolbar.tbAutoID->setChecked(settings.AutoID);
    Traffic->FollowDebugTabSetting(settings.Debugging);
    Traffic->SetZarnetDebugTabVisible(settings.LogParse);
}

bool TfrmMain::FormCloseQuery() {
    if (!AppSettings().CloseConfirm || !AskBeforeClosing)
        return true;
    const bool confirmed =
        QMessageBox::question(this, windowTitle(), "Close ZARController?",
                              QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Cancel) == QMessageBox::Ok;
    // A termination signal while the question was open has answered it.
    return confirmed || !AskBeforeClosing;
}

// The session ends (a logout, a service stop, Ctrl+C): nobody is there to answer, so no question
// is asked, an open one is dismissed, and the close saves what it can.
void TfrmMain::CloseWithoutAsking() {
    AskBeforeClosing = false;
    for (QWidget* window : QApplication::topLevelWidgets())
        if (auto* dialog = qobject_cast<QDialog*>(window); dialog && dialog->isVisible())
            dialog->reject();
    // During a close already under way (its question was open) this does nothing; that close
    // goes on.
    close();
}

void TfrmMain::FormClose() {
    TController& controller = *NetworkController;
    // Only a window the user has seen has a layout of his.
    const auto saveSettings = [this, &controller] {
        return controller.SaveSettingsFile(isVisible() ? std::optional(WindowLayout()) : std::nullopt);
    };
    const auto saveNodes = [&controller] { return controller.SaveNodeFile(); };
    // Each file is saved whatever happened to the other; a failure is shown, never swallowed, and
    // the user may save again (after freeing the disk, say) before the data is given up.
    std::vector<std::function<QString()>> pending = {saveSettings, saveNodes};
    while (!pending.empty()) {
        std::vector<std::function<QString()>> failed;
        QStringList failures;
        for (const auto& save : pending) {
            const QString failure = save();
            if (failure.isEmpty())
                continue;
            AddDebugLine(nullptr, "ERROR", "Could not save " + ToBytes(failure));
            failures << failure;
            failed.push_back(save);
        }
        if (!failures.isEmpty() && (!AskBeforeClosing || !AskToSaveAgain(failures)))
            return;
        pending = std::move(failed);
    }
}

// True for "Retry"; "Close anyway" gives the unsaved files up. The box has no other way out.
bool TfrmMain::AskToSaveAgain(const QStringList& failures) {
    QMessageBox box(QMessageBox::Warning, windowTitle(), "Could not save:\n" + failures.join('\n'),
                    QMessageBox::NoButton, this);
    box.setInformativeText(
        QStringLiteral("Retry to save again, or close anyway and lose what was not saved."));
    QPushButton* retry = box.addButton(QStringLiteral("Retry"), QMessageBox::AcceptRole);
    box.addButton(QStringLiteral("Close anyway"), QMessageBox::DestructiveRole);
    box.setDefaultButton(retry);
    box.exec();
    return box.clickedButton() == retry;
}

// The controller goes while the window is whole; nothing of the window hears it go.
void TfrmMain::FormDestroy() {
    if (!NetworkController)
        return;
    ChartWindows.reset();
    Traffic->SetHistory(nullptr);
    NetworkController->Recorder().SetRowHandler({});
    NetworkController->disconnect(this);
    NetworkController.reset();
}

void TfrmMain::tbAutoIDClick() {
    NetworkController->SetAutoID(Toolbar.tbAutoID->isChecked());
}

void TfrmMain::tbAutoFWClick() {
    NetworkController->SetAutoFW(Toolbar.tbAutoFW->isChecked());
}

void TfrmMain::tbRXonlyClick() {
    NetworkController->SetRXOnly(Toolbar.tbRXonly->isChecked());
}

void TfrmMain::tbLoggingClick() {
    if (!NetworkController->SetLogging(Toolbar.tbLogging->isChecked()))
        QMessageBox::warning(this, windowTitle(), "Error logging / check log file.");
}

// The status bar keeps telling it, whether or not the debug list is shown, until logging is
// switched on again.
void TfrmMain::ShowLoggingStopped(const std::string& reason, const std::string& line) {
    Status.Notice->ShowLogStopped(ToQString(reason), ToQString(line));
}
