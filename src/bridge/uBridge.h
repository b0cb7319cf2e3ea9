#pragma once

#include "bridge/uBridgeConnection.h"
#include "bridge/uDiscovery.h"
#include "bridge/uRetainedTopics.h"
#include "model/uBridgeSettings.h"
#include "model/uHealthState.h"

#include <QObject>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

class TNode;
class TSensor;
class TZARTelegram;

// A value the hub asked to set: a C_SET line for the node, given to the controller's send path.
struct TBridgeCommand {
    TNode* Node = nullptr;
    TSensor* Sensor = nullptr;
    uint8_t Type = 0; // the V_ variable
    std::string Payload;
    int Trigger = 0; // as the send queue has it: 0 "Immediate", 1 "Upon RX" for a sleeping node
};

// What the bridge reads of the controller and how it sends.
struct TBridgeSources {
    std::vector<std::unique_ptr<TNode>>* Nodes = nullptr; // the registry
    // A node's health now; none: it is told by HealthChanged only.
    std::function<THealthState(uint8_t node)> HealthOf;
    std::function<void(const TBridgeCommand&)> Send;
};

// The network in home automation: the controller's decoded values published to a hub's broker
// under readable, retained topics, each sensor announced for discovery, and the values the hub
// sets sent to the nodes. The inputs are plain calls the controller makes from its own events;
// each returns at once while the bridge is off. What they change goes out once per turn of the
// event loop; a broker that falls behind fills a bounded queue that keeps the newest value of
// each topic.
class TBridge : public QObject {
    Q_OBJECT
public:
    static constexpr size_t QueueCapacity = 10'000;
    // Beyond any real network's: a link that names ever new sensors and variables stops here.
    static constexpr size_t TopicCapacity = 100'000;
    // Messages handed to the broker in one turn of the event loop: a few milliseconds.
    static constexpr int MessagesPerTurn = 250;

    TBridge(TBridgeSources sources, QObject* parent = nullptr);
    ~TBridge() override;

    // Starts, restarts or stops the bridge as the settings say, and announces what the registry
    // holds. `network` is [GENERAL] NETWORKNAME, `metric` [STATUS] METRICSYSTEM.
    void Apply(const TBridgeSettings& settings, const std::string& network, bool metric,
               std::string password);
    // "offline" on PREFIX/bridge/state, then off.
    void Stop();
    bool Enabled() const { return Active; }
    TBridgeState State() const { return Connection.State(); }
    // Messages queued for the broker or on their way to it, not yet acknowledged.
    size_t Backlog() const;
    // Tests shorten the pauses between attempts.
    void SetTiming(std::chrono::milliseconds delayUnit, std::chrono::milliseconds connectTimeout) {
        Connection.SetTiming(delayUnit, connectTimeout);
    }

    // ---- inputs, from the controller's events
    // Every received telegram: C_SET values and battery levels.
    void TelegramReceived(const TZARTelegram& telegram);
    // The sensor presented itself: its type and description are set.
    void SensorPresented(const TNode& node, const TSensor& sensor);
    // Sketch name, version or parent changed.
    void NodeFactsChanged(const TNode& node);
    void HealthChanged(const THealthChange& change);
    // The node or sensor is gone from the registry: the hub forgets it.
    void NodeDeleted(uint8_t node);
    void SensorDeleted(uint8_t node, uint8_t sensor);
    void SensorsCleared(uint8_t node);

signals:
    void StateChanged(TBridgeState state);
    // Lines for the program's log: "INFO", "ERROR", each text led by "Bridge: ".
    void LogLine(const std::string& category, const std::string& text);

private:
    using TSlot = TRetainedTopics::TSlot;
    static constexpr TSlot None = TRetainedTopics::None;

    // The topics of one variable of a sensor.
    struct TVariableTopics {
        uint8_t Variable = 0;
        TSlot Value = None;
        TSlot Config = None;
    };
    struct TNodeTopics {
        std::array<std::vector<TVariableTopics>, 256> Sensors; // by child ID
        TSlot Battery = None;
        TSlot BatteryConfig = None;
        TSlot Availability = None;
        TSlot Info = None;
        THealthState Health = THealthState::Unknown;
        bool InfoDue = false;
        long long InfoSecond = -1; // of the last seen time the info tells
    };

    void Start();
    void AnnounceRegistry();
    void AnnounceNode(const TNode& node);
    TNodeTopics& TopicsOf(uint8_t node);
    TVariableTopics& VariableOf(TNodeTopics& topics, uint8_t sensor, uint8_t variable);
    TNode* FindNode(uint8_t id) const;

    void PublishValue(TNodeTopics& topics, const TNode& node, const TSensor& sensor, uint8_t type,
                      const std::string& payload);
    void PublishBattery(TNodeTopics& topics, const TNode& node, uint8_t level);
    void PublishAvailability(TNodeTopics& topics, uint8_t node);
    void ReconcileConfigs(const TNode& node, const TSensor& sensor);
    void ReconcileNode(const TNode& node);
    void DueInfo(uint8_t node, TNodeTopics& topics, bool factsChanged);
    void PublishInfo(uint8_t id, TNodeTopics& topics);

    // Sets a slot, making it with the topic first when it is None.
    template <class TMakeTopic> void Put(TSlot& slot, std::string_view payload, TMakeTopic&& topic);
    void PutIfChanged(TSlot& slot, std::string_view payload, const std::string& topic);
    void SetConfig(TSlot& slot, const TDiscoveryConfig& config);
    void ClearSlot(TSlot& slot);
    void ClearSensor(std::vector<TVariableTopics>& variables);

    void Changed();
    void Flush();
    void ConnectionStateChanged(TBridgeState state);
    void ReportDropped();
    void Commands(std::span<const TMQTTMessage> messages);
    void Command(const TMQTTMessage& message);
    void Refuse(const TMQTTMessage& message, const std::string& reason);

    TBridgeSources Sources;
    TBridgeSettings Settings;
    std::string Password;
    TDiscoveryContext Context;
    bool Active = false;
    TBridgeConnection Connection;
    TRetainedTopics Topics{QueueCapacity, TopicCapacity};
    std::array<std::unique_ptr<TNodeTopics>, 256> Nodes;
    std::vector<uint8_t> InfoDue; // nodes whose info may have changed this turn
    bool FlushPosted = false;
    bool TopicsFullReported = false;
    size_t DroppedSoFar = 0; // in the current stall
};
