// How the simulator is set up: its network files, its options, its faults.
#include "core/uFakeLinks.h"
#include "core/uZarnetCore.h"
#include "uSimFaults.h"
#include "uSimNetworkPlan.h"
#include "uSimOptions.h"

#include <gtest/gtest.h>

namespace {

TEST(SimNetworkFile, DescribesNodesChildrenAndRoutes) {
    // The second node has no "id" and refers to the first one by its ID 3, which works because
    // that node is a repeater. Child 1 gives its type and variable by name and child 2 by number,
    // so both spellings are covered.
    const std::string json = R"({"nodes": [
        {"id": 3, "sketch": "Hub", "repeater": true, "interval": 5},
        {"sketch": "Orphan", "parent": 3, "power": "battery", "batteryLevel": 50,
         "bootloader": "fennick", "firmware": {"type": 4, "version": 9, "blocks": 16, "crc": 4660},
         "children": [{"id": 1, "type": "S_TEMP", "variable": "V_TEMP", "min": -5, "max": 5, "value": 1},
                      {"id": 2, "type": 3, "variable": 2, "kind": "actuator"}]}]})";
    TSimNetworkPlan plan;
    ASSERT_EQ(ParseNetworkJson(json, plan), "");
    ASSERT_EQ(plan.Nodes.size(), 2u);
    EXPECT_EQ(plan.Nodes[0].ID, 3);
    EXPECT_TRUE(plan.Nodes[0].Repeater);
    const auto& orphan = plan.Nodes[1];
    EXPECT_FALSE(orphan.ID.has_value());
    EXPECT_EQ(orphan.Parent, 3);
    EXPECT_TRUE(orphan.Battery);
    EXPECT_EQ(orphan.Bootloader, TSimBootloaderKind::Fennick);
    // JSON has no hexadecimal numbers, so the file says 4660, which is 0x1234.
    EXPECT_EQ(orphan.Firmware.CRC, 0x1234);
    ASSERT_EQ(orphan.Children.size(), 2u);
    // "S_TEMP" is looked up as sensor type 6 and "V_TEMP" as variable type 0; the two tables are
    // separate.
    EXPECT_EQ(orphan.Children[0].SensorType, 6);
    EXPECT_EQ(orphan.Children[0].VariableType, 0);
    EXPECT_EQ(orphan.Children[1].Kind, TSimValueKind::Actuator);
}

TEST(SimNetworkFile, SilenceForAWhileOrForGood) {
    const std::string json = R"({"nodes": [{"id": 3, "silence": {"after": 60, "for": 30}},
                                          {"id": 4, "silence": {"after": 5}}, {"id": 5}]})";
    TSimNetworkPlan plan;
    ASSERT_EQ(ParseNetworkJson(json, plan), "");
    ASSERT_TRUE(plan.Nodes[0].Silence.has_value());
    EXPECT_EQ(plan.Nodes[0].Silence->AfterSeconds, 60);
    EXPECT_EQ(plan.Nodes[0].Silence->ForSeconds, 30);
    EXPECT_FALSE(plan.Nodes[1].Silence->ForSeconds.has_value());
    EXPECT_FALSE(plan.Nodes[2].Silence.has_value());
    // Node 5 has no silence in the file, so SetSilence must be able to add one and not just change
    // it. An ID that the plan does not hold comes back as an error text.
    EXPECT_EQ(SetSilence(plan, 5, {1, 2}), "");
    EXPECT_EQ(plan.Nodes[2].Silence->AfterSeconds, 1);
    EXPECT_EQ(SetSilence(plan, 6, {1, 2}), "no node 6 in the network");
}

struct TBadNetwork {
    const char* Name;
    const char* Json;
    const char* Error;
};

void PrintTo(const TBadNetwork& testCase, std::ostream* out) {
    *out << testCase.Name;
}

class SimBadNetworkFile : public ::testing::TestWithParam<TBadNetwork> {};

TEST_P(SimBadNetworkFile, IsRejectedWithTheReason) {
    // The plan starts out filled, so that a parser which writes into it before it has checked the
    // whole file would show up as a changed node count.
    TSimNetworkPlan plan = DefaultNetwork();
    EXPECT_EQ(ParseNetworkJson(GetParam().Json, plan), GetParam().Error);
    EXPECT_EQ(plan.Nodes.size(), DefaultNetwork().Nodes.size()) << "the plan stays as it was";
}

