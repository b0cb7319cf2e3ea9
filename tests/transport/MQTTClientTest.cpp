#include "transport/uMQTTClient.h"
#include "uClosedPort.h"
#include "uMosquittoBroker.h"

#include <QEventLoop>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr int Timeout = 5000;

// Connects and waits for the subscription; an empty text, or why it failed.
QString ConnectAndWait(TMQTTClient& client, const TMQTTEndpoint& endpoint, const std::string& filter) {
    QSignalSpy ready(&client, &TMQTTClient::Ready);
    QSignalSpy failed(&client, &TMQTTClient::Failed);
    client.Connect(endpoint, filter);
    if (!QTest::qWaitFor([&] { return !ready.isEmpty() || !failed.isEmpty(); }, Timeout))
        return QStringLiteral("neither ready nor failed");
    return failed.isEmpty() ? QString() : failed.at(0).at(0).toString();
}

class MQTTClientTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(Broker.Start()) << Broker.Log().toStdString(); }

    TMQTTEndpoint Endpoint() const { return {"127.0.0.1", Broker.Port(), {}, {}, {}, false, {}}; }
    TMosquittoBroker Broker;
};

TEST_F(MQTTClientTest, FloodArrivesInOrderInBoundedTurns) {
    TMQTTClient receiver, sender;
    std::vector<std::string> payloads;
    size_t largestTurn = 0;
    int turns = 0;
    receiver.SetMessageHandler([&](std::span<const TMQTTMessage> messages) {
        size_t bytes = 0;
        for (const TMQTTMessage& message : messages) {
            EXPECT_EQ(message.Topic, "t/1");
            payloads.push_back(message.Payload);
            bytes += message.Topic.size() + message.Payload.size();
        }
        largestTurn = std::max(largestTurn, bytes);
        ++turns;
    });
    ASSERT_EQ(ConnectAndWait(receiver, Endpoint(), "t/+"), "");
    ASSERT_EQ(ConnectAndWait(sender, Endpoint(), "other"), "");

    constexpr int Count = 5000;
    const std::string filler(60, 'x');
    std::string error;
    for (int i = 0; i < Count;) {
        const TWriteResult result = sender.Publish({"t/1", std::to_string(i) + filler}, error);
        ASSERT_NE(result, TWriteResult::Rejected) << error;
        if (result == TWriteResult::Written)
            ++i;
        else
            QTest::qWait(1); // the sender's backlog is full: let it write
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return payloads.size() >= Count; }, Timeout)) << payloads.size();
    for (int i = 0; i < Count; ++i)
        ASSERT_EQ(payloads[size_t(i)], std::to_string(i) + filler);
    EXPECT_GT(turns, 1);
    EXPECT_LE(largestTurn, TMQTTClient::MaxBytesPerTurn + 70);
}

// Over TLS the refusal went to the handshake's first write, and the attempt ran until its time
// was up, spinning.
TEST(MQTTClient, ClosedPortFailsWithTheSystemsReasonWithAndWithoutTLS) {
    const TClosedPort closed;
    for (const bool tls : {false, true}) {
        SCOPED_TRACE(tls ? "TLS" : "plain");
        TMQTTClient client;
        EXPECT_EQ(ConnectAndWait(client, {"127.0.0.1", closed.Port(), {}, {}, {}, tls, {}}, "t/+"),
                  "Connection refused");
        EXPECT_FALSE(client.IsReady());
        std::string error;
        EXPECT_EQ(client.Publish({"t/1", "x"}, error), TWriteResult::NotOpen);
    }
}

// A loopback port whose queue of connections waiting to be accepted is full: a connection to it
// stays half made until the queue is emptied and the system tries again, a second later, as one
// to a distant broker would. Once made, the port never says a word.
class TSlowSilentPort {
public:
    TSlowSilentPort() {
        Listener = ::socket(AF_INET, SOCK_STREAM, 0);
        Address.sin_family = AF_INET;
        Address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof Address;
        ::bind(Listener, reinterpret_cast<sockaddr*>(&Address), size);
        ::getsockname(Listener, reinterpret_cast<sockaddr*>(&Address), &size);
        ::listen(Listener, 0);
        Filler = ::socket(AF_INET, SOCK_STREAM, 0);
        ::connect(Filler, reinterpret_cast<sockaddr*>(&Address), sizeof Address);
    }
    ~TSlowSilentPort() {
        for (const int fd : {Filler, Listener, Accepted})
            if (fd >= 0)
                ::close(fd);
    }
    TSlowSilentPort(const TSlowSilentPort&) = delete;
    TSlowSilentPort& operator=(const TSlowSilentPort&) = delete;

    quint16 Port() const { return ntohs(Address.sin_port); }
    // Makes room for the next connection.
    void AcceptTheFirst() { Accepted = ::accept(Listener, nullptr, nullptr); }

private:
    sockaddr_in Address{};
    int Listener = -1;
    int Filler = -1;
    int Accepted = -1;
};

double CpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Found by measuring: the handshake kept saying it wanted to write while it waited for the
// broker's answer, and the socket, always ready, spun a core.
TEST(MQTTClient, ATLSHandshakeWaitingForTheBrokerCostsNoCPU) {
    TSlowSilentPort port;
    TMQTTClient client;
    QSignalSpy failed(&client, &TMQTTClient::Failed);
    client.Connect({"127.0.0.1", port.Port(), {}, {}, {}, true, {}}, "t/+");
    port.AcceptTheFirst();
    const double before = CpuSeconds();
    QEventLoop loop;
    QTimer::singleShot(3000, &loop, &QEventLoop::quit);
    loop.exec();
    EXPECT_LT(CpuSeconds() - before, 0.3);
    EXPECT_TRUE(failed.isEmpty()) << "still waiting for the answer";
}

TEST(MQTTClient, AMissingCAFileIsNamedWithTheSystemsReason) {
    const TClosedPort closed;
    TMQTTClient client;
    EXPECT_EQ(
        ConnectAndWait(client, {"127.0.0.1", closed.Port(), {}, {}, {}, true, "/no/such/ca.pem"}, "t/+"),
        "Cannot read the CA file /no/such/ca.pem: No such file or directory");
}

TEST_F(MQTTClientTest, BrokerThatGoesAwayIsReportedOnce) {
    TMQTTClient client;
    ASSERT_EQ(ConnectAndWait(client, Endpoint(), "t/+"), "");
    QSignalSpy failed(&client, &TMQTTClient::Failed);
    Broker.Stop();
    ASSERT_TRUE(failed.wait(Timeout));
    EXPECT_FALSE(client.IsReady());
    // A second connection proves the loop ran on after the failure.
    ASSERT_TRUE(Broker.Start());
    EXPECT_EQ(ConnectAndWait(client, Endpoint(), "t/+"), "");
    EXPECT_EQ(failed.count(), 1);
}

} // namespace
