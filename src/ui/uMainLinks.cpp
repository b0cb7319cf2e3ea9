// The gateway connection and relay mode: the toolbar's link commands and what the links report.
#include "app/uSecretStore.h"
#include "core/uTextFormat.h"
#include "core/uZarnetCore.h"
#include "transport/uAddressList.h"
#include "transport/uGatewayConnection.h"
#include "transport/uRelayServer.h"
#include "ui/uMain.h"
#include "ui/uQtText.h"

#include <QAction>
#include <QLabel>

void TfrmMain::BindLinkHandlers() {
    connect(Connection.get(), &TGatewayConnection::Log, this, &TfrmMain::TCPPortError);
    connect(Connection.get(), &TGatewayConnection::StatusTextChanged, this, &TfrmMain::ShowLinkStatus);
    connect(Connection.get(), &TGatewayConnection::CannotConnect, this, &TfrmMain::GatewayCannotConnect);
    connect(Secrets, &TSecretStore::NoKeyring, this, [this](const QString& reason) {
        AddDebugLine(nullptr, "INFO",
                     "No keyring answers (" + ToBytes(reason) +
                         "): the MQTT password is kept for this run only");
    });
    connect(GWModePort.get(), &TRelayServer::Accepted, this, &TfrmMain::GWModePortAccept);
    connect(GWModePort.get(), &TRelayServer::ClientDropped, this, &TfrmMain::GWModePortClientDropped);
    connect(GWModePort.get(), &TRelayServer::ClientRefused, this, &TfrmMain::GWModePortClientRefused);
    connect(GWModePort.get(), &TRelayServer::ClientNotAllowed, this, &TfrmMain::GWModePortClientNotAllowed);
}

// ---- gateway connection

// The button is the user's wish, not the link's state: it stays down while the link is lost and
// reconnected, and the status bar tells the state.
void TfrmMain::tbConnectClick() {
    const bool down = Toolbar.tbConnect->isChecked();
    ++ConnectRequest;
    // First: settings that cannot work give the connect up at once, and the button with it.
    Toolbar.ShowConnected(down, imlMain);
    if (down) {
        ConnectGateway();
        GWModePort->Close();
    } else {
        Connection->Close();
    }
}

// Nothing is left to wait for: the button comes up, and the status bar tells why.
void TfrmMain::GatewayCannotConnect() {
    Toolbar.tbConnect->setChecked(false);
    Toolbar.ShowConnected(false, imlMain);
}

void TfrmMain::ConnectGateway() {
    const TMQTTSettings& mqtt = Settings.MQTT;
    if (!mqtt.Active || mqtt.User.empty()) {
        Connection->Connect();
        return;
    }
    // The keyring answers later, or at once when this run has asked it before.
    Secrets->Read(MQTTPasswordKey(mqtt), [this, request = ConnectRequest](const QString& password) {
        if (request != ConnectRequest)
            return;
        Connection->SetMQTTPassword(password.toStdString());
        Connection->Connect();
    });
}

void TfrmMain::TCPPortError(const QString& category, const QString& message) {
    AddDebugLine(nullptr, ToBytes(category), ToBytes(message));
}

void TfrmMain::ShowLinkStatus(const QString& text) {
    Status.ShowConnection(text);
}

void TfrmMain::tbDiscoverClick() {
    Zarnet->Discover();
}

// ---- relay mode

void TfrmMain::tbGatewayModeClick() {
    if (!Toolbar.tbGatewayMode->isChecked()) {
        GWModePort->Close();
        return;
    }
    const int port = Settings.RelayPort;
    if (GWModePort->Listen(Settings.RelayPort))
        AddDebugLine(nullptr, "INFO", FormatPattern("Listening on port %d", port));
    else
        AddDebugLine(nullptr, "ERROR", FormatPattern("Cannot listening on port %d", port));
}

// The relay serves only the clients its allow list names; a broken entry is told when the list
// is read and again when it is changed, not at every listen.
void TfrmMain::ApplyRelayAllowList() {
    const TAddressList list = TAddressList::Parse(ToQString(Settings.RelayAllow));
    for (const QString& entry : list.Malformed())
        AddDebugLine(nullptr, "ERROR",
                     FormatPattern("RELAYALLOW entry \"%s\" is not an address or address range: ignored",
                                   ToBytes(entry).c_str()));
    if (list.IsLoopbackFallback())
        AddDebugLine(nullptr, "INFO",
                     "RELAYALLOW names no valid address: the relay serves this computer only");
    GWModePort->SetAllowList(list);
}

void TfrmMain::GWModePortAccept(const QString& address, quint16 port) {
    AddDebugLine(nullptr, "INFO",
                 FormatPattern("Incoming connection from %s, port %d", ToBytes(address).c_str(), int(port)));
}

void TfrmMain::GWModePortClientRefused(const QString& address, quint16 port) {
    AddDebugLine(nullptr, "INFO",
                 FormatPattern("Relay is full (%zu clients): closed the connection from %s, port %d",
                               TRelayServer::MaxClients, ToBytes(address).c_str(), int(port)));
}

void TfrmMain::GWModePortClientNotAllowed(const QString& address) {
    AddDebugLine(nullptr, "INFO",
                 FormatPattern("Relay client %s refused (not in RELAYALLOW)", ToBytes(address).c_str()));
}

void TfrmMain::GWModePortClientDropped(const QString& address, quint16 port, qint64 backlog) {
    AddDebugLine(nullptr, "ERROR",
                 FormatPattern("Relay client %s, port %d does not read: disconnected with %lld bytes waiting",
                               ToBytes(address).c_str(), int(port), static_cast<long long>(backlog)));
}
