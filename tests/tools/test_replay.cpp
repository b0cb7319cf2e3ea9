/*
 * Feeds serial lines and ! directives to the replay subcommand and compares the JSON it prints.
 * Most tests go through Replay(), which puts the subcommand's name before the arguments; the table
 * of captures then expects exact lines in order, the two start events first and the counters last.
 * Where output depends on the time, --now sets the clock and !advance moves it. The long traffic
 * mix is checked by length and hash instead of by lines, bad arguments by status 2 and a message,
 * and the last test runs the built program through a shell.
 */
#include "uTrafficMix.h"
#include "uZarnetRun.h"

#include <QCryptographicHash>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sstream>

using ::testing::ElementsAreArray;
using ::testing::HasSubstr;

namespace {

// args is a copy, so the insert leaves the caller's list, often a case of a table, as it was.
TRun Replay(std::vector<std::string> args, const std::string& input) {
    args.insert(args.begin(), "replay");
    return Zarnet(args, input);
}

// Both come even when the input is empty, so the cases do not repeat them.
const std::vector<std::string> StartLines = {R"({"Kind":11,"Node":0})", R"({"Kind":11,"Node":255})"};

struct TReplayCase {
    const char* Name;
    std::vector<std::string> Args;
    std::string Input;
    // What follows the two node-added events of the start.
    std::vector<std::string> Expected;
};

void PrintTo(const TReplayCase& testCase, std::ostream* out) {
    *out << testCase.Name;
}

class ReplayTest : public ::testing::TestWithParam<TReplayCase> {};

TEST_P(ReplayTest, PrintsWhatTheCoreDoes) {
    std::vector<std::string> args = {"--now", "2026-01-01T12:00:00"};
    args.insert(args.end(), GetParam().Args.begin(), GetParam().Args.end());
    const TRun run = Replay(args, GetParam().Input);
    // An EXPECT, so that after a bad status the comparison below still shows which lines came.
    EXPECT_EQ(run.Status, 0) << run.Err;
    std::vector<std::string> expected = StartLines;
    expected.insert(expected.end(), GetParam().Expected.begin(), GetParam().Expected.end());
    EXPECT_THAT(run.Lines, ElementsAreArray(expected));
}

// One accepted line gives three events: the raw text, sensor 0 of node 0, then the decoded
// telegram. Node 0 itself is not announced again, as the start did that.
const std::string GatewayReadyEvents[] = {
    R"({"Kind":1,"Category":"RX","Text":"0;0;3;0;14;Gateway ready"})",
    R"({"Kind":12,"Node":0,"Sensor":0})",
    R"({"Kind":4,"Telegram":{"MsgID":1,"Node":0,"Sensor":0,"Command":3,"Ack":false,"MsgType":14,"Payload":"Gateway ready","CommandName":"C_INTERNAL","TypeName":"I_GATEWAY_READY"}})",
};

// In BytesSurviveExactly each byte above 0x7f comes out as the UTF-8 of the code point of that
// number, so 0xe9 turns into c3 a9; those bytes stand outside the raw literals, where \x would be
// no escape. RejectedLine raises RxCount and MsgCounter besides ErrorCount. In
// QueueWithSensorAndPayloadOfBlanks mode 0 sends at once (TxCount 1) while mode 1 is held for the
// node (Triggers 1); of the two blanks after type 2, one separates and the other belongs to the
// payload.
INSTANTIATE_TEST_SUITE_P(
    Captures, ReplayTest,
    ::testing::Values(
        TReplayCase{"EmptyInput",
                    {},
                    "",
                    {R"({"RxCount":0,"TxCount":0,"ErrorCount":0,"MsgCounter":0,"Triggers":0})"}},
        TReplayCase{"OneLine",
                    {},
                    "0;0;3;0;14;Gateway ready\n",
                    {GatewayReadyEvents[0], GatewayReadyEvents[1], GatewayReadyEvents[2],
                     R"({"RxCount":1,"TxCount":0,"ErrorCount":0,"MsgCounter":1,"Triggers":0})"}},
        TReplayCase{"ChunksAcrossTheLine",
                    {"--chunk", "4"},
                    "0;0;3;0;14;Gateway ready\n",
                    {GatewayReadyEvents[0], GatewayReadyEvents[1], GatewayReadyEvents[2],
                     R"({"RxCount":1,"TxCount":0,"ErrorCount":0,"MsgCounter":1,"Triggers":0})"}},
        TReplayCase{"LastLineWithoutLineFeedWaits",
                    {},
                    "0;0;3;0;14;Gateway ready",
                    {R"({"RxCount":0,"TxCount":0,"ErrorCount":0,"MsgCounter":0,"Triggers":0})"}},
        TReplayCase{
            "BytesSurviveExactly",
            {},
            "5;1;1;0;47;\x01\"\\\x7f\x80\xe9\xff\t\r\n",
            {R"({"Kind":1,"Category":"RX","Text":"5;1;1;0;47;\u0001\"\\\u007f)"
             "\xc2\x80\xc3\xa9\xc3\xbf"
             R"(\t\r"})",
             R"({"Kind":11,"Node":5})", R"({"Kind":12,"Node":5,"Sensor":1})",
             R"({"Kind":4,"Telegram":{"MsgID":1,"Node":5,"Sensor":1,"Command":1,"Ack":false,"MsgType":47,"Payload":"\u0001\"\\\u007f)"
             "\xc2\x80\xc3\xa9\xc3\xbf"
             R"(\t\r","CommandName":"C_SET","TypeName":"V_TEXT"}})",
             R"({"RxCount":1,"TxCount":0,"ErrorCount":0,"MsgCounter":1,"Triggers":0})"}},
        TReplayCase{"RejectedLine",
                    {},
                    "x;y;1;0;0;p\n",
                    {R"({"Kind":1,"Category":"RX","Text":"x;y;1;0;0;p"})",
                     R"({"Kind":1,"Category":"ERROR","Text":"ErrorFlag=3, Msg=x;y;1;0;0;p"})",
                     R"({"RxCount":1,"TxCount":0,"ErrorCount":1,"MsgCounter":1,"Triggers":0})"}},
        TReplayCase{
            "HeldUntilTheNodeTransmits",
            {},
            "!add-node 7\n!battery 7 1\n!heartbeat 7\n7;255;3;0;22;5\n",
            {R"({"Kind":1,"Category":"INFO","Text":"Request heartbeat from node 7"})",
             R"({"Kind":1,"Category":"INFO","Text":"Node trigger set, node=7, trigger=1"})",
             R"({"Kind":1,"Category":"RX","Text":"7;255;3;0;22;5"})", R"({"Kind":12,"Node":7,"Sensor":255})",
             R"({"Kind":1,"Category":"INFO","Text":"Retained message triggered for release, node=7"})",
             R"({"Kind":4,"Telegram":{"MsgID":1,"Node":7,"Sensor":255,"Command":3,"Ack":false,"MsgType":22,"Payload":"5","CommandName":"C_INTERNAL","TypeName":"I_HEARTBEAT_RESPONSE"}})",
             R"({"Kind":5,"Text":"7;0;3;0;18;"})",
             R"({"Kind":3,"Telegram":{"MsgID":2,"Node":7,"Sensor":null,"Command":3,"Ack":false,"MsgType":18,"Payload":"","CommandName":"C_INTERNAL","TypeName":"I_HEARTBEAT_REQUEST"}})",
             R"({"RxCount":1,"TxCount":1,"ErrorCount":0,"MsgCounter":2,"Triggers":0})"}},
        TReplayCase{
            "QueueWithSensorAndPayloadOfBlanks",
            {},
            "!add-node 7\n!queue 0 7 3 1 1 2  a b\n!queue 1 7 - 4 0 3 \x01\xab\n",
            {R"({"Kind":5,"Text":"7;3;1;1;2; a b"})",
             R"({"Kind":3,"Telegram":{"MsgID":1,"Node":7,"Sensor":3,"Command":1,"Ack":true,"MsgType":2,"Payload":" a b","CommandName":"C_SET","TypeName":"V_STATUS"}})",
             R"({"Kind":1,"Category":"INFO","Text":"Node trigger set, node=7, trigger=1"})",
             R"({"RxCount":0,"TxCount":1,"ErrorCount":0,"MsgCounter":1,"Triggers":1})"}},
        TReplayCase{
            "RelayClientLinesAndCopies",
            {},
            "!relay 0;0;3;0;2;\\n\n!relay-client 1\n!relay 7;0;3;0;1\n!relay "
            "8;0\\n\\\\\\n\n0;0;3;0;14;Gateway ready\n",
            {R"({"Kind":6,"Text":"7;0;3;0;18;0"})", R"({"Kind":11,"Node":7})",
             R"({"Kind":12,"Node":7,"Sensor":0})",
             R"({"Kind":3,"Telegram":{"MsgID":1,"Node":7,"Sensor":0,"Command":3,"Ack":false,"MsgType":18,"Payload":"0","CommandName":"C_INTERNAL","TypeName":"I_HEARTBEAT_REQUEST"}})",
             R"({"Kind":6,"Text":"\\"})", R"({"Kind":1,"Category":"RX","Text":"0;0;3;0;14;Gateway ready"})",
             R"({"Relay":"0;0;3;0;14;Gateway ready\n"})", R"({"Kind":12,"Node":0,"Sensor":0})",
             R"({"Kind":4,"Telegram":{"MsgID":3,"Node":0,"Sensor":0,"Command":3,"Ack":false,"MsgType":14,"Payload":"Gateway ready","CommandName":"C_INTERNAL","TypeName":"I_GATEWAY_READY"}})",
             R"({"RxCount":1,"TxCount":0,"ErrorCount":0,"MsgCounter":3,"Triggers":0})"}},
        TReplayCase{
            "CommandsAndRegistry",
            {},
            "!discover\n!registration 0 1\n!add-node 0\n!add-sensor 0 4\n!delete-sensor 0 4\n",
            {R"({"Kind":5,"Text":"255;255;3;0;20;0"})",
             R"({"Kind":1,"Category":"INFO","Text":"Set node 0 registration=true"})",
             R"({"Kind":5,"Text":"0;0;3;0;27;1"})",
             R"({"Kind":3,"Telegram":{"MsgID":1,"Node":0,"Sensor":null,"Command":3,"Ack":false,"MsgType":27,"Payload":"1","CommandName":"C_INTERNAL","TypeName":"I_REGISTRATION_RESPONSE"}})",
             R"({"Kind":1,"Category":"ERROR","Text":"Node 0 exists already."})",
             R"({"RxCount":0,"TxCount":1,"ErrorCount":0,"MsgCounter":1,"Triggers":0})"}},
        TReplayCase{"BadDirectivesAreReportedAndSurvived",
                    {},
                    "!reboot 9\n!reboot\n!reboot x\n!registration 0 2\n!frobnicate 1\n!delete-node "
                    "0\n!delete-sensor 0 "
                    "3\n!queue 2 0 - 3 0 1\n!advance soon\n!\n0;0;3;0;14;Gateway ready\n",
                    {R"({"Error":"!reboot: unknown node 9"})", R"({"Error":"!reboot: usage: !reboot N"})",
                     R"({"Error":"!reboot: node ID must be a number 0..255, not \"x\""})",
                     R"({"Error":"!registration: expected 0 or 1, not \"2\""})",
                     R"({"Error":"unknown directive !frobnicate"})",
                     R"({"Error":"!delete-node: node 0 cannot be deleted"})",
                     R"({"Error":"!delete-sensor: node 0 has no sensor 3"})",
                     R"({"Error":"!queue: MODE must be 0, 1 or 4, not 2"})",
                     R"({"Error":"!advance: SECONDS must be a number, not \"soon\""})",
                     R"({"Error":"unknown directive !"})", GatewayReadyEvents[0], GatewayReadyEvents[1],
                     GatewayReadyEvents[2],
                     R"({"RxCount":1,"TxCount":0,"ErrorCount":0,"MsgCounter":1,"Triggers":0})"}}),
    [](const auto& info) { return std::string(info.param.Name); });

