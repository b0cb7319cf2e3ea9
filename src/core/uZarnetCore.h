#pragma once

#include "core/uLink.h"
#include "core/uTelegram.h"
#include "model/uBaseClass.h"
#include "model/uZarnetComponents.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Event kinds of the core's event record.
enum TZARMessageKind : int32_t {
    ZM_IDLE = 0,
    ZM_LOG = 1,
    ZM_TRANSMITTED = 3,
    ZM_RECEIVED = 4,
    ZM_TRANSMIT = 5,
    ZM_RELAY_INPUT = 6,
    ZM_NODE_CHANGED = 7,
    ZM_UPDATE_STARTED = 8,
    ZM_PRESENTATION = 9,
    ZM_FIRMWARE_CONFIG_REQUEST = 10,
    ZM_NODE_ADDED = 11,
    ZM_SENSOR_ADDED = 12,
    ZM_PARENT_CHANGED = 13,
};

// The one event record the core fills and the window consumes and clears.
class TZARMessage {
public:
    virtual ~TZARMessage() = default;
    void Clear();

    int32_t Kind = ZM_IDLE;
    void* Sender = nullptr;
    std::string Category;
    std::string Text;
    TZARTelegram* Telegram = nullptr;
    TNode* Node = nullptr;
    TSensor* Sensor = nullptr;
};

// Payloads of stream messages are at most 25 bytes.
using TStreamBytes = std::array<uint8_t, 25>;

struct TProgramVersion {
    uint16_t Major = 0;
    uint16_t Minor = 0;
    uint16_t Release = 0;
    uint16_t Build = 0;
};

class TZarnet {
public:
    // Longest run of gateway data without a line feed that is kept.
    static constexpr size_t MaxPendingBytes = 64 * 1024;

    TZarnet(TLinkComponent* serialPort, TLinkComponent* tcpPort, TRelayComponent* gwModePort);
    virtual ~TZarnet();
    TZarnet(const TZarnet&) = delete;
    TZarnet& operator=(const TZarnet&) = delete;

    // Event channel.
    void PostLog(std::string_view category, std::string_view text);
    // For records added outside the receive path, such as from the node file.
    void PostNodeAdded(TNode* node);
    void PostSensorAdded(TNode* node, TSensor* sensor);

    // Receive path.
    void AppendReceived(std::string_view data);
    void ProcessBuffer();
    void ProcessLine(std::string_view line);
    void RelayReceive(std::string_view data);
    uint8_t ParseTelegram(std::string_view line, TZARTelegram& telegram);

    // Registry.
    TNode* AddNode(uint8_t id);
    TNode* FindNode(uint8_t id) const;
    bool DeleteNode(TNode* node);
    // The lowest ID from 1 to 254 that no node of the registry has and IDInUse does not name; 255
    // when there is none.
    uint8_t NextFreeID() const;
    // While the IDs in use are still being learnt (false), ID requests wait; once they are known,
    // the one that waited is answered.
    void SetIDsInUseKnown(bool known);
    bool IDsInUseKnown() const { return IDsKnown; }
    void AddDefaultNodes();
    // Sensor removal through the core, so that no queued message keeps pointing at the sensor.
    bool DeleteSensor(TNode* node, TSensor* sensor);
    void ClearSensors(TNode* node);

    // Send path.
    void QueueMessage(int mode, TNode* node, TSensor* sensor, uint8_t command, bool ack, uint8_t type,
                      const std::string& payload);
    void FlushQueue();
    void SendTelegram(TZARTelegram& telegram);
    // False when the consumer of the transmit event kept the line from the gateway.
    bool SendRaw(int nodeID, int childID, int command, bool ack, int type, const std::string& payload);

    // Node commands.
    void RebootNode(TNode* node, bool bootloaderCommands);
    void RequestPresentation(TNode* node);
    void SetRegistration(TNode* node, bool value);
    void RequestDebugInfo(TNode* node, const std::string& request);
    void RequestHeartbeat(TNode* node);
    void ClearRoutingTable(TNode* node);
    void Discover();

    // Internal messages and the gateway's debug log.
    void SetParent(TNode* node, uint8_t parentID);
    void ParseLogMessage(TZARLogTelegram& logTelegram, const std::string& text);

    // Over-the-air update.
    static bool DecodeStreamPayload(const std::string& payload, TStreamBytes& bytes);
    void SendFirmwareConfig(TNode* node);

