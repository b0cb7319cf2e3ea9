/*
 * Takes one gateway link through connecting, loss and retry, and tells the outside by signals.
 * Connect chooses Active and OpenActive starts it under a deadline; the link's reports come back
 * through LinkStatusChanged, which leads to Opened, Lost or GiveUp. Lost may start a countdown,
 * whose end calls Retry and so OpenActive again. IsWanted decides whether reports count at all,
 * and changes of state go through SetState.
 */
#include "transport/uGatewayConnection.h"

#include <utility>

QString ConnectionStatusText(TLinkState state, const QString& target, const QString& reason,
                             std::optional<int> secondsToRetry) {
    switch (state) {
    case TLinkState::Connecting:
        return QStringLiteral("Connecting to %1\u2026").arg(target);
    case TLinkState::Open:
        return QStringLiteral("Connected to %1").arg(target);
    case TLinkState::Lost:
        return secondsToRetry ? QStringLiteral("Connection lost: %1; reconnecting in %2 s")
                                    .arg(reason)
                                    .arg(*secondsToRetry)
                              : QStringLiteral("Connection lost: %1").arg(reason);
    case TLinkState::Closed:
        // GiveUp leaves a reason behind, while Close clears it; that alone separates a failed
        // connect from a plain disconnect.
        if (!reason.isEmpty())
            return QStringLiteral("Cannot connect: %1").arg(reason);
        break;
    }
    return QStringLiteral("Disconnected");
}

TGatewayConnection::TGatewayConnection(QObject* parent) : QObject(parent) {
    for (TGatewayLink* link : Links())
        Watch(*link);
    // Precise, so that the countdown shows each second once.
    CountdownTimer.setTimerType(Qt::PreciseTimer);
    connect(&CountdownTimer, &QTimer::timeout, this, &TGatewayConnection::CountDown);
    ConnectTimer.setSingleShot(true);
    connect(&ConnectTimer, &QTimer::timeout, this, &TGatewayConnection::ConnectTimedOut);
    // Hands the default settings to the links, so they match Config before anyone sets others.
    SetSettings(Config);
}

TGatewayConnection::~TGatewayConnection() {
    // A link closes as it is destroyed: no part of this owner, half gone by then, may hear it.
    for (TGatewayLink* link : Links()) {
        // Links() includes the link given to UseOnly, so that one must still exist here.
        link->SetStatusHandler({});
        link->SetNoticeHandler({});
    }
}

std::vector<TGatewayLink*> TGatewayConnection::Links() {
    std::vector<TGatewayLink*> links = {&Serial, &TCP, &MQTT};
    if (Only)
        links.push_back(Only);
    return links;
}

void TGatewayConnection::UseOnly(TGatewayLink& link) {
    Close();
    Only = &link;
    Watch(link);
    // Handlers set earlier are passed on, so UseOnly may come before or after the handler setters.
    link.SetReceiveHandler(OnReceive);
    link.SetStreamStartHandler(OnStreamStart);
}

void TGatewayConnection::Watch(TGatewayLink& link) {
    link.SetStatusHandler([this, &link](const TLinkStatus& status) { LinkStatusChanged(link, status); });
    link.SetNoticeHandler([this](const std::string& category, const std::string& text) {
        emit Log(QString::fromStdString(category), QString::fromStdString(text));
    });
}

TGatewayLink& TGatewayConnection::LinkFor(TGatewayKind kind) {
    return const_cast<TGatewayLink&>(std::as_const(*this).LinkFor(kind));
}

const TGatewayLink& TGatewayConnection::LinkFor(TGatewayKind kind) const {
    if (Only)
        return *Only;
    switch (kind) {
    case TGatewayKind::TCP:
        return TCP;
    case TGatewayKind::MQTT:
        return MQTT;
    case TGatewayKind::Serial:
        break;
    }
    return Serial;
}

void TGatewayConnection::SetSettings(const TGatewaySettings& settings) {
    Config = settings;
    Serial.SetDevice(QString::fromStdString(Config.COM));
    Serial.SetSpeedIndex(Config.SpeedIndex);
    TCP.SetHost(QString::fromStdString(Config.IP));
    TCP.SetPort(Config.Port);
    // The password is no part of Config and has to go along each time.
    MQTT.SetSettings(Config.MQTT, MQTTPassword);
}

