/*
 * Queues outgoing messages and passes them to the consumer of ZM_TRANSMIT, which does the actual
 * write. QueueMessage stores an entry as due or held, ReleaseHeldMessages turns held into due, and
 * FlushQueue sends what is due. The outcome of a write comes back through TransmitWritten. The
 * node commands at the end build on this, and a battery node gets them once it is next heard from.
 */
#include "core/uTypeTables.h"
#include "core/uZarnetCore.h"
#include "model/uTextFormat.h"

#include <utility>

namespace {

// Trigger mode that resolves to the node's default when the message is entered.
constexpr int NodeDefaultTrigger = 4;
constexpr int32_t TriggerDue = 0;
// A held entry stays in the queue until ReleaseHeldMessages sets it to TriggerDue.
constexpr int32_t TriggerHeld = 1;

} // namespace

// Only stores the message; nothing is sent before the next FlushQueue. Node and sensor are kept as
// plain pointers, so whoever deletes one has to remove its messages from the queue first.
void TZarnet::QueueMessage(int mode, TNode* node, TSensor* sensor, uint8_t command, bool ack, uint8_t type,
                           const std::string& payload) {
    auto message = std::make_unique<TZARTelegram>();
    message->Node = node;
    message->Sensor = sensor;
    message->Command = command;
    message->Ack = ack;
    message->MsgType = type;
    // Stream payloads come in as raw bytes and travel as hex text, so 2 bytes become 4 characters.
    message->Payload = command == C_STREAM ? HexEncode(payload) : payload;

    auto entry = std::make_unique<TSendMessageTrigger>();
    entry->Message = std::move(message);
    // Mode 4 gives 1 (held) for a battery node and 0 (due) for another node or for none; other
    // modes are stored as given.
    if (mode == NodeDefaultTrigger)
        entry->Trigger = node && node->Battery ? TriggerHeld : TriggerDue;
    else
        entry->Trigger = mode;
    const bool held = entry->Trigger == TriggerHeld;
    Triggers.push_back(std::move(entry));
    if (held)
        PostLog("INFO",
                FormatPattern("Node trigger set, node=%d, trigger=%d", node ? node->ID : 0, TriggerHeld));
}

// With A due, B held and C due, A and C are sent in that order and B stays. The index does not
// move after an erase, since the next entry has slid into its place, and the size is read anew
// each round because the consumer may change the queue during a send.
void TZarnet::FlushQueue() {
    for (size_t i = 0; i < Triggers.size();) {
        if (Triggers[i]->Trigger != TriggerDue) {
            ++i;
            continue;
        }
        // Out of the queue first: whatever the consumer does meanwhile, the message stays alive.
        std::unique_ptr<TSendMessageTrigger> entry = std::move(Triggers[i]);
        Triggers.erase(Triggers.begin() + static_cast<std::ptrdiff_t>(i));
        SendTelegram(*entry->Message);
    }
}

// Only marks the entries; the caller has to flush the queue to send them.
void TZarnet::ReleaseHeldMessages(const TNode* node) {
    if (!node)
        return;
    for (const auto& entry : Triggers) {
        if (entry->Trigger == TriggerHeld && entry->Message->Node == node) {
            PostLog("INFO", FormatPattern("Retained message triggered for release, node=%d", node->ID));
            entry->Trigger = TriggerDue;
        }
    }
}

// ZM_TRANSMITTED is posted whether or not the write succeeded, and MsgCounter goes up either way;
// only TxCount depends on the outcome. A missing node or sensor is sent as 0.
void TZarnet::SendTelegram(TZARTelegram& telegram) {
    telegram.MsgID = ++MsgCounter;
    const bool written =
        SendRaw(telegram.Node ? telegram.Node->ID : 0, telegram.Sensor ? telegram.Sensor->ID : 0,
                telegram.Command, telegram.Ack, telegram.MsgType, telegram.Payload);
    // What RX only held back still counts, as the switch changes nothing but the write.
    if (written || RXOnly)
        ++TxCount;
    PostTelegramEvent(ZM_TRANSMITTED, telegram);
}

bool TZarnet::SendRaw(int nodeID, int childID, int command, bool ack, int type, const std::string& payload) {
    if (!HasConsumer())
        return true;
    Event->Text = FormatLine(nodeID, childID, command, ack, type, payload);
    // A line the consumer sends while it handles this one tells its own outcome, not this one's.
    const bool outer = std::exchange(TransmitWritten, true);
    Post(ZM_TRANSMIT);
    // Reads this line's outcome and puts back that of the line around it in one step.
    return std::exchange(TransmitWritten, outer);
}

// ---- node commands

void TZarnet::QueueCommand(TNode* node, uint8_t type, const std::string& payload) {
    // A battery node's command is held, so the flush passes over it; for other nodes it is sent
    // before this returns.
    QueueMessage(NodeDefaultTrigger, node, nullptr, C_INTERNAL, false, type, payload);
    FlushQueue();
}

void TZarnet::RebootNode(TNode* node, bool bootloaderCommands) {
    if (!node)
        return;
    // Takes the queued messages for the sensors along, while those for the node itself stay.
    ClearSensors(node);
    node->BootloaderCommandsPending = bootloaderCommands;
    // Queued before the reset, so a battery node's reboot waits for it to wake.
    QueueCommand(node, I_REBOOT, "0");
    node->ResetState();
}

void TZarnet::RequestPresentation(TNode* node) {
    if (!node)
        return;
    PostLog("INFO", FormatPattern("Request presentation from node %d", node->ID));
    QueueCommand(node, I_PRESENTATION, "0");
}

void TZarnet::SetRegistration(TNode* node, bool value) {
    if (!node)
        return;
    PostLog("INFO", FormatPattern("Set node %d registration=%s", node->ID, value ? "true" : "false"));
    QueueCommand(node, I_REGISTRATION_RESPONSE, value ? "1" : "0");
}

void TZarnet::RequestDebugInfo(TNode* node, const std::string& request) {
    if (!node)
        return;
    std::string text = FormatPattern("Request Debug message from node %d: ", node->ID);
    // Appended and not formatted in, so a percent sign in the request stays plain text.
    text += request;
    PostLog("INFO", text);
    QueueCommand(node, I_DEBUG, request);
}

void TZarnet::RequestHeartbeat(TNode* node) {
    if (!node)
        return;
    PostLog("INFO", FormatPattern("Request heartbeat from node %d", node->ID));
    QueueCommand(node, I_HEARTBEAT_REQUEST, "");
}

void TZarnet::ClearRoutingTable(TNode* node) {
    if (!node)
        return;
    QueueCommand(node, I_CHILDREN, "C");
}

// Goes past the queue to ID 255, so it needs no node record, raises neither MsgCounter nor TxCount
// and posts no ZM_TRANSMITTED. HandleInternal takes the parent links from the answers.
void TZarnet::Discover() {
    SendRaw(255, 255, C_INTERNAL, false, I_DISCOVER_REQUEST, "0");
}
