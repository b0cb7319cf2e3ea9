/*
 * Runs the bridge against a real MQTT broker and checks both directions. Node events go in through
 * the fixture's helpers, and a THub, a client of the same broker, reads the topics that come out.
 * Commands published by a hub must end up in Sent, or as a refusal in Errors. Messages travel
 * asynchronously, so the tests wait for a topic, a state or an error line up to a time limit, and
 * check counts and absences only after such a wait.
 */
#include "bridge/uBridgeTopics.h"
#include "uBridgeFixture.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <csignal>

namespace {

// Adds nothing to the fixture; it only gives these tests a suite name of their own.
class Bridging : public BridgeFixture {};

TEST_F(Bridging, StateTopicsAreRetainedAndWellFormed) {
    StartBridge();
    TNode& node = Node(1, "Weather");
    node.Version = "2.0";
    node.Parent = &Node(0, "Gateway");
    TSensor& outside = Present(node, 0, S_TEMP, "Outside");
    TSensor& custom = Present(node, 2, S_CUSTOM);
    Value(node, outside, V_TEMP, "21.5");
    // Two bytes that cannot go out as plain text: the hub must get them written as \xFF and \x01.
    // Type 24 appears by name in the state topic (V_VAR1), but as a number in the discovery topic.
    Value(node, custom, 24, "ab\xFF\x01");
    Receive(node, nullptr, C_INTERNAL, I_BATTERY_LEVEL, "87");
    Health(1, THealthState::Unknown, THealthState::Alive);

    // A hub that comes later gets what the broker kept.
    THub live(Broker.Port());
    // Proves that the value has reached the broker before the second hub subscribes; otherwise
    // that hub might get it live instead of from the broker's store.
    ASSERT_TRUE(live.WaitFor("zarnet/1/battery", "87"));
    THub later(Broker.Port());
    const std::map<std::string, std::string> expected = {
        {"zarnet/bridge/state", "online"},     {"zarnet/1/0/V_TEMP", "21.5"},
        {"zarnet/1/2/V_VAR1", "ab\\xFF\\x01"}, {"zarnet/1/battery", "87"},
        {"zarnet/1/availability", "online"},
    };
    for (const auto& [topic, payload] : expected) {
        ASSERT_TRUE(later.WaitFor(topic, payload)) << topic;
        // A broker sets this flag when it delivers a message it had kept before the subscription,
        // so it shows that the topic was really stored.
        EXPECT_TRUE(later.Last[topic].Retained) << topic;
    }
    // The identifiers are built from node, sensor and variable type: 1_2_24 is type 24 of sensor 2
    // on node 1. The battery belongs to the node and has no sensor number.
    for (const char* config :
         {"homeassistant/sensor/zarnet_1_0_0/config", "homeassistant/sensor/zarnet_1_2_24/config",
          "homeassistant/sensor/zarnet_1_battery/config"}) {
        ASSERT_TRUE(later.WaitFor(config)) << config;
        EXPECT_TRUE(later.Last[config].Retained);
        // Parsing gives a null document for malformed JSON, so this checks that the payload is
        // well formed, not what it says.
        EXPECT_FALSE(QJsonDocument::fromJson(QByteArray::fromStdString(later.Last[config].Payload)).isNull());
    }
    ASSERT_TRUE(later.WaitFor("zarnet/1/info"));
    const QJsonObject info =
        QJsonDocument::fromJson(QByteArray::fromStdString(later.Last["zarnet/1/info"].Payload)).object();
    EXPECT_EQ(info["sketch"], "Weather");
    EXPECT_EQ(info["version"], "2.0");
    // The parent is node 0, a valid ID that must not be mistaken for having no parent.
    EXPECT_EQ(info["parent"], 0);
    EXPECT_EQ(info["state"], "alive");
    // UTC in ISO form with whole seconds and a closing Z.
    EXPECT_TRUE(QRegularExpression("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\dZ$")
                    .match(info["last_seen"].toString())
                    .hasMatch())
        << info["last_seen"].toString().toStdString();
}

TEST_F(Bridging, ADeadNodeTurnsOfflineAndBackOnlineWhenHeard) {
    StartBridge();
    TNode& node = Node(4, "Sleepy");
    THub hub(Broker.Port());
    Health(4, THealthState::Unknown, THealthState::Alive);
    ASSERT_TRUE(hub.WaitFor("zarnet/4/availability", "online"));
    // The node goes through Silent on its way to Dead, and offline is expected at the end of the
    // two steps.
    Health(4, THealthState::Alive, THealthState::Silent);
    Health(4, THealthState::Silent, THealthState::Dead);
    ASSERT_TRUE(hub.WaitFor("zarnet/4/availability", "offline"));
    // Availability and info are separate topics, so seeing offline does not mean the new info has
    // arrived; it is polled for.
    ASSERT_TRUE(RunUntil(
        [&] { return hub.Last["zarnet/4/info"].Payload.find("\"state\":\"dead\"") != std::string::npos; },
        Timeout));
    Receive(node, nullptr, C_INTERNAL, I_BATTERY_LEVEL, "50");
    Health(4, THealthState::Dead, THealthState::Alive);
    EXPECT_TRUE(hub.WaitFor("zarnet/4/availability", "online"));
}

TEST_F(Bridging, ASetCommandReachesTheSendPathAsCSetAndWaitsForASleepingNode) {
    StartBridge();
    TNode& node = Node(3, "Relay");
    TSensor& relay = Present(node, 1, S_BINARY, "Pump");
    THub hub(Broker.Port());
    // Once the switch has been announced, the bridge knows the sensor, and the command that
    // follows cannot come too early.
    ASSERT_TRUE(hub.WaitFor("homeassistant/switch/zarnet_3_1_2/config"));
    hub.Publish("zarnet/3/1/V_STATUS/set", "1");
    ASSERT_TRUE(RunUntil([&] { return Sent.size() == 1; }, Timeout));
    // Compares addresses: the command must carry the very objects of the model, not look-alikes.
    EXPECT_EQ(Sent[0].Node, &node);
    EXPECT_EQ(Sent[0].Sensor, &relay);
    EXPECT_EQ(Sent[0].Type, V_STATUS);
    EXPECT_EQ(Sent[0].Payload, "1");
    EXPECT_EQ(Sent[0].Trigger, 0) << "Immediate";

    // The same topic now leads to another trigger, because a battery node sleeps and can take a
    // message only after it has been heard.
    node.Battery = true;
    // Exactly the longest payload allowed, which must pass whole; the refusal cases below try one
    // that is too long.
    const std::string longest(MaxCommandPayload, '7');
    hub.Publish("zarnet/3/1/V_STATUS/set", longest);
    ASSERT_TRUE(RunUntil([&] { return Sent.size() == 2; }, Timeout));
    EXPECT_EQ(Sent[1].Payload, longest);
    EXPECT_EQ(Sent[1].Trigger, 1) << "Upon RX";
    EXPECT_TRUE(Errors.empty());
}

struct TRefusalCase {
    // Becomes part of the test's name, so it must be unique and made of letters, digits and
    // underscores only.
    const char* Name;
    std::string Topic;
    std::string Payload;
    // The text expected after the topic in the error line, compared in full.
    std::string Reason;
};

// GoogleTest finds this function by its name and uses it to print the parameter; without it a
// failure would show the raw bytes of the struct.
void PrintTo(const TRefusalCase& value, std::ostream* out) {
    *out << value.Name;
}

class Refusal : public BridgeFixture, public testing::WithParamInterface<TRefusalCase> {};

// The cases count on this model: node 3 with a switch as sensor 1 and a thermometer as sensor 2.
// Node 9 and sensor 7 are unknown because they are not created here.
TEST_P(Refusal, IsOneErrorLineAndSendsNothing) {
    StartBridge();
    TNode& node = Node(3, "Relay");
    Present(node, 1, S_BINARY, "Pump");
    Present(node, 2, S_TEMP, "Water");
    THub hub(Broker.Port());
    hub.Publish(GetParam().Topic, GetParam().Payload);
    const std::string line = "Bridge: refused " + GetParam().Topic + ": " + GetParam().Reason;
    // back() must not be called on an empty vector, so the failure message checks for that first.
    ASSERT_TRUE(WaitForError(line)) << (Errors.empty() ? "" : Errors.back());
    EXPECT_EQ(Errors.size(), 1u);
    EXPECT_TRUE(Sent.empty());
}

// The cases go from the topic to the payload. "03" is refused although it reads as 3, since state
// topics write the ID without a leading zero, and 256 is one above the largest ID. Twenty-six
// characters are one over the limit. The byte C3 opens a two-byte UTF-8 character that "(" cannot
// complete. The last payload is given its length, as the literal would otherwise end at the zero
// byte.
INSTANTIATE_TEST_SUITE_P(
    Reasons, Refusal,
    testing::Values(
        TRefusalCase{"UnknownNode", "zarnet/9/1/V_STATUS/set", "1", "node 9 is not known"},
        TRefusalCase{"UnknownSensor", "zarnet/3/7/V_STATUS/set", "1", "node 3 has no sensor 7"},
        TRefusalCase{"NoNodeID", "zarnet/gw/1/V_STATUS/set", "1", "\"gw\" is no node ID"},
        TRefusalCase{"NoSensorID", "zarnet/3/256/V_STATUS/set", "1", "\"256\" is no sensor ID"},
        TRefusalCase{"IDNotAsTheStateTopicHasIt", "zarnet/03/1/V_STATUS/set", "1",
                     "not a command topic (PREFIX/N/S/V_NAME/set)"},
        TRefusalCase{"InternalTypeIsNoVariable", "zarnet/3/1/I_REBOOT/set", "1",
                     "I_REBOOT is no V_ variable"},
        TRefusalCase{"VariableTheMappingDoesNotSet", "zarnet/3/2/V_TEMP/set", "30",
                     "a sensor of type S_TEMP takes no V_TEMP"},
        TRefusalCase{"OtherVariableOfASwitch", "zarnet/3/1/V_PERCENTAGE/set", "30",
                     "a sensor of type S_BINARY takes no V_PERCENTAGE"},
        TRefusalCase{"LongerThan25Bytes", "zarnet/3/1/V_STATUS/set", std::string(26, '1'),
                     "the payload is longer than 25 bytes"},
        TRefusalCase{"Semicolon", "zarnet/3/1/V_STATUS/set", "1;3;0;3;0;13;0", "the payload holds a ;"},
        TRefusalCase{"LineBreak", "zarnet/3/1/V_STATUS/set", "1\n3", "the payload holds a line break"},
        TRefusalCase{"NotUTF8", "zarnet/3/1/V_STATUS/set", "\xC3(", "the payload is not valid UTF-8"},
        TRefusalCase{"ControlCharacter", "zarnet/3/1/V_STATUS/set", std::string("1\0", 2),
                     "the payload holds a control character"}),
    [](const testing::TestParamInfo<TRefusalCase>& info) { return std::string(info.param.Name); });

TEST_F(Bridging, ARetainedCommandIsOldAndRefused) {
    TNode& node = Node(3, "Relay");
    node.AddSensor(1)->Type = S_BINARY;
    THub hub(Broker.Port());
    hub.Publish("zarnet/3/1/V_STATUS/set", "1", true);
    // Makes sure the broker holds the message before the bridge connects, so that the bridge gets
    // it as a retained one.
    ASSERT_TRUE(hub.WaitFor("zarnet/3/1/V_STATUS/set", "1"));
    StartBridge();
    ASSERT_TRUE(
        WaitForError("Bridge: refused zarnet/3/1/V_STATUS/set: a retained message is no command: it was "
                     "published before the bridge listened"));
    EXPECT_TRUE(Sent.empty());
}

TEST_F(Bridging, WithoutCommandsNothingIsListenedTo) {
    Settings.Commands = false;
    StartBridge();
    TNode& node = Node(3, "Relay");
    Present(node, 1, S_BINARY, "Pump");
    THub hub(Broker.Port());
    hub.Publish("zarnet/3/1/V_STATUS/set", "1");
    hub.Publish("zarnet/3/1/V_STATUS/set", "0");
    // The hub hears its own commands; the bridge, had it listened, would have answered the first.
    ASSERT_TRUE(hub.WaitFor("zarnet/3/1/V_STATUS/set", "0"));
    // A state still gets through, so the bridge is connected and publishing, and only the commands
    // are ignored.
    Value(node, *node.FindSensor(1), V_STATUS, "0");
    ASSERT_TRUE(hub.WaitFor("zarnet/3/1/V_STATUS", "0"));
    EXPECT_TRUE(Sent.empty());
    EXPECT_TRUE(Errors.empty());
}

TEST_F(Bridging, DeletingASensorOrNodeMakesTheHubForgetIt) {
    StartBridge();
    TNode& node = Node(6, "Lamp");
    TSensor& dimmer = Present(node, 1, S_DIMMER, "Desk");
    TSensor& level = Present(node, 2, S_HUM, "Air");
    Value(node, dimmer, V_PERCENTAGE, "40");
    Value(node, level, V_HUM, "55");
    THub hub(Broker.Port());
    ASSERT_TRUE(hub.WaitFor("homeassistant/light/zarnet_6_1_3/config"));
    ASSERT_TRUE(hub.WaitFor("zarnet/6/2/V_HUM", "55"));

    // The bridge is told by ID, before the sensor leaves the model.
    Bridge.SensorDeleted(6, 1);
    node.DeleteSensor(&dimmer);
    // An empty retained message is how MQTT removes a kept topic, and an empty discovery config
    // makes the hub drop the entity.
    EXPECT_TRUE(hub.WaitFor("homeassistant/light/zarnet_6_1_3/config", ""));
    EXPECT_TRUE(hub.WaitFor("zarnet/6/1/V_PERCENTAGE", ""));
    // The other sensor of the node must keep its config.
    EXPECT_NE(hub.Last["homeassistant/sensor/zarnet_6_2_1/config"].Payload, "");

    // Clears what the first deletion left: the topics of sensor 2 and those of the node itself.
    Bridge.NodeDeleted(6);
    EXPECT_TRUE(hub.WaitFor("homeassistant/sensor/zarnet_6_2_1/config", ""));
    EXPECT_TRUE(hub.WaitFor("zarnet/6/2/V_HUM", ""));
    EXPECT_TRUE(hub.WaitFor("zarnet/6/info", ""));
}

TEST_F(Bridging, AValueFirstBecomesAPlainSensorUntilItsPresentationSaysMore) {
    StartBridge();
    TNode& node = Node(7, "Socket");
    // Added without a presentation, so its type is not known when the first value comes.
    TSensor& sensor = *node.AddSensor(1);
    THub hub(Broker.Port());
    Value(node, sensor, V_STATUS, "1");
    ASSERT_TRUE(hub.WaitFor("homeassistant/sensor/zarnet_7_1_2/config"));
    Present(node, 1, S_BINARY, "Heater");
    EXPECT_TRUE(hub.WaitFor("homeassistant/switch/zarnet_7_1_2/config"));
    // The kind of entity is part of the topic, so the switch gets a new one. The old config has to
    // be emptied, or the hub would show the same value twice.
    EXPECT_TRUE(hub.WaitFor("homeassistant/sensor/zarnet_7_1_2/config", ""));
}

TEST_F(Bridging, BrokerRestartedUnderTheBridgeGetsEverythingBack) {
    StartBridge();
    TNode& node = Node(1, "Weather");
    TSensor& outside = Present(node, 0, S_TEMP, "Outside");
    Value(node, outside, V_TEMP, "21.5");
    {
        THub hub(Broker.Port());
        ASSERT_TRUE(hub.WaitFor("zarnet/1/0/V_TEMP", "21.5"));
    }
    Broker.Stop();
    // The loss must have been noticed before the next value, so that this value really falls into
    // the outage.
    ASSERT_TRUE(WaitForState(TBridgeState::Waiting));
    Value(node, outside, V_TEMP, "22.0"); // while the broker is away
    ASSERT_TRUE(Broker.Start());
    ASSERT_TRUE(WaitForState(TBridgeState::Online));
    Value(node, outside, V_TEMP, "22.5"); // once it is back

    THub hub(Broker.Port()); // the restarted broker kept nothing of its own
    EXPECT_TRUE(hub.WaitFor("zarnet/bridge/state", "online"));
    EXPECT_TRUE(hub.WaitFor("homeassistant/sensor/zarnet_1_0_0/config"));
    EXPECT_TRUE(hub.WaitFor("zarnet/1/0/V_TEMP", "22.5"));
    // Only the start of the line is fixed; the reason after it depends on how the connection
    // broke.
    const std::string lost =
        "Bridge: connection to MQTT broker 127.0.0.1:" + std::to_string(Broker.Port()) + " lost: ";
    ASSERT_EQ(Errors.size(), 1u) << "one line for the loss, however many attempts";
    EXPECT_TRUE(Errors[0].starts_with(lost)) << Errors[0];
}

TEST_F(Bridging, AStalledBrokerFillsABoundedQueueThatKeepsTheNewestValueAndTellsTheDropped) {
    // Without discovery there are no config topics, so the number of messages offered can be
    // worked out below.
    Settings.Discovery = false;
    StartBridge();
    constexpr int NodeCount = 50, SensorsPerNode = 240; // 12,000 topics
    for (int n = 1; n <= NodeCount; ++n)
        for (int s = 0; s < SensorsPerNode; ++s)
            Node(uint8_t(n)).AddSensor(uint8_t(s));
    TSensor& first = *Node(1).FindSensor(0);
    {
        // Shows that values get through before the broker is frozen, so a later gap is due to the
        // stall alone.
        THub hub(Broker.Port());
        Value(Node(1), first, V_TEMP, "before");
        ASSERT_TRUE(hub.WaitFor("zarnet/1/0/V_TEMP", "before"));
    }
    // SIGSTOP freezes the broker without closing its connection: the bridge stays online while
    // nothing is read, and its messages pile up. SIGCONT lets the broker go on.
    const auto pid = pid_t(Broker.ProcessId());
    ::kill(pid, SIGSTOP);
    // A turn at a time, as a gateway's lines come.
    for (int n = 1; n <= NodeCount; ++n) {
        for (int s = 0; s < SensorsPerNode; ++s)
            Value(Node(uint8_t(n)), *Node(uint8_t(n)).FindSensor(uint8_t(s)), V_TEMP, "stalled");
        QCoreApplication::processEvents();
    }
    // The first topic already had a value during the stall. This later one must win, however many
    // others were dropped.
    Value(Node(1), first, V_TEMP, "newest");
    ::kill(pid, SIGCONT);

    THub hub(Broker.Port());
    ASSERT_TRUE(hub.WaitFor("zarnet/1/0/V_TEMP", "newest"));
    const QRegularExpression told("^Bridge: the broker did not keep up: (\\d+) messages dropped$");
    ASSERT_TRUE(RunUntil(
        [&] {
            return std::ranges::any_of(Errors, [&](const std::string& e) {
                return told.match(QString::fromStdString(e)).hasMatch();
            });
        },
        Timeout));
    // The whole stall is told in one line with a total, not in one line for each lost message.
    ASSERT_EQ(Errors.size(), 1u) << Errors.back();
    // The values and the nodes' facts, less the queue and what the client held on its way.
    const int offered = NodeCount * SensorsPerNode + NodeCount;
    // The number in the message, taken from the pattern's only group.
    const int dropped = told.match(QString::fromStdString(Errors[0])).captured(1).toInt();
    // 50 times 240 values and 50 node facts make 12050 offered. With a queue of Q and at most F
    // messages in flight, the dropped count lies between 12050 - Q - F and 12050 - Q.
    EXPECT_LE(dropped, offered - int(TBridge::QueueCapacity));
    EXPECT_GE(dropped, offered - int(TBridge::QueueCapacity) - TMQTTClient::MaxInFlight);
}

TEST_F(Bridging, ACleanStopLeavesOffline) {
    StartBridge();
    THub hub(Broker.Port());
    ASSERT_TRUE(hub.WaitFor("zarnet/bridge/state", "online"));
    Bridge.Stop();
    // Checked without waiting: Stop has already set the state when it returns, while the offline
    // message may still be on its way to the hub.
    EXPECT_EQ(Bridge.State(), TBridgeState::Off);
    ASSERT_TRUE(hub.WaitFor("zarnet/bridge/state", "offline"));
    // A hub that connects after the stop must also learn of it, so offline has to be retained.
    THub later(Broker.Port());
    ASSERT_TRUE(later.WaitFor("zarnet/bridge/state", "offline"));
    EXPECT_TRUE(later.Last["zarnet/bridge/state"].Retained);
}

TEST_F(Bridging, TheLastWillSaysOfflineWhenTheProgramIsKilled) {
    QProcess program;
    // Runs the bridge in a process of its own, since SIGKILL would end the test as well. The
    // prefix has two levels, which the topics below must keep.
    program.start(QStringLiteral(ZARNET_BINARY_DIR "/tests/bridge/bridge_process"),
                  {QString::number(Broker.Port()), QStringLiteral("home/zar")});
    // Also ends when the program has exited early, so the test does not sit out the whole time
    // limit.
    ASSERT_TRUE(RunUntil(
        [&] {
            return program.readAllStandardOutput().contains("online\n") ||
                   program.state() == QProcess::NotRunning;
        },
        Timeout));
    THub hub(Broker.Port());
    ASSERT_TRUE(hub.WaitFor("home/zar/bridge/state", "online"));
    ::kill(pid_t(program.processId()), SIGKILL);
    program.waitForFinished(Timeout);
    // A killed program cannot publish anything, so this message has to come from the broker as the
    // last will.
    EXPECT_TRUE(hub.WaitFor("home/zar/bridge/state", "offline"));
}

TEST_F(Bridging, SettingsTheBrokerRefusesEndTheAttempts) {
    // The user is added while the broker is down, so the broker starts with the account in place.
    Broker.Stop();
    ASSERT_TRUE(Broker.AddUser("hub", "secret"));
    ASSERT_TRUE(Broker.Start());
    Settings.User = "hub";
    Bridge.Apply(Settings, "Garden", true, "wrong");
    // Refused differs from Waiting: wrong credentials do not get better by trying again, so the
    // bridge stays there until new settings are applied.
    ASSERT_TRUE(WaitForState(TBridgeState::Refused));
    EXPECT_EQ(Errors.back(),
              "Bridge: MQTT broker 127.0.0.1:" + std::to_string(Broker.Port()) +
                  " refused the bridge: not authorised \u2014 check the user and password on the "
                  "Home automation page of Settings");
    // Applying corrected settings starts a new attempt on the same bridge object.
    Bridge.Apply(Settings, "Garden", true, "secret");
    EXPECT_TRUE(WaitForState(TBridgeState::Online));
}

TEST_F(Bridging, OffItListensToNothing) {
    Settings.Enabled = false;
    Bridge.Apply(Settings, "Garden", true, {});
    TNode& node = Node(1);
    // Events may still arrive while the bridge is off; they must leave it off.
    Value(node, Present(node, 0, S_TEMP), V_TEMP, "1");
    EXPECT_FALSE(Bridge.Enabled());
    EXPECT_EQ(Bridge.State(), TBridgeState::Off);
    Settings.Enabled = true;
    // MQTT allows wildcards in subscriptions but not in the topic of a message, so this prefix
    // cannot be used. The bridge then counts as not enabled, although the setting says so.
    Settings.Prefix = "bad/+";
    Bridge.Apply(Settings, "Garden", true, {});
    EXPECT_FALSE(Bridge.Enabled());
    EXPECT_EQ(Errors.back(),
              "Bridge: cannot start: the topic prefix \"bad/+\" holds a wildcard (+ or #) \u2014 "
              "check the Home automation page of Settings");
}

} // namespace
