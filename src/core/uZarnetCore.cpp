/*
 * Cuts the data of the gateway links and of the relay client into lines, parses them into
 * telegrams and keeps the registry of nodes. A gateway line is logged, copied to the relay client,
 * parsed, handled by its command, posted as ZM_RECEIVED, and then the send queue is flushed. A
 * relay line is posted and parsed but starts no handler and no flush. Everything is reported
 * through one shared event record, so its fields are filled just before Post. Nodes owns the nodes
 * while NodeByID, the queued messages and the parent links hold plain pointers, which have to be
 * dropped before a node is destroyed.
 */
#include "core/uZarnetCore.h"

#include "core/uTypeTables.h"
#include "model/uTextFormat.h"

#include <algorithm>
#include <utility>

namespace {

// Lines shorter than this are noise from the gateway's start-up and are dropped unseen.
constexpr size_t ShortestLine = 10;

// Hands each complete line of buffer, without its line feed, to handleLine and keeps the rest.
// The lines are cut from a private copy, so data that arrives while one is handled cannot move
// the text under it; such data is kept after the rest.
template <class HandleLine> void CutLines(std::string& buffer, HandleLine handleLine) {
    // With "a\nb\nc" in the buffer, "a" and "b" are handled and "c" stays for the next piece of
    // data. The swap leaves buffer empty while the handlers run, so whatever it holds afterwards
    // arrived in the meantime.
    std::string pending;
    pending.swap(buffer);
    size_t start = 0;
    for (size_t lineFeed; (lineFeed = pending.find('\n', start)) != std::string::npos; start = lineFeed + 1)
        handleLine(std::string_view(pending).substr(start, lineFeed - start));
    pending.erase(0, start);
    pending.append(buffer);
    buffer.swap(pending);
}

} // namespace

// The pointers are only forgotten, not deleted: the record borrows its telegram, node and sensor.
void TZARMessage::Clear() {
    Kind = ZM_IDLE;
    Sender = nullptr;
    Category.clear();
    Text.clear();
    Telegram = nullptr;
    Node = nullptr;
    Sensor = nullptr;
}

// Any of the three links may be null. Each link is closed before its handlers are set. The serial
// and the TCP link share RxBuffer, and the handlers capture this, which is why the destructor has
// to take them off again.
TZarnet::TZarnet(TLinkComponent* serialPort, TLinkComponent* tcpPort, TRelayComponent* gwModePort)
    : SerialPort(serialPort), TCPPort(tcpPort), GWModePort(gwModePort) {
    const auto gatewayData = [this](const std::string& data) { AppendReceived(data); };
    for (TLinkComponent* link : {SerialPort, TCPPort}) {
        if (link) {
            link->Close();
            link->SetReceiveHandler(gatewayData);
            // Half a line left from an earlier stream must not be joined to the first line of a
            // new one, and that first line is whole, so the cut mark goes too.
            link->SetStreamStartHandler([this] {
                RxBuffer.clear();
                RxLineCut = false;
            });
        }
    }
    if (GWModePort) {
        GWModePort->Close();
        GWModePort->SetReceiveHandler([this](const std::string& data) { RelayReceive(data); });
        GWModePort->SetStreamStartHandler([this] {
            RelayBuffer.clear();
            RelayLineCut = false;
        });
    }
}

// The links are not owned here, so their handlers are emptied before the members they use are
// gone. The queued messages point at nodes and sensors and therefore go before the nodes.
TZarnet::~TZarnet() {
    for (TLinkComponent* link : {SerialPort, TCPPort, static_cast<TLinkComponent*>(GWModePort)}) {
        if (link) {
            link->SetReceiveHandler({});
            link->SetStreamStartHandler({});
        }
    }
    Triggers.clear();
    Nodes.clear();
}

// ---- event channel

void TZarnet::Post(int32_t kind) {
    // OnEvent runs before Post returns, so a caller has to fill the record's other fields
    // beforehand.
    if (!HasConsumer())
        return;
    Event->Kind = kind;
    OnEvent();
}

