// The settings and About dialogs and the update check.
#include "app/uSoftwareUpdate.h"
#include "core/uTextFormat.h"
#include "core/uZarnetCore.h"
#include "transport/uGatewayConnection.h"
#include "ui/uMain.h"
#include "ui/uQtText.h"
#include "ui/uSettings.h"
#include "ui/uTrafficView.h"
#include "ui/ufrmAbout.h"

#include <QAction>
#include <QDesktopServices>
#include <QLabel>
#include <QMessageBox>
#include <QRandomGenerator>
#include <QTimer>
#include <QUrl>

// ---- dialogs

void TfrmMain::tbSettingsClick() {
    if (!Companions.Settings)
        return;
    TfrmSettings& dialog = *Companions.Settings;
    dialog.Settings = Settings;
    dialog.Settings.UTCTime = Zarnet->UTCTime;
    dialog.Settings.MetricSystem = Zarnet->MetricSystem;
    dialog.Secrets = Secrets;
    dialog.HistoryFilePath = [this](const std::string& name) {
        return ToBytes(Files.DataFile(ToQString(name)));
    };
    dialog.exec();
    const bool relayAllowChanged = dialog.Settings.RelayAllow != Settings.RelayAllow;
    Settings = dialog.Settings;
    Zarnet->UTCTime = Settings.UTCTime;
    Zarnet->MetricSystem = Settings.MetricSystem;
    Connection->SetSettings(GatewaySettings(Settings));
    if (relayAllowChanged)
        ApplyRelayAllowList();
    Traffic->SetDebugTabVisible(Settings.Debugging);
    Traffic->SetZarnetDebugTabVisible(Settings.LogParse);
}

void TfrmMain::tbAboutClick() {
    if (!Companions.About)
        return;
    Companions.About->ShowProgramFiles(Files, HistoryLocation());
    Companions.About->exec();
}

void TfrmMain::ToolButton1Click() {
    if (Companions.Diagnosis)
        Companions.Diagnosis->show();
}

// ---- update check

void TfrmMain::CreateUpdateCheck() {
    SoftwareUpdate = std::make_unique<TSoftwareUpdate>();
    SoftwareUpdate->FallbackDownloadURL = ToQString(Settings.UpdateDownloadURL);
    timUpdateCheck = new QTimer(this);
    timUpdateCheck->setObjectName(QStringLiteral("timUpdateCheck"));
    timUpdateCheck->setSingleShot(true);
    connect(timUpdateCheck, &QTimer::timeout, this, &TfrmMain::timUpdateCheckTimer);
    if (Settings.AutoUpdate)
        timUpdateCheck->start(std::chrono::seconds(QRandomGenerator::global()->bounded(5, 15)));
}

void TfrmMain::timUpdateCheckTimer() {
    timUpdateCheck->stop();
    const TProgramVersion& v = Zarnet->ProgramVersion;
    const QString address =
        ToQString(Settings.UpdateEndpoint) + TSoftwareUpdate::Query(v.Major, v.Minor, v.Release, v.Build);
    SoftwareUpdate->CheckForUpdate(address, [this](bool) { UpdateCheckDone(); });
}

void TfrmMain::UpdateCheckDone() {
    const TProgramVersion& v = Zarnet->ProgramVersion;
    const TSoftwareUpdate& u = *SoftwareUpdate;
    AddDebugLine(nullptr, "UPDATE",
                 FormatPattern("current=%d.%d.%d.%d remote=%d.%d.%d.%d", v.Major, v.Minor, v.Release, v.Build,
                               u.RemoteMajor, u.RemoteMinor, u.RemoteRelease, u.RemoteBuild));
    const int64_t current = TSoftwareUpdate::ComparisonNumber(v.Major, v.Minor, v.Release, v.Build);
    if (u.RemoteVersion == 0 || u.RemoteVersion <= current)
        return;
    Toolbar.tbUpdateSoftware->setEnabled(true);
    QMessageBox::information(
        this, windowTitle(),
        QStringLiteral("New update available. Press update to download most recent ZARController version."));
}

void TfrmMain::tbUpdateSoftwareClick() {
    const QUrl address(SoftwareUpdate->DownloadURL);
    if (!IsWebAddress(address)) {
        AddDebugLine(nullptr, "ERROR",
                     "Not opening the download address \"" + ToBytes(SoftwareUpdate->DownloadURL) +
                         "\": only http and https addresses are opened");
        return;
    }
    QDesktopServices::openUrl(address);
}
