#pragma once

#include "transport/uLinkHandlers.h"
#include "transport/uLinkWrite.h"

#include <QObject>
#include <QString>
#include <QTcpSocket>

// The gateway's TCP link. Connecting returns at once; the outcome arrives as a state.
class TTCPLink : public QObject, public TLinkHandlers<TGatewayLinkReports<TGatewayLink>> {
    Q_OBJECT
public:
    // Beyond this much unsent output the gateway is not keeping up.
    static constexpr qint64 MaxPendingOutput = 1024 * 1024;

    explicit TTCPLink(QObject* parent = nullptr);

    // Graceful when connected; an attempt still in progress is abandoned.
    void Close() override;

    void SetHost(const QString& host) { HostName = host; }
    void SetPort(quint16 port) { PortNumber = port; }

    void Connect() override;
    std::string Target() const override;
    // Only while open; data that is not written is dropped.
    TWriteResult Write(std::string_view data) override;

private:
    void SocketReadyRead();
    void SocketError(QAbstractSocket::SocketError error);

    QTcpSocket Socket;
    QString HostName;
    quint16 PortNumber = 0;
};