// --dump and !dump are both given, yet neither prints under --quiet. The error of the bad
// directive goes to standard error, whereas the table above finds such errors among the output
// lines.
TEST(Replay, QuietPrintsOnlyTheSummary) {
    const TRun run = Replay({"--quiet", "--dump"}, "0;0;3;0;14;Gateway ready\n!dump\n!reboot 9\n");
    EXPECT_THAT(run.Lines, ElementsAreArray(
                               {R"({"RxCount":1,"TxCount":0,"ErrorCount":0,"MsgCounter":1,"Triggers":0})"}));
    EXPECT_THAT(run.Err, HasSubstr(R"({"Error":"!reboot: unknown node 9"})"));
}

TEST(Replay, DumpShowsEveryNodeFieldAndTheClockMovesOnlyByAdvance) {
    // 43200 seconds are twelve hours, so half a second past noon becomes half a second past
    // midnight. Node 5 comes into being through its line and is deleted again, which must leave
    // nothing of it in the dump.
    const TRun run = Replay({"--now", "2026-01-01T12:00:00.500", "--dump"},
                            "!advance 43200\n5;1;1;0;0;21.5\n!delete-node 5\n");
    ASSERT_EQ(run.Status, 0);
    // The index below is unsigned: with fewer than two lines, size() - 2 would wrap round to a
    // huge number.
    ASSERT_GE(run.Lines.size(), 2u);
    const std::string& dump = run.Lines[run.Lines.size() - 2];
    // Node 0 still has LastSeen 0 and MessageCount 0 although the clock moved and a line came,
    // because that line was from node 5.
    EXPECT_THAT(dump, HasSubstr(R"({"Nodes":[{"ID":0,"LastSeen":0,"MessageCount":0,"Deletable":false,)"
                                R"("Sketch":"Gateway","Version":"","BootloaderVersion":65535,)"));
    EXPECT_THAT(dump, HasSubstr(R"("AssignedFirmware":null,"LastReboot":0,)"));
    EXPECT_THAT(dump, HasSubstr(R"("Signing":255,"Whitelisting":255,"Sensors":[]})"));
    EXPECT_THAT(dump, ::testing::Not(HasSubstr(R"("ID":5)")));
    EXPECT_THAT(dump, ::testing::Not(HasSubstr("HardwareConfig")));

    // The same input without the deletion, and with !dump in place of --dump, which prints at the
    // same place before the summary. Half a second is 0.5 / 86400 = 0.000005787 of a day, the
    // fraction in LastSeen: the clock stood still between !advance and the line.
    const TRun kept = Replay({"--now", "2026-01-01T12:00:00.500"}, "!advance 43200\n5;1;1;0;0;21.5\n!dump\n");
    // 2026-01-02 00:00:00.500 in days since 1899-12-30
    EXPECT_THAT(
        kept.Lines[kept.Lines.size() - 2],
        HasSubstr(R"("Sensors":[{"ID":1,"LastSeen":46024.000005787035,"MessageCount":1,"LastPayload":"21.5",)"
                  R"("Description":"","Type":255}]})"));
}

