#include "uSimBootloader.h"

#include "core/uTelegram.h"
#include "core/uTypeTables.h"
#include "core/uZarnetCore.h"
#include "firmware/uChecksum.h"
#include "model/uTextFormat.h"
#include "uSimNode.h"

#include <algorithm>
#include <cstdio>

namespace {

constexpr uint16_t CommandMarker = 0xDA7A;
// Blocks hold 16 bytes, so the limit is 32768 / 16 = 2048 blocks.
constexpr uint16_t MaxBlocks = 0x8000 / 16;
constexpr int ConfigTries = 2;
constexpr int BlockTries = 5;
constexpr long long ConfigWait = 2000, BlockWait = 2000, ValidationWait = 3000, FailedRetry = 10000;
constexpr long long BlockGap = 8;

// Words travel low byte first: 0x02 followed by 0x01 reads as 0x0102. PutWord writes the same
// order.
uint16_t Word(const std::array<uint8_t, 25>& bytes, size_t at) {
    return static_cast<uint16_t>(bytes[at] | bytes[at + 1] << 8);
}

void PutWord(std::vector<uint8_t>& bytes, uint16_t value) {
    bytes.push_back(static_cast<uint8_t>(value & 0xFF));
    bytes.push_back(static_cast<uint8_t>(value >> 8));
}

} // namespace

TSimBootloader::TSimBootloader(TSimNode& node)
    : FNode(node), FMajor(node.Plan().Bootloader == TSimBootloaderKind::Fennick ? 3 : 2),
      FMinor(node.Plan().Bootloader == TSimBootloaderKind::Fennick ? 0 : 1) {
    const auto& firmware = node.Plan().Firmware;
    FRunning = {firmware.Type, firmware.Version, firmware.Blocks, firmware.CRC};
}

std::string TSimBootloader::Name() const {
    return "node " + std::to_string(FNode.ID());
}

void TSimBootloader::Start() {
    FPhase = TPhase::Config;
    FTries = 0;
    RequestConfig();
}

void TSimBootloader::SendStream(uint8_t type, const std::vector<uint8_t>& bytes) {
    FNode.Send({0, 255, C_STREAM, false, type, HexEncode(std::string(bytes.begin(), bytes.end()))});
}

// The timer cannot be cancelled, so it remembers its request number instead. If it was started as
// number 5 and an answer or a newer request has raised FRequest to 6, it does nothing when it
// fires.
void TSimBootloader::Expect(long long simulatedMs, void (TSimBootloader::*onTimeout)()) {
    const uint64_t request = ++FRequest;
    FNode.Later(FNode.Environment().ReplyTimeout(simulatedMs), [this, request, onTimeout] {
        if (request == FRequest)
            (this->*onTimeout)();
    });
}

void TSimBootloader::RequestConfig() {
    std::vector<uint8_t> bytes;
    PutWord(bytes, FRunning.Type);
    PutWord(bytes, FRunning.Version);
    PutWord(bytes, FRunning.Blocks);
    PutWord(bytes, FRunning.CRC);
    bytes.push_back(FMajor);
    bytes.push_back(FMinor);
    SendStream(ST_FIRMWARE_CONFIG_REQUEST, bytes);
    Expect(ConfigWait, &TSimBootloader::ConfigTimedOut);
}

// Without an answer a board with a good image starts it; one whose last upload failed has
// nothing to start and keeps asking.
void TSimBootloader::ConfigTimedOut() {
    // Leaving the Config phase for Idle does not raise FRequest, so this wait can still end after
    // the configuration has been settled.
    if (FPhase != TPhase::Config)
        return;
    // With two tries, the first timeout asks again and the second gives up.
    if (++FTries < ConfigTries) {
        RequestConfig();
    } else if (FRunning.CRC != 0xFFFF) {
        FPhase = TPhase::Idle;
        FNode.StartApplication();
    } else {
        FTries = 0;
        FNode.Later(FNode.Environment().ReplyTimeout(FailedRetry), [this] { RequestConfig(); });
    }
}

