// The controller's objects, its start-up and shutdown, the settings and the files.
#include "controller/uController.h"

#include "bridge/uBridge.h"
#include "controller/uHealthMonitor.h"
#include "controller/uHistoryRecorder.h"
#include "controller/uNodeStatistics.h"
#include "core/uNodeFile.h"
#include "core/uZarnetCore.h"
#include "firmware/uFirmwareRepository.h"
#include "history/uHistoryStore.h"
#include "model/uTextFormat.h"
#include "services/uIniFile.h"
#include "services/uLogging.h"
#include "services/uQtText.h"
#include "services/uSecretStore.h"
#include "services/uSoftwareUpdate.h"
#include "transport/uGatewayConnection.h"
#include "transport/uRelayServer.h"

#include <QFile>
#include <QFileInfo>
#include <QMetaMethod>
#include <QPointer>
#include <QRandomGenerator>

namespace {

const char* TrueFalse(bool value) {
    return value ? "TRUE" : "FALSE";
}

std::string ToolchainText() {
#ifdef __clang__
    const std::string compiler = "Clang " __clang_version__;
#else
    const std::string compiler = "GCC " __VERSION__;
#endif
    return "Built with " + compiler + " and Qt " + QT_VERSION_STR + " (running on Qt " + qVersion() + ")";
}

} // namespace

TController::TController(TProgramFiles files, TControllerLinks links, QObject* parent)
    : QObject(parent), ProgramFiles(std::move(files)) {
    CreateCore(links);
    BindLinks();
    WatchNodeIDs();
    timUpdateCheck = new QTimer(this);
    timUpdateCheck->setObjectName(QStringLiteral("timUpdateCheck"));
    timUpdateCheck->setSingleShot(true);
    connect(timUpdateCheck, &QTimer::timeout, this, &TController::timUpdateCheckTimer);
    NodeFileTimer.setSingleShot(true);
    connect(&NodeFileTimer, &QTimer::timeout, this, [this] {
        if (const QString failure = SaveNodeFile(); !failure.isEmpty())
            Log("ERROR", "Could not save " + ToBytes(failure));
    });
}

// The event record, the links and the core, which takes over the links' receive events; then
// what the core works with.
void TController::CreateCore(const TControllerLinks& links) {
    const TLogHandler log = [this](TBaseClass*, const std::string& category, const std::string& text) {
        Report(TLogSource::Program, category, text);
    };
    Records.push_back(std::make_unique<TZARMessage>());
    Connection = std::make_unique<TGatewayConnection>();
    if (links.Gateway)
        Connection->UseOnly(*links.Gateway);
    TRelayComponent* relay = links.Relay;
    if (!relay) {
        RelayServer = std::make_unique<TRelayServer>();
        relay = RelayServer.get();
    }
    Zarnet = std::make_unique<TZarnet>(Connection.get(), nullptr, relay);
    Zarnet->Event = Records.front().get();
    Zarnet->OnEvent = [this] { HandleCoreEvent(); };
    VersionInfo.Load();
    const uint16_t* version = VersionInfo.FileVersion;
    Zarnet->ProgramVersion = {version[0], version[1], version[2], version[3]};
    Zarnet->ProgramVersionText = VersionInfo.VersionText;
    NodeFile = std::make_unique<TNodeFile>(*Zarnet);
    Firmware = std::make_unique<TFirmwareRepository>();
    Firmware->OnLog = log;
    Logging = std::make_unique<TLogging>(::LogFileName(ProgramFiles.LogFolder, Now()));
    Logging->BuildText = VersionInfo.BuildText;
    Logging->OnLog = log;
    Logging->OnStopped = [this](const std::string& reason, const std::string& line) {
        emit LoggingStopped(reason, line);
    };
    HistoryStore = std::make_unique<THistoryStore>();
    HistoryStore->OnLog = log;
    HistoryRecorder = std::make_unique<THistoryRecorder>(*HistoryStore);
}

