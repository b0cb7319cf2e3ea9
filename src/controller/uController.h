#pragma once

#include "core/uLink.h"
#include "model/uHealthState.h"
#include "model/uZarnetComponents.h"
#include "services/uAppPaths.h"
#include "services/uAppSettings.h"
#include "services/uVersionInfo.h"

#include <QObject>
#include <QString>
#include <QTimer>
#include <bitset>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class TBridge;
class TFirmwareRepository;
class TGatewayConnection;
class THealthMonitor;
class THistoryRecorder;
class THistoryStore;
class TLogging;
class TNodeFile;
class TNodeStatistics;
class TRelayServer;
class TSoftwareUpdate;
class TZARMessage;
class TZarnet;
struct TBridgeCommand;
enum class TBridgeState : uint8_t;

// Where a line of the program's log comes from.
enum class TLogSource {
    Core,    // the protocol core's own lines: RX, ERROR, INFO, SIGNING...
    Gateway, // the lines for the gateway as they leave, or do not: TX, !TX, FWD
    Program, // the controller with its links, relay and services, and whoever drives it
};

// The secrets the controller may need, each asked for when it is needed.
enum class TSecret {
    MQTTPassword,    // the broker's, for its USER
    HistoryPassword, // the history server's, for its USER
    BridgePassword,  // the home-automation broker's, for the bridge's USER
};

// Links without a wire, for the tests and the console tool; the program leaves both empty.
struct TControllerLinks {
    TGatewayLink* Gateway = nullptr;  // opened by every connect, whatever the settings choose
    TRelayComponent* Relay = nullptr; // the relay client's side, instead of the relay server
};

// The controller of one network, with or without a window: it owns the core and its event
// record, the gateway connection, the relay, the node file, the log file, the firmware
// repository, the update check, the history, node health with per-node statistics, and the
// home-automation bridge. It is the core's one event consumer and publishes each event once as
// a typed signal, in the core's order; whoever wants to know what the network does (the window's
// parts, the history, `zarnet serve`) connects to those. The
// signals are direct: a receiver runs inside the event. It may make the core post again (send a
// line, say); that event is published to all before the current one goes on.
class TController : public QObject {
    Q_OBJECT
public:
    // The pauses before the node file is saved, once saving after changes is on.
    struct TNodeFileDelays {
        std::chrono::milliseconds Registry{5000};  // a node, sensor, fact or route changed
        std::chrono::milliseconds Traffic{300000}; // only what was last seen, and counts
    };
    // Asks for a secret, by its key in the keyring; `ready` takes it (empty for none), at once or
    // later.
    using TPasswordSource =
        std::function<void(TSecret secret, const QString& key, std::function<void(std::string)> ready)>;

    explicit TController(TProgramFiles files, TControllerLinks links = {}, QObject* parent = nullptr);
    ~TController() override;
    TController(const TController&) = delete;
    TController& operator=(const TController&) = delete;

    // Start-up: the start-up lines, the settings file (its defaults when it cannot be read), the
    // history, the firmware repository and the update check. No link is opened. A history on a
    // server that needs a password asks the password source, which is set before.
    void Open();
    // After the built-in nodes: the nodes of the node file, when the settings keep one. Auto ID
    // leaves the file's IDs alone either way.
    void LoadSavedNodes();
    // The end of a service: the nodes are saved; empty, or the file and why it failed. The log
    // file stops and the history writes what it holds when the controller goes.
    QString Close();

    // ---- settings: every running value follows them, whoever changed them
    const TAppSettings& Settings() const { return Current; }
    void ApplySettings(const TAppSettings& settings);
    // The user's switches, each told under "USER".
    void SetAutoID(bool on);
    void SetAutoFW(bool on);
    void SetRXOnly(bool on);
    // False when the log file cannot be written.
    bool SetLogging(bool on);
    // Writes the settings file over what it holds, keys of others kept; with the window's layout
    // when a window was shown. Empty, or the file and why it failed.
    QString SaveSettingsFile(const std::optional<TWindowLayout>& layout = std::nullopt);

    // ---- the gateway and the relay
    // The user's connect: the link the settings choose; the relay closes, as a new link begins.
    void Connect();
    void Disconnect();
    void SetPasswordSource(TPasswordSource source) { PasswordSource = std::move(source); }
    // "GW mode": listens on RELAYPORT; false (and an ERROR line) when it cannot.
    bool StartRelay();
    void StopRelay();
    // Writes one line for the gateway, told under "TX", or "!TX" when the link did not take it;
    // true when it did.
    bool SendToGateway(const std::string& line);
    // The link's state as the status bar tells it.
    QString LinkStatusText() const;

    // Where the history lies, the file or the server; empty while it is off.
    QString HistoryLocation() const;

