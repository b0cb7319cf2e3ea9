/*
 * Carries traffic between one controller and the simulated nodes: incoming text is collected into
 * lines, parsed, and then answered here, broadcast or forwarded to one node, while what the nodes
 * transmit leaves as lines through OnLine. Deliveries and the reboot pause wait on the gateway's
 * own scheduler, so they happen only as AdvanceTo moves time on. Until ControllerConnected is
 * called for the first time the network is off and Transmit drops what it is given. A node's
 * parent decides its route, and with it the latency and whether a silent repeater cuts it off.
 */
#include "uSimGateway.h"

#include "core/uTypeTables.h"

#include <algorithm>

namespace {

constexpr const char* GatewayVersion = "2.0";
// Counted in bytes; a longer line is cut here and gets three dots, so at most 63 characters are
// shown.
constexpr size_t MaxNotedLine = 60;

// A controller line as the console may show it: printable, short.
std::string Printable(const std::string& line) {
    std::string text;
    for (const char c : line.substr(0, MaxNotedLine))
        text += (static_cast<unsigned char>(c) < 32 || static_cast<unsigned char>(c) > 126) ? '?' : c;
    return line.size() > MaxNotedLine ? text + "..." : text;
}

} // namespace

// Each node gets a reference to this gateway while it is still being built; the scheduler and the
// random generator are members and exist before this body runs.
TSimGateway::TSimGateway(const TSimNetworkPlan& plan, TSimGatewayOptions options)
    : FOptions(options), FRandom(options.Seed) {
    for (const auto& node : plan.Nodes) {
        FNodes.push_back(std::make_unique<TSimNode>(node, *this));
        FAnySilence = FAnySilence || node.Silence.has_value();
    }
}

TSimGateway::~TSimGateway() = default;

// The longer wait wins: with a floor of 2000, a wait of 500 becomes 2000 and one of 5000 stays as
// it is.
TSimTime TSimGateway::ReplyTimeout(TSimTime simulated) const {
    return std::max(simulated, FOptions.ReplyFloor);
}

void TSimGateway::Note(const std::string& text) {
    if (OnNote)
        OnNote(text);
}

void TSimGateway::Emit(const TSimMessage& message) {
    if (OnLine)
        OnLine(message.Line());
}

// Log text goes to the controller as a line from node 0, whereas Note goes to the console.
void TSimGateway::Log(const std::string& text) {
    Emit({0, 255, C_INTERNAL, false, I_LOG_MESSAGE, text});
}

void TSimGateway::ControllerConnected() {
    if (FOn) {
        Emit({0, 255, C_INTERNAL, false, I_GATEWAY_READY, "Gateway ready"});
        return;
    }
    // Must be set before the nodes are powered, because Transmit drops whatever they send while it
    // is false.
    FOn = true;
    StartUp();
    for (const auto& node : FNodes)
        node->PowerOn();
}

void TSimGateway::StartUp() {
    Log(std::string("Zarnet gateway ") + GatewayVersion + " starting");
    Log("Radio ready");
    Emit({0, 255, C_INTERNAL, false, I_GATEWAY_READY, "Gateway ready"});
}

TSimNode* TSimGateway::FindNode(uint8_t id) const {
    for (const auto& node : FNodes)
        if (node->ID() == id)
            return node.get();
    return nullptr;
}

// Null means a direct link. That also covers a parent that is not in the network or does not
// repeat.
const TSimNode* TSimGateway::Relay(const TSimNode& node) const {
    if (node.Parent() == 0 || node.Parent() == node.ID())
        return nullptr;
    const TSimNode* parent = FindNode(node.Parent());
    return parent && parent->Repeater() ? parent : nullptr;
}

bool TSimGateway::InReach(const TSimNode& node) const {
    if (!FAnySilence)
        return true;
    // Bounded, since a bootloader command may have routed two repeaters through each other.
    const TSimNode* hop = &node;
    // The walk begins with the node itself and checks at most one hop more than there are nodes,
    // so a loop between two repeaters in a network of nine ends after ten checks.
    for (size_t hops = 0; hop && hops <= FNodes.size(); ++hops, hop = Relay(*hop))
        if (hop->Silent())
            return false;
    return true;
}

// Draws 4 to 15 ms from the generator that nodes also use through Random, so one more draw shifts
// all later random values of a seeded run.
TSimTime TSimGateway::Latency() {
    return std::uniform_int_distribution<TSimTime>(4, 15)(FRandom);
}

