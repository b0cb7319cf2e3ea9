// The window against the simulated network, over real links: what a user sees.
#include "../firmware/HexFixture.h"
#include "core/uTypeTables.h"
#include "core/uZarnetCore.h"
#include "firmware/uFirmwareRepository.h"
#include "transport/uMQTTClient.h"
#include "transport/uRelayServer.h"
#include "uConsoleProcess.h"
#include "uMosquittoBroker.h"
#include "uWindowControls.h"
#include "ui/uMain.h"
#include "ui/ufrmID.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <gtest/gtest.h>
#include <set>

namespace {

// Upper limit in milliseconds for each wait on the network; the waits end as soon as their
// condition holds, so a passing run rarely uses it up.
constexpr int WaitMs = 15000;
// Appended to the simulator's arguments for both TCP and pseudo-terminal runs, so the two links
// are tested at the same time scale and with the same seed.
const QStringList Fast{"--time-scale", "10", "--seed", "5"};

// The captions the node tree shows once every node of the built-in network has presented itself.
const QStringList NetworkCaptions{"0 - Gateway",    "1 - Weather 1.4",    "2 - Repeater 2.0",
                                  "3 - Relay 1.1",  "4 - DoorSensor 1.0", "5 - Climate 3.2",
                                  "6 - Clock 1.0",  "7 - Dimmer 2.0",     "8 - Multisensor 1.0",
                                  "9 - Motion 1.0", "255 - Broadcast"};

class SimEndToEnd : public ::testing::Test {
protected:
    // Drops the window while the simulator process and the temporary folder still exist, so its
    // shutdown doesn't meet a vanished link or settings file.
    ~SimEndToEnd() override { Window.reset(); }

    // `more`: keys of the section STATUS, and sections of their own.
    void OpenWindow(const QString& communication, const QByteArray& more = {}) {
        QFile ini(Dir.filePath("ZARController.ini"));
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write(("[COMMUNICATION]\n" + communication +
                   "AUTOUPDATE=0\n[STATUS]\nAUTOID=1\nDEBUGGING=1\nSAVENODES=0\n")
                      .toUtf8() +
                  more);
        ini.close();
        Window = std::make_unique<TfrmMain>(TProgramFiles::InOneFolder(Dir.path()));
        Window->show();
        Control<QAction>(*Window, "tbConnect")->trigger();
    }
    void OpenOverTcp(const QStringList& simulatorOptions, const QByteArray& status = {}) {
        const QString port = Simulator.Start(QStringList{"--tcp", "127.0.0.1:0"} + Fast + simulatorOptions,
                                             R"(^zarnet-sim: listening on 127\.0\.0\.1:(\d+)$)");
        ASSERT_FALSE(port.isEmpty()) << Simulator.Console.join('\n').toStdString();
        OpenWindow("IP=127.0.0.1\nPORT=" + port + "\nTCPACTIVE=1\n", status);
    }

    QStringList NodeCaptions() const {
        QStringList captions;
        const QTreeWidgetItem* root = Navigator(*Window).NodeTree()->topLevelItem(0);
        for (int i = 0; root && i < root->childCount(); ++i)
            captions << root->child(i)->text(0);
        return captions;
    }
    bool WaitForNetwork() {
        return QTest::qWaitFor([this] { return NodeCaptions() == NetworkCaptions; }, WaitMs);
    }
    const QTreeWidgetItem* NodeItem(int id) const {
        const QTreeWidgetItem* root = Navigator(*Window).NodeTree()->topLevelItem(0);
        for (int i = 0; root && i < root->childCount(); ++i)
            if (root->child(i)->text(0).startsWith(QString::number(id) + " - "))
                return root->child(i);
        return nullptr;
    }
    static QStringList ChildCaptions(const QTreeWidgetItem* item) {
        QStringList captions;
        for (int i = 0; item && i < item->childCount(); ++i)
            captions << item->child(i)->text(0);
        return captions;
    }
    const QTreeWidgetItem* RoutingItem(const QString& caption) const {
        const auto found =
            Navigator(*Window).RoutingTree()->findItems(caption, Qt::MatchExactly | Qt::MatchRecursive);
        return found.isEmpty() ? nullptr : found.first();
    }
    TNode* CoreNode(int id) const { return Window->Core().FindNode(static_cast<uint8_t>(id)); }

