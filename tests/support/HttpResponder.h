/*
 * Gathers the bytes of each connection until the request header is complete, records its target
 * and sends the response stored for its path. Tests set responses with Answer before the request
 * arrives and look at Requests afterwards; the serving itself happens while the test turns the
 * event loop.
 */
#pragma once

#include <QByteArray>
#include <QMap>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>

// A tiny HTTP server on loopback: each path answers with the raw response set for it;
// a path without one is never answered.
class THttpResponder : public QObject {
public:
    THttpResponder() {
        Server.listen(QHostAddress::LocalHost);
        connect(&Server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* client = Server.nextPendingConnection()) {
                client->setParent(this);
                connect(client, &QTcpSocket::readyRead, this, [this, client] { Serve(client); });
            }
        });
    }

    QString Url(const QString& path) const {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(Server.serverPort()).arg(path);
    }
    void Answer(const QString& path, int status, const QByteArray& headers, const QByteArray& body = {}) {
        // The headers must be empty or whole lines that each end in \r\n, because Content-Length
        // follows directly. A second call for the same path replaces the response.
        Responses[path] = "HTTP/1.1 " + QByteArray::number(status) + " X\r\n" + headers +
                          "Content-Length: " + QByteArray::number(body.size()) +
                          "\r\nConnection: close\r\n\r\n" + body;
    }

    QStringList Requests; // path and query of each request, in order

private:
    void Serve(QTcpSocket* client) {
        QByteArray& request = Pending[client];
        request += client->readAll();
        // A request may arrive in several reads; it is complete at the blank line that ends its
        // header.
        if (!request.contains("\r\n\r\n"))
            return;
        // "GET /a/update.php?x=1 HTTP/1.1" gives the target /a/update.php?x=1 and the path
        // /a/update.php. The target is recorded even if no response is set.
        const QString target = QString::fromLatin1(request.split(' ').value(1));
        Requests << target;
        const QString path = target.section('?', 0, 0);
        if (Responses.contains(path)) {
            client->write(Responses[path]);
            client->disconnectFromHost();
        }
    }

    QTcpServer Server;
    QMap<QString, QByteArray> Responses;
    QMap<QTcpSocket*, QByteArray> Pending;
};
