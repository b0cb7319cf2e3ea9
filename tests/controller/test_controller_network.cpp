// The controller's node health, statistics and home-automation bridge, on a gateway link without a
// wire and a real Mosquitto broker: what its events feed them and what deleting a node leaves.
#include "bridge/uBridge.h"
#include "controller/uHealthMonitor.h"
#include "controller/uNodeStatistics.h"
#include "model/uClock.h"
#include "uControllerFixture.h"
#include "uMQTTHub.h"
#include "uMosquittoBroker.h"

#include <gmock/gmock.h>

using ::testing::Contains;
using ::testing::ElementsAre;

namespace {

constexpr int Timeout = 15000;

class ControllerNetworkTest : public ControllerFixture {
protected:
    // The controller goes first: its bridge says goodbye in the log.
    ~ControllerNetworkTest() override {
        Controller.reset();
        FixClock(std::nullopt);
    }

    void Start(const std::string& settings) {
        OpenController(settings);
        Controller->Connect();
    }
    std::string BridgeSettings() const {
        return "[BRIDGE]\nENABLED=1\nPORT=" + std::to_string(Broker.Port()) + "\n";
    }
    const TNodeHealth& Health() const { return Controller->Health()->Health(); }

    TMosquittoBroker Broker;
};

TEST_F(ControllerNetworkTest, DeletingANodeForgetsItsHealthAndStatisticsAndTheHubForgetsItsEntities) {
    ASSERT_TRUE(Broker.Start()) << Broker.Log().toStdString();
    Start(BridgeSettings());
    THub hub(Broker.Port());
    ASSERT_TRUE(hub.WaitFor("zarnet/bridge/state", "online"));
    Receive("1;0;0;0;6;Outside");
    Receive("1;0;1;0;0;21.5");
    const std::string config = "homeassistant/sensor/zarnet_1_0_0/config";
    ASSERT_TRUE(hub.WaitFor("zarnet/1/0/V_TEMP", "21.5"));
    ASSERT_TRUE(hub.WaitFor(config));
    ASSERT_FALSE(hub.Last[config].Payload.empty());
    EXPECT_EQ(Health().State(1), THealthState::Alive);
    EXPECT_EQ(Controller->Statistics()->Of(1).Received, 2u);

    std::vector<int> deleted;
    QObject::connect(Controller.get(), &TController::NodeDeleted,
                     [&deleted](uint8_t node) { deleted.push_back(node); });
    ASSERT_TRUE(Controller->DeleteNode(Controller->Core().FindNode(1)));
    EXPECT_THAT(deleted, ElementsAre(1));
    EXPECT_EQ(Health().State(1), THealthState::Unknown);
    EXPECT_EQ(Health().Counts().Alive, 0);
    EXPECT_EQ(Controller->Statistics()->Of(1).Received, 0u);
    // An empty retained message is how the hub is told to forget.
    EXPECT_TRUE(hub.WaitFor(config, ""));
    EXPECT_TRUE(hub.WaitFor("zarnet/1/0/V_TEMP", ""));
}

// The clock is fixed: only a change of the settings can make node 1 silent.
TEST_F(ControllerNetworkTest, NewHealthSettingsTakeEffectWithoutARestart) {
    FixClock(TFixedTime{46000.5, 46000.5});
    Start("[STATUS]\nAUTOID=1\n");
    Receive("1;255;3;0;0;80");
    AdvanceClock(100);
    ASSERT_EQ(Health().State(1), THealthState::Alive) << "900 s is the default interval";
    TAppSettings settings = Controller->Settings();
    settings.Health.DefaultInterval = 40;
    Controller->ApplySettings(settings);
    EXPECT_TRUE(RunUntil([this] { return Health().State(1) == THealthState::Silent; }, Timeout));
    EXPECT_THAT(Lines, Contains("HEALTH Node 1 is silent (last heard 100 s ago, usually every 40 s)"));
}

// A node's messages sent are what the S counter counts of it: written, or held back by RX only.
TEST_F(ControllerNetworkTest, ANodesSentMessagesAreCountedAsTheCoreCountsThem) {
    Start("[STATUS]\nAUTOID=1\n");
    Receive("1;255;3;0;0;80");
    TNode* node = Controller->Core().FindNode(1);
    Controller->Core().RequestHeartbeat(node);
    Controller->SetRXOnly(true);
    Controller->Core().RequestHeartbeat(node);
    Controller->SetRXOnly(false);
    Gateway.Close();
    Controller->Core().RequestHeartbeat(node);
    EXPECT_EQ(Controller->Statistics()->Of(1).Sent, 2u);
    EXPECT_EQ(Controller->Core().TxCount, 2);
}

// Off, the bridge costs nothing: the controller holds none.
TEST_F(ControllerNetworkTest, ABridgeSwitchedOffSaysOfflineAndIsGone) {
    ASSERT_TRUE(Broker.Start()) << Broker.Log().toStdString();
    Start(BridgeSettings());
    THub hub(Broker.Port());
    ASSERT_TRUE(hub.WaitFor("zarnet/bridge/state", "online"));
    EXPECT_EQ(Controller->BridgeStatusText(), "Bridge: online");
    TAppSettings settings = Controller->Settings();
    settings.Bridge.Enabled = false;
    Controller->ApplySettings(settings);
    EXPECT_EQ(Controller->Bridge(), nullptr);
    EXPECT_TRUE(Controller->BridgeStatusText().isEmpty());
    EXPECT_TRUE(hub.WaitFor("zarnet/bridge/state", "offline"));
}

} // namespace
