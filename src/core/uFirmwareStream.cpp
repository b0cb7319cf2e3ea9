/*
 * Answers the stream messages by which a node fetches firmware: it asks for a configuration, then
 * for single blocks, and may ask for a digest. HandleStream decodes the payload where one is
 * needed and picks the handler by message type. What must last between messages is kept in the
 * node: a config request ends a running update and stores what the node reports, and the next
 * block request for loaded firmware starts one. A pending bootloader command can take the place of
 * the config answer. With AnswerRequests off the handlers queue no answer, yet a config request is
 * still stored and posted.
 */
#include "core/uTypeTables.h"
#include "core/uZarnetCore.h"
#include "firmware/uFirmwareRepository.h"
#include "model/uTextFormat.h"

#include <algorithm>
#include <span>

namespace {

// A block request carries type, version and block number: six bytes.
constexpr size_t BlockRequestDigits = 12;
constexpr size_t ValidationDigestBytes = 12;
constexpr uint16_t BootloaderCommandMarker = 0xDA7A;
// Bootloaders up to 1.1 know no commands.
constexpr int NewestBootloaderWithoutCommands = 0x0101;

enum TBootloaderCommand : uint16_t { BL_CLEAR_EEPROM = 1, BL_NEW_ID = 2, BL_NEW_PARENT = 3 };

// Low byte first: the bytes 7A DA read as 0xDA7A. The caller sees to it that at + 1 is still
// inside the bytes.
uint16_t Word(const TStreamBytes& bytes, size_t at) {
    return static_cast<uint16_t>(bytes[at] | bytes[at + 1] << 8);
}

// Stream records are little-endian.
class TRecordWriter {
public:
    TRecordWriter& Word(uint16_t value) {
        Bytes += static_cast<char>(value & 0xFF);
        Bytes += static_cast<char>(value >> 8);
        return *this;
    }
    TRecordWriter& Raw(std::span<const uint8_t> bytes) {
        Bytes.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        return *this;
    }
    const std::string& Text() const { return Bytes; }

private:
    std::string Bytes;
};

// 100 / blocks × (blocks − block), to the nearest whole number, halves to even; exact, so a
// figure that is truly x.5 is not tipped either way by floating-point error.
uint8_t UpdateProgress(uint16_t blocks, uint16_t block) {
    // With 8 blocks, block 3 gives 500 / 8 = 62 remainder 4, a tie that stays at the even 62;
    // block 1 gives 700 / 8 = 87 remainder 4, a tie that goes up to 88. Block 0 gives 100, so the
    // figure rises as the block numbers fall.
    const unsigned numerator = 100u * (blocks - block);
    unsigned quotient = numerator / blocks;
    const unsigned twiceRemainder = 2 * (numerator % blocks);
    if (twiceRemainder > blocks || (twiceRemainder == blocks && quotient % 2 == 1))
        ++quotient;
    return static_cast<uint8_t>(quotient);
}

} // namespace

void TZarnet::HandleStream(TZARTelegram& telegram) {
    if (telegram.Node == nullptr)
        return;
    TStreamBytes bytes;
    switch (telegram.MsgType) {
    case ST_FIRMWARE_CONFIG_REQUEST:
        DecodeStreamPayload(telegram.Payload, bytes); // a failed decoding leaves the unknown 0xFF values
        HandleFirmwareConfigRequest(telegram, bytes);
        break;
    case ST_FIRMWARE_REQUEST: {
        const bool decoded = DecodeStreamPayload(telegram.Payload, bytes);
        HandleFirmwareRequest(telegram, bytes, decoded);
        break;
    }
    case ST_FIRMWARE_VALIDATION_REQUEST:
        HandleFirmwareValidationRequest(telegram);
        break;
    default:
        break;
    }
}

void TZarnet::HandleFirmwareConfigRequest(TZARTelegram& telegram, const TStreamBytes& bytes) {
    TNode& node = *telegram.Node;
    // A new config request means the node has started over, so its next block request counts as
    // the start of an update again.
    node.FirmwareUpdateRunning = false;
    node.FirmwareType = Word(bytes, 0);
    node.FirmwareVersion = Word(bytes, 2);
    node.FirmwareCRC = Word(bytes, 6);
    node.BootloaderVersion = Word(bytes, 8);
    PostTelegramEvent(ZM_FIRMWARE_CONFIG_REQUEST, telegram);
    // The same two bytes as BootloaderVersion, but with the first one high, so that versions
    // compare in order: 01 03 gives 0x0103 here, above 0x0101, while the little-endian field holds
    // 0x0301.
    const int majorFirst = bytes[8] * 256 + bytes[9];
    PostLog("INFO", FormatPattern("BL version=%d", majorFirst));
    if (!AnswerRequests)
        return;
    // The order matters: SendBootloaderCommand uses up the pending command, so it is called only
    // once the version is known and new enough. When it returns false, the node gets the normal
    // config answer instead.
    if (node.BootloaderCommandsPending && majorFirst > NewestBootloaderWithoutCommands &&
        node.BootloaderVersion != 0xFFFF && SendBootloaderCommand(node, telegram.Sensor))
        return;
    SendFirmwareConfig(&node);
}

