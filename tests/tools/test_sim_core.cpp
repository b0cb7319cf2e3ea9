// The simulated network against the real controller core.
#include "../firmware/HexFixture.h"
#include "firmware/uAutoFirmware.h"
#include "firmware/uFirmwareRepository.h"
#include "uSimHarness.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

TEST(SimCore, EveryLineOfAnHourIsClean) {
    TSimGatewayOptions options;
    options.DebugLog = true;
    TSimWithCore network(DefaultNetwork(), options);
    network.Run(3600 * 1000);
    EXPECT_GT(network.Core.RxCount, 2000);
    EXPECT_EQ(network.Core.RxCount, static_cast<int32_t>(network.Lines.size()));
    EXPECT_EQ(network.Core.ErrorCount, 0);
}

// "Auto FW" as the window does it: a booting node gets the image of its type and version.
class SimUpdate : public ::testing::Test {
protected:
    static constexpr size_t ImageBytes = 0x200; // 32 blocks

    SimUpdate() {
        const QString folder = Folder.path();
        hexfixture::WriteFile(folder + "/dimmer.hex", hexfixture::Image(ImageBytes, 5));
        hexfixture::WriteFile(folder + "/firmware_config.csv",
                              "Type,Name,Version,File\n1,Dimmer,2,dimmer.hex\n");
        EXPECT_TRUE(Repository.Load(QDir::toNativeSeparators(folder).toStdString()));
        Network.OnCoreEvent = [this](const TZARMessage& event) {
            if (event.Kind == ZM_FIRMWARE_CONFIG_REQUEST)
                AutoAssignFirmware(*event.Telegram->Node, Repository);
            if (event.Kind == ZM_UPDATE_STARTED)
                ++UpdatesStarted;
        };
    }
    TNode& Dimmer() { return *Network.Core.FindNode(7); }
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
    ASSERT_NE(crc, 0x5A3C);
    EXPECT_EQ(UpdatesStarted, 1);
    EXPECT_EQ(Dimmer().FirmwareProgress, 100);
    EXPECT_FALSE(Dimmer().FirmwareUpdateRunning) << "the restart ended the update";
    EXPECT_EQ(Dimmer().FirmwareCRC, crc);
    EXPECT_TRUE(Network.Saw(ConfigRequest(crc)));
    EXPECT_TRUE(Network.Saw("7;255;4;0;2;010002001F00")) << "the last block first";
    EXPECT_EQ(Network.CountStartingWith("7;255;4;0;6;"), 1u) << "one validation request";
    EXPECT_TRUE(Network.Saw("7;255;3;0;12;2.1")) << "the new sketch version";
    EXPECT_EQ(Network.CountStartingWith("7;255;4;0;2;"), ImageBytes / 16) << "each block once";
}

TEST_F(SimUpdate, WrongImageLeavesAFailedUpload) {
    Repository.Item(0)->Data[3] ^= 0xFF; // served bytes no longer match the CRC
    Network.Run(12000);
    EXPECT_TRUE(Network.Saw(ConfigRequest(0xFFFF)));
    EXPECT_FALSE(Network.Saw("7;255;3;0;12;2.1"));
}

} // namespace
