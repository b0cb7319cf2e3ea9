/*
 * Loads firmware folders written to a temporary directory and checks the images, their order and
 * the exact log lines. Each test writes its HEX files and the table first, then calls Load, which
 * reads the table row by row and stops at the first failure. The last tests search the loaded
 * images by type and version and assign one to a node. Log lines collected by the fixture show
 * where a load stopped and why.
 */
#include "HexFixture.h"
#include "firmware/uAutoFirmware.h"
#include "firmware/uFirmwareRepository.h"
#include "model/uZarnetComponents.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace hexfixture;

namespace {

// The defaulted comparison lets whole logs be compared as vectors, which checks order and number
// of lines too.
struct LogLine {
    std::string Category;
    std::string Text;
    bool operator==(const LogLine&) const = default;
};

// GoogleTest finds this by argument-dependent lookup and prints readable lines on a mismatch
// instead of raw bytes.
void PrintTo(const LogLine& line, std::ostream* os) {
    *os << line.Category << ": " << line.Text;
}

class RepositoryTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(Dir.isValid());
        // Must be installed before the first Load, or its lines would be lost; the handler also
        // checks that the repository names itself as sender.
        Repository.OnLog = [this](TBaseClass* sender, const std::string& category, const std::string& text) {
            EXPECT_EQ(sender, &Repository);
            Lines.push_back({category, text});
        };
    }

    void WriteHex(const std::string& name, const std::string& content) {
        // ASSERT leaves only this helper, which is why it returns void.
        ASSERT_TRUE(WriteFile(Dir.path() + "/" + QString::fromStdString(name), content));
    }
    // The table is an ordinary file under the name the repository looks for; writing it again
    // replaces the earlier one.
    void WriteTable(const std::string& content) { WriteHex(TFirmwareRepository::TableName, content); }
    std::string Folder() const { return Dir.path().toStdString(); }

    QTemporaryDir Dir;
    TFirmwareRepository Repository;
    std::vector<LogLine> Lines;
};

// The quoted comma in the first name and the $ numbers in the second row go through the CSV
// reader: $1F is logged as 31 and $10 as 16.
TEST_F(RepositoryTest, LoadsTableInOrderAndLogsEachImage) {
    WriteHex("a.hex", Image(0x3A60));
    WriteHex("b.hex", Image(0x80, 3));
    WriteTable("type,name,version,file\r\n1,\"Sensor, v1\",2,a.hex\r\n$1F,Relay,$10,b.hex\r\n");
    ASSERT_TRUE(Repository.Load(Folder()));
    EXPECT_TRUE(Repository.Loaded);
    ASSERT_EQ(Repository.Count(), 2u);
    const TFirmware& first = *Repository.Item(0);
    EXPECT_EQ(first.Name, "Sensor, v1");
    EXPECT_EQ(first.Type, 1);
    EXPECT_EQ(first.Version, 2);
    // 0x3A60 bytes are 934 blocks of 16, rounded up to 936, a multiple of 8. The second image,
    // 0x80 bytes, is exactly 8 blocks and needs no padding.
    EXPECT_EQ(first.Blocks, 936);
    EXPECT_EQ(first.FileName, Folder() + "/a.hex");
    EXPECT_TRUE(first.Loaded);
    EXPECT_EQ(Repository.Item(1)->Type, 0x1F);
    EXPECT_EQ(Repository.Item(1)->Version, 0x10);
    // The expected log takes the checksums from the loaded images, so this test checks their
    // four-digit format and not their values.
    char crcs[2][8];
    std::snprintf(crcs[0], sizeof crcs[0], "%4.4X", first.CRC);
    std::snprintf(crcs[1], sizeof crcs[1], "%4.4X", Repository.Item(1)->CRC);
    EXPECT_EQ(Lines,
              (std::vector<LogLine>{
                  {"REPO", "FW \"Sensor, v1\" loaded. t=1, v=2, blocks=936, crc=0x" + std::string(crcs[0])},
                  {"REPO", "FW \"Relay\" loaded. t=31, v=16, blocks=8, crc=0x" + std::string(crcs[1])},
                  {"REPO", "FW repository loaded. Items=2"}}));
}

