/*
 * Drives the core through fake links and checks how received bytes become lines, events, relay
 * traffic and counters. Gateway data from the serial and TCP links collects in RxBuffer and client
 * data in RelayBuffer, and a line is handled once its line feed arrives. Accepted gateway lines
 * update the registry, release messages held for their node and raise a received event; rejected
 * ones are logged and counted. Feed and FromClient return the recorded events as text, so their
 * order is part of what is checked.
 */
#include "uCoreFixture.h"

#include <gmock/gmock.h>

using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

using ReceiveTest = CoreTest;

TEST_F(ReceiveTest, LineInThreeChunksIsProcessedOnceAtTheLineFeed) {
    EXPECT_THAT(Feed("0;0;3;0;1"), IsEmpty());
    EXPECT_THAT(Feed("4;Gatew"), IsEmpty());
    EXPECT_THAT(Feed("ay ready\n"), ElementsAre("1 RX: 0;0;3;0;14;Gateway ready", "12 node=0 sensor=0",
                                                "4 #1 0;0;3;0;14;Gateway ready"));
    EXPECT_EQ(Core.RxCount, 1);
    EXPECT_EQ(Core.RxBuffer, "");
}

// Covers the path where the line feed arrives alone: events must neither be repeated nor come
// early.
TEST_F(ReceiveTest, OneByteAtATimeGivesTheSameLines) {
    const std::string data = "5;1;1;0;0;21.5\n5;1;1;0;0;22\n";
    std::vector<std::string> events;
    for (const char c : data)
        for (auto& e : Feed(std::string(1, c)))
            events.push_back(e);
    EXPECT_THAT(events, ElementsAre("1 RX: 5;1;1;0;0;21.5", "11 node=5", "12 node=5 sensor=1",
                                    "4 #1 5;1;1;0;0;21.5", "1 RX: 5;1;1;0;0;22", "4 #2 5;1;1;0;0;22"));
}

TEST_F(ReceiveTest, TwoLinesInOneChunkAreRelayedEachBeforeItsDispatch) {
    Recorder.Relay.ClientConnected = true;
    std::vector<std::string> order;
    Recorder.Relay.OnSend = [&](const std::string& data) { order.push_back("relay " + data); };
    // Replaces the recorder's handler so that events and relay writes land in one list and their
    // relative order can be checked. The handler must clear the event itself.
    Core.OnEvent = [&] {
        order.push_back(DescribeEvent(Recorder.Event));
        Recorder.Event.Clear();
    };
    Recorder.Serial.Deliver("5;1;1;0;0;21.5\n6;1;1;0;0;7\r\n");
    // The relay gets the line unchanged with its line feed put back. A carriage return before the
    // line feed stays part of the payload.
    EXPECT_THAT(order, ElementsAre("1 RX: 5;1;1;0;0;21.5", "relay 5;1;1;0;0;21.5\n", "11 node=5",
                                   "12 node=5 sensor=1", "4 #1 5;1;1;0;0;21.5", "1 RX: 6;1;1;0;0;7\r",
                                   "relay 6;1;1;0;0;7\r\n", "11 node=6", "12 node=6 sensor=1",
                                   "4 #2 6;1;1;0;0;7\r"));
}

// The first line has only 9 characters and is dropped without event, count, message number or
// relay traffic, just like empty lines.
TEST_F(ReceiveTest, ShortLinesAndBareLineFeedsLeaveNoTrace) {
    Recorder.Relay.ClientConnected = true;
    EXPECT_THAT(Feed("0;0;3;0;2\n"), IsEmpty());
    EXPECT_THAT(Feed("\n\n"), IsEmpty());
    EXPECT_EQ(Core.RxCount, 0);
    EXPECT_EQ(Core.MsgCounter, 0);
    EXPECT_THAT(Recorder.RelaySent, IsEmpty());
}

// Half a line from TCP and the rest from the serial link join to 0;0;3;0;14; because both append
// to RxBuffer.
TEST_F(ReceiveTest, TcpLinkFeedsTheSameBuffer) {
    Recorder.TCP.Deliver("0;0;3;0;1");
    Recorder.Serial.Deliver("4;\n");
    EXPECT_THAT(Recorder.Take(), ElementsAre("1 RX: 0;0;3;0;14;", "12 node=0 sensor=0", "4 #1 0;0;3;0;14;"));
}