void TSimBootloader::OnStream(const TSimMessage& message) {
    TBytes bytes;
    const bool decoded = TZarnet::DecodeStreamPayload(message.Payload, bytes);
    // Two hex digits make one byte. The decoded array has a fixed size, so only this length tells
    // how many of its bytes were really received.
    const size_t length = message.Payload.size() / 2;
    if (!decoded)
        return;
    const bool configPhase = FPhase == TPhase::Config;
    // A Fennick board also takes a new image while its application runs.
    const bool fennickRunning = FNode.Plan().Bootloader == TSimBootloaderKind::Fennick && FNode.Running();
    // Minimum lengths follow from what the handlers read: four words make 8 bytes, a block is
    // three words plus 16 data bytes, 22 in all, and validation compares 12 bytes. A message that
    // arrives in the wrong phase is dropped.
    if (message.Type == ST_FIRMWARE_CONFIG_RESPONSE && length >= 8 && (configPhase || fennickRunning))
        OnConfigResponse(bytes);
    else if (message.Type == ST_FIRMWARE_RESPONSE && length >= 22 && FPhase == TPhase::Download)
        OnBlock(bytes);
    else if (message.Type == ST_FIRMWARE_VALIDATION_RESPONSE && length >= 12 && FPhase == TPhase::Validate)
        OnValidation(bytes);
}

void TSimBootloader::OnConfigResponse(const TBytes& bytes) {
    const TImage offered{Word(bytes, 0), Word(bytes, 2), Word(bytes, 4), Word(bytes, 6)};
    // With the marker in the CRC field and no blocks, the type field holds a command and the
    // version field its argument. Outside the Config phase such a message is ignored.
    if (offered.CRC == CommandMarker && offered.Blocks == 0) {
        if (FPhase == TPhase::Config)
            RunCommand(offered.Type, offered.Version);
        return;
    }
    // After a failed upload the running CRC is 0xFFFF, so an offer of the same type and version
    // with another CRC counts as new and is downloaded again.
    const bool same =
        offered.Type == FRunning.Type && offered.Version == FRunning.Version && offered.CRC == FRunning.CRC;
    if (same || offered.Blocks == 0 || offered.Blocks > MaxBlocks) {
        if (!same)
            FNode.Environment().Note(Name() + " refused an image of " + std::to_string(offered.Blocks) +
                                     " blocks");
        // A board without a good image stays in the Config phase here, and the pending timeout
        // makes it ask again.
        if (FPhase == TPhase::Config && FRunning.CRC != 0xFFFF) {
            FPhase = TPhase::Idle;
            FNode.StartApplication();
        }
        return;
    }
    if (FPhase != TPhase::Config)
        FNode.EnterBootloader();
    BeginUpdate(offered);
}

// An argument out of range falls through to the ignored branch, but the node reboots in that case
// too.
void TSimBootloader::RunCommand(uint16_t command, uint16_t argument) {
    auto& environment = FNode.Environment();
    if (command == 1) {
        FNode.ForgetID();
        environment.Note(Name() + ": the bootloader cleared the EEPROM");
    } else if (command == 2 && argument >= 1 && argument <= 254) {
        FNode.ChangeID(static_cast<uint8_t>(argument));
        environment.Note(Name() + ": the bootloader set the new ID " + std::to_string(argument));
    } else if (command == 3 && argument <= 254) {
        FNode.ChangeParent(static_cast<uint8_t>(argument));
        environment.Note(Name() + ": the bootloader set the new parent " + std::to_string(argument));
    } else {
        environment.Note(Name() + ": the bootloader ignored command " + std::to_string(command));
    }
    FPhase = TPhase::Idle;
    FNode.Reboot();
}

void TSimBootloader::BeginUpdate(const TImage& image) {
    FNew = image;
    // OnConfigResponse has ruled out zero blocks, so FBlock starts at 0 or above. An image of 3
    // blocks gets 48 bytes and is requested as blocks 2, 1, 0.
    FData.assign(static_cast<size_t>(image.Blocks) * 16, 0xFF);
    FBlock = image.Blocks - 1;
    FTries = 0;
    FPhase = TPhase::Download;
    char text[96];
    std::snprintf(text, sizeof text, ": updating to firmware type %u version %u, %u blocks", image.Type,
                  image.Version, image.Blocks);
    FNode.Environment().Note(Name() + text);
    RequestBlock();
}

