// The window over the simulated network, bridged to a real Mosquitto broker: what a home-automation
// hub on that broker sees and what it can do.
#include "bridge/uBridge.h"
#include "controller/uController.h"
#include "core/uTypeTables.h"
#include "core/uZarnetCore.h"
#include "uConsoleProcess.h"
#include "uMQTTHub.h"
#include "uMosquittoBroker.h"
#include "uWindowControls.h"
#include "ui/uMain.h"

#include <QAction>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QTemporaryDir>
#include <csignal>
#include <cstring>
#include <gtest/gtest.h>
#include <set>

namespace {

constexpr int WaitMs = 20000;
const QStringList Fast{"--time-scale", "10", "--seed", "5"};

// The entities of the built-in network once every node has presented itself and the clock has
// shown its first time: component and node_sensor_variable.
const std::set<std::string> NetworkEntities{
    "sensor/zarnet_1_0_0",  "sensor/zarnet_1_1_1",  "sensor/zarnet_1_2_4",  "sensor/zarnet_2_0_23",
    "sensor/zarnet_2_0_37", "switch/zarnet_3_0_2",  "switch/zarnet_3_1_2",  "binary_sensor/zarnet_4_0_16",
    "sensor/zarnet_5_0_0",  "sensor/zarnet_5_1_1",  "sensor/zarnet_6_0_47", "light/zarnet_7_0_3",
    "sensor/zarnet_8_0_0",  "sensor/zarnet_8_1_23", "sensor/zarnet_8_1_37", "binary_sensor/zarnet_9_0_16"};

std::string ConfigTopic(const std::string& entity) {
    return "homeassistant/" + entity + "/config";
}

std::string ValueTopic(const TZARTelegram& telegram) {
    return "zarnet/" + std::to_string(telegram.Node->ID) + "/" + std::to_string(telegram.Sensor->ID) + "/" +
           VariableName(telegram.MsgType);
}

QJsonObject Json(const TMQTTMessage& message) {
    return QJsonDocument::fromJson(QByteArray::fromStdString(message.Payload)).object();
}

class BridgedWindow : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(Broker.Start()) << Broker.Log().toStdString(); }
    ~BridgedWindow() override { Window.reset(); }

    // The window on the simulator, bridged to the broker; `more` adds sections of the settings.
    void Open(const QStringList& simulatorOptions, const QByteArray& more = {}) {
        const QString port = Simulator.Start(QStringList{"--tcp", "127.0.0.1:0"} + simulatorOptions,
                                             R"(^zarnet-sim: listening on 127\.0\.0\.1:(\d+)$)");
        ASSERT_FALSE(port.isEmpty()) << Simulator.Console.join('\n').toStdString();
        QFile ini(Dir.filePath("ZARController.ini"));
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write(
            "[COMMUNICATION]\nTCPACTIVE=1\nIP=127.0.0.1\nPORT=" + port.toUtf8() +
            "\nAUTOUPDATE=0\n[STATUS]\nAUTOID=1\nSAVENODES=0\n[HISTORY]\nENABLED=0\n[BRIDGE]\nENABLED=1\n"
            "PORT=" +
            QByteArray::number(Broker.Port()) + "\n" + more);
        ini.close();
        Window = std::make_unique<TfrmMain>(TProgramFiles::InOneFolder(Dir.path()));
        Window->show();
        Control<QAction>(*Window, "tbConnect")->trigger();
    }
    const TBridge& Bridge() const { return *Window->Controller().Bridge(); }
    bool BridgeIs(TBridgeState state) const {
        return RunUntil([&] { return Bridge().State() == state; }, WaitMs);
    }
    bool WaitForEntities(THub& hub) const {
        return RunUntil(
            [&] {
                return std::all_of(
                    NetworkEntities.begin(), NetworkEntities.end(),
                    [&](const std::string& entity) { return hub.Last.contains(ConfigTopic(entity)); });
            },
            WaitMs);
    }
    // The topics and payloads of the next `count` values the window takes in.
    std::vector<std::pair<std::string, std::string>> NextValues(size_t count) const {
        std::vector<std::pair<std::string, std::string>> values;
        const QMetaObject::Connection watch = QObject::connect(
            &Window->Controller(), &TController::TelegramReceived, [&values](const TZARTelegram& telegram) {
                if (telegram.Command == C_SET && telegram.Node && telegram.Sensor)
                    values.emplace_back(ValueTopic(telegram), telegram.Payload);
            });
        EXPECT_TRUE(RunUntil([&] { return values.size() >= count; }, WaitMs));
        QObject::disconnect(watch);
        return values;
    }
    // Each value reached the hub, in the order the window took them, from `from` on.
    static bool HeardInOrder(const THub& hub, size_t from,
                             const std::vector<std::pair<std::string, std::string>>& values) {
        size_t next = 0;
        for (size_t i = from; i < hub.Heard.size() && next < values.size(); ++i)
            if (hub.Heard[i].Topic == values[next].first && hub.Heard[i].Payload == values[next].second)
                ++next;
        return next == values.size();
    }

    QTemporaryDir Dir;
    TMosquittoBroker Broker;
    TSimProcess Simulator;
    std::unique_ptr<TfrmMain> Window;
};

