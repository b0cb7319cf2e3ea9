/*
 * Checks how ParseTelegram splits one gateway line into a telegram, which flags it returns for bad
 * fields, and what it changes in the registry on the way. Parse runs the core's parser and copies
 * the outcome into Parsed, with node and sensor reduced to their IDs. The table covers the
 * returned flags; the tests after it cover the side effects, such as nodes created, counters
 * raised and payloads stored, and how far these go when a line is rejected.
 */
#include "uCoreFixture.h"

#include <gmock/gmock.h>

using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

class ParseTest : public CoreTest {
protected:
    uint8_t Parse(const std::string& line) {
        TZARTelegram telegram;
        const uint8_t flags = Core.ParseTelegram(line, telegram);
        Parsed.MsgID = telegram.MsgID;
        // -1 stands for a null pointer and cannot be confused with an ID, which lies between 0 and
        // 255.
        Parsed.NodeID = telegram.Node ? telegram.Node->ID : -1;
        Parsed.SensorID = telegram.Sensor ? telegram.Sensor->ID : -1;
        Parsed.Command = telegram.Command;
        Parsed.Ack = telegram.Ack;
        Parsed.MsgType = telegram.MsgType;
        Parsed.Payload = telegram.Payload;
        Parsed.Timestamp = telegram.Timestamp;
        return flags;
    }

    struct {
        int32_t MsgID;
        int NodeID, SensorID, Command;
        bool Ack;
        int MsgType;
        std::string Payload;
        TDateTime Timestamp;
    } Parsed{};
};

TEST_F(ParseTest, CleanLineFillsEveryField) {
    EXPECT_EQ(Parse("0;0;3;0;14;"), 0);
    EXPECT_EQ(Parsed.MsgID, 1);
    EXPECT_EQ(Parsed.NodeID, 0);
    EXPECT_EQ(Parsed.SensorID, 0);
    EXPECT_EQ(Parsed.Command, 3);
    EXPECT_FALSE(Parsed.Ack);
    EXPECT_EQ(Parsed.MsgType, 14);
    EXPECT_EQ(Parsed.Payload, "");
    EXPECT_EQ(Parsed.Timestamp, FixedNow);
}

struct TFlagCase {
    const char* Name;
    std::string Line;
    uint8_t Flags;
};

void PrintTo(const TFlagCase& testCase, std::ostream* out) {
    *out << testCase.Name;
}

// Each bad field sets its own bit: node 1, child 2, command 4, ack 8, type 16. So x;y;1;0;0;p
// gives 1 + 2 = 3, and five bad fields give 31. A wrong field count returns 255, which no sum of
// these bits can reach. A number may have leading blanks, tabs, a sign or zeros, but nothing after
// its digits, and must fit its range; an ack above zero counts as set.
class ParseFlagsTest : public ParseTest, public ::testing::WithParamInterface<TFlagCase> {};

TEST_P(ParseFlagsTest, ReturnsTheFlags) {
    EXPECT_EQ(Parse(GetParam().Line), GetParam().Flags);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, ParseFlagsTest,
    ::testing::Values(
        TFlagCase{"Valid", "5;1;1;0;0;x", 0}, TFlagCase{"AckAboveZeroIsSet", "5;1;1;2;0;x", 0},
        TFlagCase{"BlankBeforeNumber", " 5;1;1;0;0;x", 0}, TFlagCase{"BlankAfterNumber", "5 ;1;1;0;0;x", 1},
        TFlagCase{"NodeOutOfRange", "300;1;1;0;0;5", 1}, TFlagCase{"ChildNotANumber", "5;abc;1;0;0;x", 2},
        TFlagCase{"NodeAndChildBad", "x;y;1;0;0;p", 3}, TFlagCase{"CommandBad", "5;1;256;0;0;x", 4},
        TFlagCase{"NegativeAck", "5;1;1;-1;0;x", 8}, TFlagCase{"TypeEmpty", "5;1;1;0;;x", 16},
        TFlagCase{"AllNumbersBad", "a;b;c;d;e;x", 31}, TFlagCase{"SevenFields", "1;2;1;0;0;21.5;x", 255},
        TFlagCase{"FiveFields", "1;2;1;0;0", 255}, TFlagCase{"Empty", "", 255},
        TFlagCase{"QuotedPayloadWithSeparator", "5;1;1;0;0;\"a;b\"", 0},
        TFlagCase{"SignsAndTabsBeforeNumbers", "+5;\t1;-0;0;+0;x", 0},
        TFlagCase{"LeadingZerosAndTheByteBound", "0005;255;255;000255;255;x", 0},
        TFlagCase{"BeyondSixtyFourBits", "5;1;1;0;99999999999999999999;x", 16},
        TFlagCase{"SignedBeyondSixtyFourBits", "5;1;1;0;-99999999999999999999;x", 16},
        TFlagCase{"QuotedNumber", "\"5\";1;1;0;0;x", 0}, TFlagCase{"SignWithoutDigits", "-;1;1;0;0;x", 1}),
    [](const auto& info) { return std::string(info.param.Name); });

