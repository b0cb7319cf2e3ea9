/*
 * Feeds single internal messages to the core and compares the complete list of events, the replies
 * and the changed node state. The table holds one message per case with its expectations; the
 * fixture prepares node 5 and a fixed clock, and one parameterised test runs every case. The order
 * of events is part of the check: the received message is reported first, and replies follow with
 * the flush. The last test looks into the event itself, at the decoded log record it carries.
 */
#include "uCoreFixture.h"

namespace {

// A double, so that 3600 / SecondsPerDay gives 1/24 of a day; whole numbers would give 0.
constexpr double SecondsPerDay = 86400;
// Local time 2026-01-01 12:00:00.750, an hour ahead of UTC.
constexpr TDateTime LocalNow = 46023.5 + 0.75 / SecondsPerDay;
constexpr TDateTime UTCNow = 46023.5 - 3600 / SecondsPerDay;

// One message with its expected effects. The table uses designated initialisers, so its entries
// must name the fields in the order declared here.
struct TInternalCase {
    const char* Name;
    std::string Line;
    // The entry starting with "4 #1" repeats the received line and is present in every case. Other
    // entries start with their own event number, such as 1 for a log line or 13 for a changed
    // parent.
    std::vector<std::string> Events; // between the "RX" log line and the flush's replies
    // Left empty when the message gets no answer. An answer shows up twice, first as an entry 5
    // and then as an entry 3 numbered #2, since the received line was #1.
    std::vector<std::string> Replies = {};
    // Compared with State(), so an empty text means that the message changed none of the facts
    // listed there.
    std::string State = "";
    // When off, an ID request is still reported as received but gets no reply.
    bool AutoID = true;
    // Decides the payload of the reply to a type 6 message: M when on, empty when off.
    bool MetricSystem = true;
    // Chooses the clock for the time reply. Local 12:00 counted as if it were UTC gives
    // 1767268800, real UTC 11:00 gives 1767265200, which is 3600 less. The 0.75 s of LocalNow are
    // cut off, not rounded up.
    bool UTCTime = false;
    // With 2, the IDs 0, 1, 2, 5 and 255 are taken and 3 is handed out. With 254 no ID is left and
    // the reply carries 255.
    int RegisteredUpTo = 0; // nodes 1..this are registered besides 0, 5 and 255
};

// googletest finds this by its name and the type's namespace. Without it, a failing case would be
// printed as raw bytes.
void PrintTo(const TInternalCase& internal, std::ostream* out) {
    *out << internal.Line;
}

// In 5;255;3;0;0;101 the first field is the node, the fifth the message type and the last the
// payload, here a battery level. Several cases sit at a limit: level 256 no longer fits a byte,
// and heartbeat 2147483648 is one above the largest signed 32-bit number, so both leave the node
// unchanged. The signing cases log version=49 because 49 is the character code of the leading 1 in
// payloads such as 13.
const TInternalCase InternalCases[] = {
    {.Name = "BatteryLevel",
     .Line = "5;255;3;0;0;101",
     .Events = {"4 #1 5;255;3;0;0;101"},
     .State = "BatteryLevel=101"},
    {.Name = "BatteryLevelAbove255Ignored", .Line = "5;255;3;0;0;256", .Events = {"4 #1 5;255;3;0;0;256"}},
    {.Name = "BatteryLevelNotNumberIgnored", .Line = "5;255;3;0;0;x", .Events = {"4 #1 5;255;3;0;0;x"}},
    {.Name = "TimeLocalCountedAsUTC",
     .Line = "5;255;3;0;1;",
     .Events = {"1 INFO: Reply time request", "4 #1 5;255;3;0;1;"},
     .Replies = {"5 5;255;3;0;1;1767268800", "3 #2 5;255;3;0;1;1767268800"}},
    {.Name = "TimeUTC",
     .Line = "5;255;3;0;1;",
     .Events = {"1 INFO: Reply time request", "4 #1 5;255;3;0;1;"},
     .Replies = {"5 5;255;3;0;1;1767265200", "3 #2 5;255;3;0;1;1767265200"},
     .UTCTime = true},
    {.Name = "Version",
     .Line = "5;255;3;0;2;1.2",
     .Events = {"7 #1 5;255;3;0;2;1.2", "4 #1 5;255;3;0;2;1.2"},
     .State = "Version=1.2"},
    {.Name = "SketchVersion",
     .Line = "5;255;3;0;12;1.2",
     .Events = {"7 #1 5;255;3;0;12;1.2", "4 #1 5;255;3;0;12;1.2"},
     .State = "Version=1.2"},
    {.Name = "SketchNameMarksReboot",
     .Line = "5;255;3;0;11;Weather",
     .Events = {"7 #1 5;255;3;0;11;Weather", "4 #1 5;255;3;0;11;Weather"},
     .State = "Sketch=Weather LastReboot=now"},
    {.Name = "IdRequestTakesLowestFreeID",
     .Line = "255;255;3;0;3;",
     .Events = {"4 #1 255;255;3;0;3;"},
     .Replies = {"5 255;255;3;0;4;3", "3 #2 255;255;3;0;4;3"},
     .RegisteredUpTo = 2},
    {.Name = "IdRequestWithEveryIDTaken",
     .Line = "255;255;3;0;3;",
     .Events = {"4 #1 255;255;3;0;3;"},
     .Replies = {"5 255;255;3;0;4;255", "3 #2 255;255;3;0;4;255"},
     .RegisteredUpTo = 254},
    {.Name = "IdRequestWithoutAutoID",
     .Line = "255;255;3;0;3;",
     .Events = {"4 #1 255;255;3;0;3;"},
     .AutoID = false},
    {.Name = "ConfigMetric",
     .Line = "5;255;3;0;6;0",
     .Events = {"13 node=5 parent=0", "4 #1 5;255;3;0;6;0"},
     .Replies = {"5 5;255;3;0;6;M", "3 #2 5;255;3;0;6;M"},
     .State = "Parent=0"},
    {.Name = "ConfigImperial",
     .Line = "5;255;3;0;6;0",
     .Events = {"13 node=5 parent=0", "4 #1 5;255;3;0;6;0"},
     .Replies = {"5 5;255;3;0;6;", "3 #2 5;255;3;0;6;"},
     .State = "Parent=0",
     .MetricSystem = false},
    {.Name = "ConfigUnknownParentIsCreated",
     .Line = "5;255;3;0;6;9",
     .Events = {"11 node=9", "13 node=5 parent=9", "4 #1 5;255;3;0;6;9"},
     .Replies = {"5 5;255;3;0;6;M", "3 #2 5;255;3;0;6;M"},
     .State = "Parent=9"},
    {.Name = "ConfigOwnIDMakesOwnParent",
     .Line = "5;255;3;0;6;5",
     .Events = {"13 node=5 parent=5", "4 #1 5;255;3;0;6;5"},
     .Replies = {"5 5;255;3;0;6;M", "3 #2 5;255;3;0;6;M"},
     .State = "Parent=5"},
    {.Name = "ConfigEmptyPayload",
     .Line = "5;255;3;0;6;",
     .Events = {"1 ERROR: Node id", "4 #1 5;255;3;0;6;"}},
    {.Name = "ConfigParentAbove255",
     .Line = "5;255;3;0;6;256",
     .Events = {"1 ERROR: Node id", "4 #1 5;255;3;0;6;256"}},
    {.Name = "LogMessageNotDecodable",
     .Line = "5;255;3;0;9;read: 1-1-0 l=abc:x",
     .Events = {"1 ERROR: Log message not decoded, \"abc\" is not an integer: read: 1-1-0 l=abc:x",
                "4 #1 5;255;3;0;9;read: 1-1-0 l=abc:x"}},
    {.Name = "GatewayReady",
     .Line = "5;255;3;0;14;Gateway startup complete.",
     .Events = {"4 #1 5;255;3;0;14;Gateway startup complete."},
     .State = "GatewayReady"},
    // '3' has the flag bits 0 and 1 set, '0' neither, '1' bit 0, '2' bit 1.
    {.Name = "SigningAndWhitelistingRequired",
     .Line = "5;255;3;0;15;13",
     .Events = {"1 SIGNING: Signing presentation version=49", "1 SIGNING: Node 5 requires signing",
                "1 SIGNING: Node 5 requires whitelisting", "1 SIGNING: ZARController is not signing",
                "4 #1 5;255;3;0;15;13"},
     .State = "Signing=1 Whitelisting=1"},
    {.Name = "SigningNotRequired",
     .Line = "5;255;3;0;15;10",
     .Events = {"1 SIGNING: Signing presentation version=49", "1 SIGNING: Node 5 does not require signing",
                "1 SIGNING: Node 5 does not require whitelisting", "1 SIGNING: ZARController is not signing",
                "4 #1 5;255;3;0;15;10"},
     .State = "Signing=0 Whitelisting=0"},
    {.Name = "WhitelistingOnly",
     .Line = "5;255;3;0;15;12",
     .Events = {"1 SIGNING: Signing presentation version=49", "1 SIGNING: Node 5 does not require signing",
                "1 SIGNING: Node 5 requires whitelisting", "1 SIGNING: ZARController is not signing",
                "4 #1 5;255;3;0;15;12"},
     .State = "Signing=0 Whitelisting=1"},
    {.Name = "SigningPresentationOfThreeCharactersIgnored",
     .Line = "5;255;3;0;15;133",
     .Events = {"4 #1 5;255;3;0;15;133"}},
    {.Name = "NonceRequest",
     .Line = "5;255;3;0;16;",
     .Events = {"1 SIGNING: Node 5 requests NONCE", "4 #1 5;255;3;0;16;"}},
    {.Name = "NonceResponse",
     .Line = "5;255;3;0;17;A1B2",
     .Events = {"1 SIGNING: Received NONCE=A1B2 from Node 5", "4 #1 5;255;3;0;17;A1B2"}},
    {.Name = "DiscoverResponse",
     .Line = "5;255;3;0;21;0",
     .Events = {"13 node=5 parent=0", "7 #1 5;255;3;0;21;0", "4 #1 5;255;3;0;21;0"},
     .State = "Parent=0"},
    {.Name = "DiscoverResponseNotNumberIgnored", .Line = "5;255;3;0;21;x", .Events = {"4 #1 5;255;3;0;21;x"}},
    {.Name = "Heartbeat",
     .Line = "5;255;3;0;22;17",
     .Events = {"4 #1 5;255;3;0;22;17"},
     .State = "LastHeartbeat=17"},
    {.Name = "HeartbeatNegative",
     .Line = "5;255;3;0;22;-3",
     .Events = {"4 #1 5;255;3;0;22;-3"},
     .State = "LastHeartbeat=-3"},
    {.Name = "HeartbeatBeyond32BitsIgnored",
     .Line = "5;255;3;0;22;2147483648",
     .Events = {"4 #1 5;255;3;0;22;2147483648"}},
    {.Name = "HeartbeatNotNumberIgnored", .Line = "5;255;3;0;22;x", .Events = {"4 #1 5;255;3;0;22;x"}},
    {.Name = "HeartbeatRequestUnanswered", .Line = "5;255;3;0;18;", .Events = {"4 #1 5;255;3;0;18;"}},
    {.Name = "RegistrationRequestUnanswered", .Line = "5;255;3;0;26;2", .Events = {"4 #1 5;255;3;0;26;2"}},
    {.Name = "UnknownTypeUnanswered", .Line = "5;255;3;0;29;", .Events = {"4 #1 5;255;3;0;29;"}},
};

class InternalMessage : public CoreTest, public testing::WithParamInterface<TInternalCase> {
protected:
    InternalMessage() {
        FixClock(TFixedTime{LocalNow, UTCNow});
        // The messages come from sensor 255 of node 5 or, for ID requests, of node 255, so both
        // need that sensor. Node 255 is already registered at this point.
        Core.AddNode(5)->AddSensor(255);
        Core.FindNode(255)->AddSensor(255);
    }

