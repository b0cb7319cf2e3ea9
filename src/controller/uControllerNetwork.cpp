// The controller's own observers of its events: node health, per-node statistics and the
// home-automation bridge; and the registry's deletions, which all three follow.
#include "bridge/uBridge.h"
#include "controller/uController.h"
#include "controller/uHealthMonitor.h"
#include "controller/uNodeStatistics.h"
#include "core/uTypeTables.h"
#include "core/uZarnetCore.h"
#include "services/uSecretStore.h"

#include <QPointer>

namespace {

QString BridgeStateText(const TBridge& bridge) {
    if (!bridge.Enabled())
        return QStringLiteral("Bridge: cannot start");
    switch (bridge.State()) {
    case TBridgeState::Connecting:
        return QStringLiteral("Bridge: connecting");
    case TBridgeState::Online:
        return QStringLiteral("Bridge: online");
    case TBridgeState::Waiting:
        return QStringLiteral("Bridge: waiting to reconnect");
    case TBridgeState::Refused:
        return QStringLiteral("Bridge: refused by the broker");
    case TBridgeState::Off:
        break;
    }
    return QStringLiteral("Bridge: off");
}

} // namespace

// Health is judged by the settings just read; its changes are logged as the controller's own.
void TController::OpenNetworkWatch() {
    HealthMonitor = std::make_unique<THealthMonitor>(Current.Health);
    NodeStatistics = std::make_unique<TNodeStatistics>();
    connect(HealthMonitor.get(), &THealthMonitor::LogLine, this, &TController::Log);
    connect(HealthMonitor.get(), &THealthMonitor::StateChanged, this, &TController::NoteHealthChange);
}

// Before anyone else hears of the event: whoever shows a node's health or its entities on the hub
// reads them as the event left them.
void TController::Observe(const TZARMessage& event) {
    const TZARTelegram* telegram = event.Telegram;
    switch (event.Kind) {
    case ZM_RECEIVED:
        if (telegram)
            NoteReceived(*telegram);
        break;
    case ZM_TRANSMITTED:
        // Counted as the core counts S: what reached the link, or what RX only held back.
        if (telegram && telegram->Node && NodeStatistics && (LastLineWritten || Zarnet->RXOnly))
            NodeStatistics->Sent(telegram->Node->ID);
        break;
    case ZM_LOG:
        // A line that failed to parse while naming a node.
        if (event.Node && NodeStatistics && event.Category == "ERROR")
            NodeStatistics->ParseFailed(event.Node->ID);
        break;
    default:
        if (HomeBridge)
            TellBridge(event);
        break;
    }
}

void TController::NoteReceived(const TZARTelegram& telegram) {
    if (telegram.Node && HealthMonitor) {
        const uint8_t node = telegram.Node->ID;
        const double now = HealthMonitor->Now();
        HealthMonitor->Heard(node, now);
        NodeStatistics->Received(node, now);
    }
    if (HomeBridge)
        HomeBridge->TelegramReceived(telegram);
}

// What the registry's events change of the hub's entities. A sensor of the node file comes with
// its presentation of an earlier run; one the parser adds has none yet, and shows nothing.
void TController::TellBridge(const TZARMessage& event) {
    const TZARTelegram* telegram = event.Telegram;
    switch (event.Kind) {
    case ZM_PRESENTATION:
        if (telegram && telegram->Node && telegram->Sensor)
            HomeBridge->SensorPresented(*telegram->Node, *telegram->Sensor);
        break;
    case ZM_NODE_CHANGED:
        if (telegram && telegram->Node)
            HomeBridge->NodeFactsChanged(*telegram->Node);
        break;
    case ZM_NODE_ADDED:
    case ZM_PARENT_CHANGED:
        if (event.Node)
            HomeBridge->NodeFactsChanged(*event.Node);
        break;
    case ZM_SENSOR_ADDED:
        if (event.Node && event.Sensor)
            HomeBridge->SensorPresented(*event.Node, *event.Sensor);
        break;
    default:
        break;
    }
}