// Per-node statistics count a failed line against the node it names, when it names one.
TEST_F(ReceiveTest, RejectedLineTellsTheNodeItNamed) {
    std::vector<std::pair<std::string, int>> errors;
    Core.OnEvent = [&] {
        if (Recorder.Event.Kind == ZM_LOG && Recorder.Event.Category == "ERROR")
            errors.emplace_back(Recorder.Event.Text, Recorder.Event.Node ? Recorder.Event.Node->ID : -1);
        Recorder.Event.Clear();
    };
    Recorder.Serial.Deliver("7;x;1;0;0;p\nx;1;1;0;0;p\n");
    // Field 7 is a valid node, so the error event points to it. In the second line the node field
    // itself is bad and the event has no node, shown as -1.
    EXPECT_THAT(errors, ElementsAre(std::pair<std::string, int>{"ErrorFlag=2, Msg=7;x;1;0;0;p", 7},
                                    std::pair<std::string, int>{"ErrorFlag=1, Msg=x;1;1;0;0;p", -1}));
}

TEST_F(ReceiveTest, RejectedLineIsLoggedAndCountedWithoutEventOrFlush) {
    // Gives the core one pending message, so that the last check can tell whether a rejected line
    // sends or drops it.
    Core.QueueMessage(0, Core.FindNode(0), nullptr, 3, false, 2, "");
    EXPECT_THAT(Feed("x;y;1;0;0;p\n"),
                ElementsAre("1 RX: x;y;1;0;0;p", "1 ERROR: ErrorFlag=3, Msg=x;y;1;0;0;p"));
    EXPECT_EQ(Core.RxCount, 1);
    EXPECT_EQ(Core.ErrorCount, 1);
    EXPECT_EQ(Core.Triggers.size(), 1u);
}

// Command 7 fits in a byte, so the parser accepts it with flag 0. Only the later handling does not
// know it, which raises ErrorCount but still ends in the received event.
TEST_F(ReceiveTest, UnknownCommandIsCountedButStillShown) {
    EXPECT_THAT(Feed("1;0;7;0;0;x\n"),
                ElementsAre("1 RX: 1;0;7;0;0;x", "11 node=1", "12 node=1 sensor=0",
                            "1 INFO: Unknown message, Msg=1;0;7;0;0;x, errorflag=0", "4 #1 1;0;7;0;0;x"));
    EXPECT_EQ(Core.ErrorCount, 1);
    EXPECT_EQ(Core.RxCount, 1);
}

TEST_F(ReceiveTest, ReceivedEventCarriesSenderAndCategory) {
    void* sender = nullptr;
    std::string category;
    Core.OnEvent = [&] {
        if (Recorder.Event.Kind == ZM_RECEIVED) {
            sender = Recorder.Event.Sender;
            category = Recorder.Event.Category;
        }
        Recorder.Event.Clear();
    };
    Feed("5;1;1;0;0;21.5\n");
    EXPECT_EQ(sender, &Core);
    EXPECT_EQ(category, "RX");
}

// Only child 255 speaks for the node itself: type 18 there sets Repeater and type 17 clears it.
// Type 18 on child 3 changes that sensor and leaves Repeater at 0.
TEST_F(ReceiveTest, PresentationSetsSensorAndRepeater) {
    EXPECT_THAT(Feed("5;255;0;0;18;2.3.0\n"),
                ElementsAre("1 RX: 5;255;0;0;18;2.3.0", "11 node=5", "12 node=5 sensor=255",
                            "9 #1 5;255;0;0;18;2.3.0", "4 #1 5;255;0;0;18;2.3.0"));
    TNode* node = Core.FindNode(5);
    EXPECT_EQ(node->Repeater, 1);
    EXPECT_EQ(node->FindSensor(255)->Type, 18);
    EXPECT_EQ(node->FindSensor(255)->Description, "2.3.0");
    Feed("5;255;0;0;17;2.3.0\n");
    EXPECT_EQ(node->Repeater, 0);
    Feed("5;3;0;0;18;Temp\n");
    EXPECT_EQ(node->Repeater, 0);
    EXPECT_EQ(node->FindSensor(3)->Description, "Temp");
}

