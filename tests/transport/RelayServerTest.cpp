/*
 * Drives a relay server over real loopback sockets and checks which clients it accepts, reads
 * from, sends to, refuses and drops. The fixture puts the relay on a free port and gathers what
 * its receive handler delivers into one string, so a test can tell whose bytes were read. The
 * sockets make progress when the event loop of the test's thread runs, so a test waits through a
 * signal spy or qWaitFor before it judges a result that comes from the other end.
 */
#include "transport/uRelayServer.h"

#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

namespace {

// Milliseconds, and an upper bound rather than a delay: a wait ends as soon as its condition
// holds.
constexpr int Timeout = 3000;

class RelayServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Port 0 lets the system pick a free port, so parallel runs do not collide; clients ask
        // ListeningPort() for the real one. A failed ASSERT here keeps the test body from running.
        ASSERT_TRUE(Relay.Listen(0));
        Relay.SetReceiveHandler([this](const std::string& data) { Received += data; });
    }
    // Hands back a client only when both ends know of the connection, and null on a timeout, so
    // callers must check before use. A completed TCP connect is not enough by itself: the kernel
    // can finish it before the relay has taken the client.
    std::unique_ptr<QTcpSocket> ConnectClient() {
        auto client = std::make_unique<QTcpSocket>();
        // Set up before connecting, so the signal cannot slip past. waitForConnected does not run
        // the event loop, which leaves the relay's side to happen inside accepted.wait().
        QSignalSpy accepted(&Relay, &TRelayServer::Accepted);
        client->connectToHost(QHostAddress::LocalHost, Relay.ListeningPort());
        if (!client->waitForConnected(Timeout) || !accepted.wait(Timeout))
            return nullptr;
        Accepted.emplace_back(accepted.at(0).at(0).toString(), accepted.at(0).at(1).value<quint16>());
        return client;
    }
    // Returns everything that has arrived, not just count bytes, so surplus bytes fail the
    // caller's comparison too. A timeout is not reported: the short text then shows in the failed
    // comparison.
    static QByteArray ReadAtLeast(QTcpSocket& client, qsizetype count) {
        static_cast<void>(QTest::qWaitFor([&] { return client.bytesAvailable() >= count; }, Timeout));
        return client.readAll();
    }

    TRelayServer Relay;
    std::string Received;
    std::vector<std::pair<QString, quint16>> Accepted;
};

TEST_F(RelayServerTest, FirstClientIsServedBothWays) {
    EXPECT_FALSE(Relay.HasClient());
    auto client = ConnectClient();
    ASSERT_NE(client, nullptr);
    // The port the relay sees for its peer is the client's own local port, which is how the tests
    // tell clients on one address apart.
    EXPECT_EQ(Accepted.at(0), std::make_pair(QString("127.0.0.1"), client->localPort()));
    EXPECT_TRUE(Relay.HasClient());

    Relay.SendToClient("0;0;3;0;9;gateway line\n");
    EXPECT_EQ(ReadAtLeast(*client, 23), QByteArray("0;0;3;0;9;gateway line\n"));

    client->write("5;1;1;0;2;1\n");
    EXPECT_TRUE(QTest::qWaitFor([&] { return Received == "5;1;1;0;2;1\n"; }, Timeout)) << Received;
}

TEST_F(RelayServerTest, LaterClientsWaitIdleUntilTheFirstLeaves) {
    auto first = ConnectClient();
    auto second = ConnectClient();
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(Accepted.at(1).second, second->localPort());

    // The second client's line reaches the relay first, yet only the first client's is read.
    second->write("7;1;1;0;2;1\n");
    // Pushes the bytes to the kernel at once, while the first client's line stays in its socket's
    // buffer until the event loop runs. That fixes the order of arrival.
    second->flush();
    first->write("5;1;1;0;2;1\n");
    // Looks for the line anywhere instead of waiting for equality, so bytes wrongly read from the
    // second client end the wait and fail the comparison below with both texts visible.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return Received.find("5;1;1;0;2;1\n") != std::string::npos; }, Timeout));
    EXPECT_EQ(Received, "5;1;1;0;2;1\n");
    Relay.SendToClient("0;0;3;0;9;for the first\n");
    EXPECT_EQ(ReadAtLeast(*first, 24), QByteArray("0;0;3;0;9;for the first\n"));

    first->disconnectFromHost();
    // The second line was sent long before and is not sent again, so it must have waited unread
    // and come through once the first client left.
    EXPECT_TRUE(QTest::qWaitFor([&] { return Received == "5;1;1;0;2;1\n7;1;1;0;2;1\n"; }, Timeout))
        << Received;
    // All the second client ever got is what was sent after it took over.
    Relay.SendToClient("0;0;3;0;9;for the second\n");
    EXPECT_EQ(ReadAtLeast(*second, 25), QByteArray("0;0;3;0;9;for the second\n"));
}