// The message starts with the path to the faulty place, such as nodes[0].children[0], counted from
// 0; for a duplicate it is the second node that is named. 255 is refused as an ID because it is
// the address of nodes that have none. A semicolon in a name would split the line it is sent in
// into too many fields. The upper limit of 864000 s is 10 days.
INSTANTIATE_TEST_SUITE_P(
    Sim, SimBadNetworkFile,
    ::testing::Values(
        TBadNetwork{"NotJson", "{nodes", "not valid JSON at offset 2: unterminated object"},
        TBadNetwork{"NoNodes", R"({"nodes": []})", "network: \"nodes\" must be a list of 1 to 254 nodes"},
        TBadNetwork{"UnknownKey", R"({"nodes": [{"id": 1, "parnet": 0}]})",
                    "nodes[0]: unknown key \"parnet\""},
        TBadNetwork{"IDOutOfRange", R"({"nodes": [{"id": 255}]})",
                    "nodes[0]: \"id\" must be a number from 1 to 254"},
        TBadNetwork{"DuplicateID", R"({"nodes": [{"id": 4}, {"id": 4}]})",
                    "nodes[1]: node 4 is listed twice"},
        TBadNetwork{"ParentNotRepeater", R"({"nodes": [{"id": 4}, {"id": 5, "parent": 4}]})",
                    "nodes[1]: parent 4 is not another repeater of this network"},
        TBadNetwork{"UnknownType",
                    R"({"nodes": [{"id": 1, "children": [{"id": 0, "type": "S_TOASTER", "variable": 0}]}]})",
                    "nodes[0].children[0]: \"type\" names no known type: S_TOASTER"},
        TBadNetwork{"SilenceWithoutAfter", R"({"nodes": [{"id": 1, "silence": {"for": 5}}]})",
                    "nodes[0].silence: \"after\" is missing"},
        TBadNetwork{"SilenceOfNoLength", R"({"nodes": [{"id": 1, "silence": {"after": 5, "for": 0}}]})",
                    "nodes[0].silence: \"for\" must be a number from 0.001 to 864000"},
        TBadNetwork{"SilenceUnknownKey", R"({"nodes": [{"id": 1, "silence": {"after": 5, "until": 9}}]})",
                    "nodes[0].silence: unknown key \"until\""},
        TBadNetwork{"SemicolonInName", R"({"nodes": [{"id": 1, "sketch": "a;b"}]})",
                    "nodes[0]: \"sketch\" must be at most 25 bytes without \";\" or line breaks"}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST(SimNetworkFile, TheDocumentedExampleLoads) {
    TSimNetworkPlan plan;
    ASSERT_EQ(LoadNetworkFile(ZARNET_SOURCE_DIR "/tools/zarnet-sim/example-network.json", plan), "");
    // The checks below index up to Nodes[3], so a wrong count has to stop the test here. Whoever
    // changes the example file must keep its node order or adapt these checks.
    ASSERT_EQ(plan.Nodes.size(), 4u);
    EXPECT_FALSE(plan.Nodes[3].ID.has_value()) << "the newcomer asks for an ID";
    EXPECT_EQ(plan.Nodes[2].Bootloader, TSimBootloaderKind::ZAR);
}

TEST(SimNetworkFile, MissingFileIsNamed) {
    TSimNetworkPlan plan;
    const std::string error = LoadNetworkFile("/nonexistent/net.json", plan);
    // Just the start is compared, which leaves open what the message says after the path.
    EXPECT_TRUE(error.starts_with("cannot read /nonexistent/net.json")) << error;
}

TEST(SimOptions, DefaultsServeTcpOnLoopback) {
    // The first element is the program's name, as in argv, and is not read as an option. With
    // nothing after it the defaults remain.
    const auto result = ParseSimCommandLine({"zarnet-sim"});
    ASSERT_EQ(result.Action, TSimCommandLine::TAction::Run);
    EXPECT_EQ(result.Options.Link, TSimOptions::TLink::Tcp);
    EXPECT_EQ(result.Options.Host, QHostAddress(QHostAddress::LocalHost));
    EXPECT_EQ(result.Options.Port, 5003);
}

TEST(SimOptions, ReadEveryOption) {
    // "4@60+30.5" is node 4, silent after 60 s for 30.5 s; "1@0" is node 1, silent from the start,
    // and without a "+" part there is no end. The option may be given more than once, and the
    // entries keep their order. --pty gets a call of its own at the end, because it cannot stand
    // next to --tcp.
    const auto result = ParseSimCommandLine({"zarnet-sim",   "--tcp",
                                             "0.0.0.0:6000", "--debug-log",
                                             "--rate",       "50",
                                             "--time-scale", "10",
                                             "--seed",       "42",
                                             "--split",      "--garbage",
                                             "0.25",         "--disconnect-after",
                                             "1.5",          "--network",
                                             "n.json",       "--silence",
                                             "4@60+30.5",    "--silence",
                                             "1@0"});
    ASSERT_EQ(result.Action, TSimCommandLine::TAction::Run) << result.Text.toStdString();
    const auto& options = result.Options;
    EXPECT_EQ(options.Host, QHostAddress(QHostAddress::AnyIPv4));
    EXPECT_EQ(options.Port, 6000);
    EXPECT_TRUE(options.DebugLog);
    EXPECT_EQ(options.Rate, 50);
    EXPECT_EQ(options.TimeScale, 10);
    EXPECT_EQ(options.Seed, 42u);
    EXPECT_TRUE(options.Split);
    EXPECT_EQ(options.Garbage, 0.25);
    EXPECT_EQ(options.DisconnectAfter, 1.5);
    EXPECT_EQ(options.NetworkFile, "n.json");
    ASSERT_EQ(options.Silences.size(), 2u);
    EXPECT_EQ(options.Silences[0].Node, 4);
    EXPECT_EQ(options.Silences[0].Silence.AfterSeconds, 60);
    EXPECT_EQ(options.Silences[0].Silence.ForSeconds, 30.5);
    EXPECT_EQ(options.Silences[1].Node, 1);
    EXPECT_FALSE(options.Silences[1].Silence.ForSeconds.has_value()) << "silent for good";
    EXPECT_EQ(ParseSimCommandLine({"zarnet-sim", "--pty"}).Options.Link, TSimOptions::TLink::Pty);
}

TEST(SimOptions, MqttTakesTheBrokerAndBothPrefixes) {
    // A bare number is the port, and the host is then localhost, as with --tcp. The topic prefixes
    // have defaults, so the broker is the one value this link needs.
    const auto plain = ParseSimCommandLine({"zarnet-sim", "--mqtt", "1883"});
    ASSERT_EQ(plain.Action, TSimCommandLine::TAction::Run) << plain.Text.toStdString();
    EXPECT_EQ(plain.Options.Link, TSimOptions::TLink::Mqtt);
    EXPECT_EQ(plain.Options.Host, QHostAddress(QHostAddress::LocalHost));
    EXPECT_EQ(plain.Options.Port, 1883);
    EXPECT_EQ(plain.Options.MqttOut, "zarnet-out");
    EXPECT_EQ(plain.Options.MqttIn, "zarnet-in");
    // Here the host and both prefixes are given, and the slashes in the prefixes must survive,
    // since they separate the levels of an MQTT topic.
    const auto moved = ParseSimCommandLine(
        {"zarnet-sim", "--mqtt", "10.0.0.2:8883", "--mqtt-out", "home/gw/out", "--mqtt-in", "home/gw/in"});
    ASSERT_EQ(moved.Action, TSimCommandLine::TAction::Run) << moved.Text.toStdString();
    EXPECT_EQ(moved.Options.Host, QHostAddress("10.0.0.2"));
    EXPECT_EQ(moved.Options.MqttOut, "home/gw/out");
    EXPECT_EQ(moved.Options.MqttIn, "home/gw/in");
}

struct TBadOption {
    const char* Name;
    // Without the program's name; the test puts that in front.
    QStringList Arguments;
    std::string Error;
};

void PrintTo(const TBadOption& testCase, std::ostream* out) {
    *out << testCase.Name;
}

class SimBadOptions : public ::testing::TestWithParam<TBadOption> {};

// Whatever is wrong with a --silence value, the message is the same and ends in the value as it
// was typed. Building it here keeps the wording in one place for the four cases that use it.
std::string SilenceError(const char* value) {
    return std::string(
               "--silence needs NODE@SECONDS[+SECONDS] with a node from 1 to 254 and times in seconds, "
               "not \"") +
           value + "\"";
}

TEST_P(SimBadOptions, AreRejectedWithTheReason) {
    QStringList arguments{"zarnet-sim"};
    arguments += GetParam().Arguments;
    const auto result = ParseSimCommandLine(arguments);
    EXPECT_EQ(result.Action, TSimCommandLine::TAction::Error);
    EXPECT_EQ(result.Text.toStdString(), GetParam().Error);
}

// The links exclude each other in either order and in different pairs. 70000 is above 65535, the
// highest port. Host names are refused for TCP and MQTT alike, so the parser has no name to
// resolve. "+" and "#" are wildcards for MQTT subscriptions and cannot be part of a topic that is
// published to. "0@5" fails because node 0 is the gateway, and "4@5+0" because a silence needs a
// length; one without end leaves the "+" part out.
INSTANTIATE_TEST_SUITE_P(
    Sim, SimBadOptions,
    ::testing::Values(
        TBadOption{"Unknown", {"--bogus"}, "unknown option '--bogus'"},
        TBadOption{"BothLinks", {"--pty", "--tcp", "5003"}, "--tcp, --pty and --mqtt exclude each other"},
        TBadOption{"PortTooLarge",
                   {"--tcp", "70000"},
                   "--tcp needs [HOST:]PORT with a port from 0 to 65535, not \"70000\""},
        TBadOption{"HostName",
                   {"--tcp", "example.org:5003"},
                   "--tcp needs an IP address or localhost as HOST, not \"example.org\""},
        TBadOption{
            "TwoLinks", {"--mqtt", "1883", "--tcp", "5003"}, "--tcp, --pty and --mqtt exclude each other"},
        TBadOption{"BrokerHostName",
                   {"--mqtt", "broker.example.org:1883"},
                   "--mqtt needs an IP address or localhost as HOST, not \"broker.example.org\""},
        TBadOption{"WildcardPrefix",
                   {"--mqtt", "1883", "--mqtt-in", "zarnet/#"},
                   "the topic prefix \"zarnet/#\" holds a wildcard (+ or #)"},
        TBadOption{"GarbageShare", {"--garbage", "2"}, "--garbage needs a number from 0 to 1, not \"2\""},
        TBadOption{"TimeScaleText",
                   {"--time-scale", "fast"},
                   "--time-scale needs a number from 0.01 to 1000, not \"fast\""},
        TBadOption{"SeedFraction", {"--seed", "1.5"}, "--seed needs a whole number, not \"1.5\""},
        TBadOption{"SilenceWithoutTime", {"--silence", "4"}, SilenceError("4")},
        TBadOption{"SilenceOfTheGateway", {"--silence", "0@5"}, SilenceError("0@5")},
        TBadOption{"SilenceOfNoLength", {"--silence", "4@5+0"}, SilenceError("4@5+0")},
        TBadOption{"SilenceTimeText", {"--silence", "4@soon"}, SilenceError("4@soon")},
        TBadOption{"Positional", {"extra"}, "unexpected argument 'extra'"}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST(SimOptions, HelpAndVersion) {
    const auto help = ParseSimCommandLine({"zarnet-sim", "--help"});
    EXPECT_EQ(help.Action, TSimCommandLine::TAction::Help);
    EXPECT_TRUE(help.Text.contains("--disconnect-after <SECONDS>"));
    const auto version = ParseSimCommandLine({"zarnet-sim", "--version"});
    EXPECT_EQ(version.Action, TSimCommandLine::TAction::Version);
    // The version is spelled out, so this line has to change together with the program's version.
    EXPECT_TRUE(version.Text.startsWith("zarnet-sim 0.9.0"));
}

// Every malformed line must cost the controller an error, never pass as a message.
TEST(SimFaults, GarbageLinesAreRejectedByTheController) {
    TSimFaults faults(1, false, 9);
    // The links, the relay and the event are handed to core as pointers. They are declared before
    // it and so are destroyed after it, an order that has to stay.
    TFakeLink serial, tcp;
    TFakeRelay relay;
    TZARMessage event;
    TZarnet core(&serial, &tcp, &relay);
    core.Event = &event;
    // Clears the event after it is raised, so that nothing from one line is left over when the
    // next is parsed.
    core.OnEvent = [&] { event.Clear(); };
    for (int i = 0; i < 2000; ++i) {
        const std::string line = faults.GarbageLine();
        ASSERT_GE(line.size(), 10u) << line;
        // A line break inside the text would make it two lines for a controller, and each half
        // would have to be judged on its own. GarbageLine therefore returns one line without its
        // end.
        ASSERT_EQ(line.find('\n'), std::string::npos);
        TZARTelegram telegram;
        // ParseTelegram returns 0 for a line it accepts and an error code otherwise. The telegram
        // is new in each round, so no field of an earlier line can influence the result.
        EXPECT_NE(core.ParseTelegram(line, telegram), 0) << line;
    }
    EXPECT_TRUE(core.Nodes.empty()) << "no node was created by a malformed line";
}

TEST(SimFaults, SplitPiecesAddUpToTheLines) {
    TSimFaults faults(0.5, true, 4);
    std::string sent;
    std::string expectedTail;
    size_t pieces = 0;
    for (int i = 0; i < 200; ++i) {
        const std::string line = "1;0;1;0;0;" + std::to_string(i);
        const auto chunks = faults.Frame(line);
        pieces += chunks.size();
        for (const auto& chunk : chunks) {
            EXPECT_FALSE(chunk.empty());
            sent += chunk;
        }
        // Garbage may go in front of the line but not after or into it: what was sent so far has
        // to end in the line itself and its line break, however it was cut.
        EXPECT_TRUE(sent.ends_with(line + "\n"));
    }
    // A share of 0.5 gives about 100 garbage lines in 200 calls; 50 leaves ample room for chance.
    EXPECT_GT(faults.GarbageLines(), 50);
    // If nothing were cut, 200 lines with at most one garbage line each would make no more than
    // 400 pieces. A higher count therefore shows that lines were split.
    EXPECT_GT(pieces, 400u) << "lines are cut";
}

} // namespace