void TGatewayConnection::SetMQTTPassword(std::string password) {
    MQTTPassword = std::move(password);
    MQTT.SetSettings(Config.MQTT, MQTTPassword);
}

void TGatewayConnection::SetTiming(std::chrono::milliseconds delayUnit,
                                   std::chrono::milliseconds connectTimeout) {
    DelayUnit = delayUnit;
    ConnectTimeout = connectTimeout;
}

QString TGatewayConnection::Target() const {
    // Active goes before the settings: after these choose another kind, the text still names the
    // link in use until the next Connect.
    return QString::fromStdString((Active ? *Active : LinkFor(ActiveKind(Config))).Target());
}

QString TGatewayConnection::Reason() const {
    return QString::fromStdString(LossReason);
}

std::optional<int> TGatewayConnection::SecondsToRetry() const {
    // The running timer is the only sign of a wait; UnitsToRetry keeps an old value after Close
    // stops the countdown.
    if (!CountdownTimer.isActive())
        return std::nullopt;
    return UnitsToRetry;
}

QString TGatewayConnection::StatusText() const {
    return ConnectionStatusText(CurrentState, Target(), Reason(), SecondsToRetry());
}

// Only the open link delivers, so each may keep the core's handlers.
void TGatewayConnection::SetReceiveHandler(ReceiveHandler handler) {
    // Kept as well, for a link that UseOnly brings in later.
    OnReceive = handler;
    for (TGatewayLink* link : Links())
        link->SetReceiveHandler(handler);
}

void TGatewayConnection::SetStreamStartHandler(StreamStartHandler handler) {
    OnStreamStart = handler;
    for (TGatewayLink* link : Links())
        link->SetStreamStartHandler(handler);
}

void TGatewayConnection::Connect() {
    // Must precede the two lines below: it closes the previous Active and clears IsWanted.
    // IsWanted in turn must be true before OpenActive, or the link's reports would be ignored.
    Close();
    IsWanted = true;
    Active = &LinkFor(ActiveKind(Config));
    // A serial link without a device has nobody to name: its settings fault says so at once.
    if (!Active->Target().empty())
        Say("INFO", "Connecting to " + Active->Target() + "\u2026");
    OpenActive();
}

void TGatewayConnection::Close() {
    // Cleared before the link closes, so that whatever it reports meanwhile is ignored. The old
    // value keeps a repeated Close from logging "Disconnected" again.
    const bool wanted = std::exchange(IsWanted, false);
    CountdownTimer.stop();
    ConnectTimer.stop();
    if (Active)
        Active->Close();
    // Before SetState, whose status text would otherwise still carry the reason of the loss.
    ForgetLoss();
    if (wanted)
        Say("INFO", "Disconnected");
    SetState(TLinkState::Closed);
}

TWriteResult TGatewayConnection::Write(std::string_view data) {
    // Told once while the link is down, and once after the user's own disconnect.
    if (CurrentState != TLinkState::Open) {
        if (!std::exchange(RefusalReported, true)) {
            const std::string target = Target().toStdString();
            Say("ERROR", (target.empty() ? std::string("Not connected") : "Not connected to " + target) +
                             ": lines are not sent until the link is back");
        }
        return TWriteResult::NotOpen;
    }
    // Active is set here: the state becomes Open only through a report from the active link.
    const TWriteResult result = Active->Write(data);
    if (result == TWriteResult::Full && !Stalled)
        Say("ERROR", "The gateway link is not keeping up: lines are dropped");
    // Follows the latest write, so Full, Full, Written, Full logs two lines: one for each stall.
    Stalled = result == TWriteResult::Full;
    return result;
}

// A link that opens at once needs no deadline: a replay's opens on a thread without an event loop.
void TGatewayConnection::OpenActive() {
    // Set before the call, since a link may report from within its Connect; set afterwards, it
    // would overwrite an Open or Lost that has already arrived.
    SetState(TLinkState::Connecting);
    Active->Connect();
    if (CurrentState == TLinkState::Connecting)
        ConnectTimer.start(ConnectTimeout);
}