    QTemporaryDir Dir;
    TSimProcess Simulator;
    std::unique_ptr<TfrmMain> Window;
};

TEST_F(SimEndToEnd, OverTcpTheWholeNetworkAppears) {
    OpenOverTcp({});
    ASSERT_TRUE(WaitForNetwork()) << NodeCaptions().join(" | ").toStdString();

    EXPECT_EQ(ChildCaptions(NodeItem(1)),
              (QStringList{"0 - Outside", "1 - Outside", "2 - Pressure", "S_ARDUINO_NODE"}));
    EXPECT_EQ(ChildCaptions(NodeItem(2)), (QStringList{"0 - Hallway", "S_ARDUINO_REPEATER_NODE"}));

    // The routed nodes stand below the repeater, the others below the gateway.
    const QTreeWidgetItem* repeater = RoutingItem("2");
    ASSERT_NE(repeater, nullptr);
    EXPECT_EQ(ChildCaptions(repeater), (QStringList{"3", "4", "9"}));
    ASSERT_NE(repeater->parent(), nullptr);
    EXPECT_EQ(repeater->parent()->text(0), "0 - Gateway");

    // One Nodes grid row per node and child: the nine nodes with their children, the gateway and
    // the broadcast address.
    EXPECT_TRUE(QTest::qWaitFor([&] { return GridRows(*Window, "sgNodes") == 25; }, WaitMs))
        << GridRows(*Window, "sgNodes");
    size_t children = 0;
    for (const auto& node : Window->Core().Nodes)
        children += node->Sensors.size();
    EXPECT_EQ(children, 25u);
    std::set<QString> keys;
    for (int row = 0; row < GridRows(*Window, "sgNodes"); ++row)
        EXPECT_TRUE(keys.insert(GridCell(*Window, "sgNodes", row, 6)).second)
            << "row twice: " << GridRow(*Window, "sgNodes", row)[2] << " / "
            << GridRow(*Window, "sgNodes", row)[3];
    EXPECT_EQ(Window->Core().ErrorCount, 0);
}

// The simulator announces the device path, which goes into the settings in place of a port.
// Comparing the parent by pointer shows that node 9 is linked to the very object of repeater 2.
TEST_F(SimEndToEnd, OverAPseudoTerminalTheWholeNetworkAppears) {
    const QString device =
        Simulator.Start(QStringList{"--pty"} + Fast, R"(^zarnet-sim: serial device (/dev/\S+)$)");
    ASSERT_FALSE(device.isEmpty()) << Simulator.Console.join('\n').toStdString();
    OpenWindow("COM=" + device + "\nSPEED=4\nTCPACTIVE=0\n");
    ASSERT_TRUE(WaitForNetwork()) << NodeCaptions().join(" | ").toStdString();
    EXPECT_EQ(CoreNode(9)->Parent, CoreNode(2));
}

TEST_F(SimEndToEnd, HeldMessageReachesTheSleepingNodeWhenItTransmits) {
    OpenOverTcp({});
    ASSERT_TRUE(WaitForNetwork());
    TNode* door = CoreNode(4);
    const int32_t before = door->MessageCount;
    Window->Core().QueueMessage(1, door, nullptr, C_INTERNAL, false, I_HEARTBEAT_REQUEST, "");
    EXPECT_EQ(Window->Core().Triggers.size(), 1u) << "held";
    ASSERT_TRUE(QTest::qWaitFor([&] { return door->LastHeartbeat == 1; }, WaitMs));
    EXPECT_TRUE(Window->Core().Triggers.empty());
    EXPECT_GT(door->MessageCount, before + 1) << "released by a line of its own, answered after";
}

TEST_F(SimEndToEnd, AutoFWUpdatesTheBootloaderNode) {
    // The folder, image and table must exist before the window opens, because node 7 can boot and
    // ask for firmware as soon as the link is up.
    ASSERT_TRUE(QDir(Dir.path()).mkdir("Firmware"));
    const QString folder = Dir.filePath("Firmware");
    ASSERT_TRUE(hexfixture::WriteFile(folder + "/dimmer.hex", hexfixture::Image(0x400, 9)));
    ASSERT_TRUE(hexfixture::WriteFile(folder + "/firmware_config.csv",
                                      "Type,Name,Version,File\n1,Dimmer,2,dimmer.hex\n"));
    OpenOverTcp({}, "AUTOFW=1\n");
    TNode* dimmer = nullptr;
    // The node is looked up anew on each poll, as it doesn't exist when the window opens. Seeing
    // the update run first proves that the later finished state belongs to this update.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return (dimmer = CoreNode(7)) && dimmer->FirmwareUpdateRunning; }, WaitMs));
    ASSERT_NE(dimmer->AssignedFirmware, nullptr);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return dimmer->FirmwareProgress == 100 && !dimmer->FirmwareUpdateRunning; }, WaitMs));
    // Progress 100 only says that the blocks were delivered. The caption changes from 2.0 to 2.1
    // once the node has restarted and presented itself with its new version.
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return NodeItem(7) && NodeItem(7)->text(0) == "7 - Dimmer 2.1"; }, WaitMs))
        << (NodeItem(7) ? NodeItem(7)->text(0).toStdString() : "no item");
    EXPECT_EQ(dimmer->FirmwareCRC, dimmer->AssignedFirmware->CRC);
}