    // ---- the network at a glance and in home automation (uControllerNetwork.cpp)
    // Node health and the statistics, from Open on: a controller never opened (a replay) keeps
    // none. Health follows [HEALTH] as the settings change.
    const THealthMonitor* Health() const { return HealthMonitor.get(); }
    const TNodeStatistics* Statistics() const { return NodeStatistics.get(); }
    // The bridge while [BRIDGE] ENABLED is on; none while it is off.
    const TBridge* Bridge() const { return HomeBridge.get(); }
    // "Bridge: online" and the like; empty while the bridge is off.
    QString BridgeStatusText() const;
    // Removes a node or a sensor from the registry, and what the controller keeps of it: its
    // health and statistics, the hub's entities. Whoever shows it has dropped it before.
    bool DeleteNode(TNode* node);
    bool DeleteSensor(TNode* node, TSensor* sensor);
    // The core's reboot command: the node's sensors go, and the hub's entities of them.
    void RebootNode(TNode* node, bool bootloaderCommands);

    // ---- files
    // Empty when the nodes were saved or are not kept, else the file and why it failed.
    QString SaveNodeFile();
    // Saves the node file after changes, each kind at most once a delay, and at Close.
    void SaveNodeFileAfterChanges(TNodeFileDelays delays);
    // The log file was moved away: lines go to a new one of its name.
    void ReopenLogFile();
    // The update check, armed at start-up when the settings ask for it.
    void timUpdateCheckTimer();

    // A line of the program's own log: to every LogLine receiver and, while logging, the log file.
    void Log(const std::string& category, const std::string& text);

    TZarnet& Core() const { return *Zarnet; }
    TFirmwareRepository& Repository() const { return *Firmware; }
    THistoryStore& History() const { return *HistoryStore; }
    THistoryRecorder& Recorder() const { return *HistoryRecorder; }
    TGatewayConnection& Gateway() const { return *Connection; }
    // The relay server; none when the relay is a fake.
    TRelayServer* Relay() const { return RelayServer.get(); }
    // From Open on.
    TSoftwareUpdate& UpdateChecker() const { return *SoftwareUpdate; }
    const TVersionInfo& Version() const { return VersionInfo; }
    const TProgramFiles& Files() const { return ProgramFiles; }

signals:
    // Every line of the program's log, without line feeds, in order.
    void LogLine(TLogSource source, const std::string& category, const std::string& text);
    void TelegramReceived(const TZARTelegram& telegram);
    // written: the line reached the link (RX only, a closed link or a full one keep it back).
    void TelegramSent(const TZARTelegram& telegram, bool written);
    // A line the core formed for the gateway, after it was written or kept back.
    void LineTransmitted(const std::string& line, bool written);
    // A line of the relay client, after it was handed to the gateway.
    void RelayLineForwarded(const std::string& line, bool written);
    void NodeAdded(TNode* node);
    void SensorAdded(TNode* node, TSensor* sensor);
    // Sketch name, versions or parent as the node reported them: the telegram's node.
    void NodeChanged(const TZARTelegram& telegram);
    // The telegram's sensor presented itself.
    void ChildPresented(const TZARTelegram& telegram);
    // The telegram's node asked for its firmware configuration: it boots. Its board flags and an
    // Auto FW image are set by then.
    void NodeBooting(const TZARTelegram& telegram);
    void UpdateStarted(const TZARTelegram& telegram);
    void ParentChanged(TNode* node);
    // The node or sensor was deleted; its ID is all that is left of it.
    void NodeDeleted(uint8_t node);
    void SensorDeleted(uint8_t node, uint8_t sensor);
    // A node turned alive, silent or dead; the change is logged under "HEALTH" as well.
    void HealthChanged(const THealthChange& change);
    // BridgeStatusText changed.
    void BridgeStatusChanged(const QString& text);
    // The core's counters changed without a telegram to show it: a line was rejected or dropped.
    // Each received and sent telegram changes them as well.
    void CountersChanged();
    // A line that failed to parse named this node, after CountersChanged.
    void LineRejected(TNode* node);
    void LinkStateChanged(TLinkState state);
    void LinkStatusChanged(const QString& text);
    // The settings cannot work: the connect is given up, nothing is retried until the next one.
    // `text` tells why, as the status bar does.
    void CannotConnect(const QString& text);
    void SettingsChanged(const TAppSettings& settings);
    // A write to the log file failed (a full disk, say): logging has stopped until it is switched
    // on again. `reason` is the system's, `line` the whole ERROR line, logged before this. Empty
    // both: logging was switched on again.
    void LoggingStopped(const std::string& reason, const std::string& line);
    // The update check found a newer version; UpdateChecker() says where to get it.
    void UpdateAvailable();

protected:
    // Counts who hears LogLine: a line that nobody hears and no file takes is not even formed.
    void connectNotify(const QMetaMethod& signal) override;
    void disconnectNotify(const QMetaMethod& signal) override;

private:
    void CreateCore(const TControllerLinks& links);
    void BindLinks();
    void HandleCoreEvent();
    void Publish(const TZARMessage& event);
    void Report(TLogSource source, const std::string& category, const std::string& text);
    void Transmit(const std::string& line);
    void ForwardRelayLine(const std::string& line);
    void PrepareBoot(TNode& node);