TController::~TController() {
    StopBridge();
    // The core must not post into a record that is gone.
    Zarnet->OnEvent = nullptr;
    Zarnet->Event = nullptr;
    Records.clear();
    Firmware.reset();
    SoftwareUpdate.reset();
    NodeFile.reset();
    Zarnet.reset();
    // The store writes what it still holds as it goes.
    HistoryRecorder.reset();
    HistoryStore.reset();
    // Stopped while the writer is still reachable, so its STOP line reaches the file.
    if (Logging->Active)
        Logging->StopLogging();
    Logging.reset();
    // Nothing is left to hear a disconnect at this point.
    Connection->disconnect(this);
    Connection->Close();
}

// ---- start-up and shutdown

void TController::Open() {
    Log("STARTUP", "Initialize message logging");
    Log("STARTUP", VersionInfo.BuildText);
    Log("STARTUP", ToolchainText());
    Log("STARTUP", "This program is still under development");
    Log("STARTUP", "Load INI file...");
    LoadSettings();
    Log("STARTUP", "INI file loaded");
    OpenNetworkWatch();
    OpenHistory();
    LoadRepository();
    ArmUpdateCheck();
}

void TController::LoadSettings() {
    QString error;
    const std::optional<TIniFile> ini = TIniFile::LoadFromFile(ProgramFiles.IniFile, error);
    if (!ini)
        Log("ERROR",
            "Could not read " + ToBytes(ProgramFiles.IniFile) + ": " + ToBytes(error) + "; using defaults");
    else if (!ini->Understood())
        Log("ERROR", "Could not understand " + ToBytes(ProgramFiles.IniFile) +
                         ": it is no settings file (no [SECTION] line); using defaults");
    std::vector<std::string> problems;
    TAppSettings settings = ReadSettings(ini.value_or(TIniFile()), &problems);
    for (const std::string& problem : problems)
        Log("ERROR", "Setting " + problem);
    Log("STARTUP", "INI version " + settings.IniVersion);
    // The Zarnet Debug tab always starts hidden.
    settings.LogParse = false;
    ApplySettings(settings);
}

// A history that cannot serve leaves one ERROR line, and the history off for this run. Rows
// carry the network's name, so that several controllers share one server.
void TController::OpenHistory() {
    if (!Current.HistoryEnabled)
        return;
    const std::optional<THistoryTarget> target = HistoryTarget();
    if (!target) {
        Log("ERROR", "History DRIVER \"" + Current.HistoryDriver +
                         "\" is neither sqlite nor postgresql; history is off");
        return;
    }
    if (target->Driver == THistoryDriver::SQLite || target->Server.User.empty() || !PasswordSource) {
        HistoryStore->Open(*target, Current.HistoryRetentionDays);
        ReadHistoryNodeIDs();
        return;
    }
    // The password comes later; the traffic meanwhile waits in the store, and ID requests wait for
    // the IDs the history holds.
    HistoryStore->HoldRows();
    Zarnet->SetIDsInUseKnown(false);
    PasswordSource(TSecret::HistoryPassword, HistoryPasswordKey(target->Server),
                   [self = QPointer(this), target = *target](std::string password) mutable {
                       if (!self)
                           return;
                       target.Password = std::move(password);
                       self->HistoryStore->Open(target, self->Current.HistoryRetentionDays);
                       self->ReadHistoryNodeIDs();
                   });
}

std::optional<THistoryTarget> TController::HistoryTarget() const {
    const std::optional<THistoryDriver> driver = HistoryDriverNamed(Current.HistoryDriver);
    if (!driver)
        return std::nullopt;
    THistoryTarget target;
    target.Driver = *driver;
    target.File = ToBytes(ProgramFiles.DataFile(ToQString(Current.HistoryFile)));
    target.Server = Current.HistoryServer;
    target.Network = Current.NetworkName;
    return target;
}

QString TController::HistoryLocation() const {
    const std::optional<THistoryTarget> target = Current.HistoryEnabled ? HistoryTarget() : std::nullopt;
    return target ? ToQString(HistoryTargetText(*target)) : QString();
}