// Output that keeps only its length and its SHA-256.
class THashingBuffer : public std::streambuf {
public:
    long long Bytes = 0;
    QCryptographicHash Hash{QCryptographicHash::Sha256};

protected:
    // Reports all of count as written; a smaller number would make the ostream set badbit and stop
    // the output.
    std::streamsize xsputn(const char* data, std::streamsize count) override {
        Hash.addData(QByteArrayView(data, count));
        Bytes += count;
        return count;
    }
    // The buffer has no put area, so a single character written with put() ends up here each time.
    // It arrives as 0..255, so returning c cannot be taken for eof, which would mean failure.
    int overflow(int c) override {
        const char byte = static_cast<char>(c);
        return xsputn(&byte, 1) == 1 ? c : traits_type::eof();
    }
};

// The JSON of a million lines of a busy network's traffic, as the decoder printed it before it
// was made fast: every event, every field check, every escape and the registry at the end must
// come out as they did.
TEST(Replay, MillionLineMixPrintsWhatItPrintedBefore) {
    // TTrafficMix must give the same million lines on each run, or the fixed length and hash below
    // could not hold.
    std::istringstream in(TTrafficMix().Lines(1'000'000));
    THashingBuffer hashed;
    std::ostream out(&hashed);
    std::ostringstream err;
    // Called with its streams directly, because Replay() would keep some 293 MB of output as
    // lines. The fixed --now matters here, as the dump holds times.
    ASSERT_EQ(RunZarnet({"replay", "--now", "2026-01-01T12:00:00", "--dump"}, in, out, err), 0) << err.str();
    EXPECT_EQ(hashed.Bytes, 292848452);
    EXPECT_EQ(hashed.Hash.result().toHex().toStdString(),
              "1b8c09f80b44f4608219bb1ab1b7f03df3cf5718b78dfc8f11d19497fbddfde7");
}

