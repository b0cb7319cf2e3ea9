#include "transport/uTCPLink.h"

TTCPLink::TTCPLink(QObject* parent) : QObject(parent) {
    connect(&Socket, &QTcpSocket::readyRead, this, &TTCPLink::SocketReadyRead);
    connect(&Socket, &QTcpSocket::errorOccurred, this, &TTCPLink::SocketError);
    connect(&Socket, &QTcpSocket::connected, this, [this] { StartStream(); });
}

void TTCPLink::Close() {
    IsActive = false;
    EndStream();
    if (Socket.state() == QAbstractSocket::ConnectedState)
        Socket.disconnectFromHost();
    else
        Socket.abort();
}

void TTCPLink::Connect() {
    EndStream();
    Socket.abort();
    IsActive = true;
    Socket.connectToHost(HostName, PortNumber);
}

TWriteResult TTCPLink::Write(const std::string& data) {
    if (!IsActive)
        return TWriteResult::NotOpen;
    switch (Socket.state()) {
    case QAbstractSocket::HostLookupState:
    case QAbstractSocket::ConnectingState:
    case QAbstractSocket::ConnectedState:
        break;
    default:
        emit Error(QStringLiteral("Not connected to %1:%2: line not sent").arg(HostName).arg(PortNumber));
        return TWriteResult::NotOpen;
    }
    return WriteWithinBacklog(Socket, data, MaxPendingOutput);
}

void TTCPLink::SocketReadyRead() {
    DeliverInSlices(Socket.readAll());
}

void TTCPLink::SocketError(QAbstractSocket::SocketError) {
    emit Error(Socket.errorString());
}
