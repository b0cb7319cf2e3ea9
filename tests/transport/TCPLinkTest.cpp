#include "transport/uTCPLink.h"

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
        ASSERT_TRUE(Gateway.listen(QHostAddress::LocalHost));
        Link.SetHost("127.0.0.1");
        Link.SetPort(Gateway.serverPort());
        Link.SetReceiveHandler([this](const std::string& data) { Received += data; });
    }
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
    EXPECT_TRUE(Link.Active());
    ASSERT_EQ(Link.Write("0;255;3;0;4;1\n"), TWriteResult::Written);

    // The first piece arrives on its own, so the line comes in two.
    peer->write("0;0;3;0;9;");
    ASSERT_TRUE(QTest::qWaitFor([&] { return Received == "0;0;3;0;9;"; }, Timeout)) << Received;
    peer->write("gateway up\n");
    EXPECT_TRUE(QTest::qWaitFor([&] { return Received == "0;0;3;0;9;gateway up\n"; }, Timeout)) << Received;

    ASSERT_TRUE(QTest::qWaitFor([&] { return peer->bytesAvailable() >= 14; }, Timeout));
    EXPECT_EQ(peer->readAll(), QByteArray("0;255;3;0;4;1\n"));
}

TEST_F(TCPLinkTest, CloseDisconnectsGracefully) {
    QTcpSocket* peer = ConnectLink();
    ASSERT_NE(peer, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return peer->state() == QAbstractSocket::ConnectedState; }, Timeout));
    QSignalSpy gone(peer, &QTcpSocket::disconnected);
    Link.Close();
    EXPECT_FALSE(Link.Active());
    EXPECT_TRUE(gone.wait(Timeout));
    EXPECT_EQ(Link.Write("1;1;1;0;0;1\n"), TWriteResult::NotOpen);
}

TEST_F(TCPLinkTest, RefusedConnectionReportsTheSocketsOwnMessage) {
    const quint16 closedPort = Gateway.serverPort();
    Gateway.close();
    Link.SetPort(closedPort);
    QSignalSpy errors(&Link, &TTCPLink::Error);
    Link.Connect();
    ASSERT_TRUE(errors.wait(Timeout));
    EXPECT_EQ(errors.at(0).at(0).toString(), "Connection refused");
    EXPECT_TRUE(Link.Active());

    EXPECT_EQ(Link.Write("1;1;1;0;0;1\n"), TWriteResult::NotOpen);
    EXPECT_TRUE(errors.last().at(0).toString().startsWith("Not connected to 127.0.0.1:"));
}

TEST_F(TCPLinkTest, InactiveLinkWritesNothingAndStaysQuiet) {
    QSignalSpy errors(&Link, &TTCPLink::Error);
    EXPECT_EQ(Link.Write("1;1;1;0;0;1\n"), TWriteResult::NotOpen);
    EXPECT_EQ(errors.count(), 0);
}

} // namespace
