/*
 * Plays a node that asks for firmware: each test feeds gateway lines to the core and compares the
 * recorded events, in order where the order matters. The fifth field of a line selects the
 * exchange: a config request 0 is answered by 1, a block request 2 by 3 and a validation request 6
 * by 7. Numbers in the payloads are sent low byte first. All tests share one image and one node,
 * set up by the fixture, and change them before feeding. An event starting with "5 " carries the
 * line sent to the node, so its absence means no reply.
 */
#include "firmware/uChecksum.h"
#include "firmware/uFirmwareRepository.h"
#include "model/uTextFormat.h"
#include "uCoreFixture.h"

#include <QByteArray>
#include <gmock/gmock.h>

using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

// The encoder takes text, so the bytes are viewed as characters; nothing is copied before the
// encoding.
std::string Hex(std::span<const uint8_t> bytes) {
    return HexEncode(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

// The image of the examples: type 1, version 3, 200 blocks, CRC 0xBEEF, assigned to node 9.
class StreamTest : public CoreTest {
protected:
    StreamTest() {
        Firmware.Type = 1;
        Firmware.Version = 3;
        Firmware.Blocks = 200;
        Firmware.Size = 200 * 16;
        Firmware.CRC = 0xBEEF;
        // Fills the whole buffer, not just the 3200 bytes of the image, so a block from beyond the
        // image can be recognised too. a * 7 alone repeats every 256 bytes, which would make
        // blocks 0 and 16 equal; with a / 256 added, block 0 starts with 0x00 and block 16 with
        // 0x01.
        for (size_t a = 0; a < TFirmware::Capacity; ++a)
            Firmware.Data[a] = static_cast<uint8_t>(a * 7 + a / 256);
        // Like the CRC above, this is an invented value and not computed from Data, so a reply
        // that shows it must come from the stored field.
        for (size_t i = 0; i < Firmware.SHA256.size(); ++i)
            Firmware.SHA256[i] = static_cast<uint8_t>(0xA0 + i);
        Firmware.Loaded = true;
        Node = Core.AddNode(9);
        Node->AssignedFirmware = &Firmware;
        // Drops the events caused by adding the node, so that the lists expected below begin with
        // the fed line.
        Recorder.Take();
    }

    TFirmware Firmware;
    TNode* Node = nullptr;
};

TEST_F(StreamTest, ConfigRequestRecordsNodeAndAnswersWithAssignedImage) {
    // Set beforehand to show that a config request, which a node sends when it boots, ends a
    // running update.
    Node->FirmwareUpdateRunning = true;
    // The payload reads type 0x0001, version 0x0002, blocks 0x0010, CRC 0x1234 and bootloader
    // 0xFFFF. The reply carries the assigned image instead: type 1, version 3, 0x00C8 = 200
    // blocks, CRC 0xBEEF. It goes out only after the request has been fully reported.
    EXPECT_THAT(Feed("9;255;4;0;0;0100020010003412FFFF\n"),
                ElementsAre("1 RX: 9;255;4;0;0;0100020010003412FFFF", "12 node=9 sensor=255",
                            "10 #1 9;255;4;0;0;0100020010003412FFFF", "1 INFO: BL version=65535",
                            "1 INFO: Send FW info to node 9: type=1, version=3, blocks=0x00C8, CRC=0xBEEF",
                            "4 #1 9;255;4;0;0;0100020010003412FFFF", "5 9;0;4;0;1;01000300C800EFBE",
                            "3 #2 9;-;4;0;1;01000300C800EFBE"));
    EXPECT_FALSE(Node->FirmwareUpdateRunning);
    EXPECT_EQ(Node->FirmwareType, 1);
    EXPECT_EQ(Node->FirmwareVersion, 2);
    EXPECT_EQ(Node->FirmwareCRC, 0x1234);
    EXPECT_EQ(Node->BootloaderVersion, 0xFFFF);
}

// For a battery node the reply is held back behind a trigger and released by the next line from
// that node, whatever it is about; here a sensor value does it.
TEST_F(StreamTest, BatteryNodeGetsConfigAfterItsNextLine) {
    Node->Battery = true;
    const auto events = Feed("9;255;4;0;0;0100020010003412FFFF\n");
    EXPECT_THAT(events, ::testing::Contains("1 INFO: Node trigger set, node=9, trigger=1"));
    EXPECT_THAT(events, ::testing::Not(::testing::Contains("5 9;0;4;0;1;01000300C800EFBE")));
    EXPECT_THAT(Feed("9;1;1;0;0;21.5\n"), ::testing::Contains("5 9;0;4;0;1;01000300C800EFBE"));
}

TEST_F(StreamTest, ConfigRequestWithoutImageSendsNothing) {
    Node->AssignedFirmware = nullptr;
    EXPECT_THAT(Feed("9;255;4;0;0;0100020010003412FFFF\n"),
                ElementsAre("1 RX: 9;255;4;0;0;0100020010003412FFFF", "12 node=9 sensor=255",
                            "10 #1 9;255;4;0;0;0100020010003412FFFF", "1 INFO: BL version=65535",
                            "1 INFO: No FW assigned", "4 #1 9;255;4;0;0;0100020010003412FFFF"));
    // An image that is assigned but not loaded gives no reply either, and unlike a missing one no
    // "No FW assigned" line. The "12" event is gone because sensor 255 is already known from the
    // first request.
    Node->AssignedFirmware = &Firmware;
    Firmware.Loaded = false;
    EXPECT_THAT(Feed("9;255;4;0;0;0100020010003412FFFF\n"),
                ElementsAre("1 RX: 9;255;4;0;0;0100020010003412FFFF",
                            "10 #2 9;255;4;0;0;0100020010003412FFFF", "1 INFO: BL version=65535",
                            "4 #2 9;255;4;0;0;0100020010003412FFFF"));
}

TEST_F(StreamTest, NonHexadecimalConfigRequestRecordsUnknownValues) {
    // A start value other than 0xFFFF, so the check shows the field being overwritten. One bad
    // byte, the XX in the block count, makes all four recorded values unknown, even those whose
    // own digits are fine.
    Node->FirmwareType = 5;
    Feed("9;255;4;0;0;01000200XX003412FFFF\n");
    EXPECT_EQ(Node->FirmwareType, 0xFFFF);
    EXPECT_EQ(Node->FirmwareVersion, 0xFFFF);
    EXPECT_EQ(Node->FirmwareCRC, 0xFFFF);
    EXPECT_EQ(Node->BootloaderVersion, 0xFFFF);
}

TEST_F(StreamTest, FirstBlockRequestStartsUpdateAndEachIsServed) {
    // The payload 0100 0300 0700 asks for block 7 of type 1, version 3. The reply repeats these 12
    // digits and adds the block's 16 bytes as 32 more.
    const std::string block7 = Hex(Firmware.Block(7));
    EXPECT_THAT(Feed("9;255;4;0;2;010003000700\n"),
                ElementsAre("1 RX: 9;255;4;0;2;010003000700", "12 node=9 sensor=255",
                            "8 #1 9;255;4;0;2;010003000700", "4 #1 9;255;4;0;2;010003000700",
                            "5 9;255;4;0;3;010003000700" + block7, "3 #2 9;255;4;0;3;010003000700" + block7));
    EXPECT_TRUE(Node->FirmwareUpdateRunning);
    // A node fetches blocks from the last down to 0, so progress is (200 - block) / 200: block 7
    // gives 193 / 200 = 96.5 percent, block 6 gives 194 / 200 = 97.
    EXPECT_EQ(Node->FirmwareProgress, 96); // 96.5 rounds to even
    // Either case on the way in, upper case on the way out; no second update start.
    EXPECT_THAT(Feed("9;255;4;0;2;0100030006000000\n"),
                ElementsAre("1 RX: 9;255;4;0;2;0100030006000000", "4 #3 9;255;4;0;2;0100030006000000",
                            "5 9;255;4;0;3;010003000600" + Hex(Firmware.Block(6)),
                            "3 #4 9;255;4;0;3;010003000600" + Hex(Firmware.Block(6))));
    // That second request had four digits more than needed; the reply repeats only the first 12.
    EXPECT_EQ(Node->FirmwareProgress, 97);
}

struct BlockErrorCase {
    const char* Name;
    std::string Payload;
    std::string Error; // empty: the request is ignored without a line
};

void PrintTo(const BlockErrorCase& testCase, std::ostream* out) {
    *out << testCase.Name;
}

// WithParamInterface adds the parameter alone. TestWithParam would bring in ::testing::Test a
// second time beside the one from StreamTest.
class BlockErrorTest : public StreamTest, public ::testing::WithParamInterface<BlockErrorCase> {};

TEST_P(BlockErrorTest, RefusedWithoutReply) {
    // An arbitrary mark: a refused request must leave the progress as it was.
    Node->FirmwareProgress = 42;
    const std::string line = "9;255;4;0;2;" + GetParam().Payload;
    std::vector<std::string> expected = {"1 RX: " + line, "12 node=9 sensor=255", "8 #1 " + line};
    // The error belongs between the "8" and the "4" event, so it is added before the last line;
    // the comparison below is order-sensitive.
    if (!GetParam().Error.empty())
        expected.push_back("1 ERROR: " + GetParam().Error);
    expected.push_back("4 #1 " + line);
    EXPECT_EQ(Feed(line + "\n"), expected);
    EXPECT_EQ(Node->FirmwareProgress, 42);
}

// Blocks count from 0, so 0xC7 = 199 is the last valid one and 0xC8 = 200 is already refused.
// Unreadable digits turn all three numbers into FFFF, which then fails the same range check. Ten
// digits are too few for a request and are dropped silently.
INSTANTIATE_TEST_SUITE_P(
    Requests, BlockErrorTest,
    ::testing::Values(BlockErrorCase{"BlockEqualToCount", "01000300C800",
                                     "FWType=1, FWVersion=3, FWBlock=C8, TotBlocks=C8"},
                      BlockErrorCase{"BlockFarBeyond", "01000300FFFF",
                                     "FWType=1, FWVersion=3, FWBlock=FFFF, TotBlocks=C8"},
                      BlockErrorCase{"NotHexadecimal", "0100030007ZZ",
                                     "FWType=FFFF, FWVersion=FFFF, FWBlock=FFFF, TotBlocks=C8"},
                      BlockErrorCase{"TooShort", "0100030007", ""}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST_F(StreamTest, BlockCountBeyondTheBufferIsNeverReadPast) {
    // The image now claims far more blocks than Data can hold, so the block count alone no longer
    // limits the reads.
    Firmware.Blocks = 0xFFFF;
    EXPECT_THAT(Feed("9;255;4;0;2;010003000008\n"),
                ::testing::Contains("1 ERROR: FWType=1, FWVersion=3, FWBlock=800, TotBlocks=FFFF"));
    // FF07 is block 0x07FF, whose 16 bytes are the last of the buffer: (0x7FF + 1) * 16 = 32768.
    // Block 0x0800 above is one too far, though well below the claimed 0xFFFF.
    EXPECT_THAT(Feed("9;255;4;0;2;01000300FF07\n"),
                ::testing::Contains("5 9;255;4;0;3;01000300FF07" + Hex(std::span(Firmware.Data).last(16))));
}

// With no loaded image the request is not even reported as an update start: the "8" event is
// missing in both halves and the running flag stays false.
TEST_F(StreamTest, BlockRequestWithoutLoadedImageGoesUnanswered) {
    Firmware.Loaded = false;
    EXPECT_THAT(Feed("9;255;4;0;2;010003000700\n"),
                ElementsAre("1 RX: 9;255;4;0;2;010003000700", "12 node=9 sensor=255",
                            "4 #1 9;255;4;0;2;010003000700"));
    Node->AssignedFirmware = nullptr;
    EXPECT_THAT(Feed("9;255;4;0;2;010003000700\n"),
                ElementsAre("1 RX: 9;255;4;0;2;010003000700", "4 #2 9;255;4;0;2;010003000700"));
    EXPECT_FALSE(Node->FirmwareUpdateRunning);
}

TEST_F(StreamTest, ValidationRequestIsAnsweredWithDigestStart) {
    // The payload of a validation request is not looked at. The answer is the first 12 of the 32
    // digest bytes, A0 to AB, as 24 digits.
    const auto events = Feed("9;255;4;0;6;anything\n");
    EXPECT_THAT(events, ::testing::Contains("5 9;255;4;0;7;A0A1A2A3A4A5A6A7A8A9AAAB"));
    Node->AssignedFirmware = nullptr;
    // Message #3, because the first request and its reply took numbers 1 and 2.
    EXPECT_THAT(Feed("9;255;4;0;6;\n"), ElementsAre("1 RX: 9;255;4;0;6;", "4 #3 9;255;4;0;6;"));
}

// The first byte of the reply names the command, here 02 for a new ID, and the third holds the ID,
// 0x0C = 12. The log reads the bootloader bytes 02 00 high byte first, giving 512, while the
// node's field takes them low byte first, giving 0x0002.
TEST_F(StreamTest, BootloaderCommandIsSentInsteadOfConfig) {
    Node->NewID = 12;
    Node->BootloaderCommandsPending = true;
    EXPECT_THAT(Feed("9;255;4;0;0;01000200100034120200\n"),
                ElementsAre("1 RX: 9;255;4;0;0;01000200100034120200", "12 node=9 sensor=255",
                            "10 #1 9;255;4;0;0;01000200100034120200", "1 INFO: BL version=512",
                            "1 INFO: Executing bootloader command section",
                            "4 #1 9;255;4;0;0;01000200100034120200", "5 9;255;4;0;1;02000C0000007ADA",
                            "3 #2 9;255;4;0;1;02000C0000007ADA"));
    // 0xFF stands for no ID waiting, so a command once sent is not armed any more.
    EXPECT_EQ(Node->NewID, 0xFF);
    EXPECT_FALSE(Node->BootloaderCommandsPending);
    EXPECT_EQ(Node->BootloaderVersion, 0x0002);
}

// The After fields tell what must remain armed once the boot has been answered.
struct CommandCase {
    const char* Name;
    bool ClearEEPROM;
    uint8_t NewID;
    uint8_t NewParentID;
    std::string Reply;
    bool ClearEEPROMAfter;
    uint8_t NewIDAfter;
    uint8_t NewParentIDAfter;
};

void PrintTo(const CommandCase& testCase, std::ostream* out) {
    *out << testCase.Name;
}

class BootloaderPrecedenceTest : public StreamTest, public ::testing::WithParamInterface<CommandCase> {};

TEST_P(BootloaderPrecedenceTest, OneCommandPerBoot) {
    const CommandCase& c = GetParam();
    Node->ClearEEPROMPending = c.ClearEEPROM;
    Node->NewID = c.NewID;
    Node->NewParentID = c.NewParentID;
    Node->BootloaderCommandsPending = true;
    EXPECT_THAT(Feed("9;255;4;0;0;01000200100034120102\n"), ::testing::Contains("5 " + c.Reply));
    // Drops after one command even if another is left: in the first row the parent 4 stays in
    // NewParentID but is no longer pending.
    EXPECT_FALSE(Node->BootloaderCommandsPending);
    EXPECT_EQ(Node->ClearEEPROMPending, c.ClearEEPROMAfter);
    EXPECT_EQ(Node->NewID, c.NewIDAfter);
    EXPECT_EQ(Node->NewParentID, c.NewParentIDAfter);
}

// The order of precedence is clearing the EEPROM, then the new ID, then the new parent. Each row
// arms at least the command it expects, and the first two also a later one that has to keep its
// value.
INSTANTIATE_TEST_SUITE_P(
    Armed, BootloaderPrecedenceTest,
    ::testing::Values(
        CommandCase{"ClearEEPROMFirst", true, 0xFF, 4, "9;255;4;0;1;0100000000007ADA", false, 0xFF, 4},
        CommandCase{"NewIDBeforeParent", false, 12, 4, "9;255;4;0;1;02000C0000007ADA", false, 0xFF, 4},
        CommandCase{"NewParent", false, 0xFF, 4, "9;255;4;0;1;0300040000007ADA", false, 0xFF, 0xFF},
        // Nothing armed after all: the boot is answered as usual.
        CommandCase{"NothingArmed", false, 0xFF, 0xFF, "9;0;4;0;1;01000300C800EFBE", false, 0xFF, 0xFF}),
    [](const auto& info) { return std::string(info.param.Name); });

// The bootloader bytes 01 01 are too old for commands, whereas 01 02 and 02 00 in the tests above
// are served. The node gets the usual config reply and the commands wait for a later boot.
TEST_F(StreamTest, OldBootloaderKeepsCommandsArmed) {
    Node->NewID = 12;
    Node->BootloaderCommandsPending = true;
    const auto events = Feed("9;255;4;0;0;01000200100034120101\n");
    EXPECT_THAT(events, ::testing::Contains("1 INFO: BL version=257"));
    EXPECT_THAT(events, ::testing::Contains("5 9;0;4;0;1;01000300C800EFBE"));
    EXPECT_TRUE(Node->BootloaderCommandsPending);
    EXPECT_EQ(Node->NewID, 12);
}

TEST_F(StreamTest, FullUpdateServesTheImageAndNextBootEndsIt) {
    Feed("9;255;4;0;0;0100020010003412FFFF\n");
    std::vector<uint8_t> served(size_t{Firmware.Blocks} * 16);
    std::vector<int> progress;
    // Asks from block 199 down to 0, the order on which the progress figure relies.
    for (int block = Firmware.Blocks - 1; block >= 0; --block) {
        // Twelve digits and the closing null.
        char request[13];
        // The block number goes low byte first: 199 = 0x00C7 becomes "C700".
        std::snprintf(request, sizeof request, "01000300%02X%02X", block & 0xFF, block >> 8);
        std::string reply;
        for (const std::string& event : Feed("9;255;4;0;2;" + std::string(request) + "\n"))
            if (event.rfind("5 ", 0) == 0)
                reply = event.substr(2);
        // 44 is the 12 repeated digits plus 32 for the data. This must stop the test when no reply
        // came, since cutting the prefix off an empty text below would throw.
        ASSERT_EQ(reply.size(), std::string("9;255;4;0;3;").size() + 44) << block;
        const std::string prefix = "9;255;4;0;3;" + std::string(request);
        ASSERT_EQ(reply.substr(0, prefix.size()), prefix);
        const QByteArray data = QByteArray::fromHex(QByteArray::fromStdString(reply.substr(prefix.size())));
        // Placed by block number, because the blocks arrive back to front.
        std::copy(data.begin(), data.end(), served.begin() + block * 16);
        progress.push_back(Node->FirmwareProgress);
    }
    // Sorted allows repeats, which are needed here: 200 blocks move the percentage by only half a
    // point each.
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    EXPECT_EQ(progress.front(), 0); // round(0.5) is 0
    EXPECT_EQ(progress.back(), 100);
    const std::span<const uint8_t> image = Firmware.Image();
    // The form with four iterators also compares the lengths, so the image must be exactly 200 *
    // 16 = 3200 bytes.
    EXPECT_TRUE(std::equal(served.begin(), served.end(), image.begin(), image.end()));
    // Both sides are computed afresh; the CRC and digest stored in the fixture are invented and
    // would not match the data.
    EXPECT_EQ(Crc16Modbus(served), Crc16Modbus(image));
    EXPECT_EQ(Sha256(served), Sha256(image));
    // Serving block 0 does not end the update. Only the config request of the next boot does, and
    // it now reports version 3 and the image's own block count and CRC.
    EXPECT_TRUE(Node->FirmwareUpdateRunning);
    Feed("9;255;4;0;0;01000300C800EFBE0102\n");
    EXPECT_FALSE(Node->FirmwareUpdateRunning);
    EXPECT_EQ(Node->FirmwareVersion, 3);
    EXPECT_EQ(Node->BootloaderVersion, 0x0201);
}

} // namespace
