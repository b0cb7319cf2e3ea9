/*
 * Runs the update check against local servers that flood, trickle, redirect in circles or stay
 * silent, and expects it to end with a failure each time. The fixture starts one check and turns
 * the event loop until the callback reports or ten seconds pass. The misbehaving endpoint, the
 * waiting test and a 5 ms heartbeat timer share one thread and its loop, so a check that blocked
 * would stop the heartbeat too.
 */
#include "HttpResponder.h"
#include "services/uSoftwareUpdate.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

constexpr int Timeout = 10000;

// An endpoint that misbehaves on purpose: after the request it sends its opening, then keeps
// sending a piece every turn of the loop until the client goes away (or a hard cap).
class TMisbehavingEndpoint : public QObject {
public:
    TMisbehavingEndpoint(QByteArray opening, QByteArray piece, int interval)
        : Opening(std::move(opening)), Piece(std::move(piece)) {
        Server.listen(QHostAddress::LocalHost);
        connect(&Server, &QTcpServer::newConnection, this, [this] {
            Client = Server.nextPendingConnection();
            connect(Client, &QTcpSocket::readyRead, this, [this] {
                Client->readAll();
                // One request may arrive in several reads; while the ticker runs, the opening has
                // already gone out and is not repeated.
                if (!Ticker.isActive()) {
                    Client->write(Opening);
                    Ticker.start();
                }
            });
        });
        Ticker.setInterval(interval);
        connect(&Ticker, &QTimer::timeout, this, [this] {
            if (Client->state() != QAbstractSocket::ConnectedState || Sent > (256 << 20)) {
                Ticker.stop();
                return;
            }
            // Holding back while 1 MiB waits unsent bounds the memory used and keeps Sent close to
            // what the client really takes in.
            if (Client->bytesToWrite() < (1 << 20)) {
                Client->write(Piece);
                Sent += Piece.size();
            }
        });
    }

    QString Url() const { return QStringLiteral("http://127.0.0.1:%1/update.php").arg(Server.serverPort()); }
    // False until a client has connected, so a wait on it cannot end before there was a
    // connection.
    bool ClientGone() const { return Client && Client->state() != QAbstractSocket::ConnectedState; }

    qint64 Sent = 0;

private:
    QTcpServer Server;
    QTcpSocket* Client = nullptr;
    QTimer Ticker;
    QByteArray Opening;
    QByteArray Piece;
};

class UpdateFaults : public testing::Test {
protected:
    UpdateFaults() {
        // The window's own timers stand for its responsiveness: they must keep firing.
        Heartbeat.setInterval(5);
        QObject::connect(&Heartbeat, &QTimer::timeout, [this] { ++Beats; });
        Heartbeat.start();
    }

    // Runs one check to its end; false when it did not end in time.
    bool Check(const QString& url, bool& result) {
        bool finished = false;
        Update.CheckForUpdate(url + TSoftwareUpdate::Query(1, 2, 3, 4), [&](bool ok) {
            finished = true;
            result = ok;
        });
        return QTest::qWaitFor([&] { return finished; }, Timeout);
    }

    TSoftwareUpdate Update;
    QTimer Heartbeat;
    int Beats = 0;
};

TEST_F(UpdateFaults, EndpointAnsweringWithMegabytesIsCutOffAtTheDocumentBound) {
    // No Content-Length announces the size, so the bound has to act on the bytes as they arrive.
    TMisbehavingEndpoint endpoint(
        "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\n\r\n[general]\r\nmajor=9\r\n",
        QByteArray(64 << 10, 'x'), 0);
    Update.TimeLimit = std::chrono::milliseconds(Timeout * 2); // only the size may end it
    bool ok = true;
    ASSERT_TRUE(Check(endpoint.Url(), ok));
    EXPECT_FALSE(ok);
    // The opening already holds major=9; a document that was cut off must not yield a version from
    // it.
    EXPECT_EQ(Update.RemoteVersion, 0);
    EXPECT_LE(Update.Document.size(), TSoftwareUpdate::MaxDocumentBytes);
    EXPECT_TRUE(QTest::qWaitFor([&] { return endpoint.ClientGone(); }, Timeout)) << "the download goes on";
    // 64 MiB is far below the endpoint's own cap of 256 MiB, so it was the client that ended the
    // sending.
    EXPECT_LT(endpoint.Sent, 64 << 20);
    EXPECT_GT(Beats, 0);
}

TEST_F(UpdateFaults, EndpointTricklingItsHeadersEndsAtTheTimeLimit) {
    // The blank line that closes the headers never comes, and a new header every 20 ms keeps the
    // connection busy, so only a limit on the whole check can end it.
    TMisbehavingEndpoint endpoint("HTTP/1.1 200 OK\r\n", "X-Slow: 1\r\n", 20);
    Update.TimeLimit = std::chrono::milliseconds(400);
    bool ok = true;
    ASSERT_TRUE(Check(endpoint.Url(), ok));
    EXPECT_FALSE(ok);
    EXPECT_EQ(Update.RemoteVersion, 0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return endpoint.ClientGone(); }, Timeout));
    EXPECT_GT(Beats, 0);
}

TEST_F(UpdateFaults, RedirectsBetweenTwoEndpointsEndAfterTheRedirectBound) {
    THttpResponder http;
    http.Answer("/a/update.php", 302, "Location: " + http.Url("/b/update.php").toLatin1() + "\r\n");
    http.Answer("/b/update.php", 307, "Location: /a/update.php\r\n");
    bool ok = true;
    ASSERT_TRUE(Check(http.Url("/a/update.php"), ok));
    EXPECT_FALSE(ok);
    // The first request plus one for each redirect followed.
    EXPECT_EQ(http.Requests.size(), 1 + TSoftwareUpdate::MaxRedirects);
}

TEST_F(UpdateFaults, EndpointThatNeverAnswersEndsAtTheTimeLimit) {
    THttpResponder http; // answers no path
    Update.TimeLimit = std::chrono::milliseconds(300);
    bool ok = true;
    ASSERT_TRUE(Check(http.Url("/update.php"), ok));
    EXPECT_FALSE(ok);
    EXPECT_GT(Beats, 0);
}

} // namespace