// A capture that never ends its line must not be read into memory whole.
TEST(Replay, OverlongLinesAreDroppedInBoundedPieces) {
    // 3 << 20 is 3145728 bytes of a plain line and 2 << 20 is 2097152 of a directive. The good
    // line at the end shows that reading picks up again after both.
    const std::string input =
        std::string(3 << 20, 'x') + "\n!" + std::string(2 << 20, 'y') + "\n5;1;1;0;0;21.5\n";
    const TRun run = Replay({"--quiet"}, input);
    EXPECT_EQ(run.Status, 0);
    // Three pieces of 1048576 bytes make up the plain line, which gives ErrorCount 3. The
    // directive is not in that count but has its message on standard error, and RxCount 1 is the
    // good line.
    EXPECT_THAT(run.Lines, ElementsAreArray(
                               {R"({"RxCount":1,"TxCount":0,"ErrorCount":3,"MsgCounter":1,"Triggers":0})"}));
    EXPECT_THAT(run.Err, HasSubstr(R"({"Error":"directive longer than 1048576 bytes"})"));

    // In small chunks the core drops every 64 KiB; the tail of the line is dropped when it ends.
    const TRun chunked = Replay({"--quiet", "--chunk", "1000"}, input);
    // Chunks of 1000 bytes first pass 65536 at 66000 bytes, and 3145728 holds 66000 47 times with
    // 43728 bytes left over: hence ErrorCount 47 where the larger pieces gave 3.
    EXPECT_THAT(
        chunked.Lines,
        ElementsAreArray({R"({"RxCount":1,"TxCount":0,"ErrorCount":47,"MsgCounter":1,"Triggers":0})"}));
}

