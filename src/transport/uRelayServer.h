#pragma once

#include "transport/uAddressList.h"
#include "transport/uLinkHandlers.h"

#include <QHostAddress>
#include <QObject>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <utility>
#include <vector>

// The relay ("GW mode") server. The first open client is served; later ones are accepted and
// kept idle until they become the first. A client the allow list does not name is closed before
// anything it sent is read; until a list is set, only loopback clients are allowed.
class TRelayServer : public QObject, public TLinkHandlers<TRelayComponent> {
    Q_OBJECT
public:
    // A client that does not read its gateway lines is dropped once this much waits for it.
    static constexpr qint64 MaxClientBacklog = 1024 * 1024;
    // What an idle client may send before TCP holds it back.
    static constexpr qint64 ClientReadBuffer = 64 * 1024;
    // The served client and those waiting for their turn; more are closed at once.
    static constexpr size_t MaxClients = 16;

    explicit TRelayServer(QObject* parent = nullptr);
    ~TRelayServer() override;

    // Closes the listener and every client, gracefully.
    void Close() override;
    bool HasClient() const override;
    void SendToClient(const std::string& data) override;

    // Listens on every IPv4 interface; listening again first drops what was open.
    bool Listen(quint16 port);
    // Applies to the clients that connect from now on.
    void SetAllowList(TAddressList list) { AllowList = std::move(list); }
    bool IsListening() const { return Server.isListening(); }
    quint16 ListeningPort() const { return Server.serverPort(); }
    size_t ClientCount() const { return Clients.size(); }

signals:
    void Accepted(const QString& address, quint16 port);
    void ClientDropped(const QString& address, quint16 port, qint64 backlog);
    void ClientRefused(const QString& address, quint16 port);
    void ClientNotAllowed(const QString& address, quint16 port);

private:
    void AcceptPending();
    void Drop(QTcpSocket* client);
    void ClientReadyRead(QTcpSocket* client);
    void ClientGone(QTcpSocket* client);
    void DeliverFrom(QTcpSocket* client);
    QTcpSocket* Current() const;

    QTcpServer Server;
    TAddressList AllowList;
    std::vector<QTcpSocket*> Clients; // in order of arrival; owned as children of this
    QTcpSocket* LastSender = nullptr; // whose data the receiver had last
    QTimer NextSlice;                 // what the served client sent beyond one slice
};
