#pragma once

#include "transport/uGatewaySettings.h"
#include "transport/uMQTTLink.h"
#include "transport/uReconnectDelay.h"
#include "transport/uSerialLink.h"
#include "transport/uTCPLink.h"

#include <QObject>
#include <QString>
#include <QTimer>
#include <chrono>
#include <optional>
#include <string>
#include <vector>

// What the status bar tells of a connection. A closed connection with a reason could not be
// opened with the settings it has.
QString ConnectionStatusText(TLinkState state, const QString& target, const QString& reason,
                             std::optional<int> secondsToRetry);

// The one owner of the gateway links. It opens the link the settings choose, writes to it,
// tells its state, and after a loss the user did not ask for opens it again and again, with
// growing pauses, until it is back or the user closes it. To the core it is the gateway link.
class TGatewayConnection : public QObject, public TLinkComponent {
    Q_OBJECT
public:
    // The pauses between attempts are counted in this unit, and shown in it as seconds.
    static constexpr std::chrono::milliseconds DefaultDelayUnit{1000};
    // An attempt that neither opens nor fails within this long is given up.
    static constexpr std::chrono::milliseconds DefaultConnectTimeout{15000};

    explicit TGatewayConnection(QObject* parent = nullptr);
    ~TGatewayConnection() override;

    // Taken at the next connect; the serial speed also at once.
    void SetSettings(const TGatewaySettings& settings);
    const TGatewaySettings& Settings() const { return Config; }
    // Kept in memory only, for the MQTT broker.
    void SetMQTTPassword(std::string password);
    // Every connect opens this link, whatever the settings choose: a link without a wire, for the
    // tests and the console tool. It stays the caller's and must outlive this owner.
    void UseOnly(TGatewayLink& link);
    // Tests shorten the waits.
    void SetTiming(std::chrono::milliseconds delayUnit, std::chrono::milliseconds connectTimeout);

    // The user's connect: opens the link the settings choose.
    void Connect();
    // The user's disconnect; it also ends any reconnection.
    void Close() override;
    // Whole lines, each with its line feed.
    TWriteResult Write(std::string_view data);

    TLinkState State() const { return CurrentState; }
    // Between the user's connect and disconnect, whatever the link does meanwhile.
    bool Wanted() const { return IsWanted; }
    QString Target() const;
    // Why the link was lost, while it is; or why the settings cannot open it, once they could not.
    QString Reason() const;
    // Reconnection attempts since the link was last open.
    int Attempt() const { return Attempts; }
    // While a reconnection waits: how long, in the delay unit, rounded up.
    std::optional<int> SecondsToRetry() const;
    QString StatusText() const;

    void SetReceiveHandler(ReceiveHandler handler) override;
    void SetStreamStartHandler(StreamStartHandler handler) override;

signals:
    void StateChanged(TLinkState state);
    // At every change of state and every tick of a reconnection's countdown.
    void StatusTextChanged(const QString& text);
    // Lines for the program's log: "INFO", "ERROR".
    void Log(const QString& category, const QString& text);
    // The settings cannot work: the connect is given up, with nothing left to retry, until the
    // user connects again. `text` is the status text that tells why.
    void CannotConnect(const QString& text);

private:
    std::vector<TGatewayLink*> Links();
    TGatewayLink& LinkFor(TGatewayKind kind);
    const TGatewayLink& LinkFor(TGatewayKind kind) const;
    void Watch(TGatewayLink& link);
    void LinkStatusChanged(const TGatewayLink& link, const TLinkStatus& status);
    void OpenActive();
    void Opened();
    // Back to the first pause, and each kind of trouble is told again.
    void ForgetLoss();
    void Lost(const std::string& reason, const std::string& advice);
    void GiveUp(std::string problem, std::string advice);
    void ConnectTimedOut();
    void CountDown();
    void Retry();
    void SetState(TLinkState state);
    void Say(const char* category, const std::string& text);

    TSerialLink Serial;
    TTCPLink TCP;
    TMQTTLink MQTT;
    TGatewayLink* Only = nullptr;
    ReceiveHandler OnReceive;
    StreamStartHandler OnStreamStart;
    TGatewaySettings Config;
    std::string MQTTPassword;
    TGatewayLink* Active = nullptr;
    TLinkState CurrentState = TLinkState::Closed;
    bool IsWanted = false;
    std::string LossReason;
    int Attempts = 0;
    bool LossReported = false;    // one ERROR line per loss, however many attempts follow
    bool RefusalReported = false; // one line for the writes refused while the link is not open
    bool Stalled = false;         // one line per stall of a link that does not keep up
    std::chrono::milliseconds DelayUnit = DefaultDelayUnit;
    std::chrono::milliseconds ConnectTimeout = DefaultConnectTimeout;
    QTimer CountdownTimer; // ticks once a delay unit while a reconnection waits
    int UnitsToRetry = 0;
    QTimer ConnectTimer;
};
