/*
 * Gives the replay its general options and the directives that act on nodes, sensors, the message
 * queue, the relay and the clock. Register hands the replay a table of closures: the options
 * mostly write into Settings or flags of the replay, while the directives act on the live core
 * when they are run. Handlers answer with a string, empty for success, and read their arguments as
 * a chain in which the first error skips the steps after it, so the core is asked to act only once
 * the arguments have passed.
 */
#include "uReplayCore.h"

#include "model/uTextFormat.h"

#include <charconv>
#include <cmath>

namespace {

// Upper limit for --chunk: 16 MiB, that is 16,777,216 bytes.
constexpr long long MaxChunk = 16 * 1024 * 1024;

std::string SetSwitch(const std::string& value, bool& target) {
    return TReplay::ReadSwitch(value, target);
}

// In the text of !relay, "\n" stands for a line feed and "\\" for a backslash.
std::string Unescape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    // Goes left to right and takes both characters of a pair at once, so a backslash that was
    // itself escaped cannot start another pair: two backslashes and an n give one backslash and
    // the letter n, not a line feed. A backslash at the very end, or before any other character,
    // is kept as it is.
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size() && (text[i + 1] == 'n' || text[i + 1] == '\\')) {
            out += text[i + 1] == 'n' ? '\n' : '\\';
            ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

// A directive that names one node and hands it to a core command.
TReplayDirective NodeCommand(TReplay& replay, std::string name,
                             std::function<void(TZarnet&, TNode*)> command) {
    // The closure keeps its own copy of command but only a reference to replay, which must outlive
    // it. The 1 is the argument count and has to cover each index the closure reads, as Arg throws
    // when an index is out of range.
    return {std::move(name), "N", 1, false, [&replay, command](const TDirectiveLine& line) {
                TNode* node = nullptr;
                std::string error = replay.ReadNode(line.Arg(0), node);
                if (error.empty())
                    command(replay.Core, node);
                return error;
            }};
}

// A directive that names a node and a child ID; command returns what is wrong, or "".
TReplayDirective SensorCommand(TReplay& replay, std::string name,
                               std::function<std::string(TZarnet&, TNode&, uint8_t)> command) {
    // The child is passed on as a number, not as a sensor, since add-sensor names one that need
    // not exist yet; delete-sensor does its own lookup.
    return {std::move(name), "N S", 2, false, [&replay, command](const TDirectiveLine& line) {
                TNode* node = nullptr;
                uint8_t child = 0;
                std::string error = replay.ReadNode(line.Arg(0), node);
                if (error.empty())
                    error = TReplay::ReadByte(line.Arg(1), "sensor ID", child);
                if (error.empty())
                    error = command(replay.Core, *node, child);
                return error;
            }};
}

// Queues one message built from the directive. With the arguments "0 5 2 1 0 2 21.5" the mode is
// 0, the node 5, the child 2, the command 1, the ack off and the type 2; Rest(6) yields the
// payload "21.5", which may itself contain blanks.
std::string Queue(TReplay& replay, const TDirectiveLine& line) {
    uint8_t mode = 0, command = 0, ack = 0, type = 0, child = 0;
    TNode* node = nullptr;
    std::string error = TReplay::ReadByte(line.Arg(0), "MODE", mode);
    if (error.empty() && mode != 0 && mode != 1 && mode != 4)
        error = FormatPattern("MODE must be 0, 1 or 4, not %d", mode);
    if (error.empty())
        error = replay.ReadNode(line.Arg(1), node);
    // A "-" means no sensor at all and differs from "0", which names child 0.
    const bool noSensor = line.Arg(2) == "-";
    if (error.empty() && !noSensor)
        error = TReplay::ReadByte(line.Arg(2), "sensor ID", child);
    if (error.empty())
        error = TReplay::ReadByte(line.Arg(3), "COMMAND", command);
    if (error.empty())
        error = TReplay::ReadByte(line.Arg(4), "ACK", ack);
    if (error.empty())
        error = TReplay::ReadByte(line.Arg(5), "TYPE", type);
    if (!error.empty())
        return error;
    // Comes after the last check because AddSensor can change the node: a line with a bad TYPE
    // must not leave a new sensor behind.
    TSensor* sensor = noSensor ? nullptr : node->AddSensor(child);
    // ACK is read as a byte and anything above 0 turns it on, so 2 acts like 1.
    replay.Core.QueueMessage(mode, node, sensor, command, ack > 0, type, std::string(line.Rest(6)));
    replay.Core.FlushQueue();
    return {};
}

std::string Advance(const TDirectiveLine& line) {
    const std::string_view text = line.Arg(0);
    double seconds = 0;
    const auto [end, result] = std::from_chars(text.data(), text.data() + text.size(), seconds);
    // The number has to fill the whole argument: from "1.5x" from_chars reads 1.5 and stops at the
    // x, which the comparison of end refuses. It also accepts "inf" and "nan", which isfinite
    // keeps away from the clock. A negative number passes and turns the clock back.
    if (result != std::errc() || end != text.data() + text.size() || !std::isfinite(seconds))
        return "SECONDS must be a number, not \"" + std::string(text) + "\"";
    if (!ClockFixed())
        return "the clock runs free; fix it with --now";
    // Beyond these days no date-time converts to a date or a second count.
    constexpr TDateTime FirstDay = -693593, LastDay = 2958465;
    // TDateTime counts in days, so 43200 seconds add 0.5. The result is checked before the clock
    // is moved, and a refused step leaves the clock where it was. AdvanceClock itself takes
    // seconds, not days.
    const TDateTime after = Now() + seconds / 86400;
    if (after < FirstDay || after > LastDay)
        return "SECONDS must keep the clock between the years 1 and 9999";
    AdvanceClock(seconds);
    return {};
}

} // namespace

