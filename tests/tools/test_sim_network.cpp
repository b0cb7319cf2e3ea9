// The simulated network against a scripted controller: what a real network sends, and how it
// reacts to what a controller answers.
#include "core/uTelegram.h"
#include "uSimHarness.h"
#include "uSimRunner.h"

#include <gtest/gtest.h>

namespace {

// 1766400000 s is 38400 s past a whole number of days, and 38400 s are 10 h 40 min.
// ClockShowsTheControllersTime looks for that text, so the two change together.
constexpr long long ControllerTime = 1766400000; // 10:40:00

// Answers what a controller answers: the ID, the unit system, the time.
class TScriptedController : public TSimHarness {
public:
    using TSimHarness::TSimHarness;

    std::string IDAnswer = "9";
    std::string UnitsAnswer = "M";
    std::function<void(const std::string&)> Also;

protected:
    // Splits node;child;command;ack;type;payload and picks the answer by type when the command is
    // 3 and the sender is not the gateway. "6;255;3;0;1;" has an empty sixth field and gets
    // "6;255;3;0;1;1766400000" back. An ID request is answered to 255;255, because its sender has
    // no address of its own yet; the other two answers go to fields[0].
    void OnControllerLine(const std::string& line) override {
        const auto fields = SplitLine(line);
        if (fields.size() == 6 && fields[2] == "3" && fields[0] != "0") {
            if (fields[4] == "3")
                Send("255;255;3;0;4;" + IDAnswer);
            else if (fields[4] == "6")
                Send(fields[0] + ";255;3;0;6;" + UnitsAnswer);
            else if (fields[4] == "1")
                Send(fields[0] + ";255;3;0;1;" + std::to_string(ControllerTime));
        }
        if (Also)
            Also(line);
    }
};

TSimGatewayOptions WithDebugLog() {
    TSimGatewayOptions options;
    options.DebugLog = true;
    return options;
}

class SimBoot : public ::testing::Test {
protected:
    // gtest builds a new fixture for each test, so a body starts from its own network after 12
    // simulated seconds and may run it on without touching the other tests.
    SimBoot() { Network.Run(12000); }
    TScriptedController Network;
};

TEST_F(SimBoot, GatewayAnnouncesItselfBeforeAnyNode) {
    ASSERT_GE(Network.Lines.size(), 3u);
    EXPECT_EQ(Network.Lines[0], "0;255;3;0;9;Zarnet gateway 2.0 starting");
    EXPECT_EQ(Network.Lines[2], "0;255;3;0;14;Gateway ready");
}

TEST_F(SimBoot, EveryNodePresentsItselfAndItsChildren) {
    const char* expected[] = {
        "1;255;0;0;17;2.0",         "1;255;3;0;11;Weather", "1;255;3;0;12;1.4",   "1;0;0;0;6;Outside",
        "1;2;0;0;8;Pressure",       "2;255;0;0;18;2.0",     "2;0;0;0;16;Hallway", "3;0;0;0;3;Lamp",
        "4;0;0;0;0;FrontDoor",      "5;255;3;0;11;Climate", "6;0;0;0;36;Display", "7;255;3;0;11;Dimmer",
        "8;255;3;0;11;Multisensor",
    };
    for (const char* line : expected)
        EXPECT_TRUE(Network.Saw(line)) << line;
}

TEST_F(SimBoot, RoutedNodesReportTheRepeaterAsParent) {
    EXPECT_TRUE(Network.Saw("1;255;3;0;6;0"));
    EXPECT_TRUE(Network.Saw("3;255;3;0;6;2"));
    EXPECT_TRUE(Network.Saw("4;255;3;0;6;2"));
}

TEST_F(SimBoot, NodeWithoutIDTakesTheAnsweredOne) {
    const size_t request = Network.Find("255;255;3;0;3;", 0);
    ASSERT_NE(request, std::string::npos);
    for (int node = 1; node <= 8; ++node) {
        const std::string prefix = std::to_string(node) + ";";
        const auto first = std::find_if(Network.Lines.begin(), Network.Lines.end(),
                                        [&](const std::string& line) { return line.starts_with(prefix); });
        // A node that sent nothing leaves `first` at end(), whose distance is Lines.size(). That
        // is larger than `request`, so a missing node fails the check instead of passing it.
        EXPECT_LT(first - Network.Lines.begin(), static_cast<std::ptrdiff_t>(request))
            << "asks once node " << node << " is known";
    }
    EXPECT_NE(Network.Find("9;255;3;0;11;Motion", request), std::string::npos);
    EXPECT_TRUE(Network.Saw("9;255;3;0;6;2"));
    EXPECT_EQ(Network.CountStartingWith("255;255;3;0;3;"), 1u);
}

TEST_F(SimBoot, BootloaderNodesAskForTheirFirmwareFirst) {
    // type 1, version 2, 0x60 blocks, CRC 0x5A3C, bootloader 2.1; the Fennick board runs 3.0
    const size_t config = Network.Find("7;255;4;0;0;0100020060003C5A0201", 0);
    ASSERT_NE(config, std::string::npos);
    EXPECT_GT(Network.Find("7;255;3;0;11;Dimmer", 0), config);
    EXPECT_TRUE(Network.Saw("8;255;4;0;0;020001007800170B0300"));
}

TEST_F(SimBoot, SigningPresentationCarriesVersionAndFlags) {
    // The payload is two raw bytes. In node 1's line the second one is 0: adding it as a char
    // keeps it in the string, while a C string would end there.
    EXPECT_TRUE(Network.Saw(std::string("5;255;3;0;15;") + char(1) + char(1)));
    EXPECT_TRUE(Network.Saw(std::string("1;255;3;0;15;") + char(1) + char(0)));
}

TEST_F(SimBoot, ClockShowsTheControllersTime) {
    EXPECT_TRUE(Network.Saw("6;255;3;0;1;"));
    Network.Run(35000);
    EXPECT_TRUE(Network.Saw("6;0;1;0;47;10:40") || Network.Saw("6;0;1;0;47;10:41"));
}

TEST_F(SimBoot, BatteryNodesReportTheirLevel) {
    EXPECT_TRUE(Network.Saw("4;255;3;0;0;87"));
    EXPECT_TRUE(Network.Saw("5;255;3;0;0;64"));
}

TEST(SimUnits, TemperatureFollowsTheUnitAnswer) {
    // 50 to 59 is the span from 10 to 15 in Fahrenheit: 10 * 9 / 5 + 32 = 50 and 15 * 9 / 5 + 32 =
    // 59. The bounds are doubles in both tuples, because the list needs elements of one type.
    for (const auto& [answer, low, high] : {std::tuple{"M", 10.0, 15.0}, std::tuple{"", 50.0, 59.0}}) {
        TScriptedController network;
        network.UnitsAnswer = answer;
        network.Run(25000);
        std::vector<double> readings;
        for (const auto& line : network.Lines)
            if (line.starts_with("1;0;1;0;0;"))
                readings.push_back(std::stod(line.substr(10)));
        ASSERT_GE(readings.size(), 2u) << "units \"" << answer << "\"";
        EXPECT_GE(readings.back(), low) << "units \"" << answer << "\"";
        EXPECT_LE(readings.back(), high) << "units \"" << answer << "\"";
    }
}

struct TRequestCase {
    const char* Name;
    const char* Request;
    std::vector<std::string> Replies;
};

// gtest finds this overload through the argument's type, so it has to stay in the same namespace.
// Without it a failing case would be printed as raw bytes.
void PrintTo(const TRequestCase& testCase, std::ostream* out) {
    *out << testCase.Name;
}

class SimRequests : public ::testing::TestWithParam<TRequestCase> {};

TEST_P(SimRequests, AreAnswered) {
    TScriptedController network;
    network.Run(12000);
    // Marks the end of the boot. "1;255;3;0;11;Weather" is in Lines since then, so a search from 0
    // would let the Presentation and Reboot cases pass without an answer.
    const size_t before = network.Lines.size();
    network.Send(GetParam().Request);
    network.Run(8000);
    for (const auto& reply : GetParam().Replies)
        EXPECT_NE(network.Find(reply, before), std::string::npos) << reply;
}

// SetWithAck has 1 in the ack field, so node 3 returns the message as it came and also reports the
// new value with ack 0. Discover goes to 255, the broadcast address, and its answers carry the
// parent: 0 from node 1, 2 from node 3. The names become part of the test names, so they must be
// unique and free of spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(
    Sim, SimRequests,
    ::testing::Values(TRequestCase{"Heartbeat", "1;0;3;0;18;", {"1;255;3;0;22;1"}},
                      TRequestCase{
                          "Presentation", "1;0;3;0;19;0", {"1;255;3;0;11;Weather", "1;2;0;0;8;Pressure"}},
                      TRequestCase{"Discover", "255;255;3;0;20;0", {"1;255;3;0;21;0", "3;255;3;0;21;2"}},
                      TRequestCase{"DebugFrequency", "1;0;3;0;28;F", {"1;255;3;0;28;8000000"}},
                      TRequestCase{"RegistrationRefused", "3;0;3;0;27;0", {"3;255;3;0;26;2.0"}},
                      TRequestCase{"SetWithAck", "3;1;1;1;2;0", {"3;1;1;1;2;0", "3;1;1;0;2;0"}},
                      TRequestCase{"SetDimmer", "7;0;1;0;3;75", {"7;0;1;0;3;75"}},
                      TRequestCase{"Request", "3;1;2;0;2;", {"3;1;1;0;2;1"}},
                      TRequestCase{"Reboot", "1;0;3;0;13;0", {"1;255;3;0;11;Weather"}},
                      TRequestCase{"GatewayVersion", "0;0;3;0;2;", {"0;255;3;0;2;2.0"}},
                      TRequestCase{"GatewayReboot", "0;0;3;0;13;0", {"0;255;3;0;14;Gateway ready"}}),
    [](const auto& info) { return std::string(info.param.Name); });

