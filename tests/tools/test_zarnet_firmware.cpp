/*
 * Runs the console tool in-process on a temporary firmware folder and checks its exit status and
 * its JSON output line by line. The fixture writes one image and its table before each test, and a
 * test may replace the table before its run. The replay tests pass gateway lines and `!`
 * directives as standard input, then pick the transmitted lines out of the output to see what the
 * node was sent. Expected CRC and digests are computed from the fixture's own bytes, not taken
 * from the tool.
 */
#include "../firmware/HexFixture.h"
#include "firmware/uChecksum.h"
#include "uZarnetRun.h"

#include <QCryptographicHash>
#include <QTemporaryDir>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

namespace {

// Keeps the text of each Kind 5 event, in output order. The prefix is cut from the front and the
// closing `"}` from the back, so {"Kind":5,"Text":"9;0;3;0;13;0"} yields 9;0;3;0;13;0. The match
// is by exact spelling: other spacing or key order in the JSON would leave the result empty. JSON
// escapes inside the text stay as they are.
std::vector<std::string> Transmitted(const TRun& run) {
    const std::string prefix = R"({"Kind":5,"Text":")";
    std::vector<std::string> lines;
    for (const std::string& line : run.Lines)
        if (line.rfind(prefix, 0) == 0)
            lines.push_back(line.substr(prefix.size(), line.size() - prefix.size() - 2));
    return lines;
}

// A folder with one 256-byte image of type 1, version 3 ("Blink") and a table naming it.
class FirmwareToolTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(hexfixture::WriteFile(Dir.path() + "/blink.hex", hexfixture::Image(0x100)));
        WriteTable("type,name,version,file\r\n1,Blink,3,blink.hex\r\n");
    }
    void WriteTable(const std::string& table) {
        ASSERT_TRUE(hexfixture::WriteFile(Dir.path() + "/firmware_config.csv", table));
    }
    std::string Folder() const { return Dir.path().toStdString(); }
    // Rebuilds the image in memory, byte by byte, so results can be compared with data that has
    // not been through the HEX parser.
    static QByteArray ImageBytes() {
        QByteArray image;
        for (size_t a = 0; a < 0x100; ++a)
            image += static_cast<char>(hexfixture::ImageByte(a));
        return image;
    }

    // The image's CRC as the configuration response carries it: little-endian hexadecimal.
    static std::string CrcText() {
        const QByteArray image = ImageBytes();
        const uint16_t crc = Crc16Modbus(std::span(reinterpret_cast<const uint8_t*>(image.data()), 0x100));
        char text[8];
        // Low byte first: a CRC of 0x1234 becomes 3412.
        std::snprintf(text, sizeof text, "%02X%02X", crc & 0xFF, crc >> 8);
        return text;
    }

    QTemporaryDir Dir;
};

TEST_F(FirmwareToolTest, FirmwareListsLogLinesAndImages) {
    const TRun run = Zarnet({"firmware", Folder()});
    EXPECT_EQ(run.Status, 0);
    // One load message, one repository summary, then one record for the image. The 256 bytes in
    // blocks of 16 give the 16 blocks expected below.
    ASSERT_EQ(run.Lines.size(), 3u);
    EXPECT_THAT(run.Lines[0],
                HasSubstr(R"({"Debug":{"Category":"REPO","Text":"FW \"Blink\" loaded. t=1, v=3, blocks=16)"));
    EXPECT_EQ(run.Lines[1], R"({"Debug":{"Category":"REPO","Text":"FW repository loaded. Items=1"}})");
    const std::string digest =
        QCryptographicHash::hash(ImageBytes(), QCryptographicHash::Sha256).toHex().toUpper().toStdString();
    EXPECT_THAT(run.Lines[2],
                HasSubstr(R"({"Name":"Blink","Type":1,"Version":3,"Size":256,"Blocks":16,"CRC":)"));
    EXPECT_THAT(run.Lines[2], HasSubstr(R"("SHA256":")" + digest + R"(","FileName":")" + Folder() +
                                        R"(/blink.hex","FileDate":)"));
    EXPECT_THAT(run.Lines[2], HasSubstr(R"("Loaded":true})"));
}

TEST_F(FirmwareToolTest, FirmwareFailsWithStatusOneKeepingEarlierImages) {
    // Replaces the table from SetUp. The heading row is just `h` and the rows end in a bare line
    // feed, so neither the heading's wording nor the carriage return may matter. No gone.hex
    // exists in the folder.
    WriteTable("h\n1,Blink,3,blink.hex\n2,Gone,1,gone.hex\n");
    const TRun run = Zarnet({"firmware", Folder()});
    EXPECT_EQ(run.Status, 1);
    ASSERT_EQ(run.Lines.size(), 3u);
    // The error stands where a good run prints the repository summary, and Blink's record still
    // follows it.
    EXPECT_EQ(run.Lines[1], R"({"Debug":{"Category":"ERROR","Text":"Cannot read HEX file \")" + Folder() +
                                R"(/gone.hex\": no such file"}})");
    EXPECT_THAT(run.Lines[2], HasSubstr(R"("Name":"Blink")"));
    // A missing folder argument has its own status, 2, apart from 1 for a load that failed.
    EXPECT_EQ(Zarnet({"firmware"}).Status, 2);
}