// Node and Sensor are left as they are, which lets ProcessTelegram attach a node to its error line
// by setting Event->Node first.
void TZarnet::PostLog(std::string_view category, std::string_view text) {
    if (!HasConsumer())
        return;
    Event->Category.assign(category);
    Event->Text.assign(text);
    Post(ZM_LOG);
}

void TZarnet::PostNodeEvent(int32_t kind, TNode* node, TSensor* sensor) {
    if (!HasConsumer())
        return;
    Event->Node = node;
    Event->Sensor = sensor;
    Post(kind);
}

void TZarnet::PostNodeAdded(TNode* node) {
    PostNodeEvent(ZM_NODE_ADDED, node);
}

void TZarnet::PostSensorAdded(TNode* node, TSensor* sensor) {
    PostNodeEvent(ZM_SENSOR_ADDED, node, sensor);
}

void TZarnet::PostTelegramEvent(int32_t kind, TZARTelegram& telegram) {
    if (!HasConsumer())
        return;
    Event->Telegram = &telegram;
    Post(kind);
}

void TZarnet::PostTextEvent(int32_t kind, std::string_view text) {
    if (!HasConsumer())
        return;
    Event->Text.assign(text);
    Post(kind);
}

// ---- receive path

void TZarnet::AppendReceived(std::string_view data) {
    // The text already buffered has no line feed left in it, so only a new one can complete a
    // line. The length check runs either way, as data without a line feed is what makes the buffer
    // grow.
    RxBuffer.append(data);
    if (data.find('\n') != std::string_view::npos)
        ProcessBuffer();
    DropOverlongBuffer(RxBuffer, RxLineCut, "gateway data");
}

void TZarnet::ProcessBuffer() {
    const TDateTime now = Now();
    // The first line after a dropped buffer is just the tail of the lost one. The exchange skips
    // it and resets the mark in one step, so the next line is handled again; the tail is not
    // reported a second time.
    CutLines(RxBuffer, [this, now](std::string_view line) {
        if (!std::exchange(RxLineCut, false) && !DropOverlongLine(line, "gateway data"))
            HandleGatewayLine(line, now);
    });
}

// A line of 9 characters leaves no trace, neither in the log nor at the relay client nor in
// RxCount; one of 10 is handled. The relay client gets the line before it is parsed, so it also
// sees lines that turn out to be faulty.
void TZarnet::HandleGatewayLine(std::string_view line, TDateTime now) {
    if (line.size() < ShortestLine)
        return;
    PostLog("RX", line);
    if (GWModePort && GWModePort->HasClient()) {
        RelayCopy.assign(line);
        RelayCopy += '\n';
        GWModePort->SendToClient(RelayCopy);
    }
    ProcessLine(line, now);
}

void TZarnet::ReportDropped(size_t bytes, const char* source) {
    // Counted first, so that the window shows the count with the line.
    ++ErrorCount;
    PostLog("ERROR", FormatPattern("Dropped %zu bytes of %s without a line feed", bytes, source));
}

// A link that never sends a line feed must not grow the buffer without end.
void TZarnet::DropOverlongBuffer(std::string& buffer, bool& lineCut, const char* source) {
    // Exactly 65536 bytes are still kept; one more drops them all and marks the line as cut, so
    // its tail is not taken for a line of its own.
    if (buffer.size() <= MaxPendingBytes)
        return;
    ReportDropped(buffer.size(), source);
    buffer.clear();
    lineCut = true;
}

// A line whose line feed came in the same piece as its overlong start is dropped all the same,
// so what becomes of it does not hang on how the link cut the data.
bool TZarnet::DropOverlongLine(std::string_view line, const char* source) {
    if (line.size() <= MaxPendingBytes)
        return false;
    ReportDropped(line.size(), source);
    return true;
}

// The relay client's data is a TCP stream: cut it into lines like the gateway's.
void TZarnet::RelayReceive(std::string_view data) {
    // Without a client there is nobody the data could belong to, so the start of a line is
    // forgotten rather than joined to what a later client sends.
    if (!GWModePort || !GWModePort->HasClient()) {
        RelayBuffer.clear();
        RelayLineCut = false;
        return;
    }
    RelayBuffer.append(data);
    const TDateTime now = Now();
    CutLines(RelayBuffer, [this, now](std::string_view line) {
        if (!std::exchange(RelayLineCut, false) && !DropOverlongLine(line, "relay data"))
            HandleRelayLine(line, now);
    });
    DropOverlongBuffer(RelayBuffer, RelayLineCut, "relay data");
}