void TController::LoadRepository() {
    Log("STARTUP", "Loading FW repository...");
    Firmware->Load(ToBytes(ProgramFiles.FirmwareFolder));
}

void TController::LoadSavedNodes() {
    if (!QFile::exists(ProgramFiles.NodeFile))
        return;
    if (!Current.SaveNodes) {
        ReadNodeFileIDs();
        return;
    }
    const std::string error = NodeFile->LoadNodes(ToBytes(ProgramFiles.NodeFile));
    if (!error.empty())
        Log("ERROR", "Could not load the nodes from " + ToBytes(ProgramFiles.NodeFile) + ": " + error);
}

QString TController::Close() {
    NodeFileTimer.stop();
    const QString failure = SaveNodeFile();
    if (!failure.isEmpty())
        Log("ERROR", "Could not save " + ToBytes(failure));
    return failure;
}

// ---- settings

void TController::ApplySettings(const TAppSettings& settings) {
    const bool first = !std::exchange(SettingsApplied, true);
    const TAppSettings previous = std::exchange(Current, settings);
    Logging->SetLimits(qint64(Current.LogMaxSize) * 1'000'000, Current.LogFiles);
    const bool logStarted = (first || previous.Logging != Current.Logging) && ApplyLogging(Current.Logging);
    Zarnet->AutoID = Current.AutoID;
    Zarnet->UTCTime = Current.UTCTime;
    Zarnet->MetricSystem = Current.MetricSystem;
    Zarnet->AnswerRequests = Current.AnswerRequests;
    Zarnet->NetworkName = Current.NetworkName;
    // Before the lines that follow, so a window that hides its debug list shows none of them.
    emit SettingsChanged(Current);
    if (first)
        ReportSwitches();
    if (logStarted)
        Log("INFO", Logging->FileLine());
    Connection->SetSettings(GatewaySettings(Current));
    if (first || previous.RelayAllow != Current.RelayAllow)
        ApplyRelayAllowList();
    if (Connection->State() == TLinkState::Open && previous.AnswerRequests != Current.AnswerRequests)
        ShowLinkStatus();
    ApplyWatchSettings(previous);
}

// How the settings file left the switches, at start-up.
void TController::ReportSwitches() {
    Log("INFO", std::string("Logging=") + TrueFalse(Current.Logging));
    Log("INFO", std::string("AutoID=") + TrueFalse(Current.AutoID));
    Log("INFO", std::string("AutoFW=") + TrueFalse(Current.AutoFW));
}

bool TController::ApplyLogging(bool on, const std::string& announcement) {
    LoggingOn = on;
    if (!announcement.empty())
        Log("USER", announcement);
    if (!on) {
        Logging->StopLogging();
        return false;
    }
    emit LoggingStopped({}, {});
    return Logging->StartLogging();
}

void TController::SetAutoID(bool on) {
    TAppSettings settings = Current;
    settings.AutoID = on;
    ApplySettings(settings);
    Log("USER", std::string("AutoID=") + TrueFalse(on));
}

void TController::SetAutoFW(bool on) {
    TAppSettings settings = Current;
    settings.AutoFW = on;
    ApplySettings(settings);
    Log("USER", std::string("AutoFW=") + TrueFalse(on));
}

// Not a setting: each run starts sending.
void TController::SetRXOnly(bool on) {
    Zarnet->RXOnly = on;
    Log("USER", std::string("RX mode=") + TrueFalse(on));
}

// The file sees "Debug=TRUE" and not "Debug=FALSE".
bool TController::SetLogging(bool on) {
    Current.Logging = on;
    const bool started = ApplyLogging(on, std::string("Debug=") + TrueFalse(on));
    if (started)
        Log("INFO", Logging->FileLine());
    return started || !on;
}

