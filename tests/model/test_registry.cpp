/*
 * Checks how the core keeps its registry of nodes and sensors: which IDs are handed out, what a
 * new entry starts with, what a reset wipes and what a deletion leaves behind. Tests act on the
 * fixture's Core, on a separate TRecordingCore, or on a bare TNode or TSensor where no core is
 * needed. What the core reports is read back as text lines through Take, so exact lists also show
 * that nothing else was reported.
 */
#include "uCoreFixture.h"

#include <gmock/gmock.h>

using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

using RegistryTest = CoreTest;

TEST_F(RegistryTest, DefaultNodesAreGatewayAndBroadcast) {
    // A core of its own, so the exact event list and the node count below depend on
    // AddDefaultNodes alone.
    TRecordingCore fresh;
    fresh.Core.AddDefaultNodes();
    EXPECT_THAT(fresh.Take(), ElementsAre("11 node=0", "11 node=255"));
    ASSERT_EQ(fresh.Core.Nodes.size(), 2u);
    const TNode& gateway = *fresh.Core.Nodes[0];
    const TNode& broadcast = *fresh.Core.Nodes[1];
    EXPECT_EQ(gateway.Sketch, "Gateway");
    EXPECT_TRUE(gateway.SystemNode);
    EXPECT_TRUE(gateway.Rebootable);
    EXPECT_FALSE(gateway.Deletable || gateway.SensorsAddable || gateway.FirmwareAssignable ||
                 gateway.Configurable);
    EXPECT_EQ(broadcast.ID, 255);
    EXPECT_EQ(broadcast.Sketch, "Broadcast");
    EXPECT_TRUE(broadcast.SystemNode);
    EXPECT_FALSE(broadcast.Deletable || broadcast.Rebootable || broadcast.SensorsAddable ||
                 broadcast.FirmwareAssignable || broadcast.Configurable);
    // IDs 0 and 255 are taken by now, so the search for a free one ends at 1.
    EXPECT_EQ(fresh.Core.NextFreeID(), 1);
}

TEST_F(RegistryTest, DefaultNodeEventsComeFromTheCore) {
    TRecordingCore fresh;
    std::vector<void*> senders;
    fresh.Core.OnEvent = [&] {
        // The sender is read before Clear, because the handler gets no argument and the event
        // record is its only source.
        senders.push_back(fresh.Event.Sender);
        fresh.Event.Clear();
    };
    fresh.Core.AddDefaultNodes();
    // Two default nodes mean two events, and both carry the core's address rather than that of the
    // node added.
    EXPECT_THAT(senders, ElementsAre(&fresh.Core, &fresh.Core));
}

TEST_F(RegistryTest, NextFreeIdTakesTheLowestGap) {
    for (uint8_t id : {1, 2, 4})
        Core.AddNode(id);
    EXPECT_EQ(Core.NextFreeID(), 3);
    // The loop meets 4 a second time; that add fails and leaves the first node 4 in place, so 1 to
    // 254 are still all taken afterwards.
    for (int id = 3; id <= 254; ++id)
        Core.AddNode(static_cast<uint8_t>(id));
    // With no gap left the answer is 255, the ID of the broadcast node, so a caller has to check
    // for it before using the result for an ordinary node.
    EXPECT_EQ(Core.NextFreeID(), 255);
}

TEST_F(RegistryTest, AddingATakenIdFailsWithALogLine) {
    ASSERT_NE(Core.AddNode(5), nullptr);
    EXPECT_EQ(Core.AddNode(5), nullptr);
    // The list is exact: the failed add gives one error line, and the successful add before it
    // shows up with no line at all.
    EXPECT_THAT(Recorder.Take(), ElementsAre("1 ERROR: Node 5 exists already."));
    EXPECT_EQ(std::count_if(Core.Nodes.begin(), Core.Nodes.end(), [](const auto& n) { return n->ID == 5; }),
              1);
}

TEST_F(RegistryTest, NewNodeStartsUnknown) {
    const TNode node(9);
    EXPECT_EQ(node.ID, 9);
    // Unknown numbers start with all bits set instead of 0, so a reported 0, such as an empty
    // battery, stays distinct from no report.
    EXPECT_EQ(node.BootloaderVersion, 0xFFFF);
    EXPECT_EQ(node.FirmwareVersion, 0xFFFF);
    EXPECT_EQ(node.FirmwareType, 0xFFFF);
    EXPECT_EQ(node.FirmwareCRC, 0xFFFF);
    EXPECT_EQ(node.BatteryLevel, 0xFF);
    EXPECT_EQ(node.Signing, TriUnknown);
    EXPECT_EQ(node.Whitelisting, TriUnknown);
    EXPECT_EQ(node.Repeater, TriUnknown);
    EXPECT_EQ(node.NewID, 0xFF);
    EXPECT_EQ(node.NewParentID, 0xFF);
    EXPECT_EQ(node.LastSeen, 0);
    EXPECT_EQ(node.MessageCount, 0);
    // Permissions start granted; the default nodes of the first test are the ones that have them
    // taken away.
    EXPECT_TRUE(node.Deletable && node.Rebootable && node.FirmwareAssignable && node.SensorsAddable &&
                node.Configurable);
    EXPECT_FALSE(node.Battery || node.Fennick || node.SystemNode || node.ZARBootloader ||
                 node.FirmwareUpdateRunning);
    // The hardware configuration object exists from the start, so it is Valid, not the pointer,
    // that tells whether it holds anything.
    ASSERT_NE(node.HardwareConfig, nullptr);
    EXPECT_FALSE(node.HardwareConfig->Valid);
    EXPECT_EQ(node.OnLog, nullptr);
}