// A message for a sleeping node reaches it only when it is sent right after the node transmitted.
TEST(SimSleep, BatteryNodeHearsOnlyRightAfterItTransmits) {
    TScriptedController network(DefaultNetwork(), WithDebugLog());
    network.Run(12000);
    const TSimNode* door = network.Gateway.FindNode(4);
    ASSERT_NE(door, nullptr);
    for (int i = 0; i < 100 && door->Listening(); ++i)
        network.Run(100);
    ASSERT_FALSE(door->Listening());
    network.Send("4;0;3;0;18;");
    // The route reads sender 0, last hop 0, next hop 2, destination 4. Simulated time has not
    // moved since Send, so Send itself has to try the delivery and log the failure.
    EXPECT_TRUE(network.Saw("0;255;3;0;9;send: 0-0-2-4 s=0,c=3,t=18,pt=0,l=0,sg=0,st=fail:"));
    network.Run(500);
    EXPECT_EQ(network.CountStartingWith("4;255;3;0;22;"), 0u);

    bool held = true;
    network.Also = [&](const std::string& line) {
        // The first line from node 4 marks the moment at which it listens. `held` is cleared
        // before Send, so that lines caused by this message cannot send another one.
        if (held && line.starts_with("4;")) {
            held = false;
            network.Send("4;0;3;0;18;");
        }
    };
    network.Run(40000);
    EXPECT_FALSE(held);
    EXPECT_EQ(network.CountStartingWith("4;255;3;0;22;1"), 1u);
}

