// The settings and About dialogs and the update's notice.
#include "controller/uController.h"
#include "services/uQtText.h"
#include "services/uSoftwareUpdate.h"
#include "ui/uMain.h"
#include "ui/uSettings.h"
#include "ui/ufrmAbout.h"

#include <QAction>
#include <QDesktopServices>
#include <QMessageBox>
#include <QUrl>

// ---- dialogs

void TfrmMain::tbSettingsClick() {
    if (!Companions.Settings)
        return;
    TfrmSettings& dialog = *Companions.Settings;
    dialog.Settings = AppSettings();
    dialog.Secrets = Secrets;
    dialog.HistoryFilePath = [this](const std::string& name) {
        return ToBytes(NetworkController->Files().DataFile(ToQString(name)));
    };
    dialog.exec();
    NetworkController->ApplySettings(dialog.Settings);
}

void TfrmMain::tbAboutClick() {
    if (!Companions.About)
        return;
    Companions.About->ShowProgramFiles(NetworkController->Files(), NetworkController->HistoryLocation());
    Companions.About->exec();
}

void TfrmMain::ToolButton1Click() {
    if (Companions.Diagnosis)
        Companions.Diagnosis->show();
}

// ---- update check

void TfrmMain::timUpdateCheckTimer() {
    NetworkController->timUpdateCheckTimer();
}

void TfrmMain::ShowUpdateAvailable() {
    Toolbar.tbUpdateSoftware->setEnabled(true);
    QMessageBox::information(
        this, windowTitle(),
        QStringLiteral("New update available. Press update to download most recent ZARController version."));
}

void TfrmMain::tbUpdateSoftwareClick() {
    const QUrl address(UpdateChecker().DownloadURL);
    if (!IsWebAddress(address)) {
        AddDebugLine(nullptr, "ERROR",
                     "Not opening the download address \"" + ToBytes(UpdateChecker().DownloadURL) +
                         "\": only http and https addresses are opened");
        return;
    }
    QDesktopServices::openUrl(address);
}
