// The simulated network against the real controller core.
#include "../firmware/HexFixture.h"
#include "core/uTypeTables.h"
#include "firmware/uAutoFirmware.h"
#include "firmware/uFirmwareRepository.h"
#include "uSimHarness.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// The transport trace decodes as the controller reads it: every trace of a node's message names
// that node, and every trace of a message to a node names the node it went to.
TEST(SimCore, TheTraceDecodes) {
    TSimGatewayOptions options;
    options.DebugLog = true;
    // DebugLog makes the gateway add trace lines to its traffic; the core hands them on as
    // I_LOG_MESSAGE events with the parsed form in LogTelegram.
    TSimWithCore network(DefaultNetwork(), options);
    int reads = 0, sends = 0;
    network.OnCoreEvent = [&](const TZARMessage& event) {
        if (event.Kind != ZM_RECEIVED || event.Telegram->Command != C_INTERNAL ||
            event.Telegram->MsgType != I_LOG_MESSAGE)
            return;
        const TZARTelegram& telegram = *event.Telegram;
        const bool read = telegram.Payload.starts_with("read: ");
        if (!read && !telegram.Payload.starts_with("send: "))
            return;
        // A failed ASSERT_NE returns from this callback only, so the run goes on and later traces
        // are still checked.
        ASSERT_NE(telegram.LogTelegram, nullptr);
        const TZARLogTelegram& trace = *telegram.LogTelegram;
        EXPECT_TRUE(trace.Valid) << telegram.Payload;
        EXPECT_EQ(trace.ReadMode, read) << telegram.Payload;
        // The gateway is node 0, so it is the destination of what it reads and the sender of what
        // it sends: "read: 3-2-0" ends in 0, "send: 0-0-2-3" starts with 0.
        EXPECT_EQ(read ? trace.Destination : trace.Sender, 0) << telegram.Payload;
        EXPECT_NE(trace.Command, -1) << telegram.Payload;
        // A send trace carries a delivery status such as st=ok or st=fail; a read trace has none.
        EXPECT_EQ(trace.Status.empty(), read) << telegram.Payload;
        // Both operands are int variables, so the conditional is an lvalue and the increment lands
        // in the chosen counter.
        ++(read ? reads : sends);
    };
    network.Run(60000);
    // The checks above sit in a callback, so without these minimums the test would also pass if no
    // trace came.
    EXPECT_GT(reads, 100);
    EXPECT_GT(sends, 10);
}

TEST(SimCore, EveryLineOfAnHourIsClean) {
    TSimGatewayOptions options;
    options.DebugLog = true;
    TSimWithCore network(DefaultNetwork(), options);
    network.Run(3600 * 1000);
    EXPECT_GT(network.Core.RxCount, 2000);
    // The core must count one reception per line the gateway wrote, so a lost, joined or split
    // line shows up here even if it raised no error.
    EXPECT_EQ(network.Core.RxCount, static_cast<int32_t>(network.Lines.size()));
    EXPECT_EQ(network.Core.ErrorCount, 0);
}

TEST(SimCore, TheControllerLearnsTheWholeNetwork) {
    TSimWithCore network;
    network.Run(20000);
    const TZarnet& core = network.Core;
    const struct {
        uint8_t ID;
        const char* Sketch;
        uint8_t Parent;
        size_t Children; // with child 255, the node itself
    } expected[] = {{1, "Weather", 0, 4},    {2, "Repeater", 0, 2},    {3, "Relay", 2, 3},
                    {4, "DoorSensor", 2, 2}, {5, "Climate", 0, 3},     {6, "Clock", 0, 2},
                    {7, "Dimmer", 0, 2},     {8, "Multisensor", 0, 3}, {9, "Motion", 2, 2}};
    for (const auto& node : expected) {
        const TNode* found = core.FindNode(node.ID);
        ASSERT_NE(found, nullptr) << int(node.ID);
        EXPECT_EQ(found->Sketch, node.Sketch);
        ASSERT_NE(found->Parent, nullptr) << node.Sketch;
        EXPECT_EQ(found->Parent->ID, node.Parent) << node.Sketch;
        EXPECT_EQ(found->Sensors.size(), node.Children) << node.Sketch;
    }
    EXPECT_EQ(core.Nodes.size(), 11u) << "nodes 0 to 9 and the broadcast node";
    // These lookups are dereferenced unchecked because the ASSERT in the loop has already left the
    // test if one of nodes 1 to 9 is missing.
    EXPECT_EQ(core.FindNode(2)->Repeater, 1);
    EXPECT_EQ(core.FindNode(5)->Signing, 1);
    EXPECT_EQ(core.FindNode(4)->BatteryLevel, 87);
    // The version's major number is in the low byte: the node sends 0300, low byte first, which
    // reads as 0x0003.
    EXPECT_EQ(core.FindNode(8)->BootloaderVersion, 0x0003) << "major 3: a Fennick board";
    EXPECT_EQ(core.ErrorCount, 0);
    EXPECT_GE(network.CountStartingWith("6;0;1;0;47;"), 1u) << "the clock shows the controller's time";
}