// How many of the lines from `from` on come from the node.
size_t LinesOf(const TSimHarness& network, int node, size_t from) {
    const std::string prefix = std::to_string(node) + ";";
    return static_cast<size_t>(
        std::count_if(network.Lines.begin() + static_cast<std::ptrdiff_t>(from), network.Lines.end(),
                      [&](const std::string& line) { return line.starts_with(prefix); }));
}

TEST(SimSilence, ANodeFallsSilentAndComesBack) {
    TSimNetworkPlan plan = DefaultNetwork();
    ASSERT_EQ(SetSilence(plan, 1, {30, 60}), "");
    TScriptedController network(plan);
    network.Run(30000);
    EXPECT_GT(LinesOf(network, 1, 0), 0u);
    const size_t silent = network.Lines.size();
    // 30000 + 59990 ms stops at 89.99 s, 10 ms before node 1 may speak again, so a single line
    // from it in between fails the check.
    network.Run(59990);
    EXPECT_EQ(LinesOf(network, 1, silent), 0u) << "nothing of node 1 from 30 s to 90 s";
    EXPECT_GT(LinesOf(network, 6, silent), 0u) << "the others go on";
    const size_t back = network.Lines.size();
    network.Run(15000);
    EXPECT_GT(LinesOf(network, 1, back), 0u) << "node 1 reports again";
    std::erase_if(network.Notes, [](const std::string& note) { return !note.starts_with("node 1 "); });
    EXPECT_EQ(network.Notes, (std::vector<std::string>{"node 1 falls silent", "node 1 is heard again"}));
}