TEST_F(RegistryTest, SensorsAreFoundByChildIdAndNotDuplicated) {
    TNode node(9);
    int logged = 0;
    node.OnLog = [&](TBaseClass*, const std::string&, const std::string&) { ++logged; };
    TSensor* sensor = node.AddSensor(3);
    // Unlike AddNode, which returns null for a taken ID, a second AddSensor hands back the sensor
    // already there.
    EXPECT_EQ(node.AddSensor(3), sensor);
    EXPECT_EQ(node.Sensors.size(), 1u);
    EXPECT_EQ(sensor->Type, 0xFF);
    // The sensor has no handler set here; its line arrives through the node's OnLog. The count of
    // 1 also shows that adding the duplicate logged nothing.
    sensor->Log(sensor, "CHILD", "x");
    EXPECT_EQ(logged, 1);
    EXPECT_EQ(node.FindSensor(4), nullptr);
    // Same child ID but another object: deletion goes by identity, so this one is refused and the
    // node keeps its own sensor 3.
    TSensor other(3);
    EXPECT_FALSE(node.DeleteSensor(&other));
    EXPECT_TRUE(node.DeleteSensor(sensor));
    EXPECT_THAT(node.Sensors, IsEmpty());
}

TEST_F(RegistryTest, ResetStateForgetsReportsOnly) {
    TNode node(9);
    TNode parent(1);
    node.Parent = &parent;
    node.AssignedFirmware = reinterpret_cast<TFirmware*>(&parent); // only compared, never used
    node.AddSensor(1);
    node.Touch();
    // These flags start false and Configurable starts true, so each is turned round first to make
    // the reset visible.
    node.Battery = node.Fennick = node.ZARBootloader = node.FirmwareUpdateRunning = true;
    node.Configurable = false;
    node.FirmwareProgress = 40;
    node.Sketch = "Weather";
    node.Signing = 1;
    node.LastHeartbeat = 17;
    node.ResetState();
    // What survives is the node's place in the network, its assigned firmware, its sensors and the
    // record of its messages.
    EXPECT_EQ(node.Parent, &parent);
    EXPECT_NE(node.AssignedFirmware, nullptr);
    EXPECT_EQ(node.Sensors.size(), 1u);
    EXPECT_EQ(node.MessageCount, 1);
    EXPECT_EQ(node.LastSeen, FixedNow);
    EXPECT_FALSE(node.Battery || node.Fennick || node.ZARBootloader || node.FirmwareUpdateRunning);
    EXPECT_TRUE(node.Configurable);
    EXPECT_EQ(node.FirmwareProgress, 0);
    EXPECT_EQ(node.Sketch, "");
    // Signing keeps its 1 instead of going back to TriUnknown, and the heartbeat stamp stays too,
    // although Sketch and the flags are wiped.
    EXPECT_EQ(node.Signing, 1);
    EXPECT_EQ(node.LastHeartbeat, 17);
}

TEST_F(RegistryTest, TouchCountsAndStampsTheTime) {
    TSensor sensor(1);
    sensor.Touch();
    AdvanceClock(60);
    sensor.Touch();
    EXPECT_EQ(sensor.MessageCount, 2);
    // Times are counted in days, so 60 seconds add 60/86400, about 0.0007. The second Touch
    // replaces the first stamp while the count goes on to 2.
    EXPECT_DOUBLE_EQ(sensor.LastSeen, FixedNow + 60.0 / 86400.0);
}

// Mend: deleting a node leaves no parent reference and no queued message pointing at it.
TEST_F(RegistryTest, DeleteNodeClearsParentsAndQueuedMessages) {
    TNode* parent = Core.AddNode(3);
    TNode* child = Core.AddNode(4);
    TNode* other = Core.AddNode(5);
    child->Parent = parent;
    other->Parent = child;
    // The message to keep sits between two for the deleted node, one with a sensor and one
    // without, so the removal has to go on past an entry it leaves alone.
    Core.QueueMessage(1, parent, parent->AddSensor(1), 1, false, 2, "1");
    Core.QueueMessage(1, other, nullptr, 3, false, 18, "");
    Core.QueueMessage(1, parent, nullptr, 3, false, 18, "");
    EXPECT_TRUE(Core.DeleteNode(parent));
    EXPECT_EQ(Core.FindNode(3), nullptr);
    EXPECT_EQ(child->Parent, nullptr);
    // Only direct children lose their parent; a node further down keeps its link to the child.
    EXPECT_EQ(other->Parent, child);
    ASSERT_EQ(Core.Triggers.size(), 1u);
    EXPECT_EQ(Core.Triggers[0]->Message->Node, other);
    TNode stranger(3);
    EXPECT_FALSE(Core.DeleteNode(&stranger));
}

} // namespace
