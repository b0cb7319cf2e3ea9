/*
 * Queues messages to two nodes through the core and compares what comes out as recorded text
 * lines. A message waits in Core.Triggers with a trigger value, and FlushQueue sends the entries
 * whose trigger is 0. For such an entry the recorder shows a line starting with 5, the wire text,
 * then one starting with 3, the numbered report; lines starting with 1 are log texts. The requests
 * and the reboot queue and flush in one call, while Discover sends its line without number or
 * report.
 */
#include "uCoreFixture.h"

#include <gmock/gmock.h>

using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

class SendTest : public CoreTest {
protected:
    SendTest() : Node7(Core.AddNode(7)), Node8(Core.AddNode(8)) {}
    TNode* Node7;
    TNode* Node8;
};

TEST_F(SendTest, DueMessageIsTransmittedThenReportedWithTheNextNumber) {
    // Starting at 41 shows that the counter is raised first and then used: the report carries #42,
    // and MsgCounter is 42 afterwards.
    Core.MsgCounter = 41;
    Core.QueueMessage(0, Node7, Node7->AddSensor(2), 1, true, 2, "1");
    EXPECT_THAT(Recorder.Take(), IsEmpty());
    Core.FlushQueue();
    EXPECT_THAT(Recorder.Take(), ElementsAre("5 7;2;1;1;2;1", "3 #42 7;2;1;1;2;1"));
    EXPECT_EQ(Core.TxCount, 1);
    EXPECT_EQ(Core.MsgCounter, 42);
    EXPECT_THAT(Core.Triggers, IsEmpty());
}

// Trigger 4 asks for the node's default, which is settled while queueing: 1 for the battery node,
// 0 for the other. Number and timestamp stay 0 as long as the message waits.
TEST_F(SendTest, NodeDefaultHoldsForBatteryNodesOnly) {
    Node7->Battery = true;
    Core.QueueMessage(4, Node7, nullptr, 3, false, 13, "0");
    Core.QueueMessage(4, Node8, nullptr, 3, false, 13, "0");
    EXPECT_THAT(Recorder.Take(), ElementsAre("1 INFO: Node trigger set, node=7, trigger=1"));
    ASSERT_EQ(Core.Triggers.size(), 2u);
    EXPECT_EQ(Core.Triggers[0]->Trigger, 1);
    EXPECT_EQ(Core.Triggers[1]->Trigger, 0);
    EXPECT_EQ(Core.Triggers[0]->Message->MsgID, 0);
    EXPECT_EQ(Core.Triggers[0]->Message->Timestamp, 0);
}

// Without a sensor the wire line has 0 in the second field and the report a dash. The held entry
// is first in the queue, yet it does not block the two due ones behind it.
TEST_F(SendTest, FlushSendsEveryDueEntryInOrderAndKeepsHeldOnes) {
    Core.QueueMessage(1, Node7, nullptr, 3, false, 18, "");
    Core.QueueMessage(0, Node8, nullptr, 3, false, 19, "0");
    Core.QueueMessage(0, Node7, nullptr, 3, false, 10, "C");
    Recorder.Take();
    Core.FlushQueue();
    EXPECT_THAT(Recorder.Take(),
                ElementsAre("5 8;0;3;0;19;0", "3 #1 8;-;3;0;19;0", "5 7;0;3;0;10;C", "3 #2 7;-;3;0;10;C"));
    ASSERT_EQ(Core.Triggers.size(), 1u);
    EXPECT_EQ(Core.Triggers[0]->Message->MsgType, 18);
}

TEST_F(SendTest, StreamPayloadIsQueuedAsUpperCaseHex) {
    // The explicit length keeps the leading zero byte, at which a string built from the bare
    // literal would end. Command 4 turns the bytes into hex, while command 1 below leaves them as
    // they are.
    Core.QueueMessage(0, Node7, nullptr, 4, false, 1, std::string("\x00\xff\x1a", 3));
    EXPECT_EQ(Core.Triggers[0]->Message->Payload, "00FF1A");
    Core.QueueMessage(0, Node7, nullptr, 1, false, 1, std::string("\x00\xff", 2));
    EXPECT_EQ(Core.Triggers[1]->Message->Payload, std::string("\x00\xff", 2));
}