TEST_F(RelayServerTest, ClientsBeyondTheCapAreClosedAtOnce) {
    std::vector<std::unique_ptr<QTcpSocket>> clients;
    // Takes up every place first. Each client is kept in the vector, because destroying its socket
    // would free the place again.
    for (size_t i = 0; i < TRelayServer::MaxClients; ++i) {
        clients.push_back(ConnectClient());
        ASSERT_NE(clients.back(), nullptr);
    }
    QSignalSpy refused(&Relay, &TRelayServer::ClientRefused);
    QTcpSocket extra;
    extra.connectToHost(QHostAddress::LocalHost, Relay.ListeningPort());
    ASSERT_TRUE(refused.wait(Timeout));
    EXPECT_EQ(refused.at(0).at(1).value<quint16>(), extra.localPort());
    // The extra client's connect may well succeed before the relay closes it, so the test waits
    // for the end state and not for a failed connect.
    EXPECT_TRUE(QTest::qWaitFor([&] { return extra.state() == QAbstractSocket::UnconnectedState; }, Timeout));
    EXPECT_EQ(Relay.ClientCount(), TRelayServer::MaxClients);

    clients.front()->disconnectFromHost();
    // The place is free when the relay has noticed the disconnect, not when the client asks for
    // it; connecting earlier could meet the cap again.
    ASSERT_TRUE(QTest::qWaitFor([&] { return Relay.ClientCount() < TRelayServer::MaxClients; }, Timeout));
    EXPECT_NE(ConnectClient(), nullptr);
}

TEST_F(RelayServerTest, ClientNotInTheListIsClosedUnreadAndTakesNoPlace) {
    Relay.SetAllowList(TAddressList::Parse(u"10.0.0.0/8, 127.0.0.2"));
    QSignalSpy refused(&Relay, &TRelayServer::ClientNotAllowed);
    QTcpSocket outsider;
    outsider.connectToHost(QHostAddress::LocalHost, Relay.ListeningPort());
    ASSERT_TRUE(outsider.waitForConnected(Timeout));
    // Sent before the server gets to it, so it waits unread on the server's side.
    outsider.write("9;9;9;0;2;from outside\n");
    ASSERT_TRUE(outsider.waitForBytesWritten(Timeout));
    ASSERT_TRUE(refused.wait(Timeout));
    EXPECT_EQ(refused.at(0).at(0).toString(), "127.0.0.1");
    EXPECT_EQ(refused.at(0).at(1).value<quint16>(), outsider.localPort());
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return outsider.state() == QAbstractSocket::UnconnectedState; }, Timeout));
    EXPECT_TRUE(Accepted.empty());
    EXPECT_FALSE(Relay.HasClient());

    QTcpSocket allowed;
    ASSERT_TRUE(allowed.bind(QHostAddress("127.0.0.2")));
    QSignalSpy accepted(&Relay, &TRelayServer::Accepted);
    allowed.connectToHost(QHostAddress::LocalHost, Relay.ListeningPort());
    ASSERT_TRUE(accepted.wait(Timeout));
    EXPECT_EQ(accepted.at(0).at(0).toString(), "127.0.0.2");
    allowed.write("5;1;1;0;2;1\n");
    // The allowed client's line is the first and only thing delivered.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !Received.empty(); }, Timeout));
    // Exact equality also rules out the outsider's line, which would stand in front had it been
    // read.
    EXPECT_EQ(Received, "5;1;1;0;2;1\n");
    EXPECT_EQ(Relay.ClientCount(), 1u);
    Relay.SendToClient("0;0;3;0;9;gateway line\n");
    EXPECT_EQ(ReadAtLeast(allowed, 23), QByteArray("0;0;3;0;9;gateway line\n"));
    EXPECT_EQ(refused.count(), 1);
}

TEST_F(RelayServerTest, ListThatNamesTheClientServesIt) {
    Relay.SetAllowList(TAddressList::Parse(u"10.0.0.0/8, 127.0.0.1"));
    QSignalSpy refused(&Relay, &TRelayServer::ClientNotAllowed);
    auto client = ConnectClient();
    ASSERT_NE(client, nullptr);
    client->write("5;1;1;0;2;1\n");
    EXPECT_TRUE(QTest::qWaitFor([&] { return Received == "5;1;1;0;2;1\n"; }, Timeout)) << Received;
    EXPECT_TRUE(refused.isEmpty());
}

TEST_F(RelayServerTest, TakenPortFailsToListen) {
    QTcpServer other;
    ASSERT_TRUE(other.listen(QHostAddress::AnyIPv4));
    // SetUp already had the relay listening, so the next check also shows that a failed Listen
    // leaves it without its earlier port.
    EXPECT_FALSE(Relay.Listen(other.serverPort()));
    EXPECT_FALSE(Relay.IsListening());
}

TEST_F(RelayServerTest, CloseDropsListenerAndClients) {
    auto client = ConnectClient();
    ASSERT_NE(client, nullptr);
    Relay.Close();
    EXPECT_FALSE(Relay.IsListening());
    EXPECT_FALSE(Relay.HasClient());
    // The relay's own state is checked straight after Close, but the client hears of it through
    // its socket and needs the event loop.
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return client->state() == QAbstractSocket::UnconnectedState; }, Timeout));
}

TEST_F(RelayServerTest, ClientThatNeverReadsIsDroppedAtTheBacklogCap) {
    auto client = ConnectClient();
    ASSERT_NE(client, nullptr);
    QSignalSpy dropped(&Relay, &TRelayServer::ClientDropped);
    const std::string line(1000, 'x');
    // Nothing in this loop runs the event loop or reads at the client, so output piles up. The
    // bound of 2000 lines, 2,000,000 bytes in all, ends the loop should the drop fail to come.
    for (int i = 0; i < 2000 && dropped.isEmpty(); ++i)
        Relay.SendToClient(line);
    ASSERT_EQ(dropped.count(), 1);
    // The third value of the signal is a byte count, and it may not exceed the cap even for the
    // line that led to the drop.
    EXPECT_LE(dropped.at(0).at(2).toLongLong(), TRelayServer::MaxClientBacklog);
    EXPECT_FALSE(Relay.HasClient());
}

} // namespace
