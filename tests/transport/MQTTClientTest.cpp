#include "transport/uMQTTClient.h"
#include "uClosedPort.h"
#include "uMosquittoBroker.h"

#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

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

TEST(MQTTClient, ClosedPortFailsWithTheSystemsReason) {
    const TClosedPort closed;
    TMQTTClient client;
    EXPECT_EQ(ConnectAndWait(client, {"127.0.0.1", closed.Port(), {}, {}, {}, false, {}}, "t/+"),
              "Connection refused");
    EXPECT_FALSE(client.IsReady());
    std::string error;
    EXPECT_EQ(client.Publish({"t/1", "x"}, error), TWriteResult::NotOpen);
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
