#pragma once

#include "transport/uMQTTClient.h"

#include <QObject>
#include <QTimer>
#include <chrono>
#include <optional>
#include <string>
#include <string_view>

enum class TBridgeState : uint8_t {
    Off,        // not started, or stopped
    Connecting, // an attempt runs
    Online,     // connected, and subscribed when there is a filter
    Waiting,    // lost, or not reached: the next attempt waits its pause
    Refused,    // the broker refused the client ID or the login: nothing is tried until a new start
};

// "off", "connecting", "online", "waiting", "refused".
std::string_view BridgeStateName(TBridgeState state);

// The bridge's own broker connection. It connects, and after a loss connects again and again,
// with growing pauses as the gateway link does, until it is stopped. A refusal the settings cause
// ends the attempts: trying again would change nothing.
class TBridgeConnection : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds DefaultDelayUnit{1000};
    // An attempt that neither connects nor fails within this long is given up.
    static constexpr std::chrono::milliseconds DefaultConnectTimeout{15000};

    explicit TBridgeConnection(QObject* parent = nullptr);
    ~TBridgeConnection() override;

    // Tests shorten the waits.
    void SetTiming(std::chrono::milliseconds delayUnit, std::chrono::milliseconds connectTimeout);

    // Subscribes to `filter` (none when empty) at every connect.
    void Start(TMQTTEndpoint endpoint, std::string filter);
    // Publishes `farewell` retained with QoS 1 while online, then leaves the broker: it drops the
    // will, so the farewell is what stays.
    void Stop(const std::optional<TMQTTMessage>& farewell = std::nullopt);

    TBridgeState State() const { return CurrentState; }
    TMQTTClient& Client() { return MQTT; }
    const TMQTTClient& Client() const { return MQTT; }
    // "MQTT broker HOST:PORT".
    std::string Target() const;

signals:
    void StateChanged(TBridgeState state);
    // Lines for the program's log: "INFO", "ERROR", each text led by "Bridge: ".
    void LogLine(const std::string& category, const std::string& text);

private:
    void Attempt();
    void Connected();
    void Failed(const QString& reason, TMQTTRefusal refusal);
    void TimedOut();
    void SetState(TBridgeState state);
    void Say(const char* category, const std::string& text);

    TMQTTClient MQTT;
    TMQTTEndpoint Endpoint;
    std::string Filter;
    TBridgeState CurrentState = TBridgeState::Off;
    int Attempts = 0;          // since the connection was last online
    bool LossReported = false; // one ERROR line per loss, however many attempts follow
    std::chrono::milliseconds DelayUnit = DefaultDelayUnit;
    std::chrono::milliseconds ConnectTimeout = DefaultConnectTimeout;
    QTimer RetryTimer;
    QTimer ConnectTimer;
};
