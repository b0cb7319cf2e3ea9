/*
 * Runs the gateway connection over TCP. Connect only starts the attempt and the socket's signals
 * carry it on: connected starts the stream and reports Open, while an error or a disconnect
 * becomes a failure. The reported state, not the socket's, decides whether Write accepts data and
 * whether an error still counts.
 */
#include "transport/uTCPLink.h"

#include "transport/uPeerAddress.h"

TTCPLink::TTCPLink(QObject* parent) : QObject(parent) {
    connect(&Socket, &QTcpSocket::readyRead, this, &TTCPLink::SocketReadyRead);
    connect(&Socket, &QTcpSocket::errorOccurred, this, &TTCPLink::SocketError);
    connect(&Socket, &QTcpSocket::connected, this, [this] {
        StartStream();
        Report(TLinkState::Open);
    });
    // A peer that leaves without a word.
    connect(&Socket, &QTcpSocket::disconnected, this, [this] {
        if (Status().State == TLinkState::Open)
            ReportFailure("the gateway closed the connection");
    });
}

void TTCPLink::Close() {
    EndStream();
    // disconnectFromHost lets pending output go out before the socket closes; abort drops it at
    // once.
    if (Socket.state() == QAbstractSocket::ConnectedState)
        Socket.disconnectFromHost();
    else
        Socket.abort();
    Report(TLinkState::Closed);
}

void TTCPLink::Connect() {
    EndStream();
    // Comes before the address check, so bad settings end the old connection too, and
    // connectToHost starts from an unconnected socket.
    Socket.abort();
    if (const std::string problem = CheckPeerAddress(HostName.toStdString(), PortNumber); !problem.empty()) {
        ReportSettingsFault(problem, "check the gateway's IP and port in Settings");
        return;
    }
    Report(TLinkState::Connecting);
    Socket.connectToHost(HostName, PortNumber);
}

std::string TTCPLink::Target() const {
    return QStringLiteral("%1:%2").arg(HostName).arg(PortNumber).toStdString();
}

TWriteResult TTCPLink::Write(std::string_view data) {
    if (Status().State != TLinkState::Open)
        return TWriteResult::NotOpen;
    return WriteWithinBacklog(Socket, data, MaxPendingOutput);
}

void TTCPLink::SocketReadyRead() {
    DeliverInSlices(Socket.readAll());
}

void TTCPLink::SocketError(QAbstractSocket::SocketError) {
    if (Status().State == TLinkState::Connecting || Status().State == TLinkState::Open)
        ReportFailure(Socket.errorString().toStdString());
}