TEST_F(ReceiveTest, CleanLineReleasesHeldMessagesBeforeItsEventAndSendsThemAfter) {
    TNode* node = Core.AddNode(7);
    node->Battery = true;
    Core.RequestHeartbeat(node);
    Core.RequestPresentation(node);
    Recorder.Take();
    // A line from another node must release nothing. It also uses up message number 1, so the line
    // from node 7 below is number 2.
    EXPECT_THAT(Feed("8;1;1;0;0;1\n"), ::testing::Not(::testing::Contains(::testing::HasSubstr("Retained"))));
    // The release is logged before the received event 4 #2, but the messages go out after it, in
    // the order they were requested, and take numbers 3 and 4.
    EXPECT_THAT(Feed("7;1;1;0;0;1\n"),
                ElementsAre("1 RX: 7;1;1;0;0;1", "12 node=7 sensor=1",
                            "1 INFO: Retained message triggered for release, node=7",
                            "1 INFO: Retained message triggered for release, node=7", "4 #2 7;1;1;0;0;1",
                            "5 7;0;3;0;18;", "3 #3 7;-;3;0;18;", "5 7;0;3;0;19;0", "3 #4 7;-;3;0;19;0"));
    EXPECT_THAT(Core.Triggers, IsEmpty());
}

TEST_F(ReceiveTest, RejectedLineFromTheNodeReleasesNothing) {
    TNode* node = Core.AddNode(7);
    node->Battery = true;
    Core.RequestHeartbeat(node);
    Recorder.Take();
    Feed("7;1;1;0;x;1\n");
    ASSERT_EQ(Core.Triggers.size(), 1u);
    // The message is still held with its trigger unchanged, although node 7 was identified before
    // the type field failed.
    EXPECT_EQ(Core.Triggers[0]->Trigger, 1);
}

// Mend: a babbling link must not grow the buffer without end.
TEST_F(ReceiveTest, MoreThan64KiBWithoutLineFeedIsDroppedAndReceptionGoesOn) {
    // Exactly 65536 bytes are still accepted without a word. The two bytes that follow bring the
    // total to 65538, and the whole buffer is dropped, not only the excess.
    EXPECT_THAT(Feed(std::string(TZarnet::MaxPendingBytes, 'x')), IsEmpty());
    EXPECT_THAT(Feed("yy"), ElementsAre("1 ERROR: Dropped 65538 bytes of gateway data without a line feed"));
    EXPECT_EQ(Core.ErrorCount, 1);
    EXPECT_EQ(Core.RxBuffer, "");
    // Up to its line feed the rest is the tail of the dropped line, not a line of its own.
    EXPECT_THAT(Feed("5;1;1;0;0;21.5\n"), IsEmpty());
    EXPECT_THAT(Feed("5;1;1;0;0;21.5\n"), ElementsAre("1 RX: 5;1;1;0;0;21.5", "11 node=5",
                                                      "12 node=5 sensor=1", "4 #1 5;1;1;0;0;21.5"));
}

// The limit applies to data without a line feed, not to the size of a chunk. A line is 15 bytes,
// so the loop stops at 4370 lines or 65550 bytes, and all of them must be counted.
TEST_F(ReceiveTest, LongChunkWithLineFeedsIsNotDropped) {
    std::string data;
    while (data.size() <= TZarnet::MaxPendingBytes)
        data += "5;1;1;0;0;21.5\n";
    Feed(data);
    EXPECT_EQ(Core.ErrorCount, 0);
    EXPECT_EQ(Core.RxCount, static_cast<int32_t>(data.size() / 15));
}

// The window must not feed data while it handles an event; if a link does it anyway, nothing may
// be lost or read from freed memory.
TEST_F(ReceiveTest, DataArrivingWhileALineIsHandledIsNotLost) {
    bool fed = false;
    Core.OnEvent = [&] {
        if (Recorder.Event.Kind == ZM_RECEIVED && !fed) {
            fed = true;
            // The nested delivery reports through the same Recorder.Event, so it is cleared first.
            // The flag fed stops the nested lines, which raise received events too, from
            // delivering again.
            Recorder.Event.Clear();
            // The 200 characters make it likely that a buffer has to move to new memory while the
            // outer call is still working on its own line.
            Recorder.Serial.Deliver(std::string(200, 'z') + "\n6;1;1;0;0;7\n7;1;1");
        }
        Recorder.Event.Clear();
    };
    Recorder.Serial.Deliver("5;1;1;0;0;21.5\n8;1;1;0;0;3\n9;1");
    EXPECT_EQ(Core.RxCount, 4);
    EXPECT_NE(Core.FindNode(6), nullptr);
    EXPECT_NE(Core.FindNode(8), nullptr);
    // The unfinished end of the outer chunk, 9;1, stands before that of the nested one, 7;1;1. The
    // four counted lines are 5, the rejected row of z, 6 and 8.
    EXPECT_EQ(Core.RxBuffer, "9;17;1;1");
}

