/*
 * Keeps one MQTT client connected by running attempts in a loop steered by two single-shot timers:
 * ConnectTimer bounds an attempt, RetryTimer spaces attempts. Attempt starts the client, and its
 * Ready or Failed signal, or the timeout, ends in Connected or Failed. Failed either schedules the
 * next attempt or, on a refusal, leaves the loop until Start is called again.
 */
#include "bridge/uBridgeConnection.h"

#include "transport/uReconnectDelay.h"

#include <utility>

std::string_view BridgeStateName(TBridgeState state) {
    switch (state) {
    case TBridgeState::Connecting:
        return "connecting";
    case TBridgeState::Online:
        return "online";
    case TBridgeState::Waiting:
        return "waiting";
    case TBridgeState::Refused:
        return "refused";
    case TBridgeState::Off:
        break;
    }
    return "off";
}

TBridgeConnection::TBridgeConnection(QObject* parent) : QObject(parent) {
    RetryTimer.setSingleShot(true);
    connect(&RetryTimer, &QTimer::timeout, this, [this] {
        Say("INFO", "reconnecting to " + Target() + " (attempt " + std::to_string(Attempts) + ")");
        Attempt();
    });
    ConnectTimer.setSingleShot(true);
    connect(&ConnectTimer, &QTimer::timeout, this, &TBridgeConnection::TimedOut);
    connect(&MQTT, &TMQTTClient::Ready, this, &TBridgeConnection::Connected);
    connect(&MQTT, &TMQTTClient::Failed, this, &TBridgeConnection::Failed);
}

TBridgeConnection::~TBridgeConnection() {
    // This is QObject's disconnect, which cuts the signal connections, not the broker link. MQTT
    // is declared before the timers and so destroyed after them; a signal from its teardown must
    // not reach slots that use them.
    MQTT.disconnect(this);
}

void TBridgeConnection::SetTiming(std::chrono::milliseconds delayUnit,
                                  std::chrono::milliseconds connectTimeout) {
    DelayUnit = delayUnit;
    ConnectTimeout = connectTimeout;
}

std::string TBridgeConnection::Target() const {
    return "MQTT broker " + Endpoint.Host + ":" + std::to_string(Endpoint.Port);
}

void TBridgeConnection::Start(TMQTTEndpoint endpoint, std::string filter) {
    // Ends a running attempt or pending retry aimed at the old endpoint, and resets the attempt
    // count and the loss flag.
    Stop();
    Endpoint = std::move(endpoint);
    Filter = std::move(filter);
    Say("INFO", "connecting to " + Target() + "\u2026");
    Attempt();
}

void TBridgeConnection::Stop(const std::optional<TMQTTMessage>& farewell) {
    RetryTimer.stop();
    ConnectTimer.stop();
    // The farewell needs the live link, so it goes before Disconnect, and the state is read before
    // SetState turns it to Off.
    if (CurrentState == TBridgeState::Online && farewell) {
        std::string error;
        MQTT.Publish(*farewell, error, {1, true});
    }
    MQTT.Disconnect();
    Attempts = 0;
    LossReported = false;
    SetState(TBridgeState::Off);
}

void TBridgeConnection::Attempt() {
    // Timer and state are set before Connect, so if the client signals from inside that call,
    // Connected or Failed still has the last word.
    ConnectTimer.start(ConnectTimeout);
    SetState(TBridgeState::Connecting);
    MQTT.Connect(Endpoint, Filter);
}

void TBridgeConnection::Connected() {
    ConnectTimer.stop();
    Attempts = 0;
    LossReported = false;
    Say("INFO", "connected to " + Target());
    SetState(TBridgeState::Online);
}

void TBridgeConnection::Failed(const QString& reason, TMQTTRefusal refusal) {
    ConnectTimer.stop();
    const std::string why = reason.toStdString();
    if (refusal != TMQTTRefusal::None) {
        Say("ERROR", Target() + " refused the bridge: " + why + " \u2014 check the " +
                         (refusal == TMQTTRefusal::Login ? "user and password" : "client ID") +
                         " on the Home automation page of Settings");
        SetState(TBridgeState::Refused);
        return;
    }
    // The wording depends on CurrentState as it was before the failure, so SetState has to come
    // last. Later failures stay silent until Connected or Stop clears the flag.
    if (!std::exchange(LossReported, true))
        Say("ERROR", CurrentState == TBridgeState::Online ? "connection to " + Target() + " lost: " + why
                                                          : "cannot connect to " + Target() + ": " + why);
    // Counted before the pause is computed: the first failure waits DelayUnit times
    // ReconnectDelaySeconds(1), and the retry line then says attempt 1.
    ++Attempts;
    RetryTimer.start(DelayUnit * ReconnectDelaySeconds(Attempts));
    SetState(TBridgeState::Waiting);
}

void TBridgeConnection::TimedOut() {
    // The attempt is dropped before Failed schedules another. Passing None takes the retry path,
    // and 15000 ms reads as "15 s".
    MQTT.Disconnect();
    Failed(QStringLiteral("no answer within %1 s").arg(ConnectTimeout.count() / 1000), TMQTTRefusal::None);
}

void TBridgeConnection::SetState(TBridgeState state) {
    if (state == CurrentState)
        return;
    // Stored before the signal, so a receiver that calls State() sees the new value.
    CurrentState = state;
    emit StateChanged(state);
}

void TBridgeConnection::Say(const char* category, const std::string& text) {
    emit LogLine(category, "Bridge: " + text);
}
