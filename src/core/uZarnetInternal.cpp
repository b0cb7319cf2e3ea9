/*
 * Acts on internal messages by their type: it updates the node, logs, or queues an answer. Answers
 * go through Reply into the send queue and leave with the flush that ends ProcessTelegram. ID
 * requests depend on IDsKnown: while it is false one request is remembered, and SetIDsInUseKnown
 * answers it later from outside the receive path, so it flushes the queue itself.
 */
#include "core/uTypeTables.h"
#include "core/uZarnetCore.h"
#include "model/uTextFormat.h"

#include <utility>

namespace {

std::string RequirementText(const TNode& node, bool required, const char* what) {
    return FormatPattern(required ? "Node %d requires %s" : "Node %d does not require %s", node.ID, what);
}

} // namespace

// Called for telegrams that parsed without an error flag; the node has to be set. Types without a
// case change nothing here and still reach the consumer as ZM_RECEIVED.
void TZarnet::HandleInternal(TZARTelegram& telegram) {
    TNode& node = *telegram.Node;
    const std::string& payload = telegram.Payload;
    switch (telegram.MsgType) {
    // A payload that is not a valid number leaves the last known level in place.
    case I_BATTERY_LEVEL:
        if (const auto level = ReadByteField(payload))
            node.BatteryLevel = *level;
        break;
    case I_TIME:
        ReplyTime(telegram);
        break;
    case I_VERSION:
    case I_SKETCH_VERSION:
        node.Version = payload;
        PostTelegramEvent(ZM_NODE_CHANGED, telegram);
        break;
    case I_ID_REQUEST:
        if (AutoID && AnswerRequests)
            ReplyID(telegram);
        break;
    case I_CONFIG:
        ReplyConfig(telegram);
        break;
    // The decoded record belongs to the telegram, so the consumer of ZM_RECEIVED can read it;
    // ReturnTelegram takes it back afterwards.
    case I_LOG_MESSAGE:
        telegram.LogTelegram = TakeLogTelegram();
        ParseLogMessage(*telegram.LogTelegram, payload);
        break;
    // The arrival of a sketch name is taken as the sign that the node has just started, hence the
    // new LastReboot.
    case I_SKETCH_NAME:
        node.Sketch = payload;
        node.LastReboot = Now();
        PostTelegramEvent(ZM_NODE_CHANGED, telegram);
        break;
    case I_GATEWAY_READY:
        GatewayReady = true;
        break;
    case I_SIGNING_PRESENTATION:
        HandleSigningPresentation(node, payload);
        break;
    case I_NONCE_REQUEST:
        PostLog("SIGNING", FormatPattern("Node %d requests NONCE", node.ID));
        break;
    case I_NONCE_RESPONSE:
        PostLog("SIGNING", "Received NONCE=" + payload + FormatPattern(" from Node %d", node.ID));
        break;
    case I_DISCOVER_RESPONSE:
        if (const auto parentID = ReadByteField(payload)) {
            SetParent(&node, *parentID);
            PostTelegramEvent(ZM_NODE_CHANGED, telegram);
        }
        break;
    case I_HEARTBEAT_RESPONSE:
        if (const auto heartbeat = ReadInt32(payload))
            node.LastHeartbeat = *heartbeat;
        break;
    default:
        break;
    }
}

// Mode 0 makes the answer due at once, even for a battery node: it has just sent a message, so it
// is listening now.
void TZarnet::Reply(const TZARTelegram& telegram, uint8_t type, const std::string& payload) {
    QueueMessage(0, telegram.Node, telegram.Sensor, C_INTERNAL, false, type, payload);
}