TEST_F(BridgedWindow, TheHubFindsEverySensorGetsItsValuesAndSwitchesASwitch) {
    THub hub(Broker.Port());
    Open(Fast);
    ASSERT_TRUE(WaitForEntities(hub));
    EXPECT_EQ(Control<QLabel>(*Window, "sbBridge")->text(), "Bridge: online");

    // Every sensor that presented itself is an entity of its node's device; a hub that comes
    // later has them all from the broker.
    THub later(Broker.Port());
    ASSERT_TRUE(WaitForEntities(later));
    for (const auto& node : Window->Core().Nodes)
        for (const auto& sensor : node->Sensors) {
            if (node->ID == 0 || sensor->ID == 255 || sensor->Type == 0xFF)
                continue;
            const std::string prefix =
                "zarnet/" + std::to_string(node->ID) + "/" + std::to_string(sensor->ID) + "/";
            const auto config = std::find_if(later.Last.begin(), later.Last.end(), [&](const auto& entry) {
                return entry.first.ends_with("/config") &&
                       Json(entry.second)["state_topic"].toString().startsWith(
                           QString::fromStdString(prefix));
            });
            ASSERT_NE(config, later.Last.end()) << "no entity for " << prefix;
            const TMQTTMessage& message = config->second;
            const QJsonObject json = Json(message);
            EXPECT_TRUE(message.Retained) << message.Topic;
            EXPECT_FALSE(json["name"].toString().isEmpty()) << message.Topic;
            // homeassistant/COMPONENT/zarnet_N_S_V/config
            const QString object = QString::fromStdString(message.Topic).section('/', 2, 2);
            EXPECT_EQ(json["unique_id"].toString(),
                      "zarnet_Zarnet_" + object.mid(int(std::strlen("zarnet_"))));
            const QString id = QString::number(node->ID);
            EXPECT_EQ(json["availability"].toArray(),
                      (QJsonArray{QJsonObject{{"topic", "zarnet/bridge/state"}},
                                  QJsonObject{{"topic", "zarnet/" + id + "/availability"}}}))
                << message.Topic;
            EXPECT_EQ(json["availability_mode"], "all");
            const QJsonObject device = json["device"].toObject();
            EXPECT_EQ(device["identifiers"].toArray(), QJsonArray{"zarnet_Zarnet_" + id});
            EXPECT_EQ(device["name"].toString().toStdString(), node->Sketch);
            EXPECT_EQ(device["via_device"], "zarnet_Zarnet_0");
        }

    // A value reaches its state topic after the line that brought it.
    const size_t heard = hub.Heard.size();
    const auto values = NextValues(3);
    EXPECT_TRUE(RunUntil([&] { return HeardInOrder(hub, heard, values); }, WaitMs)) << values.front().first;

    // "1" or "0" on the switch's set topic: the window sends it, the node takes it and tells its
    // new state, which comes back on the state topic.
    const std::string state = "zarnet/3/1/V_STATUS";
    ASSERT_TRUE(hub.WaitFor(state));
    const std::string wanted = hub.Last[state].Payload == "1" ? "0" : "1";
    std::vector<std::string> sent;
    QObject::connect(
        &Window->Controller(), &TController::TelegramSent, [&sent](const TZARTelegram& telegram) {
            sent.push_back(FormatLine(telegram.Node->ID, telegram.Sensor ? telegram.Sensor->ID : 0,
                                      telegram.Command, telegram.Ack, telegram.MsgType, telegram.Payload));
        });
    hub.Publish(state + "/set", wanted);
    ASSERT_TRUE(hub.WaitFor(state, wanted));
    EXPECT_TRUE(std::ranges::count(sent, "3;1;1;0;2;" + wanted) == 1) << testing::PrintToString(sent);
    EXPECT_EQ(Window->Core().FindNode(3)->FindSensor(1)->LastPayload, wanted) << "the node's own answer";
}

