/*
 * Runs a TCP link against a local server that plays the gateway, and checks byte passing, a clean
 * close and a refused connection. Connect merely starts the attempt: the status is Connecting
 * until the event loop brings Open or Lost, and writes made before that are turned down.
 */
#include "transport/uTCPLink.h"
#include "uClosedPort.h"

#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <gtest/gtest.h>

namespace {

constexpr int Timeout = 3000;

// A gateway on loopback.
class TCPLinkTest : public ::testing::Test {
protected:
    void SetUp() override {
        // No port is given, so the system picks a free one, which the link is then told.
        ASSERT_TRUE(Gateway.listen(QHostAddress::LocalHost));
        Link.SetHost("127.0.0.1");
        Link.SetPort(Gateway.serverPort());
        Link.SetReceiveHandler([this](const std::string& data) { Received += data; });
    }
    bool WaitForState(TLinkState state) {
        return QTest::qWaitFor([&] { return Link.Status().State == state; }, Timeout);
    }
    // Returns the gateway's end, which the server owns, so callers must not delete it; null means
    // that no connection came. The link itself may still be Connecting at this point, so a test
    // that writes has to wait for Open first.
    QTcpSocket* ConnectLink() {
        Link.Connect();
        if (!Gateway.waitForNewConnection(Timeout))
            return nullptr;
        return Gateway.nextPendingConnection();
    }

    QTcpServer Gateway;
    TTCPLink Link;
    std::string Received;
};

TEST_F(TCPLinkTest, PassesGatewayBytesAndWritesLinesUnchanged) {
    QTcpSocket* peer = ConnectLink();
    ASSERT_NE(peer, nullptr);
    ASSERT_TRUE(WaitForState(TLinkState::Open));
    ASSERT_EQ(Link.Write("0;255;3;0;4;1\n"), TWriteResult::Written);

    // The first piece arrives on its own, so the line comes in two.
    peer->write("0;0;3;0;9;");
    // Waiting for the first piece keeps it from merging with the second, and shows that half a
    // line is delivered as it is.
    ASSERT_TRUE(QTest::qWaitFor([&] { return Received == "0;0;3;0;9;"; }, Timeout)) << Received;
    peer->write("gateway up\n");
    EXPECT_TRUE(QTest::qWaitFor([&] { return Received == "0;0;3;0;9;gateway up\n"; }, Timeout)) << Received;

    // The 14 bytes written at the start have stayed in the peer's buffer until now, untouched by
    // the traffic the other way.
    ASSERT_TRUE(QTest::qWaitFor([&] { return peer->bytesAvailable() >= 14; }, Timeout));
    EXPECT_EQ(peer->readAll(), QByteArray("0;255;3;0;4;1\n"));
}

TEST_F(TCPLinkTest, CloseDisconnectsGracefully) {
    QTcpSocket* peer = ConnectLink();
    ASSERT_NE(peer, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return peer->state() == QAbstractSocket::ConnectedState; }, Timeout));
    // Attached before Close so the disconnect cannot be missed. The link reports Closed at once,
    // while the peer learns of it through the event loop.
    QSignalSpy gone(peer, &QTcpSocket::disconnected);
    Link.Close();
    EXPECT_EQ(Link.Status().State, TLinkState::Closed);
    EXPECT_TRUE(gone.wait(Timeout));
    EXPECT_EQ(Link.Write("1;1;1;0;0;1\n"), TWriteResult::NotOpen);
}

TEST_F(TCPLinkTest, RefusedConnectionNamesTheTargetAndTheSocketsOwnMessage) {
    const TClosedPort closed;
    Link.SetPort(closed.Port());
    Link.Connect();
    // Even a port that refuses starts out as Connecting, because the refusal is processed later by
    // the event loop.
    EXPECT_EQ(Link.Status().State, TLinkState::Connecting);
    EXPECT_EQ(Link.Write("1;1;1;0;0;1\n"), TWriteResult::NotOpen) << "not yet open";
    ASSERT_TRUE(WaitForState(TLinkState::Lost));
    EXPECT_EQ(Link.Status().Reason,
              "Could not connect to 127.0.0.1:" + std::to_string(closed.Port()) + ": Connection refused");
    EXPECT_EQ(Link.Write("1;1;1;0;0;1\n"), TWriteResult::NotOpen);
}

} // namespace