void TSimBootloader::RequestBlock() {
    std::vector<uint8_t> bytes;
    PutWord(bytes, FNew.Type);
    PutWord(bytes, FNew.Version);
    PutWord(bytes, static_cast<uint16_t>(FBlock));
    SendStream(ST_FIRMWARE_REQUEST, bytes);
    Expect(BlockWait, &TSimBootloader::BlockTimedOut);
}

void TSimBootloader::BlockTimedOut() {
    // FTries counts timeouts for the current block and OnBlock resets it, so a block is requested
    // at most five times before the upload fails.
    if (++FTries < BlockTries) {
        RequestBlock();
        return;
    }
    FNode.Environment().Note(Name() + ": no answer for block " + std::to_string(FBlock));
    Finish(false);
}

// Only the answer to the block just asked for counts; anything else waits for the retry.
void TSimBootloader::OnBlock(const TBytes& bytes) {
    if (Word(bytes, 0) != FNew.Type || Word(bytes, 2) != FNew.Version || Word(bytes, 4) != FBlock)
        return;
    // The data follows the three header words; block 2 lands at offset 32.
    std::copy(bytes.begin() + 6, bytes.begin() + 22, FData.begin() + static_cast<ptrdiff_t>(FBlock) * 16);
    // Voids the wait for this block, which could otherwise expire during the gap before the next
    // request and count as a failed try.
    ++FRequest;
    FTries = 0;
    if (FBlock == 0) {
        Validate();
        return;
    }
    --FBlock;
    FNode.Later(BlockGap, [this] { RequestBlock(); });
}

void TSimBootloader::Validate() {
    const uint16_t crc = Crc16Modbus(FData);
    if (crc != FNew.CRC) {
        char text[80];
        std::snprintf(text, sizeof text, ": image CRC 0x%04X does not match 0x%04X", crc, FNew.CRC);
        FNode.Environment().Note(Name() + text);
        Finish(false);
        return;
    }
    std::vector<uint8_t> bytes;
    PutWord(bytes, FNew.Type);
    PutWord(bytes, FNew.Version);
    PutWord(bytes, FNew.Blocks);
    PutWord(bytes, FNew.CRC);
    FPhase = TPhase::Validate;
    SendStream(ST_FIRMWARE_VALIDATION_REQUEST, bytes);
    Expect(ValidationWait, &TSimBootloader::ValidationTimedOut);
}

// A controller that does not validate leaves the CRC as the only check.
void TSimBootloader::ValidationTimedOut() {
    Finish(true);
}

void TSimBootloader::OnValidation(const TBytes& bytes) {
    // Only the first 12 bytes of the SHA-256 digest are sent and compared.
    const TSha256Digest digest = Sha256(FData);
    const bool match = std::equal(bytes.begin(), bytes.begin() + 12, digest.begin());
    if (!match)
        FNode.Environment().Note(Name() + ": the image digest does not match");
    Finish(match);
}

void TSimBootloader::Finish(bool installed) {
    // Voids a pending wait. Without this, a validation timeout would still fire after the answer
    // and finish the update a second time as installed.
    ++FRequest;
    char text[96];
    if (installed) {
        FRunning = FNew;
        FNode.FirmwareInstalled(FNew.Version, ++FUpdates);
        std::snprintf(text, sizeof text, ": firmware type %u version %u installed", FNew.Type, FNew.Version);
    } else {
        // The CRC 0xFFFF marks the board as having no image to start, which ConfigTimedOut and
        // OnConfigResponse check.
        FRunning = {FNew.Type, FNew.Version, FNew.Blocks, 0xFFFF};
        std::snprintf(text, sizeof text, ": upload of firmware type %u version %u failed", FNew.Type,
                      FNew.Version);
    }
    FNode.Environment().Note(Name() + text);
    FData.clear();
    FPhase = TPhase::Idle;
    FNode.Reboot();
}