void TGatewayConnection::LinkStatusChanged(const TGatewayLink& link, const TLinkStatus& status) {
    // Drops reports of links not in use, and those that arrive once Close or GiveUp has cleared
    // IsWanted.
    if (&link != Active || !IsWanted)
        return;
    switch (status.State) {
    case TLinkState::Connecting:
        SetState(TLinkState::Connecting);
        break;
    case TLinkState::Open:
        Opened();
        break;
    case TLinkState::Lost:
        // Trying again with the same settings would meet the same fault, so this ends the connect
        // instead of starting a countdown.
        if (status.SettingsFault)
            GiveUp(status.Reason, status.Advice);
        else
            Lost(status.Reason, status.Advice);
        break;
    case TLinkState::Closed:
        break; // only the owner closes a link
    }
}

void TGatewayConnection::Opened() {
    ConnectTimer.stop();
    // Before SetState, so that listeners to the Open state already find no attempts and no reason.
    ForgetLoss();
    Say("INFO", "Connected to " + Active->Target());
    SetState(TLinkState::Open);
}

void TGatewayConnection::ForgetLoss() {
    Attempts = 0;
    LossReason.clear();
    LossReported = RefusalReported = Stalled = false;
}

void TGatewayConnection::Lost(const std::string& reason, const std::string& advice) {
    ConnectTimer.stop();
    LossReason = reason;
    // Failed retries stay silent, as the flag holds until ForgetLoss clears it on opening, closing
    // or giving up.
    if (!std::exchange(LossReported, true)) {
        // CurrentState is still the one before the loss, which tells a broken connection from an
        // attempt that failed; SetState therefore has to wait until the end.
        Say("ERROR", CurrentState == TLinkState::Open
                         ? "Connection to " + Active->Target() + " lost: " + reason
                         : reason);
        if (!advice.empty())
            Say("INFO", advice);
    }
    if (Config.Reconnect) {
        ++Attempts;
        UnitsToRetry = ReconnectDelaySeconds(Attempts);
        // Started before SetState, because the status text takes its seconds only from a running
        // timer. Without Reconnect the state stays Lost until the user acts.
        CountdownTimer.start(DelayUnit);
    }
    SetState(TLinkState::Lost);
}

// By value: the texts are the link's own status, which its Close overwrites.
void TGatewayConnection::GiveUp(std::string problem, std::string advice) {
    ConnectTimer.stop();
    CountdownTimer.stop();
    // Before the link closes, so its reports no longer count and no retry can follow.
    IsWanted = false;
    Active->Close();
    ForgetLoss();
    // After ForgetLoss, which would clear it. Reason() then goes on explaining the closed state.
    LossReason = advice.empty() ? std::move(problem) : problem + " \u2014 " + advice;
    // The state is passed as Closed because CurrentState changes only below.
    const QString text = ConnectionStatusText(TLinkState::Closed, Target(), Reason(), std::nullopt);
    emit Log(QStringLiteral("ERROR"), text);
    SetState(TLinkState::Closed);
    // Comes last, so a slot that connects again at once is not undone by anything here.
    emit CannotConnect(text);
}

void TGatewayConnection::ConnectTimedOut() {
    // IsWanted stays true, so Lost handles the timeout like any other loss and may retry. The
    // closed link cannot answer late into the next attempt.
    Active->Close();
    Lost(ConnectFailureText(Active->Target(),
                            "no answer within " + std::to_string(ConnectTimeout.count() / 1000) + " s"),
         {});
}

// One timer both counts down and retries, so the status bar never shows a second that is gone.
void TGatewayConnection::CountDown() {
    // From 3 units the text shows 3, 2 and 1, and the third tick retries.
    if (--UnitsToRetry > 0) {
        emit StatusTextChanged(StatusText());
        return;
    }
    // The timer repeats, so it has to stop before the attempt; if that fails, Lost starts it anew
    // with the next pause.
    CountdownTimer.stop();
    Retry();
}

void TGatewayConnection::Retry() {
    Say("INFO", "Reconnecting to " + Active->Target() + " (attempt " + std::to_string(Attempts) + ")");
    // Active is not chosen again: retries keep to the link of the last Connect, even if the
    // settings now name another kind.
    OpenActive();
}

void TGatewayConnection::SetState(TLinkState state) {
    // A link that repeats its state causes no second signal.
    if (state == CurrentState)
        return;
    // Stored before the signals, so slots that ask State() or StatusText() get the new state.
    CurrentState = state;
    emit StateChanged(state);
    emit StatusTextChanged(StatusText());
}

void TGatewayConnection::Say(const char* category, const std::string& text) {
    emit Log(QString::fromLatin1(category), QString::fromStdString(text));
}