// A sleeping node misses what is sent at once, and gets what is held until it transmits.
TEST(SimCore, HeldMessageReachesTheSleepingNode) {
    TSimWithCore network;
    network.Run(12000);
    TNode* door = network.Core.FindNode(4);
    ASSERT_NE(door, nullptr);
    const TSimNode* simulated = network.Gateway.FindNode(4);
    // Short steps put the send soon after the node fell asleep, well before it next wakes.
    while (simulated->Listening())
        network.Run(50);
    // With 0 as the first argument the message goes out on the flush; with 1, as below, it waits
    // in Triggers until the node is heard.
    network.Core.QueueMessage(0, door, nullptr, C_INTERNAL, false, I_HEARTBEAT_REQUEST, "");
    network.Core.FlushQueue();
    network.Run(100);
    EXPECT_EQ(door->LastHeartbeat, 0) << "lost while asleep";

    network.Core.QueueMessage(1, door, nullptr, C_INTERNAL, false, I_HEARTBEAT_REQUEST, "");
    EXPECT_EQ(network.Core.Triggers.size(), 1u);
    network.Run(40000);
    EXPECT_TRUE(network.Core.Triggers.empty());
    // A node's first heartbeat answer carries 1, so this value shows that the held request was
    // answered and the lost one never was.
    EXPECT_EQ(door->LastHeartbeat, 1);
}

// "Auto FW" as the window does it: a booting node gets the image of its type and version.
class SimUpdate : public ::testing::Test {
protected:
    static constexpr size_t ImageBytes = 0x200; // 32 blocks

    // The network does not run here, so a test can still alter the repository before the node
    // boots. Members are destroyed in reverse order, so Network goes before the Repository its
    // callback reads.
    SimUpdate() {
        const QString folder = Folder.path();
        hexfixture::WriteFile(folder + "/dimmer.hex", hexfixture::Image(ImageBytes, 5));
        hexfixture::WriteFile(folder + "/firmware_config.csv",
                              "Type,Name,Version,File\n1,Dimmer,2,dimmer.hex\n");
        // A constructor cannot use ASSERT, which returns a value-less return from the enclosing
        // function, so a failed load is recorded and the test body still runs.
        EXPECT_TRUE(Repository.Load(QDir::toNativeSeparators(folder).toStdString()));
        Network.OnCoreEvent = [this](const TZARMessage& event) {
            if (event.Kind == ZM_FIRMWARE_CONFIG_REQUEST)
                AutoAssignFirmware(*event.Telegram->Node, Repository);
            if (event.Kind == ZM_UPDATE_STARTED)
                ++UpdatesStarted;
        };
    }
    TNode& Dimmer() { return *Network.Core.FindNode(7); }
    // Builds the line in which the Dimmer reports its firmware at boot: type 1, version 2, block
    // count, CRC and bootloader 2.1, each 16-bit value low byte first. 0x200 bytes make 0x20
    // blocks, so CRC 0xFFFF gives 0100020020 00FFFF0201 without the space.
    std::string ConfigRequest(uint16_t crc) const {
        char text[64];
        std::snprintf(text, sizeof text, "7;255;4;0;0;01000200%02X%02X%02X%02X0201",
                      unsigned(ImageBytes / 16), 0u, unsigned(crc & 0xFF), unsigned(crc >> 8));
        return text;
    }

    QTemporaryDir Folder;
    TFirmwareRepository Repository;
    TSimWithCore Network;
    int UpdatesStarted = 0;
};

TEST_F(SimUpdate, NodeDownloadsTheImageAndRestartsWithIt) {
    Network.Run(20000);
    const uint16_t crc = Repository.Item(0)->CRC;
    // 0x5A3C is the CRC the node reports before the update. If the new image had the same one, the
    // checks below could not tell old from new.
    ASSERT_NE(crc, 0x5A3C);
    EXPECT_EQ(UpdatesStarted, 1);
    EXPECT_EQ(Dimmer().FirmwareProgress, 100);
    EXPECT_FALSE(Dimmer().FirmwareUpdateRunning) << "the restart ended the update";
    EXPECT_EQ(Dimmer().FirmwareCRC, crc);
    // This request can only come from the restart, since it holds the new block count and CRC.
    EXPECT_TRUE(Network.Saw(ConfigRequest(crc)));
    // Blocks are numbered from 0, so the last of 32 is 31, sent low byte first as 1F00.
    EXPECT_TRUE(Network.Saw("7;255;4;0;2;010002001F00")) << "the last block first";
    EXPECT_EQ(Network.CountStartingWith("7;255;4;0;6;"), 1u) << "one validation request";
    EXPECT_TRUE(Network.Saw("7;255;3;0;12;2.1")) << "the new sketch version";
    EXPECT_EQ(Network.CountStartingWith("7;255;4;0;2;"), ImageBytes / 16) << "each block once";
}

TEST_F(SimUpdate, WrongImageLeavesAFailedUpload) {
    // XOR with 0xFF flips all bits of the byte, so it differs whatever it held, while the stored
    // CRC stays as loaded.
    Repository.Item(0)->Data[3] ^= 0xFF; // served bytes no longer match the CRC
    Network.Run(12000);
    // After the failed download the node reports CRC 0xFFFF, and it does not start the new sketch.
    EXPECT_TRUE(Network.Saw(ConfigRequest(0xFFFF)));
    EXPECT_FALSE(Network.Saw("7;255;3;0;12;2.1"));
}

} // namespace