struct TBadArgsCase {
    const char* Name;
    std::vector<std::string> Args;
    std::string Message;
};

void PrintTo(const TBadArgsCase& testCase, std::ostream* out) {
    *out << testCase.Name;
}

class ReplayArgsTest : public ::testing::TestWithParam<TBadArgsCase> {};

TEST_P(ReplayArgsTest, EndWithStatusTwoAndAMessage) {
    // The input is a good line, so the empty output shows that the arguments were refused before
    // anything of it was printed.
    const TRun run = Replay(GetParam().Args, "0;0;3;0;14;Gateway ready\n");
    EXPECT_EQ(run.Status, 2);
    EXPECT_THAT(run.Err, HasSubstr(GetParam().Message));
    EXPECT_TRUE(run.Lines.empty());
}

// February 30 has the right form but is no date. Folder stands apart from UnreadableFile because
// on Linux a directory can be opened for reading and fails only at the read. In TwoFiles neither
// file needs to exist, as the second name is refused for being one too many.
INSTANTIATE_TEST_SUITE_P(
    Args, ReplayArgsTest,
    ::testing::Values(
        TBadArgsCase{"UnknownOption", {"--colour"}, "unknown option '--colour'"},
        TBadArgsCase{"MissingValue", {"--chunk"}, "--chunk needs a value N"},
        TBadArgsCase{"ZeroChunk", {"--chunk", "0"}, "--chunk: expected a number of bytes"},
        TBadArgsCase{"BadSwitch", {"--autoid=yes"}, "--autoid: expected 0 or 1"},
        TBadArgsCase{"BadTime", {"--now", "2026-02-30T12:00:00"}, "--now: expected YYYY-MM-DD"},
        TBadArgsCase{"FlagWithValue", {"--dump=1"}, "--dump takes no value"},
        TBadArgsCase{"UnreadableFile", {"/nonexistent/capture.txt"}, "cannot read /nonexistent"},
        TBadArgsCase{"Folder", {"/tmp"}, "cannot read /tmp"},
        TBadArgsCase{"TwoFiles", {"a.txt", "b.txt"}, "unexpected argument 'b.txt': one input file at most"}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST(Replay, HelpListsOptionsAndDirectives) {
    const TRun run = Replay({"--help"}, "0;0;3;0;14;Gateway ready\n");
    EXPECT_EQ(run.Status, 0);
    // Contains compares whole lines, so the indent and the placeholder names are part of what is
    // checked.
    EXPECT_THAT(run.Lines, ::testing::Contains("  --chunk N"));
    EXPECT_THAT(run.Lines, ::testing::Contains("  !queue MODE N S|- COMMAND ACK TYPE [PAYLOAD]"));
}

TEST(Zarnet, UnknownSubcommandIsNamedWithWhereTheHelpIs) {
    std::istringstream in;
    std::ostringstream out, err;
    EXPECT_EQ(RunZarnet({"frobnicate"}, in, out, err), 2);
    EXPECT_EQ(err.str(), "zarnet: unknown subcommand 'frobnicate'\nTry 'zarnet --help'.\n");
}

// The real program on the bundled capture, as scripts/run starts it; standard error joins the
// output, so that a stray line there shows.
TEST(Zarnet, ReplaysTheBundledCapture) {
    const std::string command = std::string(ZARNET_BINARY_DIR) + "/tools/zarnet/zarnet replay --now " +
                                "2026-01-01T12:00:00 " + ZARNET_TEST_DATA_DIR + "/sample-capture.txt 2>&1";
    const TShellRun run = RunShell(command);
    ASSERT_TRUE(run.Started);
    EXPECT_EQ(run.Status, 0);
    const std::string& output = run.Output;
    EXPECT_THAT(output, HasSubstr(R"({"Kind":11,"Node":0})"));
    EXPECT_THAT(output, HasSubstr(R"({"RxCount":)"));
    // An error report is JSON as well and would pass the check of the first character below, so it
    // is ruled out here.
    EXPECT_THAT(output, ::testing::Not(HasSubstr(R"({"Error":)")));
    std::istringstream lines(output);
    // Plain text from standard error, such as a warning, does not begin with a brace; an empty
    // line fails too.
    for (std::string line; std::getline(lines, line);)
        EXPECT_TRUE(line.starts_with('{')) << line;
}

} // namespace