TEST_F(SendTest, DiscoverIsSentRawWithoutNumberOrCount) {
    Core.Discover();
    EXPECT_THAT(Recorder.Take(), ElementsAre("5 255;255;3;0;20;0"));
    EXPECT_EQ(Core.TxCount, 0);
    EXPECT_EQ(Core.MsgCounter, 0);
}

struct TCommandCase {
    const char* Name;
    void (*Send)(TZarnet&, TNode*);
    std::vector<std::string> Events;
};

// googletest finds this by argument-dependent lookup, so it must stay in the namespace of
// TCommandCase; a failure then shows the case name.
void PrintTo(const TCommandCase& testCase, std::ostream* out) {
    *out << testCase.Name;
}

// SendTest already derives from testing::Test, so the parameter comes in through
// WithParamInterface; TestWithParam would add a second Test base.
class CommandTest : public SendTest, public ::testing::WithParamInterface<TCommandCase> {};

TEST_P(CommandTest, SendsItsLine) {
    // No FlushQueue follows, so a sender has to flush by itself. The fixture is built anew for
    // each case, hence #1 in the reports.
    GetParam().Send(Core, Node7);
    EXPECT_EQ(Recorder.Take(), GetParam().Events);
}

INSTANTIATE_TEST_SUITE_P(
    Senders, CommandTest,
    ::testing::Values(
        TCommandCase{"Reboot",
                     [](TZarnet& c, TNode* n) { c.RebootNode(n, false); },
                     {"5 7;0;3;0;13;0", "3 #1 7;-;3;0;13;0"}},
        TCommandCase{"Presentation",
                     [](TZarnet& c, TNode* n) { c.RequestPresentation(n); },
                     {"1 INFO: Request presentation from node 7", "5 7;0;3;0;19;0", "3 #1 7;-;3;0;19;0"}},
        TCommandCase{"RegistrationOn",
                     [](TZarnet& c, TNode* n) { c.SetRegistration(n, true); },
                     {"1 INFO: Set node 7 registration=true", "5 7;0;3;0;27;1", "3 #1 7;-;3;0;27;1"}},
        TCommandCase{"RegistrationOff",
                     [](TZarnet& c, TNode* n) { c.SetRegistration(n, false); },
                     {"1 INFO: Set node 7 registration=false", "5 7;0;3;0;27;0", "3 #1 7;-;3;0;27;0"}},
        TCommandCase{"DebugInfo",
                     [](TZarnet& c, TNode* n) { c.RequestDebugInfo(n, "M"); },
                     {"1 INFO: Request Debug message from node 7: M", "5 7;0;3;0;28;M", "3 #1 7;-;3;0;28;M"}},
        TCommandCase{"Heartbeat",
                     [](TZarnet& c, TNode* n) { c.RequestHeartbeat(n); },
                     {"1 INFO: Request heartbeat from node 7", "5 7;0;3;0;18;", "3 #1 7;-;3;0;18;"}},
        TCommandCase{"ClearRouting",
                     [](TZarnet& c, TNode* n) { c.ClearRoutingTable(n); },
                     {"5 7;0;3;0;10;C", "3 #1 7;-;3;0;10;C"}}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST_F(SendTest, ReceiveOnlyChangesNothingInTheQueue) {
    Core.RXOnly = true;
    Core.RequestPresentation(Node7);
    EXPECT_THAT(Recorder.Take(), ElementsAre("1 INFO: Request presentation from node 7", "5 7;0;3;0;19;0",
                                             "3 #1 7;-;3;0;19;0"));
    EXPECT_EQ(Core.TxCount, 1);
}

// The consumer tells a line that did not reach the gateway: still numbered and reported, not
// counted, but under RX only, which counts what it holds back.
TEST_F(SendTest, ALineKeptFromTheGatewayIsCountedOnlyUnderReceiveOnly) {
    // A copy, because the new handler replaces Core.OnEvent and still has to call the recorder;
    // calling Core.OnEvent from inside it would recurse without end.
    const std::function<void()> record = Core.OnEvent;
    Core.OnEvent = [&] {
        const bool transmit = Core.Event->Kind == ZM_TRANSMIT;
        record();
        // Clearing the flag inside the handler is how the consumer answers; TxCount depends on it
        // once the handler has returned.
        if (transmit)
            Core.TransmitWritten = false;
    };
    Core.RequestHeartbeat(Node7);
    EXPECT_THAT(Recorder.Take(),
                ElementsAre("1 INFO: Request heartbeat from node 7", "5 7;0;3;0;18;", "3 #1 7;-;3;0;18;"));
    EXPECT_EQ(Core.TxCount, 0);
    Core.RXOnly = true;
    Core.RequestHeartbeat(Node7);
    EXPECT_EQ(Core.TxCount, 1);
    EXPECT_EQ(Core.MsgCounter, 2);
}

TEST_F(SendTest, RebootForgetsReportsButKeepsParentAndIsHeldForBatteryNodes) {
    Node7->AddSensor(1);
    Node7->AddSensor(2);
    Node7->Parent = Node8;
    Node7->Sketch = "Weather";
    Node7->Version = "1.2";
    Node7->BatteryLevel = 80;
    Node7->Battery = true;
    // Battery is true going in and false coming out, yet the reboot message waits with trigger 1:
    // clearing the flag must not release it.
    Core.RebootNode(Node7, true);
    EXPECT_THAT(Recorder.Take(), ElementsAre("1 INFO: Node trigger set, node=7, trigger=1"));
    EXPECT_THAT(Node7->Sensors, IsEmpty());
    EXPECT_EQ(Node7->Sketch, "");
    EXPECT_EQ(Node7->Version, "");
    EXPECT_EQ(Node7->BatteryLevel, 0xFF);
    EXPECT_FALSE(Node7->Battery);
    EXPECT_TRUE(Node7->BootloaderCommandsPending);
    EXPECT_EQ(Node7->Parent, Node8);
    ASSERT_EQ(Core.Triggers.size(), 1u);
    EXPECT_EQ(Core.Triggers[0]->Trigger, 1);
}

// A queued message must not outlive the sensor it is addressed to.
TEST_F(SendTest, RebootDropsQueuedMessagesToTheClearedSensors) {
    // Trigger 1 keeps both messages waiting until the reboot. The one for sensor 3 goes with its
    // sensor, the one without a sensor stays, and the reboot's own message is sent at once, which
    // leaves a single entry.
    Core.QueueMessage(1, Node7, Node7->AddSensor(3), 1, false, 2, "1");
    Core.QueueMessage(1, Node7, nullptr, 3, false, 18, "");
    Core.RebootNode(Node7, false);
    ASSERT_EQ(Core.Triggers.size(), 1u);
    EXPECT_EQ(Core.Triggers[0]->Message->MsgType, 18);
    EXPECT_EQ(Core.Triggers[0]->Message->Sensor, nullptr);
}

TEST_F(SendTest, DeleteSensorThroughTheCoreDropsItsQueuedMessages) {
    TSensor* sensor = Node7->AddSensor(3);
    Core.QueueMessage(1, Node7, sensor, 1, false, 2, "1");
    Core.QueueMessage(1, Node7, Node7->AddSensor(4), 1, false, 2, "1");
    // The core removes the sensor together with its waiting message; the entry for sensor 4 shows
    // that the rest of the node's queue stays.
    EXPECT_TRUE(Core.DeleteSensor(Node7, sensor));
    ASSERT_EQ(Core.Triggers.size(), 1u);
    EXPECT_EQ(Core.Triggers[0]->Message->Sensor->ID, 4);
    EXPECT_EQ(Node7->FindSensor(3), nullptr);
}

} // namespace
