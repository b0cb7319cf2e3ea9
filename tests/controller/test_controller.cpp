// The controller without a window, on a gateway link without a wire: what it answers, writes,
// keeps and publishes.
#include "core/uNodeFile.h"
#include "history/uHistoryStore.h"
#include "history/uHistoryTarget.h"
#include "uControllerFixture.h"
#include "uRunUntil.h"
#include "uSavedNodes.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

constexpr int Timeout = 10000;

// A controller started with Auto ID, its gateway a fake that opened.
class ControllerTest : public ControllerFixture {
protected:
    // Started, and the history has told which node IDs it holds.
    void Start(const std::string& settings = {}) {
        // Until the IDs in use are known an ID request is held back, so a test that skips this
        // wait can't count on an immediate answer.
        StartWithoutWaiting(settings);
        ASSERT_TRUE(RunUntil([this] { return Controller->Core().IDsInUseKnown(); }, Timeout));
    }
    void StartWithoutWaiting(const std::string& settings = {}) {
        // The caller's text continues the [STATUS] section: "SAVENODES=1\n" lands in it, and other
        // sections need a header of their own.
        OpenController("[STATUS]\nAUTOID=1\n" + settings);
        Controller->LoadSavedNodes();
        Controller->Connect();
    }

    // What went to the gateway since the last call, without line feeds.
    std::vector<std::string> TakeWritten() {
        std::vector<std::string> lines;
        // std::exchange leaves Gateway.Written empty, so the next call returns only newer lines. A
        // text without a line feed is kept whole, as find() then gives npos.
        for (const std::string& data : std::exchange(Gateway.Written, {}))
            lines.push_back(data.substr(0, data.find('\n')));
        return lines;
    }

    // Compares whole lines, so "TX 1" doesn't match a logged "!TX 1".
    bool Logged(const std::string& line) const {
        return std::find(Lines.begin(), Lines.end(), line) != Lines.end();
    }
};

TEST_F(ControllerTest, AnIDRequestIsAnsweredOnTheLinkAndTheSentTelegramSaysSo) {
    Start();
    std::vector<bool> written;
    QObject::connect(Controller.get(), &TController::TelegramSent,
                     [&written](const TZARTelegram&, bool reached) { written.push_back(reached); });
    // A line holds node, sensor, command, acknowledge flag, type and payload. Here a node without
    // an ID, 255, asks for one with type 3; the answer has type 4 and, in an empty network, the
    // payload 1.
    Receive("255;255;3;0;3;");
    EXPECT_THAT(TakeWritten(), ElementsAre("255;255;3;0;4;1"));
    EXPECT_THAT(written, ElementsAre(true));
    EXPECT_TRUE(Logged("TX 255;255;3;0;4;1"));
}

TEST_F(ControllerTest, RXOnlyKeepsEveryLineBackAndTheSentTelegramSaysSo) {
    Start();
    Controller->SetRXOnly(true);
    std::vector<bool> written;
    QObject::connect(Controller.get(), &TController::TelegramSent,
                     [&written](const TZARTelegram&, bool reached) { written.push_back(reached); });
    Receive("255;255;3;0;3;");
    // Shows up in the log only: written gets a single entry, the one for the ID answer.
    Controller->Core().Discover();
    EXPECT_THAT(TakeWritten(), IsEmpty());
    EXPECT_THAT(written, ElementsAre(false));
    EXPECT_TRUE(Logged("!TX 255;255;3;0;4;1"));
    EXPECT_TRUE(Logged("!TX 255;255;3;0;20;0"));
    EXPECT_FALSE(Logged("TX 255;255;3;0;4;1"));
}

// What per-node statistics count as a node's parse errors.
TEST_F(ControllerTest, ALineThatFailsToParseTellsTheNodeItNamed) {
    Start();
    std::vector<int> rejected;
    QObject::connect(Controller.get(), &TController::LineRejected,
                     [&rejected](TNode* node) { rejected.push_back(node->ID); });
    // The node can be read although the sensor can't, so node 7 is told. In the next line the node
    // itself is unreadable and no signal comes; the third line parses.
    Receive("7;x;1;0;0;1");
    Receive("x;1;1;0;0;1");
    Receive("7;1;1;0;0;1");
    EXPECT_THAT(rejected, ElementsAre(7));
}

