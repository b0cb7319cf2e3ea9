#include "transport/uRelayServer.h"

#include <algorithm>

TRelayServer::TRelayServer(QObject* parent) : QObject(parent) {
    connect(&Server, &QTcpServer::newConnection, this, &TRelayServer::AcceptPending);
    NextSlice.setSingleShot(true);
    NextSlice.setInterval(0);
    connect(&NextSlice, &QTimer::timeout, this, [this] {
        if (QTcpSocket* client = Current())
            DeliverFrom(client);
    });
}

TRelayServer::~TRelayServer() {
    Close();
}

void TRelayServer::Close() {
    NextSlice.stop();
    Server.close();
    std::vector<QTcpSocket*> clients;
    clients.swap(Clients);
    for (QTcpSocket* client : clients) {
        client->disconnect(this);
        client->disconnectFromHost();
        client->deleteLater();
    }
}

bool TRelayServer::Listen(quint16 port) {
    Close();
    return Server.listen(QHostAddress::AnyIPv4, port);
}

bool TRelayServer::HasClient() const {
    return Current() != nullptr;
}

QTcpSocket* TRelayServer::Current() const {
    const auto open = std::find_if(Clients.begin(), Clients.end(), [](const QTcpSocket* client) {
        return client->state() == QAbstractSocket::ConnectedState;
    });
    return open == Clients.end() ? nullptr : *open;
}

void TRelayServer::SendToClient(const std::string& data) {
    QTcpSocket* client = Current();
    if (!client)
        return;
    // Counts the new data too: 1048000 bytes waiting plus 600 exceed the cap of 1048576.
    if (client->bytesToWrite() + qint64(data.size()) > MaxClientBacklog) {
        // Emitted before the abort, which discards the peer's address and the backlog figure.
        emit ClientDropped(client->peerAddress().toString(), client->peerPort(), client->bytesToWrite());
        client->abort();
        return;
    }
    client->write(data.data(), qint64(data.size()));
}

void TRelayServer::AcceptPending() {
    while (QTcpSocket* client = Server.nextPendingConnection()) {
        client->setParent(this);
        if (!AllowList.Allows(client->peerAddress())) {
            emit ClientNotAllowed(client->peerAddress().toString(), client->peerPort());
            Drop(client);
            continue;
        }
        if (Clients.size() >= MaxClients) {
            emit ClientRefused(client->peerAddress().toString(), client->peerPort());
            Drop(client);
            continue;
        }
        client->setReadBufferSize(ClientReadBuffer);
        Clients.push_back(client);
        connect(client, &QTcpSocket::readyRead, this, [this, client] { ClientReadyRead(client); });
        connect(client, &QTcpSocket::disconnected, this, [this, client] { ClientGone(client); });
        emit Accepted(client->peerAddress().toString(), client->peerPort());
    }
}

// Never read: nothing a dropped client sent reaches the gateway.
void TRelayServer::Drop(QTcpSocket* client) {
    client->abort();
    client->deleteLater();
}

void TRelayServer::ClientReadyRead(QTcpSocket* client) {
    // With a slice due on the next turn, that one takes what came.
    if (client == Current() && !NextSlice.isActive())
        DeliverFrom(client);
}

// A slice a turn, as the gateway links hand theirs on: a flooding client never holds the GUI
// thread for long, and what it sends meanwhile waits in the socket, where TCP holds it back.
void TRelayServer::DeliverFrom(QTcpSocket* client) {
    if (client != LastSender) {
        LastSender = client;
        StartStream();
    }
    Deliver(client->read(TInputSlicer::SliceBytes));
    if (client->bytesAvailable() > 0)
        NextSlice.start();
}

void TRelayServer::ClientGone(QTcpSocket* client) {
    std::erase(Clients, client);
    if (client == LastSender)
        LastSender = nullptr;
    client->deleteLater();
    // The next client in line takes over, with whatever it sent while it waited.
    if (QTcpSocket* next = Current(); next && next->bytesAvailable() > 0)
        NextSlice.start();
}