// A broker restarted without its store has lost every retained topic: the bridge comes back,
// tells them all anew and loses nothing the network says from then on.
TEST_F(BridgedWindow, ABrokerRestartedUnderTheBridgeGetsEverythingBackAndMissesNoLaterValue) {
    THub hub(Broker.Port());
    Open(Fast);
    ASSERT_TRUE(WaitForEntities(hub));
    Broker.Stop();
    ASSERT_TRUE(BridgeIs(TBridgeState::Waiting));
    ASSERT_TRUE(Broker.Start()) << Broker.Log().toStdString();
    THub after(Broker.Port());
    ASSERT_TRUE(BridgeIs(TBridgeState::Online));
    EXPECT_TRUE(WaitForEntities(after));
    EXPECT_TRUE(after.WaitFor("zarnet/bridge/state", "online"));
    const size_t heard = after.Heard.size();
    const auto values = NextValues(10);
    EXPECT_TRUE(RunUntil([&] { return HeardInOrder(after, heard, values); }, WaitMs));
}

// Node 1 reports every half second here and falls out of reach a second after the network is on,
// for eight seconds: dead at four of its intervals, it is offline for the hub until it is back.
TEST_F(BridgedWindow, ASilencedNodeTurnsOfflineForTheHubAndBackOnline) {
    THub hub(Broker.Port());
    Open({"--time-scale", "20", "--seed", "5", "--silence", "1@20+160"},
         "[HEALTH]\nDEFAULTINTERVAL=1\nSILENTAFTER=2\nDEADAFTER=4\n");
    const auto availability = [&hub] {
        std::vector<std::string> states;
        for (const TMQTTMessage& message : hub.Heard)
            if (message.Topic == "zarnet/1/availability" &&
                (states.empty() || states.back() != message.Payload))
                states.push_back(message.Payload);
        return states;
    };
    const std::vector<std::string> expected{"online", "offline", "online"};
    EXPECT_TRUE(RunUntil([&] { return availability() == expected; }, WaitMs))
        << testing::PrintToString(availability()) << "\n"
        << Simulator.Console.join('\n').toStdString();
}

// The program itself, killed: the broker tells the bridge's last will.
TEST(BridgedProgram, TheLastWillSaysOfflineWhenTheProgramIsKilled) {
    TMosquittoBroker broker;
    ASSERT_TRUE(broker.Start()) << broker.Log().toStdString();
    QTemporaryDir dir;
    QFile ini(dir.filePath("killed.ini"));
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    ini.write(
        "[COMMUNICATION]\nAUTOUPDATE=0\n[STATUS]\nSAVENODES=0\n[HISTORY]\nENABLED=0\n[BRIDGE]\nENABLED=1\n"
        "PREFIX=killed\nPORT=" +
        QByteArray::number(broker.Port()) + "\n");
    ini.close();
    THub hub(broker.Port());
    TConsoleProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    program.Process.setProcessEnvironment(environment);
    program.Process.setWorkingDirectory(dir.path());
    program.Process.start(QStringLiteral(ZARNET_BINARY_DIR "/src/app/ZARController"),
                          {"--ini", ini.fileName()});
    ASSERT_TRUE(hub.WaitFor("killed/bridge/state", "online")) << program.Process.readAll().toStdString();
    ::kill(pid_t(program.Process.processId()), SIGKILL);
    program.Process.waitForFinished(WaitMs);
    EXPECT_TRUE(hub.WaitFor("killed/bridge/state", "offline"));
}

} // namespace