    // Changed only through AddNode and DeleteNode, which keep the index by ID.
    std::vector<std::unique_ptr<TNode>> Nodes;
    TProgramVersion ProgramVersion;
    std::string ProgramVersionText;
    std::string NetworkName = "Zarnet";
    std::function<void()> OnEvent;
    // IDs the network uses beyond the registry's, as whoever knows more of it tells (a history, a
    // node file); none: the registry alone.
    std::function<bool(uint8_t id)> IDInUse;
    TLinkComponent* SerialPort = nullptr;
    TLinkComponent* TCPPort = nullptr;
    TRelayComponent* GWModePort = nullptr;
    bool RXOnly = false;
    bool AutoID = true;
    // Off: nothing is sent by the core of its own accord (ID, time and configuration answers, the
    // firmware stream), so a second controller can watch a network that another one serves.
    bool AnswerRequests = true;
    bool GatewayReady = false;
    bool UTCTime = false;
    bool MetricSystem = true;
    // The consumer of the transmit event clears it when the line did not reach the gateway (RX
    // only, a link that is closed or down, a write that failed). Such a line is not counted in
    // TxCount, unless RX only held it back.
    bool TransmitWritten = true;
    int32_t TxCount = 0;
    int32_t RxCount = 0;
    int32_t ErrorCount = 0;
    int32_t MsgCounter = 0;
    std::vector<std::unique_ptr<TSendMessageTrigger>> Triggers;
    std::string RxBuffer;
    std::string RelayBuffer; // relay client data not yet cut into lines
    TZARMessage* Event = nullptr;

private:
    // Each fills the named fields, sets Kind and calls OnEvent; nothing happens without a consumer.
    void Post(int32_t kind);
    void PostNodeEvent(int32_t kind, TNode* node, TSensor* sensor = nullptr);
    void PostTelegramEvent(int32_t kind, TZARTelegram& telegram);
    void PostTextEvent(int32_t kind, std::string_view text);
    bool HasConsumer() const { return Event && OnEvent; }

    // The lines of one chunk of data all carry the time the chunk arrived: one clock read a chunk.
    uint8_t ParseTelegram(std::string_view line, TZARTelegram& telegram, TDateTime now);
    void ProcessLine(std::string_view line, TDateTime now);
    void HandleGatewayLine(std::string_view line, TDateTime now);
    void HandleRelayLine(std::string_view line, TDateTime now);
    void ReportDropped(size_t bytes, const char* source);
    void DropOverlongBuffer(std::string& buffer, bool& lineCut, const char* source);
    bool DropOverlongLine(std::string_view line, const char* source);
    void ProcessTelegram(std::string_view line, TZARTelegram& telegram, TDateTime now);
    void HandlePresentation(TZARTelegram& telegram);
    void ReleaseHeldMessages(const TNode* node);
    void RemoveQueuedMessages(const std::function<bool(const TZARTelegram&)>& matches);
    void QueueCommand(TNode* node, uint8_t type, const std::string& payload);
    void AddSystemNode(uint8_t id, const char* sketch, bool rebootable);

    // Received lines reuse one telegram, so a line costs no allocation once the payload fits.
    std::unique_ptr<TZARTelegram> TakeTelegram();
    void ReturnTelegram(std::unique_ptr<TZARTelegram> telegram);
    std::unique_ptr<TZARTelegram> SpareTelegram;
    // The same for the decoded debug-log record of a received line.
    std::unique_ptr<TZARLogTelegram> TakeLogTelegram();
    std::unique_ptr<TZARLogTelegram> SpareLogTelegram;
    std::array<TNode*, 256> NodeByID{};
    std::string RelayCopy; // a gateway line plus its line feed, for the relay client
    // Set when a buffer was dropped in the middle of a line: the next line is only its tail.
    bool RxLineCut = false;
    bool RelayLineCut = false;
    void HandleInternal(TZARTelegram& telegram);
    void HandleStream(TZARTelegram& telegram);
    void HandleFirmwareConfigRequest(TZARTelegram& telegram, const TStreamBytes& bytes);
    bool SendBootloaderCommand(TNode& node, TSensor* sensor);
    void HandleFirmwareRequest(TZARTelegram& telegram, const TStreamBytes& bytes, bool decoded);
    void HandleFirmwareValidationRequest(TZARTelegram& telegram);
    // Internal messages.
    void Reply(const TZARTelegram& telegram, uint8_t type, const std::string& payload);
    void ReplyID(const TZARTelegram& telegram);
    bool IDsKnown = true;
    // An ID request came while the IDs were being learnt: node and child of its line.
    std::optional<std::pair<uint8_t, uint8_t>> WaitingIDRequest;
    void ReplyTime(const TZARTelegram& telegram);
    void ReplyConfig(const TZARTelegram& telegram);
    void HandleSigningPresentation(TNode& node, const std::string& payload);
};