void TZarnet::HandleRelayLine(std::string_view line, TDateTime now) {
    // An empty line carries nothing worth forwarding.
    if (line.empty())
        return;
    // Posted before parsing, so a line that does not parse still reaches the consumer;
    // ZM_TRANSMITTED follows only when no error flag is set.
    PostTextEvent(ZM_RELAY_INPUT, line);
    auto telegram = TakeTelegram();
    if (ParseTelegram(line, *telegram, now) == 0)
        PostTelegramEvent(ZM_TRANSMITTED, *telegram);
    ReturnTelegram(std::move(telegram));
}

void TZarnet::ProcessLine(std::string_view line) {
    ProcessLine(line, Now());
}

void TZarnet::ProcessLine(std::string_view line, TDateTime now) {
    ++RxCount;
    auto telegram = TakeTelegram();
    ProcessTelegram(line, *telegram, now);
    ReturnTelegram(std::move(telegram));
}

// A line with error flags is counted and logged, and goes no further: no handler runs, no held
// message is released and the queue is not flushed.
void TZarnet::ProcessTelegram(std::string_view line, TZARTelegram& telegram, TDateTime now) {
    const uint8_t flags = ParseTelegram(line, telegram, now);
    if (flags != 0) {
        std::string text = FormatPattern("ErrorFlag=%d, Msg=", flags);
        text.append(line);
        ++ErrorCount;
        // The node the line named, if it named one, comes with it: its statistics count the failure.
        if (HasConsumer())
            Event->Node = telegram.Node;
        PostLog("ERROR", text);
        return;
    }
    // A line from a node shows that it is awake, so its held messages become due. They leave with
    // the flush at the end, together with replies the handlers queue.
    ReleaseHeldMessages(telegram.Node);
    switch (telegram.Command) {
    case C_PRESENTATION:
        HandlePresentation(telegram);
        break;
    case C_SET:
    case C_REQ:
        break;
    case C_INTERNAL:
        HandleInternal(telegram);
        break;
    case C_STREAM:
        HandleStream(telegram);
        break;
    default: {
        ++ErrorCount;
        std::string text = "Unknown message, Msg=";
        text.append(line);
        text += ", errorflag=0";
        PostLog("INFO", text);
        break;
    }
    }
    // Posted after the handlers, so the consumer finds the node already updated. The telegram is
    // reused once ProcessTelegram has returned, so a consumer must not keep the pointer.
    if (HasConsumer()) {
        Event->Sender = this;
        Event->Category = "RX";
    }
    PostTelegramEvent(ZM_RECEIVED, telegram);
    FlushQueue();
}

// Needs the sensor that parsing has set. Child 255 stands for the node itself: type 18 there marks
// it as a repeater, another type such as 17 takes the mark away.
void TZarnet::HandlePresentation(TZARTelegram& telegram) {
    TSensor& sensor = *telegram.Sensor;
    sensor.Type = telegram.MsgType;
    sensor.Description = telegram.Payload;
    if (sensor.ID == 255)
        telegram.Node->Repeater = telegram.MsgType == S_ARDUINO_REPEATER_NODE ? 1 : 0;
    PostTelegramEvent(ZM_PRESENTATION, telegram);
}

// Moving the spare out leaves it empty, so a line handled while another is still in work gets a
// telegram of its own.
std::unique_ptr<TZARTelegram> TZarnet::TakeTelegram() {
    if (SpareTelegram)
        return std::move(SpareTelegram);
    return std::make_unique<TZARTelegram>();
}