    void LoadSettings();
    void ReportSwitches();
    // The switch first, then its announcement, then the file: the lines of a start reach the
    // file, those of a stop do not. False when the file cannot be written.
    bool ApplyLogging(bool on, const std::string& announcement = {});
    // The log file of this run, whether or not logging is on.
    QString LogFileName() const;
    void ApplyRelayAllowList();
    void OpenHistory();
    // None for a driver of no known name.
    std::optional<THistoryTarget> HistoryTarget() const;
    void LoadRepository();
    void ArmUpdateCheck();
    void UpdateCheckDone();
    void ConnectWithPassword();
    void TCPPortError(const QString& category, const QString& message);
    void GWModePortAccept(const QString& address, quint16 port);
    void GWModePortClientRefused(const QString& address, quint16 port);
    void GWModePortClientNotAllowed(const QString& address);
    void GWModePortClientDropped(const QString& address, quint16 port, qint64 backlog);
    void ShowLinkStatus();
    void NodeFileChanged(std::chrono::milliseconds delay);

    // Node health, statistics and the bridge (uControllerNetwork.cpp).
    void OpenNetworkWatch();
    void Observe(const TZARMessage& event);
    void NoteReceived(const TZARTelegram& telegram);
    void TellBridge(const TZARMessage& event);
    void NoteHealthChange(const THealthChange& change);
    void ApplyWatchSettings(const TAppSettings& previous);
    void ApplyBridge();
    void RunBridge(std::string password);
    void StopBridge();
    void SendBridgeCommand(const TBridgeCommand& command);

    // The IDs Auto ID does not hand out beyond the registry's (uControllerIDs.cpp).
    void WatchNodeIDs();
    void ReadHistoryNodeIDs();
    void HistoryNodeIDsRead(const std::vector<uint8_t>& ids, const std::string& error);
    void ReadNodeFileIDs();
    void NoteHandedOutID(const TZARTelegram& telegram);

    TProgramFiles ProgramFiles;
    TAppSettings Current;
    bool SettingsApplied = false;
    bool LoggingOn = false; // the user's switch; the log file may still have failed to open
    int LogLineListeners = 0;
    TVersionInfo VersionInfo;
    TPasswordSource PasswordSource;
    // Counts the user's connects and disconnects, so a password that arrives late opens nothing
    // the user has since closed.
    quint64 ConnectRequest = 0;

    // The core's event record first; one more for each event being published, for what the core
    // posts meanwhile.
    std::vector<std::unique_ptr<TZARMessage>> Records;
    size_t Publishing = 0;
    std::unique_ptr<TGatewayConnection> Connection;
    std::unique_ptr<TRelayServer> RelayServer;
    std::unique_ptr<TZarnet> Zarnet;
    std::unique_ptr<TNodeFile> NodeFile;
    std::unique_ptr<TLogging> Logging;
    std::unique_ptr<TFirmwareRepository> Firmware;
    std::unique_ptr<TSoftwareUpdate> SoftwareUpdate;
    QTimer* timUpdateCheck;
    // The recorder writes to the store: it goes first.
    std::unique_ptr<THistoryStore> HistoryStore;
    std::unique_ptr<THistoryRecorder> HistoryRecorder;

    // What became of the last line for the gateway, for the telegram event that follows it.
    bool LastLineWritten = false;
    std::string OutgoingLine; // a line plus its line feed, reused
    std::string LogText;      // a log text without its line feeds, reused

    std::optional<TNodeFileDelays> NodeFileSaving;
    QTimer NodeFileTimer;

    std::unique_ptr<THealthMonitor> HealthMonitor;
    std::unique_ptr<TNodeStatistics> NodeStatistics;
    // Reads the registry, so it goes before the core.
    std::unique_ptr<TBridge> HomeBridge;
    // Counts the bridge's starts, so a password that arrives late starts none the settings have
    // since changed.
    quint64 BridgeRequest = 0;

    // Every node ID this network is known to use: the history's within its retention, the node
    // file's, and those this run has met or handed out, also of nodes deleted since.
    std::bitset<256> IDsInUse;
};