// The "new ID" bootloader command: armed, sent at the node's next boot, carried out by its bootloader.
TEST_F(SimEndToEnd, BootloaderNodeTakesTheNewIDAtItsNextBoot) {
    OpenOverTcp({});
    ASSERT_TRUE(WaitForNetwork());
    TNode* dimmer = CoreNode(7);
    // Through the node menu, which clears the node's display before the reboot drops its sensors;
    // a reboot straight on the core left the tree with items of freed sensors.
    TfrmID idDialog;
    Window->SetCompanions({nullptr, nullptr, &idDialog, nullptr, nullptr});
    QTimer::singleShot(0, &idDialog, [&idDialog] {
        idDialog.edID->setValue(12);
        idDialog.btOk->click();
    });
    TNodeTree* tree = Navigator(*Window).NodeTree();
    tree->setCurrentItem(Navigator(*Window).NodeItem(dimmer->ID));
    Window->tvNodesClick();
    ASSERT_EQ(Window->SelectedNode(), dimmer);
    Window->miReassignIDClick();
    ASSERT_TRUE(QTest::qWaitFor([this] { return NodeItem(12) && NodeItem(12)->text(0) == "12 - Dimmer 2.0"; },
                                WaitMs))
        << NodeCaptions().join(" | ").toStdString();
    EXPECT_EQ(dimmer->NewID, 0xFF);
    EXPECT_FALSE(dimmer->BootloaderCommandsPending);
}

TEST_F(SimEndToEnd, SplitAndGarbageTrafficIsDecodedAndCounted) {
    OpenOverTcp({"--split", "--garbage", "0.2"});
    ASSERT_TRUE(WaitForNetwork()) << NodeCaptions().join(" | ").toStdString();
    ASSERT_TRUE(QTest::qWaitFor([this] { return Window->Core().ErrorCount > 10; }, WaitMs));
    Control<QAction>(*Window, "tbConnect")->trigger(); // disconnect
    // The window's event loop runs meanwhile: it is what closes the connection.
    QString sent;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            sent = Simulator.TakeLine(R"(^zarnet-sim: controller disconnected, (\d+) malformed lines sent$)");
            return !sent.isEmpty();
        },
        WaitMs))
        << Simulator.Console.join('\n').toStdString();
    EXPECT_GT(sent.toInt(), 10);
    EXPECT_GE(Window->Core().ErrorCount, sent.toInt() - 2) << "every malformed line is counted";
    EXPECT_LE(Window->Core().ErrorCount, sent.toInt());
}