TEST_F(ControllerTest, ReceivedAndSentTelegramsBecomeHistoryRows) {
    Start();
    Receive("1;0;1;0;0;21.5");
    // Asks for the time. The answer is stored as well, which makes three rows out of two received
    // lines.
    Receive("1;255;3;0;1;");
    std::vector<THistoryRow> rows;
    QObject receiver;
    Controller->History().ReadNewestRows(
        1, 10, &receiver,
        [&rows](std::vector<THistoryRow> newest, std::string) { rows = std::move(newest); });
    // The rows arrive through the callback, so rows may be read only after this wait.
    Controller->History().WaitUntilIdle();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].Payload, "21.5");
    EXPECT_EQ(rows[1].Direction, THistoryDirection::Received);
    EXPECT_EQ(rows[2].Direction, THistoryDirection::Sent);
    EXPECT_EQ(rows[2].Type, 1) << "the time the node asked for";
}

TEST_F(ControllerTest, TheNodeFileIsSavedSoonAfterAChangeAndAtClose) {
    Start();
    const QString file = Dir.filePath("Zarnet.xml");
    Controller->SaveNodeFileAfterChanges({std::chrono::milliseconds(10), std::chrono::hours(1)});
    Receive("7;255;3;0;11;Weather");
    ASSERT_TRUE(RunUntil([&] { return SavedNodes(file) == std::vector<int>{7}; }, Timeout));

    // No wait follows: node 8 is expected in the file because Close() saves it. An empty text from
    // Close() means success.
    Receive("8;255;3;0;22;100");
    EXPECT_TRUE(Controller->Close().isEmpty());
    EXPECT_EQ(SavedNodes(file), (std::vector<int>{7, 8}));
}

TEST_F(ControllerTest, AReceiverMaySendWhileItHearsOfAnEvent) {
    Start();
    // Sends from within the signal, while the controller is still busy with the telegram of node
    // 5.
    QObject::connect(Controller.get(), &TController::TelegramReceived, [this](const TZARTelegram& telegram) {
        if (telegram.Command == 1)
            Controller->Core().RequestHeartbeat(telegram.Node);
    });
    // Connected second and therefore called second, after the nested send. It must still see node
    // 5, which shows that sending didn't disturb the telegram being reported.
    std::vector<int> received;
    QObject::connect(Controller.get(), &TController::TelegramReceived,
                     [&received](const TZARTelegram& telegram) { received.push_back(telegram.Node->ID); });
    Receive("5;0;1;0;0;21.5");
    EXPECT_THAT(TakeWritten(), ElementsAre("5;0;3;0;18;"));
    EXPECT_THAT(received, ElementsAre(5));
    // The nested event must leave nothing behind once the outer one is done.
    EXPECT_EQ(Controller->Core().Event->Kind, ZM_IDLE);
}

// One request of a node, and what the controller writes when it answers.
struct TRequestCase {
    const char* Name;
    std::vector<std::string> Lines;
    std::string Answer; // the start of the last line written
};

void PrintTo(const TRequestCase& requestCase, std::ostream* out) {
    *out << requestCase.Name;
}

// A node of type 1, version 3 asks for its firmware configuration: Auto FW gives it "Blink".
const std::string BootRequest = "9;255;4;0;0;0100030010003412FFFF";

// Takes WithParamInterface instead of TestWithParam because ControllerTest already brings in
// testing::Test, and a second copy of that base would be ambiguous.
class RequestTest : public ControllerTest,
                    public ::testing::WithParamInterface<std::tuple<TRequestCase, bool>> {
protected:
    // Writes the image and the table that assigns it to type 1, version 3, before the test body
    // opens the controller.
    void SetUp() override {
        ASSERT_TRUE(QDir(Dir.path()).mkpath("Firmware"));
        WriteFile("Firmware/blink.hex", hexfixture::Image(0x100));
        WriteFile("Firmware/firmware_config.csv", "type,name,version,file\r\n1,Blink,3,blink.hex\r\n");
    }
};