TEST(SimSilence, ASilentRepeaterTakesTheNodesBehindItAlong) {
    TSimNetworkPlan plan = DefaultNetwork();
    ASSERT_EQ(SetSilence(plan, 2, {20, std::nullopt}), "");
    TScriptedController network(plan);
    network.Run(20000);
    const size_t silent = network.Lines.size();
    network.Run(60000);
    for (const int node : {2, 3, 4})
        EXPECT_EQ(LinesOf(network, node, silent), 0u) << "node " << node;
    EXPECT_GT(LinesOf(network, 1, silent), 0u) << "a node of the gateway's own goes on";
}

TEST(SimTrace, RoutedMessagesShowTheRepeaterHop) {
    TScriptedController network(DefaultNetwork(), WithDebugLog());
    network.Run(12000);
    // "3-2-0" is sender, last hop and destination: the lamp's presentation came through node 2,
    // while "1-1-0" came straight from node 1. s, c and t are child, command and type, and l is
    // the payload length, 4 for "Lamp".
    EXPECT_TRUE(network.Saw("0;255;3;0;9;read: 3-2-0 s=0,c=0,t=3,pt=0,l=4,sg=0:Lamp"));
    EXPECT_TRUE(network.Saw("0;255;3;0;9;read: 1-1-0 s=255,c=3,t=6,pt=1,l=1,sg=0:0"));
    EXPECT_TRUE(network.Saw("0;255;3;0;9;send: 0-0-2-3 s=255,c=3,t=6,pt=0,l=1,sg=0,st=ok:M"));
    const size_t trace = network.Find("0;255;3;0;9;read: 3-2-0 s=0,c=0,t=3,pt=0,l=4,sg=0:Lamp", 0);
    EXPECT_EQ(network.Lines[trace + 1], "3;0;0;0;3;Lamp") << "the trace comes before the line";
}

struct TCommandCase {
    const char* Name;
    const char* Record;
    const char* Then;
};

void PrintTo(const TCommandCase& testCase, std::ostream* out) {
    *out << testCase.Name;
}

class SimBootloaderCommands : public ::testing::TestWithParam<TCommandCase> {};

// The controller answers the Dimmer's first firmware request with a bootloader command.
TEST_P(SimBootloaderCommands, AreCarriedOutAtBoot) {
    TScriptedController network;
    // ClearEEPROM makes the Dimmer ask for an ID again, and 20 is what it must then use. The node
    // that boots without an ID gets 20 as well, which is why the expected line names the Dimmer.
    network.IDAnswer = "20";
    bool answered = false;
    network.Also = [&](const std::string& line) {
        // Just the first request gets the command. A later one under the same ID has to go by, or
        // the command would be repeated.
        if (!answered && line.starts_with("7;255;4;0;0;")) {
            answered = true;
            network.Send(std::string("7;255;4;0;1;") + GetParam().Record);
        }
    };
    network.Run(30000);
    EXPECT_TRUE(network.Saw(GetParam().Then)) << GetParam().Then;
}