// The first row is skipped whatever it says, and a table without further rows is a successful
// load.
TEST_F(RepositoryTest, HeaderOnlyGivesEmptyRepository) {
    WriteTable("anything at all\n");
    EXPECT_TRUE(Repository.Load(Folder()));
    EXPECT_EQ(Repository.Count(), 0u);
    EXPECT_EQ(Lines, (std::vector<LogLine>{{"REPO", "FW repository loaded. Items=0"}}));
}

// An unreadable number is not an error for the load: both "abc" and the empty version cell become
// 0xFFFF.
TEST_F(RepositoryTest, NonIntegerCellsGiveFFFFAndStillLoad) {
    WriteHex("a.hex", Image(16));
    WriteTable("h\nabc,Name,,a.hex\n");
    ASSERT_TRUE(Repository.Load(Folder()));
    EXPECT_EQ(Repository.Item(0)->Type, 0xFFFF);
    EXPECT_EQ(Repository.Item(0)->Version, 0xFFFF);
}

// The second row fails, so the first image stays, the third row is not read and no closing summary
// is logged. Loaded remains false although Count is 1, so callers must not take a filled list for
// a complete load.
TEST_F(RepositoryTest, FailingRowKeepsEarlierImagesAndStops) {
    WriteHex("a.hex", Image(16));
    WriteTable("h\n1,A,1,a.hex\n2,B,1,missing.hex\n3,C,1,a.hex\n");
    EXPECT_FALSE(Repository.Load(Folder()));
    EXPECT_FALSE(Repository.Loaded);
    ASSERT_EQ(Repository.Count(), 1u);
    EXPECT_EQ(Repository.Item(0)->Name, "A");
    ASSERT_EQ(Lines.size(), 2u);
    EXPECT_EQ(Lines[1],
              (LogLine{"ERROR", "Cannot read HEX file \"" + Folder() + "/missing.hex\": no such file"}));
}

// The bad digits start at column 8, counted from 1: the colon, two length digits and four address
// digits come before them. The valid first record doesn't leave a partial image behind.
TEST_F(RepositoryTest, ConversionErrorEndsLoadWithFileAndLine) {
    WriteHex("bad.hex", Record(0, 0, {1}) + "\n:0100000G42BD\n");
    WriteTable("h\n1,A,1,bad.hex\n");
    EXPECT_FALSE(Repository.Load(Folder()));
    EXPECT_EQ(Repository.Count(), 0u);
    EXPECT_EQ(Lines,
              (std::vector<LogLine>{
                  {"ERROR", "Cannot read HEX file \"" + Folder() +
                                "/bad.hex\": line 2: \"0G\" at column 8 is not a hexadecimal number"}}));
}

// A missing cell counts as an empty name, so the path ends at the folder's slash and is refused as
// not being a file.
TEST_F(RepositoryTest, MissingFileNameCellFails) {
    WriteTable("h\n1,A,1\n");
    EXPECT_FALSE(Repository.Load(Folder()));
    ASSERT_EQ(Lines.size(), 1u);
    EXPECT_EQ(Lines[0], (LogLine{"ERROR", "Cannot read HEX file \"" + Folder() + "/\": not a file"}));
}

TEST_F(RepositoryTest, MissingTableFails) {
    EXPECT_FALSE(Repository.Load(Folder()));
    ASSERT_EQ(Lines.size(), 1u);
    EXPECT_EQ(Lines[0].Category, "ERROR");
    // Only the start is compared, since the reason after the colon comes from the system and can
    // differ; rfind with position 0 tests for a prefix.
    EXPECT_EQ(Lines[0].Text.rfind("Cannot read \"" + Folder() + "/firmware_config.csv\": ", 0), 0u)
        << Lines[0].Text;
}