TEST_P(RequestTest, IsAnsweredUnlessTheControllerOnlyWatches) {
    const auto& [request, answers] = GetParam();
    // AUTOFW still belongs to [STATUS], which StartWithoutWaiting() opened; only ANSWERREQUESTS
    // goes into [COMMUNICATION].
    Start(std::string("AUTOFW=1\n[COMMUNICATION]\nANSWERREQUESTS=") + (answers ? "1" : "0") + "\n");
    for (const std::string& line : request.Lines)
        Receive(line);
    const std::vector<std::string> written = TakeWritten();
    if (!answers) {
        EXPECT_THAT(written, IsEmpty());
        EXPECT_EQ(Controller->LinkStatusText().toStdString(), "Connected to fake gateway (view only)");
        return;
    }
    ASSERT_FALSE(written.empty());
    // rfind() from position 0 can match only there, which makes it a test for the start of the
    // line. Only the last line counts, since in the block and validation cases the boot request
    // before it is answered too. The configuration answer starts with 01000300: type 1 and version
    // 3, low byte first.
    EXPECT_EQ(written.back().rfind(request.Answer, 0), 0u) << written.back();
    EXPECT_EQ(Controller->LinkStatusText().toStdString(), "Connected to fake gateway");
}

// Each of the six requests runs twice, once answered and once view only, so there are twelve
// tests.
INSTANTIATE_TEST_SUITE_P(
    Kinds, RequestTest,
    ::testing::Combine(
        ::testing::Values(TRequestCase{"ID", {"255;255;3;0;3;"}, "255;255;3;0;4;1"},
                          TRequestCase{"Time", {"6;255;3;0;1;"}, "6;255;3;0;1;"},
                          TRequestCase{"Configuration", {"6;255;3;0;6;0"}, "6;255;3;0;6;M"},
                          TRequestCase{"FirmwareConfiguration", {BootRequest}, "9;0;4;0;1;01000300"},
                          TRequestCase{"FirmwareBlock",
                                       {BootRequest, "9;255;4;0;2;010003000F00"},
                                       "9;255;4;0;3;010003000F00"},
                          TRequestCase{"FirmwareValidation", {BootRequest, "9;255;4;0;6;"}, "9;255;4;0;7;"}),
        ::testing::Bool()),
    [](const auto& info) {
        // Adds the second parameter to the name, as in IDAnswered and IDViewOnly; without it both
        // runs would share one name, which GoogleTest rejects.
        return std::string(std::get<0>(info.param).Name) +
               (std::get<1>(info.param) ? "Answered" : "ViewOnly");
    });

// A row of an earlier run: its node, how many days ago, and the network that stored it.
struct TStoredNode {
    // With the defaults below, {1} is a row of node 1 stored now by the network "Zarnet".
    uint8_t Node;
    int DaysAgo = 0;
    std::string Network = "Zarnet";
};

// What the controller knows of the network when a node without an ID asks for one.
struct TIDCase {
    // The cases use designated initialisers, which must follow the order of declaration: moving a
    // member here breaks them.
    const char* Name;
    std::vector<std::string> Heard = {};   // lines received before the request
    std::vector<uint8_t> NodeFile = {};    // the nodes of Zarnet.xml
    bool LoadNodes = false;                // SAVENODES
    std::vector<TStoredNode> History = {}; // in the history file
    std::vector<uint8_t> Deleted = {};     // by the user, before the request
    std::string Answer = {};
};

void PrintTo(const TIDCase& idCase, std::ostream* out) {
    *out << idCase.Name;
}

class AutoIDTest : public ControllerTest, public ::testing::WithParamInterface<TIDCase> {
protected:
    void WriteNodeFile(const std::vector<uint8_t>& ids) const {
        // A separate core that only fills the file; the controller under test learns of these
        // nodes from Zarnet.xml.
        TZarnet core(nullptr, nullptr, nullptr);
        for (const uint8_t id : ids)
            core.AddNode(id)->Sketch = "Saved";
        // SaveNodes() returns an error text, so empty means the file was written.
        ASSERT_EQ(TNodeFile(core).SaveNodes(Dir.filePath("Zarnet.xml").toStdString()), "");
    }
    // Each network's rows through a store of its own, written when it goes.
    void WriteHistory(const std::vector<TStoredNode>& rows) const {
        // Store and target live for one turn of the loop, so every row is in the file before the
        // next store, and later the controller, opens it.
        for (const TStoredNode& row : rows) {
            THistoryTarget target = SQLiteHistory(Dir.filePath("Zarnet-history.db").toStdString());
            target.Network = row.Network;
            THistoryStore store;
            store.Open(target, 0);
            store.Append({UtcMillisecondsNow() - row.DaysAgo * MillisecondsPerDay,
                          THistoryDirection::Received, row.Node, 0, 1, false, 0, "21.5"});
        }
    }
};