void TSimGateway::Transmit(const TSimNode& from, const TSimMessage& message) {
    if (!FOn || !InReach(from))
        return;
    if (FOptions.DebugLog) {
        const TSimNode* relay = Relay(from);
        Log(TraceRead(message, relay ? relay->ID() : from.ID()));
    }
    Emit(message);
}

void TSimGateway::Receive(const std::string& data) {
    // Data may be cut anywhere: a line that arrives in two pieces waits in FInput until its line
    // feed comes.
    FInput += data;
    size_t start = 0;
    for (size_t end; (end = FInput.find('\n', start)) != std::string::npos; start = end + 1) {
        std::string line = FInput.substr(start, end - start);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        HandleLine(line);
    }
    FInput.erase(0, start);
    // Checked after the complete lines are taken out, so a large batch of whole lines is never
    // dropped for its size.
    if (FInput.size() > MaxPendingBytes) {
        Note("dropped " + std::to_string(FInput.size()) + " bytes from the controller without a line feed");
        FInput.clear();
    }
}

void TSimGateway::HandleLine(const std::string& line) {
    if (line.empty())
        return;
    const auto message = ParseControllerLine(line);
    if (!message) {
        // a controller that sends nothing but noise must not flood the console
        if (++FIgnoredLines <= 10 || FIgnoredLines % 1000 == 0)
            Note("ignored a line from the controller (" + std::to_string(FIgnoredLines) +
                 " so far): " + Printable(line));
        return;
    }
    if (message->Node == 0)
        HandleOwn(*message);
    else if (message->Node == 255)
        Broadcast(*message);
    else
        Forward(*message);
}

void TSimGateway::HandleOwn(const TSimMessage& message) {
    if (message.Command != C_INTERNAL)
        return;
    switch (message.Type) {
    case I_VERSION:
        Emit({0, 255, C_INTERNAL, false, I_VERSION, GatewayVersion});
        break;
    case I_HEARTBEAT_REQUEST:
        Emit({0, 255, C_INTERNAL, false, I_HEARTBEAT_RESPONSE, std::to_string(++FHeartbeats)});
        break;
    case I_PRESENTATION:
        Emit({0, 255, C_PRESENTATION, false, S_ARDUINO_REPEATER_NODE, GatewayVersion});
        break;
    case I_REBOOT:
        Note("the gateway reboots");
        // Only the greeting is repeated, one simulated second later; FOn and the nodes stay as
        // they are.
        FScheduler.After(1000, [this] { StartUp(); });
        break;
    default:
        break;
    }
}

void TSimGateway::DeliverLater(TSimNode* target, const TSimMessage& message, TSimTime latency) {
    // Counts the message until its delivery runs. The message is copied into the closure because
    // the caller's reference is gone by then, while the target stays valid since FNodes is filled
    // only in the constructor.
    ++FInFlight;
    FScheduler.After(latency, [this, target, message] {
        --FInFlight;
        target->Deliver(message);
    });
}

void TSimGateway::Broadcast(const TSimMessage& message) {
    // Decided once for the whole broadcast, so it goes to every listening node or to none, and the
    // count may pass the limit: from 255 with nine listeners it reaches 264.
    const bool sent = FInFlight < MaxInFlight;
    if (FOptions.DebugLog)
        Log(TraceSend(message, 255, sent));
    for (const auto& node : FNodes)
        if (sent && node->Listening())
            DeliverLater(node.get(), message, Latency());
}

// Battery nodes that sleep miss what is sent to them: the radio reports the failure.
void TSimGateway::Forward(const TSimMessage& message) {
    TSimNode* target = FindNode(message.Node);
    const TSimNode* relay = target ? Relay(*target) : nullptr;
    const bool delivered = target && target->Listening() && InReach(*target) &&
                           (!relay || relay->Powered()) && FInFlight < MaxInFlight;
    // Logged before the early return, so a message for an unknown or sleeping node still shows up
    // as failed.
    if (FOptions.DebugLog)
        Log(TraceSend(message, relay ? relay->ID() : message.Node, delivered));
    if (!delivered)
        return;
    // Two hops take two draws, 8 to 30 ms together.
    DeliverLater(target, message, relay ? Latency() + Latency() : Latency());
}