TEST(HardwareInfoTool, PrintsDiagnosisLinesOrFails) {
    const TRun run = Zarnet({"hwinfo", ""});
    EXPECT_EQ(run.Status, 0);
    ASSERT_EQ(run.Lines.size(), 15u);
    EXPECT_EQ(run.Lines[0], "******");
    EXPECT_EQ(run.Lines[1], "New string=, Len=0 ");
    EXPECT_EQ(run.Lines[14], "Signature=0xFF");

    // `G` is not a hexadecimal digit. The failure must leave standard output empty and put its
    // message on standard error.
    const TRun bad = Zarnet({"hwinfo", "0G"});
    EXPECT_EQ(bad.Status, 1);
    EXPECT_TRUE(bad.Lines.empty());
    EXPECT_EQ(bad.Err, "Error converting payload\n");
    EXPECT_EQ(Zarnet({"hwinfo"}).Status, 2);
}

TEST_F(FirmwareToolTest, ReplayServesAFullUpdate) {
    // Payload words are little-endian: 0100 0300 1000 3412 reads as type 1, version 3, 16 blocks,
    // CRC 0x1234. The node asks for its configuration first, then for the blocks from the last
    // down to the first.
    std::string capture = "9;255;4;0;0;0100030010003412FFFF\n";
    for (int block = 15; block >= 0; --block) {
        char line[32];
        std::snprintf(line, sizeof line, "9;255;4;0;2;01000300%02X00\n", block);
        capture += line;
    }
    // The first dump comes after all blocks were requested but before the node asks for its
    // configuration again; the second comes after that request, which is what ends the update.
    capture += "9;255;4;0;6;\n!dump\n9;255;4;0;0;01000300100034120102\n!dump\n";
    const TRun run =
        Zarnet({"replay", "--firmware", Folder(), "--autofw", "--now", "2026-01-01T12:00:00"}, capture);
    EXPECT_EQ(run.Status, 0) << run.Err;
    EXPECT_THAT(run.Lines,
                Contains(R"({"Debug":{"Category":"DEBUG","Text":"Assigned firmware=Blink to node=9"}})"));
    const std::vector<std::string> sent = Transmitted(run);
    // One transmission per gateway line: 1 configuration, 16 blocks, 1 answer to message 6 and 1
    // for the second configuration request. The blocks therefore sit at indexes 1 to 16 and the
    // digest at 17.
    ASSERT_EQ(sent.size(), 19u);
    QByteArray served(0x100, '\0');
    for (int i = 0; i < 16; ++i) {
        const int block = 15 - i;
        const std::string& reply = sent[static_cast<size_t>(i + 1)];
        char prefix[32];
        std::snprintf(prefix, sizeof prefix, "9;255;4;0;3;01000300%02X00", block);
        // The first 24 characters are the 12 of `9;255;4;0;3;` plus 12 hex digits of type, version
        // and block. Block 15 ends them with 0F00. The rest is the block's data.
        ASSERT_EQ(reply.substr(0, 24), prefix);
        // Blocks arrive in descending order, so each goes to its own offset: block 15 at 240,
        // block 0 at 0. Data of any length but 16 bytes would change the size of the array and
        // fail the comparison below.
        served.replace(block * 16, 16, QByteArray::fromHex(QByteArray::fromStdString(reply.substr(24))));
    }
    EXPECT_EQ(served, ImageBytes());
    const QByteArray digest = QCryptographicHash::hash(served, QCryptographicHash::Sha256);
    // The answer carries the first 12 bytes of the SHA-256, as 24 upper-case hex digits.
    EXPECT_EQ(sent[17], "9;255;4;0;7;" + digest.left(12).toHex().toUpper().toStdString());
    std::vector<std::string> dumps;
    for (const std::string& line : run.Lines)
        if (line.rfind(R"({"Nodes":)", 0) == 0)
            dumps.push_back(line);
    ASSERT_EQ(dumps.size(), 2u);
    EXPECT_THAT(dumps[0], HasSubstr(R"("FirmwareUpdateRunning":true,"Repeater":255,"FirmwareProgress":100)"));
    EXPECT_THAT(dumps[1], HasSubstr(R"("FirmwareUpdateRunning":false)"));
}

TEST_F(FirmwareToolTest, DirectivesAssignAndArmBootloaderCommands) {
    const std::string capture = "!add-node 9\n"
                                "!assign 9 1\n"
                                "!assign 9 none\n"
                                "!new-id 9 255\n"
                                "!new-id 9 12\n"
                                "9;255;4;0;0;01000300100034120200\n"
                                "!assign 9 0\n"
                                "!clear-eeprom 9\n"
                                "!new-parent 9 0\n"
                                "9;255;4;0;0;01000300100034120200\n"
                                "9;255;4;0;0;01000300100034120200\n";
    const TRun run = Zarnet({"replay", "--firmware", Folder(), "--now", "2026-01-01T12:00:00"}, capture);
    EXPECT_EQ(run.Status, 0) << run.Err;
    // The folder holds one image, so 0 is the highest index. A rejected directive gives an error
    // line, the replay goes on, and the exit status stays 0.
    EXPECT_THAT(run.Lines, Contains(R"({"Error":"!assign: INDEX must be none or 0..0, not \"1\""})"));
    EXPECT_THAT(run.Lines, Contains(R"({"Error":"!new-id: ID must be 1..254, not 255"})"));
    // Each reboot, then the first boot's one armed command; the clear before the parent; then the image.
    EXPECT_THAT(Transmitted(run),
                ElementsAre("9;0;3;0;13;0", "9;255;4;0;1;02000C0000007ADA", "9;0;3;0;13;0", "9;0;3;0;13;0",
                            "9;255;4;0;1;0100000000007ADA", "9;0;4;0;1;010003001000" + CrcText()));
}

} // namespace