// The line is refused before its fields are looked at: node 1 is not created, yet the message
// number is spent.
TEST_F(ParseTest, WrongFieldCountUsesUpANumberButTouchesNothing) {
    EXPECT_EQ(Parse("1;2;1;0;0;21.5;x"), 255);
    EXPECT_EQ(Core.MsgCounter, 1);
    EXPECT_EQ(Core.FindNode(1), nullptr);
    EXPECT_THAT(Recorder.Take(), IsEmpty());
}

TEST_F(ParseTest, BadNodeFieldLooksNothingUp) {
    EXPECT_EQ(Parse("300;1;1;0;0;5"), 1);
    EXPECT_EQ(Core.Nodes.size(), 2u);
    EXPECT_EQ(Parsed.NodeID, -1);
    EXPECT_EQ(Parsed.SensorID, -1);
    EXPECT_EQ(Parsed.Payload, "");
    EXPECT_THAT(Recorder.Take(), IsEmpty());
}

// The node is looked up as soon as its own field is valid, so a bad child does not undo its
// creation, its count or its LastSeen. The payload stays empty.
TEST_F(ParseTest, BadChildFieldStillCreatesAndTouchesTheNode) {
    EXPECT_EQ(Parse("5;abc;1;0;0;x"), 2);
    EXPECT_THAT(Recorder.Take(), ElementsAre("11 node=5"));
    const TNode* node = Core.FindNode(5);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->MessageCount, 1);
    EXPECT_EQ(node->LastSeen, FixedNow);
    EXPECT_THAT(node->Sensors, IsEmpty());
    EXPECT_EQ(Parsed.Payload, "");
}

TEST_F(ParseTest, UnknownNodeAndChildAreAnnouncedInOrder) {
    EXPECT_EQ(Parse("5;1;1;0;0;21.5"), 0);
    EXPECT_THAT(Recorder.Take(), ElementsAre("11 node=5", "12 node=5 sensor=1"));
    const TSensor* sensor = Core.FindNode(5)->FindSensor(1);
    ASSERT_NE(sensor, nullptr);
    EXPECT_EQ(sensor->LastPayload, "21.5");
    EXPECT_EQ(sensor->MessageCount, 1);
    EXPECT_EQ(sensor->LastSeen, FixedNow);
}

// The second line fails on its type with flag 16. By then node 5 has counted it, so its count is
// 2, while the sensor keeps count 1 and its old payload.
TEST_F(ParseTest, RejectedLineStoresNoPayloadInTheSensor) {
    Parse("5;1;1;0;0;first");
    EXPECT_EQ(Parse("5;1;1;0;x;second"), 16);
    const TSensor* sensor = Core.FindNode(5)->FindSensor(1);
    EXPECT_EQ(sensor->LastPayload, "first");
    EXPECT_EQ(sensor->MessageCount, 1);
    EXPECT_EQ(Core.FindNode(5)->MessageCount, 2);
}

// Quotes are removed and protect a separator inside the payload. Unquoted, the same semicolon
// would make seven fields and the line would be refused.
TEST_F(ParseTest, PayloadKeepsCarriageReturnAndQuotedSeparator) {
    Parse("5;1;1;0;0;21.5\r");
    EXPECT_EQ(Parsed.Payload, "21.5\r");
    Parse("5;1;1;0;0;\"a;b\"");
    EXPECT_EQ(Parsed.Payload, "a;b");
}

} // namespace