class RelayTest : public CoreTest {
protected:
    // Client data is discarded while no client is connected, so the tests need this set before the
    // first delivery.
    RelayTest() { Recorder.Relay.ClientConnected = true; }
    std::vector<std::string> FromClient(const std::string& data) {
        Recorder.Relay.Deliver(data);
        return Recorder.Take();
    }
};

// Relayed commands raise neither RxCount nor TxCount, though they do take a message number.
TEST_F(RelayTest, CleanLineIsForwardedAndShownAsTransmitted) {
    EXPECT_THAT(FromClient("0;0;3;0;2;\n"),
                ElementsAre("6 0;0;3;0;2;", "12 node=0 sensor=0", "3 #1 0;0;3;0;2;"));
    EXPECT_EQ(Core.RxCount, 0);
    EXPECT_EQ(Core.TxCount, 0);
}

// Mend: the client's data is a stream; a command split across two segments is one line.
TEST_F(RelayTest, CommandSplitAcrossSegmentsIsOneLine) {
    EXPECT_THAT(FromClient("7;0;3;0;1"), IsEmpty());
    EXPECT_THAT(FromClient("3;0\n7;0;3;0;18;\n\n"),
                ElementsAre("6 7;0;3;0;13;0", "11 node=7", "12 node=7 sensor=0", "3 #1 7;0;3;0;13;0",
                            "6 7;0;3;0;18;", "3 #2 7;0;3;0;18;"));
    EXPECT_EQ(Core.RelayBuffer, "");
}

// The text goes out although it is no valid telegram and is shorter than the lines dropped from
// the gateway side. No error is logged or counted for it.
TEST_F(RelayTest, RejectedTextIsForwardedWithoutFurtherReport) {
    EXPECT_THAT(FromClient("hello\n"), ElementsAre("6 hello"));
    EXPECT_EQ(Core.ErrorCount, 0);
}

// The half command must go when data arrives without a client. If it stayed, the next client's
// line would be read as 7;0;3;0;10;0;3;0;2; instead of the command it sent.
TEST_F(RelayTest, DataWithoutClientIsDiscarded) {
    FromClient("7;0;3;0;1");
    Recorder.Relay.ClientConnected = false;
    EXPECT_THAT(FromClient("3;0\n"), IsEmpty());
    Recorder.Relay.ClientConnected = true;
    EXPECT_THAT(FromClient("0;0;3;0;2;\n"),
                ElementsAre("6 0;0;3;0;2;", "12 node=0 sensor=0", "3 #1 0;0;3;0;2;"));
}

// One byte over the limit is enough: 65536 + 1 gives the 65537 in the message, which names the
// relay as the source.
TEST_F(RelayTest, OverlongClientDataIsDropped) {
    EXPECT_THAT(FromClient(std::string(TZarnet::MaxPendingBytes + 1, 'x')),
                ElementsAre("1 ERROR: Dropped 65537 bytes of relay data without a line feed"));
    EXPECT_EQ(Core.RelayBuffer, "");
}

TEST(CoreLifecycle, AttachesToTheLinksAndDetachesOnDestruction) {
    TFakeLink serial, tcp;
    TFakeRelay relay;
    {
        // The core gets plain pointers to objects that outlive it. The inner scope destroys it
        // first, so that the links can be asked afterwards whether it has detached.
        TZarnet core(&serial, &tcp, &relay);
        EXPECT_TRUE(serial.Attached());
        EXPECT_TRUE(tcp.Attached());
        EXPECT_TRUE(relay.Attached());
        EXPECT_EQ(serial.CloseCount + tcp.CloseCount + relay.CloseCount, 3);
        EXPECT_TRUE(core.AutoID);
        EXPECT_TRUE(core.MetricSystem);
        EXPECT_FALSE(core.UTCTime);
        EXPECT_EQ(core.NetworkName, "Zarnet");
        // No consumer yet: data is processed silently.
        serial.Deliver("5;1;1;0;0;21.5\n");
        EXPECT_EQ(core.RxCount, 1);
    }
    EXPECT_FALSE(serial.Attached());
    EXPECT_FALSE(tcp.Attached());
    EXPECT_FALSE(relay.Attached());
}

} // namespace