    // What the internal messages write, where it differs from a new node.
    std::string State() const {
        const TNode& node = *Core.FindNode(5);
        std::vector<std::string> facts;
        // 0xFF is the level of a new node. Each fact below is likewise left out while it has its
        // starting value.
        if (node.BatteryLevel != 0xFF)
            facts.push_back("BatteryLevel=" + std::to_string(node.BatteryLevel));
        if (!node.Sketch.empty())
            facts.push_back("Sketch=" + node.Sketch);
        if (!node.Version.empty())
            facts.push_back("Version=" + node.Version);
        // Comparing doubles for equality works because the clock is fixed to this very constant.
        if (node.LastReboot != 0)
            facts.push_back(node.LastReboot == LocalNow ? "LastReboot=now" : "LastReboot=other");
        // Tests the pointer and not the ID, so that node 0 as parent is told apart from having no
        // parent.
        if (node.Parent)
            facts.push_back("Parent=" + std::to_string(node.Parent->ID));
        if (node.LastHeartbeat != 0)
            facts.push_back("LastHeartbeat=" + std::to_string(node.LastHeartbeat));
        // Both 0 and 1 are answers from the node, so Signing=0 is listed and just the unknown
        // state is left out.
        if (node.Signing != TriUnknown)
            facts.push_back("Signing=" + std::to_string(node.Signing));
        if (node.Whitelisting != TriUnknown)
            facts.push_back("Whitelisting=" + std::to_string(node.Whitelisting));
        // Belongs to the core, not to node 5, but is listed here so that one text covers every
        // effect.
        if (Core.GatewayReady)
            facts.push_back("GatewayReady");
        std::string text;
        for (const auto& fact : facts)
            text += (text.empty() ? "" : " ") + fact;
        return text;
    }
};

TEST_P(InternalMessage, UpdatesNodeAndRepliesAfterTheReceivedEvent) {
    const TInternalCase& internal = GetParam();
    // The switches have to be set before Feed, which handles the message and its reply in one go.
    Core.AutoID = internal.AutoID;
    Core.MetricSystem = internal.MetricSystem;
    Core.UTCTime = internal.UTCTime;
    for (int id = 1; id <= internal.RegisteredUpTo; ++id) {
        // Node 5 exists from the constructor and must not be added a second time.
        if (!Core.FindNode(uint8_t(id)))
            Core.AddNode(uint8_t(id));
    }

    // Puts the expected list together in the order of handling: the logged line, the events of the
    // message, then the replies.
    std::vector<std::string> expected{"1 RX: " + internal.Line};
    expected.insert(expected.end(), internal.Events.begin(), internal.Events.end());
    expected.insert(expected.end(), internal.Replies.begin(), internal.Replies.end());
    // The newline completes the message. The whole list is compared, so an extra event or a reply
    // that comes too early fails as well.
    EXPECT_EQ(Feed(internal.Line + "\n"), expected);
    EXPECT_EQ(State(), internal.State);
    // None of these messages may set off a trigger.
    EXPECT_EQ(Core.Triggers.size(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Types, InternalMessage, testing::ValuesIn(InternalCases),
                         [](const testing::TestParamInfo<TInternalCase>& info) { return info.param.Name; });

using LogMessageTelegram = CoreTest;

TEST_F(LogMessageTelegram, DecodedRecordTravelsWithTheReceivedEvent) {
    std::vector<std::string> seen;
    // Reads the record while the event is being delivered, as the telegram belongs to the event
    // and is gone once that is cleared.
    Core.OnEvent = [&] {
        if (Recorder.Event.Kind == ZM_RECEIVED) {
            // Null when the message is not a log message, as for the type 2 line below.
            const TZARLogTelegram* record = Recorder.Event.Telegram->LogTelegram.get();
            seen.push_back(record ? "Valid=" + std::to_string(record->Valid) + " Payload=" + record->Payload
                                  : "none");
        }
        // Clears every event, not just the received ones looked at above.
        Recorder.Event.Clear();
    };
    // The text after the last colon becomes the payload, here 0. The second line has no such form
    // and still carries a record, but with Valid=0 and an empty payload.
    Feed("0;255;3;0;9;read: 1-1-0 s=255,c=3,t=6,pt=1,l=1,sg=0:0\n");
    Feed("0;255;3;0;9;Gateway started\n");
    Feed("0;255;3;0;2;2.3.2\n");
    EXPECT_EQ(seen, (std::vector<std::string>{"Valid=1 Payload=0", "Valid=0 Payload=", "none"}));
}

} // namespace