// Every field a line may have set is reset here, or the next line would start with remains of this
// one. The debug-log record is blanked and kept apart as its own spare, since few lines need it.
void TZarnet::ReturnTelegram(std::unique_ptr<TZARTelegram> telegram) {
    telegram->MsgID = 0;
    telegram->Timestamp = 0;
    telegram->Node = nullptr;
    telegram->Sensor = nullptr;
    telegram->Command = 0;
    telegram->Ack = false;
    telegram->MsgType = 0;
    telegram->Payload.clear();
    if (telegram->LogTelegram) {
        *telegram->LogTelegram = TZARLogTelegram();
        SpareLogTelegram = std::move(telegram->LogTelegram);
    }
    SpareTelegram = std::move(telegram);
}

std::unique_ptr<TZARLogTelegram> TZarnet::TakeLogTelegram() {
    if (SpareLogTelegram)
        return std::move(SpareLogTelegram);
    return std::make_unique<TZARLogTelegram>();
}

// ---- registry

TNode* TZarnet::FindNode(uint8_t id) const {
    return NodeByID[id];
}

// Gives null for an ID that is taken. The returned pointer stays valid while Nodes grows, as the
// vector moves only the owning pointers. No event is posted for the new node; that is left to the
// caller.
TNode* TZarnet::AddNode(uint8_t id) {
    if (FindNode(id)) {
        PostLog("ERROR", FormatPattern("Node %d exists already.", id));
        return nullptr;
    }
    return NodeByID[id] = Nodes.emplace_back(std::make_unique<TNode>(id)).get();
}

// The order matters: children lose their parent link, queued messages for the node go and the
// index entry is emptied, all before the erase destroys the node whose ID is still read here. A
// pointer the registry does not own changes nothing.
bool TZarnet::DeleteNode(TNode* node) {
    const auto it =
        std::find_if(Nodes.begin(), Nodes.end(), [node](const auto& n) { return n.get() == node; });
    if (it == Nodes.end())
        return false;
    for (const auto& other : Nodes)
        if (other->Parent == node)
            other->Parent = nullptr;
    RemoveQueuedMessages([node](const TZARTelegram& message) { return message.Node == node; });
    NodeByID[node->ID] = nullptr;
    Nodes.erase(it);
    return true;
}

bool TZarnet::DeleteSensor(TNode* node, TSensor* sensor) {
    if (!node)
        return false;
    RemoveQueuedMessages([sensor](const TZARTelegram& message) { return message.Sensor == sensor; });
    return node->DeleteSensor(sensor);
}

// Messages to the node itself, which name no sensor, stay in the queue.
void TZarnet::ClearSensors(TNode* node) {
    if (!node)
        return;
    RemoveQueuedMessages(
        [node](const TZARTelegram& message) { return message.Node == node && message.Sensor != nullptr; });
    node->ClearSensors();
}

void TZarnet::RemoveQueuedMessages(const std::function<bool(const TZARTelegram&)>& matches) {
    std::erase_if(Triggers, [&matches](const auto& entry) { return matches(*entry->Message); });
}

// With nodes 0, 1, 2 and 255 in the registry and IDInUse naming 3, the result is 4. The ID is not
// reserved: until a node takes it, the next call gives the same one.
uint8_t TZarnet::NextFreeID() const {
    std::array<bool, 256> taken{};
    for (const auto& node : Nodes)
        taken[node->ID] = true;
    for (int id = 1; id <= 254; ++id)
        if (!taken[id] && !(IDInUse && IDInUse(static_cast<uint8_t>(id))))
            return static_cast<uint8_t>(id);
    return 255;
}

// If the ID is taken, AddNode logs it and the existing node keeps its settings.
void TZarnet::AddSystemNode(uint8_t id, const char* sketch, bool rebootable) {
    TNode* node = AddNode(id);
    if (!node)
        return;
    node->Deletable = false;
    node->SensorsAddable = false;
    node->Rebootable = rebootable;
    node->FirmwareAssignable = false;
    node->Configurable = false;
    node->Sketch = sketch;
    node->SystemNode = true;
    if (HasConsumer())
        Event->Sender = this;
    PostNodeAdded(node);
}

void TZarnet::AddDefaultNodes() {
    AddSystemNode(0, "Gateway", true);
    AddSystemNode(255, "Broadcast", false);
}
