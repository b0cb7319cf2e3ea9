#include "transport/uRelayServer.h"

#include <QTimer>
#include <algorithm>

TRelayServer::TRelayServer(QObject* parent) : QObject(parent) {
    connect(&Server, &QTcpServer::newConnection, this, &TRelayServer::AcceptPending);
}

TRelayServer::~TRelayServer() {
    Close();
}

void TRelayServer::Close() {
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
    if (client->bytesToWrite() + qint64(data.size()) > MaxClientBacklog) {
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
    if (client == Current())
        DeliverFrom(client);
}

void TRelayServer::DeliverFrom(QTcpSocket* client) {
    if (client != LastSender) {
        LastSender = client;
        StartStream();
    }
    Deliver(client->readAll());
}

void TRelayServer::ClientGone(QTcpSocket* client) {
    std::erase(Clients, client);
    if (client == LastSender)
        LastSender = nullptr;
    client->deleteLater();
    // The next client in line takes over, with whatever it sent while it waited.
    if (QTcpSocket* next = Current(); next && next->bytesAvailable() > 0)
        QTimer::singleShot(0, next, [this, next] {
            if (next == Current())
                DeliverFrom(next);
        });
}