TEST_P(AutoIDTest, SkipsEveryIDTheNetworkIsKnownToUse) {
    const TIDCase& c = GetParam();
    if (!c.NodeFile.empty())
        WriteNodeFile(c.NodeFile);
    // Both files must be in place before Start(), which opens the controller and waits for the
    // IDs.
    WriteHistory(c.History);
    Start(c.LoadNodes ? "SAVENODES=1\n" : "SAVENODES=0\n");
    for (const std::string& line : c.Heard)
        Receive(line);
    for (const uint8_t id : c.Deleted)
        ASSERT_TRUE(Controller->Core().DeleteNode(Controller->Core().FindNode(id)));
    // Throws away whatever the lines before caused, so that the check below sees the answer to the
    // ID request alone.
    TakeWritten();
    Receive("255;255;3;0;3;");
    EXPECT_THAT(TakeWritten(), ElementsAre(c.Answer));
}

// The answer is the lowest ID that nothing claims. In HistoryWithinItsRetention nodes 1 (today)
// and 2 (29 days ago) count, while 3 belongs to another network and 4 is 31 days old, so 3 is
// free. A node file counts even when SAVENODES is 0, and a node deleted from the registry keeps
// its ID taken: with 1 and 2 saved and 1 deleted, the answer is 3.
INSTANTIATE_TEST_SUITE_P(Known, AutoIDTest,
                         ::testing::Values(TIDCase{.Name = "Registry",
                                                   .Heard = {"1;255;3;0;11;A", "2;255;3;0;11;B"},
                                                   .Answer = "255;255;3;0;4;3"},
                                           TIDCase{.Name = "NodeFileNotLoaded",
                                                   .NodeFile = {1, 2, 3},
                                                   .Answer = "255;255;3;0;4;4"},
                                           TIDCase{.Name = "NodeFileNodeDeleted",
                                                   .NodeFile = {1, 2},
                                                   .LoadNodes = true,
                                                   .Deleted = {1},
                                                   .Answer = "255;255;3;0;4;3"},
                                           TIDCase{.Name = "HistoryWithinItsRetention",
                                                   .History = {{1}, {2, 29}, {3, 0, "Elsewhere"}, {4, 31}},
                                                   .Answer = "255;255;3;0;4;3"},
                                           TIDCase{.Name = "AllTogether",
                                                   .Heard = {"1;255;3;0;11;A"},
                                                   .NodeFile = {2},
                                                   .History = {{3}},
                                                   .Answer = "255;255;3;0;4;4"}),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST_F(ControllerTest, AnIDRequestWaitsForTheHistorysIDsAndIsAnsweredOnceTheyAreIn) {
    {
        // The inner block closes this store before the controller opens the same file.
        THistoryStore store;
        store.Open(Dir.filePath("Zarnet-history.db").toStdString(), 0);
        store.Append({UtcMillisecondsNow(), THistoryDirection::Received, 1, 0, 1, false, 0, "21.5"});
    }
    // Leaves out the wait of Start(), so that the request comes in while the IDs are still
    // unknown.
    StartWithoutWaiting();
    Receive("255;255;3;0;3;");
    EXPECT_THAT(TakeWritten(), IsEmpty());
    EXPECT_TRUE(Logged("INFO ID request waits until the node IDs in use are known"));
    std::vector<std::string> written;
    // TakeWritten() empties the list on each try, so the try that finds something must keep it in
    // written. The answer is 2, as the history holds node 1.
    ASSERT_TRUE(RunUntil([&] { return !(written = TakeWritten()).empty(); }, Timeout));
    EXPECT_THAT(written, ElementsAre("255;255;3;0;4;2"));
}

// Neither request comes from a node that has used its ID, so the registry alone couldn't tell that
// 1 is taken; still the second answer has to be 2.
TEST_F(ControllerTest, AnIDHandedOutIsNotHandedOutAgainBeforeItsNodeSpeaks) {
    Start();
    Receive("255;255;3;0;3;");
    Receive("255;255;3;0;3;");
    EXPECT_THAT(TakeWritten(), ElementsAre("255;255;3;0;4;1", "255;255;3;0;4;2"));
}

} // namespace
