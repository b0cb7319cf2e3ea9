#pragma once

#include "transport/uInputSlicer.h"
#include "transport/uLinkWrite.h"
#include "transport/uMQTTTopics.h"

#include <QObject>
#include <QString>
#include <QTimer>
#include <bitset>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

class QSocketNotifier;
struct mosquitto;
struct mosquitto_message;

// Where and as whom a client meets its broker.
struct TMQTTEndpoint {
    std::string Host;
    uint16_t Port = 1883;
    std::string ClientID; // empty: the library makes one
    std::string User;     // empty: none
    std::string Password; // held in memory only
    bool TLS = false;
    std::string CAFile; // empty: the system's certificate authorities
    // Published by the broker, retained with QoS 1, when the connection ends without a goodbye.
    std::optional<TMQTTMessage> Will = std::nullopt;
};

// How a message is delivered: QoS 0 or 1, and whether the broker keeps it for later subscribers.
struct TMQTTDelivery {
    int QoS = 0;
    bool Retain = false;
};

// A broker's refusal that the settings cause, so that trying again changes nothing.
enum class TMQTTRefusal { None, ClientID, Login };

// libmosquitto on the Qt event loop: its socket through notifiers and its housekeeping on a
// timer, with no thread of its own. Nothing blocks but the system's lookup of a host name,
// which a numeric address never needs.
class TMQTTClient : public QObject {
    Q_OBJECT
public:
    // What one turn of the event loop takes in before the loop runs again: a slice, as the
    // other links hand the core. Reading no more lets TCP hold the broker back meanwhile.
    static constexpr size_t MaxBytesPerTurn = TInputSlicer::SliceBytes;
    // Beyond this much unsent output the broker is not keeping up.
    static constexpr qint64 MaxUnsentBytes = 1024 * 1024;
    static constexpr int KeepAliveSeconds = 30;
    // Messages of QoS 1 on their way at once; more wait in the library until the broker answers.
    static constexpr int MaxInFlight = 1000;

    // The messages of one turn; they stay valid until the next turn.
    using MessageHandler = std::function<void(std::span<const TMQTTMessage> messages)>;

    explicit TMQTTClient(QObject* parent = nullptr);
    ~TMQTTClient() override;

    // Connects and subscribes to `filter` (none when empty); Ready or Failed follows, Failed
    // perhaps at once.
    void Connect(const TMQTTEndpoint& endpoint, const std::string& filter);
    // Leaves the broker gracefully and reports nothing.
    void Disconnect();
    bool IsReady() const { return IsSubscribed; }
    // `error` tells why when the library refuses the message.
    TWriteResult Publish(const TMQTTMessage& message, std::string& error, TMQTTDelivery delivery = {});
    // Messages of QoS 1 published on this connection that the broker has not acknowledged yet.
    int Unacknowledged() const { return AwaitingCount; }
    // Runs outside the library's own calls, so it may publish, disconnect or connect again.
    void SetMessageHandler(MessageHandler handler) { OnMessages = std::move(handler); }

signals:
    // Connected and subscribed: from now on nothing published under the filter is missed.
    void Ready();
    // The attempt failed or the connection is gone; the client is disconnected. When the broker
    // refused the client ID or the login, `reason` is the broker's own words ("not authorised").
    void Failed(const QString& reason, TMQTTRefusal refusal);
    // The broker acknowledged messages of QoS 1: Unacknowledged() went down.
    void Acknowledged();

private:
    static void ConnectCallback(mosquitto* handle, void* self, int result);
    static void SubscribeCallback(mosquitto* handle, void* self, int mid, int count, const int* granted);
    static void MessageCallback(mosquitto* handle, void* self, const mosquitto_message* message);
    static void PublishCallback(mosquitto* handle, void* self, int mid);
    static void DisconnectCallback(mosquitto* handle, void* self, int result);
    static void LogCallback(mosquitto* handle, void* self, int level, const char* text);

    bool Configure(const TMQTTEndpoint& endpoint);
    bool SetWill(const TMQTTMessage& will);
    void ReadTurn();
    void WriteTurn();
    void Housekeeping();
    bool ConnectFailed(const QString& hungUpReason = QStringLiteral("the broker closed the connection"));
    void AfterLibraryCall(bool wrote = false);
    void WatchSocket();
    void DropSocketWatch();
    void Fail(const QString& reason);
    void Release();

    mosquitto* Handle = nullptr;
    uint64_t Session = 0; // counts the connections ended, so a handler's disconnect is seen
    std::string Filter;
    QSocketNotifier* ReadNotifier = nullptr;
    QSocketNotifier* WriteNotifier = nullptr;
    QTimer HousekeepingTimer;
    bool IsConnected = false;  // the broker accepted the connection
    bool IsSubscribed = false; // and the subscription
    bool SubscribedNow = false;
    QString Failure; // what a callback found; acted upon once the library call has returned
    QString Detail;  // the library's last error line, which says more than its error codes
    TMQTTRefusal Refusal = TMQTTRefusal::None;
    qint64 Unsent = 0;
    std::vector<TMQTTMessage> Inbox; // reused, so a turn costs no allocation once it has grown
    size_t InboxCount = 0;
    size_t InboxBytes = 0;
    MessageHandler OnMessages;
    std::bitset<65536> Awaiting; // the message IDs of QoS 1 the broker has still to acknowledge
    int AwaitingCount = 0;
    bool AcknowledgedNow = false;
};
