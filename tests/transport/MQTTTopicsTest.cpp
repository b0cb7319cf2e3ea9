/*
 * Table-driven checks of the translation between MQTT topics of five levels below a prefix and
 * semicolon-separated gateway lines. Message rows go through AppendLineForMessage, and those that
 * yield a line go back through MessageForLine, so the two functions must stay inverses. Line rows
 * start from the other end and cover what cannot be published. Single tests cover the length
 * limit, the subscription filter and the prefix check. The functions that can refuse return the
 * reason as text, and an empty text means success.
 */
#include "transport/uMQTTTopics.h"

#include <gtest/gtest.h>

namespace {

struct MessageCase {
    const char* Name;
    std::string Prefix;
    std::string Topic;
    std::string Payload;
    std::string Line;  // with its line feed; empty when the message is dropped
    std::string Error; // a part of why it is dropped
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// MessageCase.
void PrintTo(const MessageCase& c, std::ostream* out) {
    *out << c.Name;
}

class MessageToLine : public ::testing::TestWithParam<MessageCase> {};

TEST_P(MessageToLine, GivesTheGatewayLineOrWhyNot) {
    const MessageCase& c = GetParam();
    // Text already in the buffer shows that a line is appended after it, and that a dropped
    // message adds nothing, not even part of a line.
    std::string lines = "kept;";
    const std::string error = AppendLineForMessage(c.Prefix, c.Topic, c.Payload, 64 * 1024, lines);
    if (c.Line.empty()) {
        EXPECT_EQ(lines, "kept;");
        EXPECT_TRUE(error.starts_with("MQTT message on \"" + c.Topic + "\" dropped: ")) << error;
        EXPECT_NE(error.find(c.Error), std::string::npos) << error;
        return;
    }
    EXPECT_EQ(error, "");
    EXPECT_EQ(lines, "kept;" + c.Line);
    // And back: the line is published where it came from.
    TMQTTMessage message;
    // MessageForLine takes the line without its line feed, so the last character is cut off first.
    EXPECT_EQ(MessageForLine(c.Prefix, c.Line.substr(0, c.Line.size() - 1), message), "");
    EXPECT_EQ(message.Topic, c.Topic);
    EXPECT_EQ(message.Payload, c.Payload);
}

// Fits only rows whose prefix is zarnet-out, because the reason spells out the prefix; the row
// with an empty prefix gives its own text.
const std::string NotFitting = "the topic is not zarnet-out/N/S/C/A/T";

// A prefix must end at a level boundary, so zarnet-outer does not match zarnet-out. A semicolon in
// a level would shift the fields: 1;2/2/1/0/0 with payload 1 would read as 1;2;2;1;0 with type 0
// and payload "0;1" after it. Row names become test names, so they must be unique and hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Topics, MessageToLine,
    ::testing::Values(
        MessageCase{"GatewayReady", "zarnet-out", "zarnet-out/0/0/3/0/14", "Gateway startup complete.",
                    "0;0;3;0;14;Gateway startup complete.\n", ""},
        MessageCase{"EmptyPayload", "zarnet-out", "zarnet-out/255/255/3/0/3", "", "255;255;3;0;3;\n", ""},
        MessageCase{"PayloadBytesUnchanged", "zarnet-out", "zarnet-out/1/2/1/0/47", "a;b\r\x01\xFF",
                    "1;2;1;0;47;a;b\r\x01\xFF\n", ""},
        MessageCase{"PrefixOfLevels", "home/gw/out", "home/gw/out/7/1/1/0/2", "1", "7;1;1;0;2;1\n", ""},
        MessageCase{"NoPrefix", "", "7/1/1/0/2", "1", "7;1;1;0;2;1\n", ""},
        MessageCase{"OtherPrefix", "zarnet-out", "zarnet-outer/1/2/1/0/0", "1", "", NotFitting},
        MessageCase{"PrefixAlone", "zarnet-out", "zarnet-out", "1", "", NotFitting},
        MessageCase{"FourLevels", "zarnet-out", "zarnet-out/1/2/1/0", "1", "", NotFitting},
        MessageCase{"SixLevels", "zarnet-out", "zarnet-out/1/2/1/0/0/9", "1", "", NotFitting},
        MessageCase{"EmptyLevel", "zarnet-out", "zarnet-out/1//1/0/0", "1", "", NotFitting},
        MessageCase{"SemicolonInLevel", "zarnet-out", "zarnet-out/1;2/2/1/0/0", "1", "", NotFitting},
        // Found by fuzzing: the gateway line would have been two, the second one made up.
        MessageCase{"LineFeedInLevel", "zarnet-out", "zarnet-out/1/2/1/0/0\n3;3;1;0;2", "1", "", NotFitting},
        MessageCase{"SixLevelsWithoutPrefix", "", "a/1/2/1/0/0", "1", "", "the topic is not N/S/C/A/T"},
        MessageCase{"LineFeedInPayload", "zarnet-out", "zarnet-out/1/2/1/0/0", "1\n2;3;4;5;6;7", "",
                    "its payload holds a line feed"}),
    [](const auto& info) { return std::string(info.param.Name); });

// A line longer than may be was reported as bytes "without a line feed", which misled.
TEST(MessageToLine, ALineLongerThanMayBeIsDroppedWithItsLength) {
    std::string lines;
    const std::string payload(1024 * 1024, 'x');
    // The length counts the five fields with their semicolons: "1;1;1;0;0;" is 10 bytes, and 10 +
    // 1,048,576 makes 1,048,586.
    EXPECT_EQ(AppendLineForMessage("zarnet-out", "zarnet-out/1/1/1/0/0", payload, 64 * 1024, lines),
              "Dropped a message of 1,048,586 bytes on zarnet-out/1/1/1/0/0: longer than a line may be");
    EXPECT_EQ(lines, "");
    // The limit leaves out the line feed: a limit of payload + 10 accepts this line, and the
    // buffer then holds payload + 11 bytes.
    EXPECT_EQ(AppendLineForMessage("zarnet-out", "zarnet-out/1/1/1/0/0", payload, payload.size() + 10, lines),
              "");
    EXPECT_EQ(lines.size(), payload.size() + 11) << "exactly as long as may be";
}

struct LineCase {
    const char* Name;
    std::string Line;
    std::string Topic; // empty when the line cannot be published
    std::string Payload;
};

void PrintTo(const LineCase& c, std::ostream* out) {
    *out << c.Name;
}

class LineToMessage : public ::testing::TestWithParam<LineCase> {};

TEST_P(LineToMessage, GivesTopicAndPayloadOrWhyNot) {
    const LineCase& c = GetParam();
    // Filled beforehand so that a refused line can be seen to leave the topic alone.
    TMQTTMessage message{"untouched", "untouched"};
    const std::string error = MessageForLine("zarnet-in", c.Line, message);
    if (c.Topic.empty()) {
        EXPECT_EQ(error, "Line not published over MQTT: it is not N;S;C;A;T;PAYLOAD: " + c.Line);
        EXPECT_EQ(message.Topic, "untouched");
        return;
    }
    EXPECT_EQ(error, "");
    EXPECT_EQ(message.Topic, c.Topic);
    EXPECT_EQ(message.Payload, c.Payload);
}

// The fifth semicolon is required even when the payload is empty: "0;0;3;0;2;" passes,
// "1;1;1;0;47" does not. Later semicolons belong to the payload. A slash in a field would add a
// topic level, and MQTT forbids + and # in a topic that is published to.
INSTANTIATE_TEST_SUITE_P(
    Lines, LineToMessage,
    ::testing::Values(LineCase{"IDAnswer", "255;255;3;0;4;1", "zarnet-in/255/255/3/0/4", "1"},
                      LineCase{"EmptyPayload", "0;0;3;0;2;", "zarnet-in/0/0/3/0/2", ""},
                      LineCase{"SemicolonsInPayload", "1;1;1;0;47;a;b", "zarnet-in/1/1/1/0/47", "a;b"},
                      LineCase{"NoPayloadField", "1;1;1;0;47", "", ""},
                      LineCase{"FourFields", "1;1;1;0", "", ""}, LineCase{"Empty", "", "", ""},
                      LineCase{"EmptyField", "1;;1;0;2;x", "", ""},
                      LineCase{"SlashInField", "1/2;1;1;0;2;x", "", ""},
                      LineCase{"WildcardInField", "1;+;1;0;2;x", "", ""},
                      LineCase{"HashInField", "1;1;1;0;#;x", "", ""}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST(MQTTTopics, SubscriptionTakesFiveLevelsBelowThePrefix) {
    EXPECT_EQ(SubscriptionFilter("zarnet-out"), "zarnet-out/+/+/+/+/+");
    // Without a prefix there is no leading slash, which in MQTT would stand for an extra, empty
    // first level.
    EXPECT_EQ(SubscriptionFilter(""), "+/+/+/+/+");
}

TEST(MQTTTopics, PrefixWithWildcardOrOuterSlashIsRefused) {
    for (const char* good : {"zarnet-out", "home/gw/out", ""})
        EXPECT_EQ(CheckTopicPrefix(good), "") << good;
    // The refusal must quote the prefix, so the search includes the quotation marks.
    for (const char* bad : {"zarnet/+", "#", "/zarnet-out", "zarnet-out/"})
        EXPECT_NE(CheckTopicPrefix(bad).find(std::string("\"") + bad + "\""), std::string::npos) << bad;
}

} // namespace