QString TController::SaveSettingsFile(const std::optional<TWindowLayout>& layout) {
    const QString path = QFileInfo(ProgramFiles.IniFile).absoluteFilePath();
    QString error;
    // Keys and sections of others stay as they are: start from what the file holds now.
    std::optional<TIniFile> ini = TIniFile::LoadFromFile(path, error);
    if (ini) {
        WriteSettings(Current, VersionInfo.BuildText, *ini);
        if (layout)
            WriteWindowLayout(*layout, *ini);
        error = ini->SaveToFile(path);
    }
    return error.isEmpty() ? QString() : QStringLiteral("%1: %2").arg(path, error);
}

// ---- files

// The node file's own message names the file.
QString TController::SaveNodeFile() {
    if (!Current.SaveNodes)
        return {};
    return ToQString(NodeFile->SaveNodes(ToBytes(QFileInfo(ProgramFiles.NodeFile).absoluteFilePath())));
}

void TController::SaveNodeFileAfterChanges(TNodeFileDelays delays) {
    NodeFileSaving = delays;
}

// A save is due once the shortest pause of the changes since the last one is over.
void TController::NodeFileChanged(std::chrono::milliseconds delay) {
    if (!NodeFileTimer.isActive() || NodeFileTimer.remainingTimeAsDuration() > delay)
        NodeFileTimer.start(delay);
}

void TController::ReopenLogFile() {
    if (!Logging->Reopen())
        Log("ERROR", "Logging: could not open " + ToBytes(LogFileName()) + " again");
}

QString TController::LogFileName() const {
    return Logging->FileName();
}

void TController::Log(const std::string& category, const std::string& text) {
    Report(TLogSource::Program, category, text);
}

void TController::connectNotify(const QMetaMethod& signal) {
    if (signal == QMetaMethod::fromSignal(&TController::LogLine))
        ++LogLineListeners;
}

void TController::disconnectNotify(const QMetaMethod& signal) {
    if (signal == QMetaMethod::fromSignal(&TController::LogLine))
        --LogLineListeners;
}

void TController::Report(TLogSource source, const std::string& category, const std::string& text) {
    if (!LoggingOn && LogLineListeners == 0)
        return;
    const std::string* line = &text;
    // A line feed would end a line of the log early, wherever it goes.
    if (text.find('\n') != std::string::npos) {
        LogText = text;
        std::erase(LogText, '\n');
        line = &LogText;
    }
    emit LogLine(source, category, *line);
    if (LoggingOn)
        Logging->WriteLine(0, category, *line);
}

// ---- update check

// Made here, not with the controller: its web client needs the application's event loop, which a
// controller run without one (a replay) never has.
void TController::ArmUpdateCheck() {
    SoftwareUpdate = std::make_unique<TSoftwareUpdate>();
    SoftwareUpdate->FallbackDownloadURL = ToQString(Current.UpdateDownloadURL);
    if (Current.AutoUpdate)
        timUpdateCheck->start(std::chrono::seconds(QRandomGenerator::global()->bounded(5, 15)));
}

void TController::timUpdateCheckTimer() {
    timUpdateCheck->stop();
    const TProgramVersion& v = Zarnet->ProgramVersion;
    const QString address =
        ToQString(Current.UpdateEndpoint) + TSoftwareUpdate::Query(v.Major, v.Minor, v.Release, v.Build);
    SoftwareUpdate->CheckForUpdate(address, [this](bool) { UpdateCheckDone(); });
}

void TController::UpdateCheckDone() {
    const TProgramVersion& v = Zarnet->ProgramVersion;
    const TSoftwareUpdate& u = *SoftwareUpdate;
    Log("UPDATE", FormatPattern("current=%d.%d.%d.%d remote=%d.%d.%d.%d", v.Major, v.Minor, v.Release,
                                v.Build, u.RemoteMajor, u.RemoteMinor, u.RemoteRelease, u.RemoteBuild));
    const int64_t current = TSoftwareUpdate::ComparisonNumber(v.Major, v.Minor, v.Release, v.Build);
    if (u.RemoteVersion != 0 && u.RemoteVersion > current)
        emit UpdateAvailable();
}
