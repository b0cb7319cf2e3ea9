#include "transport/uTCPLink.h"

TTCPLink::TTCPLink(QObject* parent) : QObject(parent) {
    connect(&Socket, &QTcpSocket::readyRead, this, &TTCPLink::SocketReadyRead);
    connect(&Socket, &QTcpSocket::errorOccurred, this, &TTCPLink::SocketError);
    connect(&Socket, &QTcpSocket::connected, this, [this] {
        if (OnStreamStart)
            OnStreamStart();
    });
}

void TTCPLink::SetReceiveHandler(ReceiveHandler handler) {
    OnReceive = std::move(handler);
}

void TTCPLink::SetStreamStartHandler(StreamStartHandler handler) {
    OnStreamStart = std::move(handler);
}

void TTCPLink::Close() {
    IsActive = false;
    if (Socket.state() == QAbstractSocket::ConnectedState)
        Socket.disconnectFromHost();
    else
        Socket.abort();
}

void TTCPLink::Connect() {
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
    if (Socket.bytesToWrite() + qint64(data.size()) > MaxPendingOutput)
        return TWriteResult::Full;
    Socket.write(data.data(), qint64(data.size()));
    return TWriteResult::Written;
}

void TTCPLink::SocketReadyRead() {
    const QByteArray data = Socket.readAll();
    if (OnReceive && !data.isEmpty())
        OnReceive(data.toStdString());
}

void TTCPLink::SocketError(QAbstractSocket::SocketError) {
    emit Error(Socket.errorString());
}