// Node 1 reports every half second here (every 10 s, twenty times as fast); a second after the
// network is on it falls out of reach for eight seconds. Its health goes through every state.
TEST_F(SimEndToEnd, ANodeOutOfReachTurnsSilentThenDeadAndComesBack) {
    OpenOverTcp({"--time-scale", "20", "--silence", "1@20+160"},
                "[HEALTH]\nDEFAULTINTERVAL=1\nSILENTAFTER=2\nDEADAFTER=4\n");
    Control<QTabWidget>(*Window, "pcMessages")->setCurrentWidget(Control<QWidget>(*Window, "tsHealth"));
    const auto state = [this] {
        for (int row = 0; row < GridRows(*Window, "sgHealth"); ++row)
            if (GridCell(*Window, "sgHealth", row, 0) == "1")
                return GridCell(*Window, "sgHealth", row, 2);
        return QString();
    };
    const auto struck = [this] {
        const QTreeWidgetItem* item = Navigator(*Window).NodeItem(1);
        return item && item->data(0, Qt::FontRole).value<QFont>().strikeOut();
    };
    for (const char* expected : {"alive", "silent", "dead", "alive"}) {
        ASSERT_TRUE(QTest::qWaitFor([&] { return state() == expected; }, WaitMs))
            << "waiting for " << expected << ", shown: " << state().toStdString() << "\n"
            << Simulator.Console.join('\n').toStdString();
        EXPECT_EQ(struck(), std::string_view(expected) == "dead") << expected;
    }
    EXPECT_EQ(Simulator.WaitForLine("^zarnet-sim: node 1 (falls silent)$"), "falls silent");
    EXPECT_EQ(Simulator.WaitForLine("^zarnet-sim: node 1 (is heard again)$"), "is heard again");
}

// A real Mosquitto broker for the gateway; the test hears every topic on it, as
// `mosquitto_sub -t '#'` would.
class SimBehindABroker : public SimEndToEnd {
protected:
    void SetUp() override {
        ASSERT_TRUE(Broker.Start()) << Broker.Log().toStdString();
        Wire.SetMessageHandler([this](std::span<const TMQTTMessage> messages) {
            for (const TMQTTMessage& message : messages)
                Heard.push_back(message.Topic + " " + message.Payload);
        });
        bool ready = false;
        QObject::connect(&Wire, &TMQTTClient::Ready, [&ready] { ready = true; });
        Wire.Connect({"127.0.0.1", Broker.Port(), {}, {}, {}, false, {}}, "#");
        ASSERT_TRUE(QTest::qWaitFor([&] { return ready; }, WaitMs));
    }
    // The window with ACTIVE=1, connected to the broker.
    void OpenMQTTWindow() {
        QTcpServer probe; // a free port for the relay
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
        RelayPort = probe.serverPort();
        probe.close();
        OpenWindow("RELAYPORT=" + QString::number(RelayPort) + "\n",
                   "[MQTT]\nACTIVE=1\nPORT=" + QByteArray::number(Broker.Port()) + "\n");
        const QString connected = QStringLiteral("Connected to MQTT broker 127.0.0.1:%1").arg(Broker.Port());
        ASSERT_TRUE(QTest::qWaitFor([&] { return Panel0() == connected; }, WaitMs)) << Panel0().toStdString();
    }
    // The ID the simulated node without one took, as its console tells; the window runs meanwhile.
    QString WaitForIDTaken() {
        QString id;
        static_cast<void>(QTest::qWaitFor(
            [&] { return !(id = Simulator.TakeLine("the node without ID took ID (\\d+)$")).isEmpty(); },
            WaitMs));
        return id;
    }
    void StartSimulator() {
        const QString broker =
            Simulator.Start(QStringList{"--mqtt", QStringLiteral("127.0.0.1:%1").arg(Broker.Port())} + Fast,
                            R"(^zarnet-sim: MQTT broker (\S+)$)");
        ASSERT_FALSE(broker.isEmpty()) << Simulator.Console.join('\n').toStdString();
    }
    QString Panel0() const { return Control<QLabel>(*Window, "sbPanel0")->text(); }
    // Where the wire carried `message` ("topic payload") first, once it has; or -1.
    qsizetype WaitOnWire(const std::string& message) {
        qsizetype at = -1;
        static_cast<void>(QTest::qWaitFor(
            [&] {
                const auto found = std::find(Heard.begin(), Heard.end(), message);
                at = found == Heard.end() ? -1 : found - Heard.begin();
                return at >= 0;
            },
            WaitMs));
        return at;
    }

