// The gateway links, relay mode, the settings and About dialogs and the update check.
#include "app/uSoftwareUpdate.h"
#include "core/uTextFormat.h"
#include "core/uZarnetCore.h"
#include "transport/uRelayServer.h"
#include "transport/uSerialLink.h"
#include "transport/uTCPLink.h"
#include "ui/uMain.h"
#include "ui/uQtText.h"
#include "ui/uSettings.h"
#include "ui/uTrafficView.h"
#include "ui/ufrmAbout.h"

#include <QDesktopServices>
#include <QLabel>
#include <QMessageBox>
#include <QRandomGenerator>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimer>
#include <QUrl>

void TfrmMain::ConnectLinkEvents() {
    connect(tbConnect, &QAction::triggered, this, &TfrmMain::tbConnectClick);
    connect(tbDiscover, &QAction::triggered, this, &TfrmMain::tbDiscoverClick);
    connect(tbGatewayMode, &QAction::triggered, this, &TfrmMain::tbGatewayModeClick);
    connect(tbSettings, &QAction::triggered, this, &TfrmMain::tbSettingsClick);
    connect(tbAbout, &QAction::triggered, this, &TfrmMain::tbAboutClick);
    connect(tbUpdateSoftware, &QAction::triggered, this, &TfrmMain::tbUpdateSoftwareClick);
    connect(TCPPort.get(), &TTCPLink::Error, this, &TfrmMain::TCPPortError);
    connect(SerialPort.get(), &TSerialLink::Failed, this, &TfrmMain::SerialPortFailed);
    connect(GWModePort.get(), &TRelayServer::Accepted, this, &TfrmMain::GWModePortAccept);
    connect(GWModePort.get(), &TRelayServer::ClientDropped, this, &TfrmMain::GWModePortClientDropped);
    connect(GWModePort.get(), &TRelayServer::ClientRefused, this, &TfrmMain::GWModePortClientRefused);
}

// ---- gateway connection

void TfrmMain::tbConnectClick() {
    const bool down = tbConnect->isChecked();
    const std::string status = down ? OpenGatewayLink() : CloseGatewayLink();
    sbPanel0->setText(ToQString(status));
    tbSettings->setEnabled(!down);
    tbDiscover->setEnabled(down);
    const int image = down ? 1 : 0;
    tbConnect->setIcon(imlMain.Icon(image));
    tbConnect->setProperty("imageIndex", image);
    tbConnect->setText(down ? QStringLiteral("Disconnect") : QStringLiteral("Connect"));
    if (down)
        GWModePort->Close();
    tbGatewayMode->setEnabled(down);
}

std::string TfrmMain::OpenGatewayLink() {
    ApplyLinkSettings();
    if (Settings.TCPActive) {
        TCPPort->Connect();
        const std::string text = FormatPattern("Connected to %s:%d", Settings.IP.c_str(), int(Settings.Port));
        AddDebugLine(nullptr, "INFO", text);
        return text;
    }
    const TSerialLink::TOpenResult opened = SerialPort->Open();
    if (!opened.Ok) {
        AddDebugLine(nullptr, "ERROR", ToBytes(opened.Error));
        AddDebugLine(nullptr, "INFO", ToBytes(opened.Hint));
        return ToBytes(opened.Error);
    }
    AddDebugLine(nullptr, "INFO", "Flushing FIFO");
    SerialPort->Drain();
    const std::string text = FormatPattern("Connected to %s", Settings.COM.c_str());
    AddDebugLine(nullptr, "INFO", text);
    return text;
}

std::string TfrmMain::CloseGatewayLink() {
    if (Settings.TCPActive)
        TCPPort->Close();
    else
        SerialPort->Close();
    AddDebugLine(nullptr, "INFO", "Disconnected");
    return "Disconnected";
}

// The links take the settings at the next connect; the speed also at once.
void TfrmMain::ApplyLinkSettings() {
    TCPPort->SetHost(ToQString(Settings.IP));
    TCPPort->SetPort(Settings.Port);
    SerialPort->SetDevice(ToQString(Settings.COM));
    SerialPort->SetSpeedIndex(Settings.SpeedIndex);
}

void TfrmMain::TCPPortError(const QString& message) {
    AddDebugLine(nullptr, "ERROR", ToBytes(message));
}

void TfrmMain::SerialPortFailed(const QString& reason) {
    AddDebugLine(nullptr, "ERROR", ToBytes(reason));
}

void TfrmMain::tbDiscoverClick() {
    Zarnet->Discover();
}

void TfrmMain::WriteToGateway(const std::string& line) {
    TWriteResult result = TWriteResult::NotOpen;
    if (Settings.TCPActive) {
        if (TCPPort->Active())
            result = TCPPort->Write(line);
    } else if (SerialPort->IsOpen()) {
        result = SerialPort->Write(line);
    }
    // One line per stall, not one per dropped line.
    if (result == TWriteResult::Full && !GatewayStalled)
        AddDebugLine(nullptr, "ERROR", "The gateway link is not keeping up: lines are dropped");
    GatewayStalled = result == TWriteResult::Full;
}

// ---- relay mode

void TfrmMain::tbGatewayModeClick() {
    if (!tbGatewayMode->isChecked()) {
        GWModePort->Close();
        return;
    }
    const int port = Settings.RelayPort;
    if (GWModePort->Listen(Settings.RelayPort))
        AddDebugLine(nullptr, "INFO", FormatPattern("Listening on port %d", port));
    else
        AddDebugLine(nullptr, "ERROR", FormatPattern("Cannot listening on port %d", port));
}

void TfrmMain::GWModePortAccept(const QString& address, quint16 port) {
    AddDebugLine(nullptr, "INFO",
                 FormatPattern("Incoming connection from %s, port %d", ToBytes(address).c_str(), int(port)));
}

void TfrmMain::GWModePortClientRefused(const QString& address, quint16 port) {
    AddDebugLine(nullptr, "INFO",
                 FormatPattern("Relay is full (%zu clients): closed the connection from %s, port %d",
                               TRelayServer::MaxClients, ToBytes(address).c_str(), int(port)));
}

void TfrmMain::GWModePortClientDropped(const QString& address, quint16 port, qint64 backlog) {
    AddDebugLine(nullptr, "ERROR",
                 FormatPattern("Relay client %s, port %d does not read: disconnected with %lld bytes waiting",
                               ToBytes(address).c_str(), int(port), static_cast<long long>(backlog)));
}

// ---- dialogs

void TfrmMain::tbSettingsClick() {
    if (!Companions.Settings)
        return;
    TfrmSettings& dialog = *Companions.Settings;
    dialog.Settings = Settings;
    dialog.Settings.UTCTime = Zarnet->UTCTime;
    dialog.Settings.MetricSystem = Zarnet->MetricSystem;
    dialog.exec();
    Settings = dialog.Settings;
    Zarnet->UTCTime = Settings.UTCTime;
    Zarnet->MetricSystem = Settings.MetricSystem;
    ApplyLinkSettings();
    Traffic->SetDebugTabVisible(Settings.Debugging);
    Traffic->SetZarnetDebugTabVisible(Settings.LogParse);
}

void TfrmMain::tbAboutClick() {
    if (Companions.About)
        Companions.About->exec();
}

// ---- update check

void TfrmMain::CreateUpdateCheck() {
    SoftwareUpdate = std::make_unique<TSoftwareUpdate>();
    SoftwareUpdate->FallbackDownloadURL = ToQString(Settings.UpdateDownloadURL);
    timUpdateCheck = new QTimer(this);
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
    tbUpdateSoftware->setEnabled(true);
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
