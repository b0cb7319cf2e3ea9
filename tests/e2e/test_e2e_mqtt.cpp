// The core on the link owner over a real Mosquitto broker, without the window: the simulated
// network as the gateway, and a relay client sharing it.
#include "core/uZarnetCore.h"
#include "transport/uGatewayConnection.h"
#include "transport/uMQTTClient.h"
#include "transport/uRelayServer.h"
#include "uMosquittoBroker.h"
#include "uSimProcess.h"

#include <QTcpSocket>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Drives the core from both ends of a broker connection and checks what passes on the wire. The
// core fills the shared Event and calls Consume, which hands outgoing lines to Connection, while
// Spy, subscribed to every topic, records the broker's messages in Wire in order of arrival. Tests
// compare positions in Wire to prove order. The waits go through qWaitFor because the sockets need
// a running event loop.
constexpr int WaitMs = 15000;

class MQTTEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(Broker.Start()) << Broker.Log().toStdString();
        Core.Event = &Event;
        Core.OnEvent = [this] { Consume(); };
        Core.AutoID = true;
        Core.AddDefaultNodes();
        TGatewaySettings settings;
        settings.MQTT.Active = true;
        settings.MQTT.Port = Broker.Port();
        Connection.SetSettings(settings);

        Spy.SetMessageHandler([this](std::span<const TMQTTMessage> messages) {
            for (const TMQTTMessage& message : messages)
                Wire.push_back(message.Topic + " " + message.Payload);
        });
        bool ready = false;
        QObject::connect(&Spy, &TMQTTClient::Ready, [&ready] { ready = true; });
        Spy.Connect({"127.0.0.1", Broker.Port(), {}, {}, {}, false, {}}, "#");
        // The spy goes first: a broker passes a message that is not retained only to clients
        // subscribed at that time.
        ASSERT_TRUE(QTest::qWaitFor([&] { return ready; }, WaitMs));
        Connection.Connect();
        ASSERT_TRUE(QTest::qWaitFor([&] { return Connection.State() == TLinkState::Open; }, WaitMs));
    }

    // What the window does with the core's events: lines for the gateway go out through the owner.
    void Consume() {
        if (Event.Kind == ZM_TRANSMIT || Event.Kind == ZM_RELAY_INPUT) {
            Sent.push_back(Event.Text);
            Connection.Write(Event.Text + "\n");
        } else if (Event.Kind == ZM_LOG && Event.Category == "RX") {
            Received.push_back(Event.Text);
        }
        // The core reuses this one object, so the fields of a handled event must not linger into
        // the next.
        Event.Clear();
    }
    // Waits until the wire carried `message` ("topic payload") and returns where, or -1.
    qsizetype WaitOnWire(const std::string& message) {
        // Searches from the start of Wire, so a message that came before the call counts too and
        // the first match wins. On a timeout it stays -1, which is why the wait's own result can
        // be dropped.
        qsizetype at = -1;
        static_cast<void>(QTest::qWaitFor(
            [&] {
                const auto found = std::find(Wire.begin(), Wire.end(), message);
                at = found == Wire.end() ? -1 : found - Wire.begin();
                return at >= 0;
            },
            WaitMs));
        return at;
    }

    TMosquittoBroker Broker;
    TGatewayConnection Connection;
    TRelayServer Relay;
    TZARMessage Event;
    // Declared after Connection and Relay, whose addresses it takes, so it is destroyed before
    // them.
    TZarnet Core{&Connection, nullptr, &Relay};
    TMQTTClient Spy; // hears every topic
    std::vector<std::string> Wire;
    std::vector<std::string> Sent;
    std::vector<std::string> Received;
};

TEST_F(MQTTEndToEnd, AutoIDAnswersTheSimulatedNodeOnTheWire) {
    TSimProcess simulator;
    const QString broker = simulator.Start(
        {"--mqtt", QStringLiteral("127.0.0.1:%1").arg(Broker.Port()), "--time-scale", "20", "--seed", "1"},
        R"(^zarnet-sim: MQTT broker (\S+)$)");
    ASSERT_EQ(broker, QStringLiteral("127.0.0.1:%1").arg(Broker.Port()))
        << simulator.Console.join('\n').toStdString();

    // The trailing space separates the topic from an empty payload.
    const qsizetype request = WaitOnWire("zarnet-out/255/255/3/0/3 ");
    ASSERT_GE(request, 0);
    const auto isAnswer = [](const std::string& line) { return line.starts_with("255;255;3;0;4;"); };
    ASSERT_TRUE(QTest::qWaitFor([&] { return std::any_of(Sent.begin(), Sent.end(), isAnswer); }, WaitMs));
    const std::string answer = *std::find_if(Sent.begin(), Sent.end(), isAnswer);
    // The ID is whatever follows the last semicolon: "255;255;3;0;4;9" would give "9".
    const std::string id = answer.substr(answer.rfind(';') + 1);
    // A timeout fails here as well, since -1 is below any valid request position.
    EXPECT_GT(WaitOnWire("zarnet-in/255/255/3/0/4 " + id), request);
    EXPECT_GE(WaitOnWire("zarnet-out/" + id + "/255/3/0/11 Motion"), 0) << "the node took its ID";
    EXPECT_NE(std::find(Received.begin(), Received.end(), "0;255;3;0;14;Gateway ready"), Received.end());
}

TEST_F(MQTTEndToEnd, RelayClientSharesTheGatewayBehindTheBroker) {
    ASSERT_TRUE(Relay.Listen(0));
    QTcpSocket client;
    client.connectToHost(QHostAddress::LocalHost, Relay.ListeningPort());
    ASSERT_TRUE(QTest::qWaitFor([&] { return Relay.HasClient(); }, WaitMs));

    std::string error;
    ASSERT_EQ(Spy.Publish({"zarnet-out/1/1/1/0/0", "21.5"}, error), TWriteResult::Written) << error;
    // The expected line is 15 bytes with its newline, so readAll cannot return half of it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return client.bytesAvailable() >= 15; }, WaitMs));
    EXPECT_EQ(client.readAll(), "1;1;1;0;0;21.5\n");

    // The way back: the first five fields become topic levels and the last one the payload.
    client.write("5;1;1;0;2;1\n");
    EXPECT_GE(WaitOnWire("zarnet-in/5/1/1/0/2 1"), 0);
}

} // namespace