    TMosquittoBroker Broker;
    TMQTTClient Wire;
    std::vector<std::string> Heard;
    quint16 RelayPort = 0;
};

// The README's walk-through: the broker, the window, then the simulator. Tried again the other way
// round (the simulated nodes boot before the window listens), the window's history of the first
// run keeps Auto ID off every ID the network has.
TEST_F(SimBehindABroker, TheWalkThroughGivesNoTwoNodesOneIDWhicheverStartsFirst) {
    ASSERT_NO_FATAL_FAILURE(OpenMQTTWindow());
    ASSERT_NO_FATAL_FAILURE(StartSimulator());
    ASSERT_TRUE(WaitForNetwork()) << NodeCaptions().join(" | ").toStdString();
    EXPECT_EQ(WaitForIDTaken(), "9");

    Window.reset();
    Simulator.Process.terminate();
    ASSERT_TRUE(Simulator.Process.waitForFinished(WaitMs));
    Heard.clear();
    ASSERT_NO_FATAL_FAILURE(StartSimulator());
    ASSERT_GE(WaitOnWire("zarnet-out/255/255/3/0/3 "), 0)
        << "the node without an ID asks before the window is up";
    ASSERT_NO_FATAL_FAILURE(OpenMQTTWindow());
    EXPECT_EQ(WaitForIDTaken(), "10") << "none of the nine the history holds";
    // The nodes that booted before the window show without their sketches until they present
    // themselves again; the new one presents itself under its own ID.
    EXPECT_TRUE(QTest::qWaitFor([this] { return NodeItem(10) && NodeItem(10)->text(0) == "10 - Motion 1.0"; },
                                WaitMs))
        << NodeCaptions().join(" | ").toStdString();
    EXPECT_EQ(NodeCaptions().filter("Motion").size(), 1) << NodeCaptions().join(" | ").toStdString();
}

// The window first, as the README has it; the test hears the wire.
class SimOverMQTT : public SimBehindABroker {
protected:
    void SetUp() override {
        SimBehindABroker::SetUp();
        ASSERT_NO_FATAL_FAILURE(OpenMQTTWindow());
    }
};

TEST_F(SimOverMQTT, TheWholeNetworkAppearsAndAutoIDIsAnsweredOnTheWire) {
    ASSERT_NO_FATAL_FAILURE(StartSimulator());
    ASSERT_TRUE(WaitForNetwork()) << NodeCaptions().join(" | ").toStdString();

    // Node 9 came without an ID and took the one the window gave it.
    const qsizetype request = WaitOnWire("zarnet-out/255/255/3/0/3 ");
    ASSERT_GE(request, 0);
    EXPECT_GT(WaitOnWire("zarnet-in/255/255/3/0/4 9"), request);
    EXPECT_EQ(Window->Core().ErrorCount, 0);
}

TEST_F(SimOverMQTT, RelayClientSharesTheGatewayBehindTheBroker) {
    Control<QAction>(*Window, "tbGatewayMode")->trigger();
    QTcpSocket client;
    client.connectToHost(QHostAddress::LocalHost, RelayPort);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Window->Relay().HasClient(); }, WaitMs));

    std::string error;
    ASSERT_EQ(Wire.Publish({"zarnet-out/1/1/1/0/0", "21.5"}, error), TWriteResult::Written) << error;
    ASSERT_TRUE(QTest::qWaitFor([&] { return client.canReadLine(); }, WaitMs));
    EXPECT_EQ(client.readLine(), "1;1;1;0;0;21.5\n");

    client.write("5;1;1;0;2;1\n");
    EXPECT_GE(WaitOnWire("zarnet-in/5/1/1/0/2 1"), 0);
}

} // namespace