// One byte over the limit is enough for refusal; the content is just line breaks, so nothing but
// the size can cause the error.
TEST_F(RepositoryTest, OversizedTableIsRefused) {
    WriteTable(std::string(TFirmwareRepository::MaxTableBytes + 1, '\n'));
    EXPECT_FALSE(Repository.Load(Folder()));
    ASSERT_EQ(Lines.size(), 1u);
    EXPECT_NE(Lines[0].Text.find("the table is larger than 1048576 bytes"), std::string::npos);
}

TEST_F(RepositoryTest, ImageCountIsBounded) {
    WriteHex("a.hex", Image(16));
    std::string table = "h\n";
    // The `<=` writes one row more than allowed, 1025 in all. The first 1024 images are kept and
    // the extra row ends the load with an error.
    for (size_t i = 0; i <= TFirmwareRepository::MaxImages; ++i)
        table += "1,A,1,a.hex\n";
    WriteTable(table);
    EXPECT_FALSE(Repository.Load(Folder()));
    EXPECT_EQ(Repository.Count(), TFirmwareRepository::MaxImages);
    EXPECT_EQ(Lines.back().Category, "ERROR");
    EXPECT_NE(Lines.back().Text.find("more than 1024 images"), std::string::npos);
}

// An empty argument means the folder of the previous load. Before any load there is none, so the
// call fails without a log line.
TEST_F(RepositoryTest, EmptyArgumentReloadsStoredFolder) {
    EXPECT_FALSE(Repository.Load(""));
    EXPECT_TRUE(Lines.empty());
    EXPECT_FALSE(Repository.Loaded);

    WriteHex("a.hex", Image(16));
    WriteTable("h\n1,A,1,a.hex\n");
    ASSERT_TRUE(Repository.Load(Folder()));
    WriteTable("h\n1,A,1,a.hex\n2,B,2,a.hex\n");
    // A reload replaces the old list: the count is 2, where appending would give 3. Pointers from
    // Item should therefore be fetched again after a load.
    ASSERT_TRUE(Repository.Load(""));
    EXPECT_EQ(Repository.Folder, Folder());
    EXPECT_EQ(Repository.Count(), 2u);
}

// Type and version must both match. The duplicate 1/2 resolves to the earlier row, so table order
// matters, and no match gives null.
TEST_F(RepositoryTest, FindFirmwareTakesFirstMatch) {
    WriteHex("a.hex", Image(16));
    WriteTable("h\n1,First,2,a.hex\n1,Second,2,a.hex\n1,Other,3,a.hex\n");
    ASSERT_TRUE(Repository.Load(Folder()));
    EXPECT_EQ(Repository.FindFirmware(1, 2), Repository.Item(0));
    EXPECT_EQ(Repository.FindFirmware(1, 3), Repository.Item(2));
    EXPECT_EQ(Repository.FindFirmware(2, 2), nullptr);
}

// The node's reported type and version select the image, and the returned text is ready for the
// log.
TEST_F(RepositoryTest, AutoAssignGivesBootingNodeItsMatchingImage) {
    WriteHex("a.hex", Image(16));
    WriteTable("h\n1,Other,1,a.hex\n1,Sensor,2,a.hex\n");
    ASSERT_TRUE(Repository.Load(Folder()));
    TNode node(9);
    node.FirmwareType = 1;
    node.FirmwareVersion = 2;
    EXPECT_EQ(AutoAssignFirmware(node, Repository), "Assigned firmware=Sensor to node=9");
    EXPECT_EQ(node.AssignedFirmware, Repository.Item(1));

    // An image assigned beforehand stays, even though another one matches the node's numbers
    // better, and no text is returned.
    node.AssignedFirmware = Repository.Item(0);
    EXPECT_EQ(AutoAssignFirmware(node, Repository), std::nullopt);
    EXPECT_EQ(node.AssignedFirmware, Repository.Item(0));

    // With version 7 absent from the table the node stays unassigned; there is no fallback to
    // another version of the same type.
    node.AssignedFirmware = nullptr;
    node.FirmwareVersion = 7;
    EXPECT_EQ(AutoAssignFirmware(node, Repository), std::nullopt);
    EXPECT_EQ(node.AssignedFirmware, nullptr);
}

} // namespace
