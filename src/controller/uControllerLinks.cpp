// The gateway connection and the relay: the user's commands and what the links report.
#include "controller/uController.h"
#include "model/uTextFormat.h"
#include "services/uQtText.h"
#include "services/uSecretStore.h"
#include "transport/uAddressList.h"
#include "transport/uGatewayConnection.h"
#include "transport/uRelayServer.h"

#include <QPointer>

void TController::BindLinks() {
    connect(Connection.get(), &TGatewayConnection::Log, this, &TController::TCPPortError);
    connect(Connection.get(), &TGatewayConnection::StateChanged, this, &TController::LinkStateChanged);
    connect(Connection.get(), &TGatewayConnection::StatusTextChanged, this, &TController::ShowLinkStatus);
    connect(Connection.get(), &TGatewayConnection::CannotConnect, this, &TController::CannotConnect);
    if (!RelayServer)
        return;
    connect(RelayServer.get(), &TRelayServer::Accepted, this, &TController::GWModePortAccept);
    connect(RelayServer.get(), &TRelayServer::ClientRefused, this, &TController::GWModePortClientRefused);
    connect(RelayServer.get(), &TRelayServer::ClientNotAllowed, this,
            &TController::GWModePortClientNotAllowed);
    connect(RelayServer.get(), &TRelayServer::ClientDropped, this, &TController::GWModePortClientDropped);
}

// What the link owner logs: the link errors that the TCP client's error event once gave, now of
// every link, and its notices.
void TController::TCPPortError(const QString& category, const QString& message) {
    Log(ToBytes(category), ToBytes(message));
}

// ---- gateway connection

void TController::Connect() {
    ++ConnectRequest;
    ConnectWithPassword();
    // A new link begins: the relay's client had the last one.
    if (RelayServer)
        RelayServer->Close();
}

void TController::Disconnect() {
    ++ConnectRequest;
    Connection->Close();
}

// Opens the gateway link once the broker's password, if one is needed, is known.
void TController::ConnectWithPassword() {
    const TMQTTSettings& mqtt = Current.MQTT;
    if (!mqtt.Active || mqtt.User.empty() || !PasswordSource) {
        Connection->Connect();
        return;
    }
    // The answer may come later, or at once when this run has asked before.
    PasswordSource(TSecret::MQTTPassword, MQTTPasswordKey(mqtt),
                   [self = QPointer(this), request = ConnectRequest](std::string password) {
                       if (!self || request != self->ConnectRequest)
                           return;
                       self->Connection->SetMQTTPassword(std::move(password));
                       self->Connection->Connect();
                   });
}

QString TController::LinkStatusText() const {
    QString text = Connection->StatusText();
    if (Connection->State() == TLinkState::Open && !Current.AnswerRequests)
        text += QStringLiteral(" (view only)");
    return text;
}

void TController::ShowLinkStatus() {
    emit LinkStatusChanged(LinkStatusText());
}

// ---- relay mode

bool TController::StartRelay() {
    if (!RelayServer)
        return false;
    const int port = Current.RelayPort;
    if (RelayServer->Listen(Current.RelayPort)) {
        Log("INFO", FormatPattern("Listening on port %d", port));
        return true;
    }
    Log("ERROR", FormatPattern("Cannot listening on port %d", port));
    return false;
}

void TController::StopRelay() {
    if (RelayServer)
        RelayServer->Close();
}

// The relay serves only the clients its allow list names; a broken entry is told when the list
// is read and again when it is changed, not at every listen.
void TController::ApplyRelayAllowList() {
    if (!RelayServer)
        return;
    const TAddressList list = TAddressList::Parse(ToQString(Current.RelayAllow));
    for (const QString& entry : list.Malformed())
        Log("ERROR", FormatPattern("RELAYALLOW entry \"%s\" is not an address or address range: ignored",
                                   ToBytes(entry).c_str()));
    if (list.IsLoopbackFallback())
        Log("INFO", "RELAYALLOW names no valid address: the relay serves this computer only");
    RelayServer->SetAllowList(list);
}

void TController::GWModePortAccept(const QString& address, quint16 port) {
    Log("INFO", FormatPattern("Incoming connection from %s, port %d", ToBytes(address).c_str(), int(port)));
}

void TController::GWModePortClientRefused(const QString& address, quint16 port) {
    Log("INFO", FormatPattern("Relay is full (%zu clients): closed the connection from %s, port %d",
                              TRelayServer::MaxClients, ToBytes(address).c_str(), int(port)));
}

void TController::GWModePortClientNotAllowed(const QString& address) {
    Log("INFO", FormatPattern("Relay client %s refused (not in RELAYALLOW)", ToBytes(address).c_str()));
}

void TController::GWModePortClientDropped(const QString& address, quint16 port, qint64 backlog) {
    Log("ERROR", FormatPattern("Relay client %s, port %d does not read: disconnected with %lld bytes waiting",
                               ToBytes(address).c_str(), int(port), static_cast<long long>(backlog)));
}
