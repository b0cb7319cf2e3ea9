/*
 * Carries gateway lines over an MQTT broker in both directions. Connect checks the host, port and
 * both prefixes before it touches the client, whose Ready and Failed signals then become link
 * states and fault reports. Inbound, the messages of one turn are joined into one text and
 * delivered in a single call; outbound, Write cuts its data at line feeds and publishes line by
 * line.
 */
#include "transport/uMQTTLink.h"

#include "core/uZarnetCore.h"
#include "transport/uPeerAddress.h"

#include <QRandomGenerator>

namespace {

// Pads 32 random bits to eight hex digits, so 0x2a gives "ZARController-0000002a". A broker ends
// the older connection when a second one brings the same client ID, so two links must not share
// one.
std::string MakeClientID() {
    const quint32 random = QRandomGenerator::system()->generate();
    return QStringLiteral("ZARController-%1").arg(random, 8, 16, QLatin1Char('0')).toStdString();
}

} // namespace

TMQTTLink::TMQTTLink(QObject* parent) : QObject(parent), MadeClientID(MakeClientID()) {
    Client.SetMessageHandler([this](std::span<const TMQTTMessage> messages) { Receive(messages); });
    connect(&Client, &TMQTTClient::Ready, this, [this] {
        // The stream starts before Open is reported, so whatever the report sets off already finds
        // it started.
        StartStream();
        Report(TLinkState::Open);
    });
    connect(&Client, &TMQTTClient::Failed, this, [this](const QString& reason, TMQTTRefusal refusal) {
        switch (refusal) {
        case TMQTTRefusal::Login:
            ReportSettingsFault(reason.toStdString(), "check the user and password in Settings");
            break;
        case TMQTTRefusal::ClientID:
            ReportSettingsFault(reason.toStdString(), "check the client ID in Settings");
            break;
        case TMQTTRefusal::None:
            ReportFailure(reason.toStdString());
            break;
        }
    });
}

void TMQTTLink::SetSettings(const TMQTTSettings& settings, std::string password) {
    Settings = settings;
    Password = std::move(password);
}

std::string TMQTTLink::Target() const {
    return "MQTT broker " + Settings.Host + ":" + std::to_string(Settings.Port);
}

std::string TMQTTLink::ClientID() const {
    return Settings.ClientID.empty() ? MadeClientID : Settings.ClientID;
}

void TMQTTLink::Connect() {
    if (const std::string problem = CheckPeerAddress(Settings.Host, Settings.Port); !problem.empty()) {
        ReportSettingsFault(problem, "check the broker's host and port in Settings");
        return;
    }
    for (const std::string& prefix : {Settings.Subscribe, Settings.Publish})
        if (const std::string why = CheckTopicPrefix(prefix); !why.empty()) {
            ReportSettingsFault(why, "check the topic prefixes in Settings");
            return;
        }
    // Must precede the client's Connect, which may emit Failed at once; the other way round,
    // Connecting would cover the failure.
    Report(TLinkState::Connecting);
    Client.Connect(
        {Settings.Host, Settings.Port, ClientID(), Settings.User, Password, Settings.TLS, Settings.CAFile},
        SubscriptionFilter(Settings.Subscribe));
}

void TMQTTLink::Close() {
    Client.Disconnect();
    Report(TLinkState::Closed);
}

// A refused message costs only itself: it adds nothing to the text, and the loop goes on with the
// next one.
void TMQTTLink::Receive(std::span<const TMQTTMessage> messages) {
    std::string lines;
    for (const TMQTTMessage& message : messages)
        if (const std::string why = AppendLineForMessage(Settings.Subscribe, message.Topic, message.Payload,
                                                         TZarnet::MaxPendingBytes, lines);
            !why.empty())
            Notify("ERROR", why);
    // The client took in no more than a slice this turn: handed on whole.
    Deliver(QByteArrayView(lines.data(), qsizetype(lines.size())));
}

TWriteResult TMQTTLink::Write(std::string_view data) {
    TWriteResult result = TWriteResult::Written;
    // Stops at the first line that is not Written; the lines before it are already published and
    // the rest are not tried. "a\nb" makes two lines and "a\n" one, while an empty line between
    // two line feeds is rejected.
    while (!data.empty() && result == TWriteResult::Written) {
        const size_t end = data.find('\n');
        result = Publish(data.substr(0, end));
        data.remove_prefix(end == std::string_view::npos ? data.size() : end + 1);
    }
    return result;
}

TWriteResult TMQTTLink::Publish(std::string_view line) {
    if (const std::string why = MessageForLine(Settings.Publish, line, Outgoing); !why.empty()) {
        Notify("ERROR", why);
        return TWriteResult::Rejected;
    }
    std::string error;
    const TWriteResult result = Client.Publish(Outgoing, error);
    if (result == TWriteResult::Rejected)
        Notify("ERROR", "Line not published over MQTT: " + error + ": " + std::string(line));
    return result;
}