void TController::NoteHealthChange(const THealthChange& change) {
    if (HomeBridge)
        HomeBridge->HealthChanged(change);
    emit HealthChanged(change);
}

void TController::ApplyWatchSettings(const TAppSettings& previous) {
    if (HealthMonitor && previous.Health != Current.Health)
        HealthMonitor->SetSettings(Current.Health);
    ApplyBridge();
}

// ---- the registry's deletions

bool TController::DeleteNode(TNode* node) {
    if (!node)
        return false;
    const uint8_t id = node->ID;
    if (!Zarnet->DeleteNode(node))
        return false;
    if (HealthMonitor) {
        HealthMonitor->Forget(id);
        NodeStatistics->Forget(id);
    }
    if (HomeBridge)
        HomeBridge->NodeDeleted(id);
    emit NodeDeleted(id);
    if (NodeFileSaving)
        NodeFileChanged(NodeFileSaving->Registry);
    return true;
}

bool TController::DeleteSensor(TNode* node, TSensor* sensor) {
    if (!node || !sensor)
        return false;
    const uint8_t nodeID = node->ID, sensorID = sensor->ID;
    if (!Zarnet->DeleteSensor(node, sensor))
        return false;
    if (HomeBridge)
        HomeBridge->SensorDeleted(nodeID, sensorID);
    emit SensorDeleted(nodeID, sensorID);
    if (NodeFileSaving)
        NodeFileChanged(NodeFileSaving->Registry);
    return true;
}

void TController::RebootNode(TNode* node, bool bootloaderCommands) {
    if (!node)
        return;
    Zarnet->RebootNode(node, bootloaderCommands);
    if (HomeBridge)
        HomeBridge->SensorsCleared(node->ID);
}

// ---- the bridge

// On at every change of the settings (a new password of the same user included: the bridge
// connects anew only when something it connects with has changed), off at once.
void TController::ApplyBridge() {
    const quint64 request = ++BridgeRequest;
    const TBridgeSettings& bridge = Current.Bridge;
    if (!bridge.Enabled) {
        StopBridge();
        return;
    }
    if (bridge.User.empty() || !PasswordSource) {
        RunBridge({});
        return;
    }
    PasswordSource(TSecret::BridgePassword, BridgePasswordKey(bridge),
                   [self = QPointer(this), request](std::string password) {
                       if (self && request == self->BridgeRequest)
                           self->RunBridge(std::move(password));
                   });
}

void TController::RunBridge(std::string password) {
    if (!HomeBridge) {
        const auto healthOf = [this](uint8_t node) {
            return HealthMonitor ? HealthMonitor->Health().State(node) : THealthState::Unknown;
        };
        const auto send = [this](const TBridgeCommand& command) { SendBridgeCommand(command); };
        HomeBridge = std::make_unique<TBridge>(TBridgeSources{&Zarnet->Nodes, healthOf, send});
        connect(HomeBridge.get(), &TBridge::LogLine, this, &TController::Log);
        connect(HomeBridge.get(), &TBridge::StateChanged, this,
                [this] { emit BridgeStatusChanged(BridgeStatusText()); });
    }
    HomeBridge->Apply(Current.Bridge, Current.NetworkName, Current.MetricSystem, std::move(password));
    emit BridgeStatusChanged(BridgeStatusText());
}

// "offline" on the state topic while the registry is still there to tell the last facts.
void TController::StopBridge() {
    if (!HomeBridge)
        return;
    HomeBridge->Stop();
    HomeBridge.reset();
    emit BridgeStatusChanged({});
}

// Through the one send path, as the send panel sends: a sleeping node's value waits for it.
void TController::SendBridgeCommand(const TBridgeCommand& command) {
    Zarnet->QueueMessage(command.Trigger, command.Node, command.Sensor, C_SET, false, command.Type,
                         command.Payload);
    Zarnet->FlushQueue();
}

QString TController::BridgeStatusText() const {
    return HomeBridge ? BridgeStateText(*HomeBridge) : QString();
}