// The first word of a record selects the command and the second is its argument, low byte first.
// 0200 0C00 is command 2 with 0x0C, so the node comes back as 12; 0300 0200 sets parent 2, which
// the type 6 message then reports.
INSTANTIATE_TEST_SUITE_P(
    Sim, SimBootloaderCommands,
    ::testing::Values(TCommandCase{"NewID", "02000C0000007ADA", "12;255;4;0;0;0100020060003C5A0201"},
                      TCommandCase{"NewParent", "0300020000007ADA", "7;255;3;0;6;2"},
                      TCommandCase{"ClearEEPROM", "0100000000007ADA", "20;255;3;0;11;Dimmer"}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST(SimFennick, RunningBoardStartsAnUpdateAtOnce) {
    TScriptedController network;
    network.Run(12000);
    ASSERT_TRUE(network.Saw("8;255;3;0;11;Multisensor"));
    const size_t before = network.Lines.size();
    network.Send("8;0;4;0;1;0200020008003412"); // type 2, version 2, 8 blocks, CRC 0x1234
    network.Run(500);
    // The request repeats type 2 and version 2 and ends in 0700, which is block 7. With 8 blocks
    // counted from 0 that is the last one, so the download starts at the top.
    EXPECT_NE(network.Find("8;255;4;0;2;020002000700", before), std::string::npos);
}

TEST(SimSeed, SameSeedSameTraffic) {
    auto run = [](uint32_t seed) {
        TSimGatewayOptions options;
        options.Seed = seed;
        TScriptedController network(DefaultNetwork(), options);
        network.Run(60000);
        return network.Lines;
    };
    EXPECT_EQ(run(7), run(7));
    EXPECT_NE(run(7), run(8));
}

// --rate: the report intervals are scaled so that the whole network sends about that many lines.
TEST(SimRate, ReportsArriveAtTheAskedRate) {
    auto reports = [](const std::vector<std::string>& lines) {
        return std::count_if(lines.begin(), lines.end(), [](const std::string& line) {
            const auto fields = SplitLine(line);
            return fields.size() == 6 && (fields[2] == "1" || (fields[2] == "3" && fields[4] == "0"));
        });
    };
    for (const double rate : {2.0, 20.0}) {
        TSimGatewayOptions options;
        options.IntervalFactor = TSimRunner::IntervalFactorFor(DefaultNetwork(), rate, 1);
        TScriptedController network(DefaultNetwork(), options);
        network.Run(20000); // past the boot
        const auto booted = reports(network.Lines);
        network.Run(300000);
        // 300000 ms are 300 s, and the reports of the boot are subtracted first. At a rate of 20
        // the tolerance is 4, so 4800 to 7200 reports pass; at a rate of 2 it is 480 to 720.
        EXPECT_NEAR(static_cast<double>(reports(network.Lines) - booted) / 300, rate, rate * 0.2)
            << "rate " << rate;
    }
}

// A controller that floods the network gets what a real one would: lost messages, not a backlog.
TEST(SimRobustness, FloodOfRequestsStaysBounded) {
    TScriptedController network;
    network.Run(12000);
    std::string flood;
    for (int i = 0; i < 100000; ++i)
        flood += "1;0;3;0;19;0\n";
    network.Gateway.Receive(flood);
    const size_t before = network.Lines.size();
    network.Run(30000);
    // The count covers the whole log, including the presentation at boot, so one such line would
    // not prove an answer to the flood.
    EXPECT_GT(network.CountStartingWith("1;255;3;0;11;Weather"), 1u) << "some requests were answered";
    bool reporting = false;
    for (size_t i = before; i < network.Lines.size(); ++i)
        reporting = reporting || network.Lines[i].starts_with("1;0;1;0;0;");
    EXPECT_TRUE(reporting) << "the node is back to its reports, not hours behind";
}

TEST(SimRobustness, ControllerNoiseIsSurvived) {
    TScriptedController network;
    network.Run(5000);
    std::mt19937 random(3);
    for (int i = 0; i < 20000; ++i) {
        std::string noise(std::uniform_int_distribution<size_t>(0, 60)(random), '\0');
        // The literal has 22 characters, and index 22 is its terminating zero, so zero bytes turn
        // up in the noise too. The repeated semicolons make pieces that resemble messages more
        // frequent.
        for (char& c : noise)
            c = "0123456789;;;;\n\r-x\"AF "[std::uniform_int_distribution<int>(0, 22)(random)];
        network.Gateway.Receive(noise);
    }
    network.Gateway.Receive(std::string(100000, '7'));
    const size_t before = network.Lines.size();
    network.Send("1;0;3;0;18;");
    network.Run(1000);
    bool answered = false;
    for (size_t i = before; i < network.Lines.size(); ++i)
        answered = answered || network.Lines[i].starts_with("1;255;3;0;22;");
    EXPECT_TRUE(answered) << "still answers";
}

} // namespace