void TCoreReplay::Register(TReplay& replay) {
    // Closures that capture these two references refer to the objects behind them, not to the
    // local names, so they stay usable after Register has returned, for as long as replay lives.
    TZarnet& core = replay.Core;
    TAppSettings& settings = replay.Settings;
    replay.AddOption(
        {"--autoid", "0|1", [&settings](const std::string& v) { return SetSwitch(v, settings.AutoID); }});
    replay.AddOption({"--metric", "0|1",
                      [&settings](const std::string& v) { return SetSwitch(v, settings.MetricSystem); }});
    replay.AddOption(
        {"--utc", "0|1", [&settings](const std::string& v) { return SetSwitch(v, settings.UTCTime); }});
    // Fixes the clock directly in the handler instead of leaving a value in Settings. The advance
    // directive refuses to work while the clock is not fixed.
    replay.AddOption({"--now", "YYYY-MM-DDTHH:MM:SS[.mmm]", [](const std::string& v) {
                          const auto now = ParseDateTime(v);
                          if (!now)
                              return "expected YYYY-MM-DDTHH:MM:SS[.mmm], not \"" + v + "\"";
                          // While fixed, UTC is taken as equal to local time.
                          FixClock(TFixedTime{*now, *now});
                          return std::string();
                      }});
    replay.AddOption({"--chunk", "N", [&replay](const std::string& v) {
                          return ReadCountArgument(v, MaxChunk, "bytes", replay.Chunk);
                      }});
    replay.AddOption(FlagOption("--dump", replay.DumpAtEnd));
    replay.AddOption(FlagOption("--quiet", replay.Quiet));

    // A plain reboot passes false here; the bootloader directives in uReplayFirmware.cpp pass
    // true.
    replay.AddDirective(NodeCommand(replay, "reboot", [](TZarnet& c, TNode* n) { c.RebootNode(n, false); }));
    replay.AddDirective(
        NodeCommand(replay, "presentation", [](TZarnet& c, TNode* n) { c.RequestPresentation(n); }));
    replay.AddDirective(
        NodeCommand(replay, "heartbeat", [](TZarnet& c, TNode* n) { c.RequestHeartbeat(n); }));
    replay.AddDirective(
        NodeCommand(replay, "clearrouting", [](TZarnet& c, TNode* n) { c.ClearRoutingTable(n); }));
    replay.AddDirective({"registration", "N 0|1", 2, false, [&replay](const TDirectiveLine& line) {
                             TNode* node = nullptr;
                             bool value = false;
                             std::string error = replay.ReadNode(line.Arg(0), node);
                             if (error.empty())
                                 error = TReplay::ReadSwitch(line.Arg(1), value);
                             if (error.empty())
                                 replay.Core.SetRegistration(node, value);
                             return error;
                         }});
    // LETTER goes to the core as written; neither its length nor its value is checked here.
    replay.AddDirective({"debug", "N LETTER", 2, false, [&replay](const TDirectiveLine& line) {
                             TNode* node = nullptr;
                             std::string error = replay.ReadNode(line.Arg(0), node);
                             if (error.empty())
                                 replay.Core.RequestDebugInfo(node, std::string(line.Arg(1)));
                             return error;
                         }});
    replay.AddDirective({"discover", "", 0, false, [&core](const TDirectiveLine&) {
                             core.Discover();
                             return std::string();
                         }});
    // The 6 must agree with Queue, which reads Arg(0) to Arg(5) and takes the payload from
    // Rest(6).
    replay.AddDirective({"queue", "MODE N S|- COMMAND ACK TYPE [PAYLOAD]", 6, true,
                         [&replay](const TDirectiveLine& line) { return Queue(replay, line); }});
    replay.AddDirective({"battery", "N 0|1", 2, false, [&replay](const TDirectiveLine& line) {
                             TNode* node = nullptr;
                             std::string error = replay.ReadNode(line.Arg(0), node);
                             // ReadSwitch writes straight into the node's field, so it may run
                             // only after ReadNode has supplied a node.
                             if (error.empty())
                                 error = TReplay::ReadSwitch(line.Arg(1), node->Battery);
                             return error;
                         }});
    replay.AddDirective({"add-node", "N", 1, false, [&core](const TDirectiveLine& line) {
                             // Reads a bare number instead of using ReadNode, because the node is
                             // not expected to exist yet.
                             uint8_t id = 0;
                             std::string error = TReplay::ReadByte(line.Arg(0), "node ID", id);
                             if (error.empty())
                                 core.AddNode(id); // a taken ID is reported by the core
                             return error;
                         }});
    replay.AddDirective({"delete-node", "N", 1, false, [&replay](const TDirectiveLine& line) {
                             TNode* node = nullptr;
                             std::string error = replay.ReadNode(line.Arg(0), node);
                             // The test of error has to come first: after a failed ReadNode there
                             // is no node whose Deletable could be read.
                             if (error.empty() && !node->Deletable)
                                 error = FormatPattern("node %d cannot be deleted", node->ID);
                             if (error.empty())
                                 replay.Core.DeleteNode(node);
                             return error;
                         }});
    replay.AddDirective(SensorCommand(replay, "add-sensor", [](TZarnet&, TNode& node, uint8_t child) {
        node.AddSensor(child);
        return std::string();
    }));
    replay.AddDirective(SensorCommand(replay, "delete-sensor", [](TZarnet& core, TNode& node, uint8_t child) {
        // The result of DeleteSensor alone decides between success and the error text below.
        if (core.DeleteSensor(&node, node.FindSensor(child)))
            return std::string();
        return FormatPattern("node %d has no sensor %d", node.ID, child);
    }));
    replay.AddDirective({"relay-client", "0|1", 1, false, [&replay](const TDirectiveLine& line) {
                             return TReplay::ReadSwitch(line.Arg(0), replay.Relay.ClientConnected);
                         }});
    // Takes no separate arguments, so Rest(0) is the whole text after the name with its inner
    // blanks kept. A directive fills a single line, which is why line feeds have to be written as
    // escapes.
    replay.AddDirective({"relay", "TEXT", 0, true, [&replay](const TDirectiveLine& line) {
                             replay.Relay.Deliver(Unescape(line.Rest(0)));
                             return std::string();
                         }});
    // A plain function is enough, as the clock is reached through free functions and not through
    // the replay.
    replay.AddDirective({"advance", "SECONDS", 1, false, Advance});
    replay.AddDirective({"dump", "", 0, false, [&replay](const TDirectiveLine&) {
                             replay.PrintDump();
                             return std::string();
                         }});
}