bool TZarnet::SendBootloaderCommand(TNode& node, TSensor* sensor) {
    // One command per boot; the others stay set but wait until they are armed again.
    node.BootloaderCommandsPending = false;
    uint16_t command = 0;
    uint16_t argument = 0;
    // When several commands are armed, clearing the EEPROM goes first, then the new ID, then the
    // new parent. For both IDs 0xFF means that none is armed.
    if (node.ClearEEPROMPending) {
        command = BL_CLEAR_EEPROM;
        node.ClearEEPROMPending = false;
    } else if (node.NewID != 0xFF) {
        command = BL_NEW_ID;
        argument = node.NewID;
        node.NewID = 0xFF;
    } else if (node.NewParentID != 0xFF) {
        command = BL_NEW_PARENT;
        argument = node.NewParentID;
        node.NewParentID = 0xFF;
    } else {
        // Nothing is armed: a command 0 would mean nothing to the bootloader, so it boots as usual.
        return false;
    }
    PostLog("INFO", "Executing bootloader command section");
    TRecordWriter record;
    // Four words, as in the config answer, with the marker in the place of the CRC. A new ID of 5
    // goes out as 02 00 05 00 00 00 7A DA.
    record.Word(command).Word(argument).Word(0).Word(BootloaderCommandMarker);
    QueueMessage(0, &node, sensor, C_STREAM, false, ST_FIRMWARE_CONFIG_RESPONSE, record.Text());
    return true;
}

void TZarnet::HandleFirmwareRequest(TZARTelegram& telegram, const TStreamBytes& bytes, bool decoded) {
    TNode& node = *telegram.Node;
    const TFirmware* firmware = node.AssignedFirmware;
    if (!AnswerRequests || firmware == nullptr || !firmware->Loaded)
        return;
    if (!node.FirmwareUpdateRunning) {
        // Set before the request itself is checked, so the started event is posted once per
        // update, even if this first request turns out to be malformed.
        node.FirmwareUpdateRunning = true;
        PostTelegramEvent(ZM_UPDATE_STARTED, telegram);
    }
    if (telegram.Payload.size() < BlockRequestDigits)
        return;
    const uint16_t block = Word(bytes, 4);
    const std::span<const uint8_t> data = firmware->Block(block);
    // The request is logged and left unanswered when its payload did not decode or the firmware
    // has no data for that block.
    if (!decoded || data.empty()) {
        PostLog("ERROR", FormatPattern("FWType=%X, FWVersion=%X, FWBlock=%X, TotBlocks=%X", Word(bytes, 0),
                                       Word(bytes, 2), block, firmware->Blocks));
        return;
    }
    node.FirmwareProgress = UpdateProgress(firmware->Blocks, block);
    TRecordWriter record;
    // The answer repeats the request's type, version and block number as they came, then adds the
    // data, so it names the block it belongs to.
    record.Raw(std::span<const uint8_t>(bytes).first(6)).Raw(data);
    QueueMessage(0, &node, telegram.Sensor, C_STREAM, false, ST_FIRMWARE_RESPONSE, record.Text());
}

void TZarnet::HandleFirmwareValidationRequest(TZARTelegram& telegram) {
    TNode& node = *telegram.Node;
    if (!AnswerRequests || node.AssignedFirmware == nullptr)
        return;
    TRecordWriter record;
    record.Raw(std::span<const uint8_t>(node.AssignedFirmware->SHA256).first(ValidationDigestBytes));
    QueueMessage(0, &node, telegram.Sensor, C_STREAM, false, ST_FIRMWARE_VALIDATION_RESPONSE, record.Text());
}

void TZarnet::SendFirmwareConfig(TNode* node) {
    const TFirmware* firmware = node->AssignedFirmware;
    if (firmware == nullptr) {
        PostLog("INFO", "No FW assigned");
        return;
    }
    // Assigned firmware that is not loaded gets no answer, as in HandleFirmwareRequest, so no node
    // is told of blocks that could not be served.
    if (!firmware->Loaded)
        return;
    PostLog("INFO",
            FormatPattern("Send FW info to node %d: type=%X, version=%X, blocks=0x%4.4X, CRC=0x%4.4X",
                          node->ID, firmware->Type, firmware->Version, firmware->Blocks, firmware->CRC));
    TRecordWriter record;
    record.Word(firmware->Type).Word(firmware->Version).Word(firmware->Blocks).Word(firmware->CRC);
    // Mode 4 holds the answer for a battery node until it next transmits.
    QueueMessage(4, node, nullptr, C_STREAM, false, ST_FIRMWARE_CONFIG_RESPONSE, record.Text());
}