// Handing out an ID that a node of the network has, but the registry does not know yet, would
// give two nodes one ID: while the IDs in use are still being learnt, the request waits.
void TZarnet::ReplyID(const TZARTelegram& telegram) {
    if (IDsKnown) {
        Reply(telegram, I_ID_RESPONSE, std::to_string(NextFreeID()));
        return;
    }
    if (!WaitingIDRequest)
        PostLog("INFO", "ID request waits until the node IDs in use are known");
    // Kept as IDs and not as pointers, because the node may be deleted while the request waits. A
    // later request replaces an earlier one, so at most one is answered; the log line is written
    // for the first only.
    WaitingIDRequest = {telegram.Node->ID, telegram.Sensor ? telegram.Sensor->ID : uint8_t{0}};
}

void TZarnet::SetIDsInUseKnown(bool known) {
    IDsKnown = known;
    if (!known || !WaitingIDRequest)
        return;
    // The request is taken out before anything else, so it is answered at most once and is also
    // gone when the checks below give it up.
    const auto [nodeID, childID] = *std::exchange(WaitingIDRequest, std::nullopt);
    TNode* node = FindNode(nodeID);
    TSensor* sensor = node ? node->FindSensor(childID) : nullptr;
    // Deleted meanwhile, or no longer to be answered: the node asks again.
    if (!sensor || !AutoID || !AnswerRequests)
        return;
    QueueMessage(0, node, sensor, C_INTERNAL, false, I_ID_RESPONSE, std::to_string(NextFreeID()));
    FlushQueue();
}

// At 14:00 local time, two hours ahead of UTC, the node gets the seconds of 14:00 without UTCTime
// and those of 12:00 with it.
void TZarnet::ReplyTime(const TZARTelegram& telegram) {
    if (!AnswerRequests)
        return;
    // Without UTCTime the node wants its wall clock, so local time is counted as though it were UTC.
    const long long seconds = UnixSeconds(UTCTime ? NowUTC() : Now());
    PostLog("INFO", "Reply time request");
    Reply(telegram, I_TIME, std::to_string(seconds));
}

// The request carries the ID of the node's parent, so the parent is updated even when
// AnswerRequests is off. Without a readable ID there is neither an update nor an answer. An empty
// answer means that the metric system is off.
void TZarnet::ReplyConfig(const TZARTelegram& telegram) {
    const auto parentID = ReadByteField(telegram.Payload);
    if (!parentID) {
        PostLog("ERROR", "Node id");
        return;
    }
    SetParent(telegram.Node, *parentID);
    if (AnswerRequests)
        Reply(telegram, I_CONFIG, MetricSystem ? "M" : "");
}

// The payload is two raw bytes, a version and a set of flags; any other length is ignored. Flags
// of 3 require both signing and whitelisting, 2 whitelisting alone. The casts keep a byte above
// 127 from turning negative.
void TZarnet::HandleSigningPresentation(TNode& node, const std::string& payload) {
    if (payload.size() != 2)
        return;
    const auto version = static_cast<unsigned char>(payload[0]);
    const auto flags = static_cast<unsigned char>(payload[1]);
    const bool signing = (flags & 1) != 0;
    const bool whitelisting = (flags & 2) != 0;
    PostLog("SIGNING", FormatPattern("Signing presentation version=%d", version));
    PostLog("SIGNING", RequirementText(node, signing, "signing"));
    node.Signing = signing ? 1 : 0;
    PostLog("SIGNING", RequirementText(node, whitelisting, "whitelisting"));
    node.Whitelisting = whitelisting ? 1 : 0;
    PostLog("SIGNING", "ZARController is not signing");
}

// A parent that is not known yet is added, so a child may report before its parent does. AddNode
// cannot fail here, as FindNode has just shown the ID to be free. ZM_NODE_ADDED comes before
// ZM_PARENT_CHANGED, so the consumer knows the parent before it is told of the link.
void TZarnet::SetParent(TNode* node, uint8_t parentID) {
    if (!node)
        return;
    node->Parent = FindNode(parentID);
    if (!node->Parent) {
        node->Parent = AddNode(parentID);
        PostNodeAdded(node->Parent);
    }
    PostNodeEvent(ZM_PARENT_CHANGED, node);
}
