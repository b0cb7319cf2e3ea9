/*
 * Holds the data model of the network: nodes with their sensors, the messages that name them, and
 * what is known of a board. Ownership runs through unique_ptr, from a node to its sensors and from
 * a queued trigger to its message; raw pointers only refer to objects kept elsewhere. Most fields
 * start at a value that means not known yet, such as -1 or 0xFF, so a reader must tell that apart
 * from real data.
 */
#pragma once

#include "model/uBaseClass.h"
#include "model/uClock.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// TFirmware is used only through a pointer here, so its header isn't needed; TNode is named early
// because TZARTelegram points to it.
class TFirmware;
class TNode;

// Tri-state bytes: 0 no, 1 yes, 0xFF unknown.
constexpr uint8_t TriUnknown = 0xFF;

class TSensor : public TBaseClass {
public:
    explicit TSensor(uint8_t childID);

    std::string LastPayload;
    std::string Description;
    uint8_t Type = 0xFF;
};

// The bootloader's hardware-information record of a board.
class THardwareConfig {
public:
    virtual ~THardwareConfig() = default;

    bool Valid = false;
    uint8_t MCUSR = 0;
    uint32_t CompiledFrequency = 0;
    uint8_t ClockPrescaler = 0;
    uint8_t ClockCalibration = 0;
    uint32_t MeasuredFrequency = 0;
    uint16_t Voltage = 0;
    uint8_t LowFuse = 0;
    uint8_t LockFuse = 0;
    uint8_t ExtendedFuse = 0;
    uint8_t HighFuse = 0;
    uint32_t ZARID = 0;
};

// A decoded line of the gateway's transport trace.
class TZARLogTelegram {
public:
    virtual ~TZARLogTelegram() = default;

    // Signed and wider than a byte, so that -1 can mark a missing field beside every value from 0
    // to 255.
    int32_t Sender = -1;
    int32_t Last = -1;
    int32_t Next = -1;
    int32_t Destination = -1;
    int32_t ChildID = -1;
    int32_t Command = -1;
    int32_t MsgType = -1;
    int32_t PayloadType = -1;
    int32_t Length = -1;
    uint8_t Signed = 255;
    std::string Payload;
    bool Valid = false;
    bool ReadMode = true;
    std::string Status;
};

// One protocol message, received or sent.
class TZARTelegram {
public:
    TZARTelegram() = default;
    virtual ~TZARTelegram() = default;
    // Without copy or move a message stays at one address and is handed on through its unique_ptr.
    TZARTelegram(const TZARTelegram&) = delete;
    TZARTelegram& operator=(const TZARTelegram&) = delete;

    int32_t MsgID = 0;
    TDateTime Timestamp = 0;
    // Neither pointer owns its object, so a message that outlives the node or sensor must not
    // follow it.
    TNode* Node = nullptr;
    TSensor* Sensor = nullptr;
    uint8_t Command = 0;
    bool Ack = false;
    uint8_t MsgType = 0;
    std::string Payload;
    std::unique_ptr<TZARLogTelegram> LogTelegram;
};

class TNode : public TBaseClass {
public:
    explicit TNode(uint8_t id);

    TSensor* AddSensor(uint8_t childID);
    TSensor* FindSensor(uint8_t childID) const;
    bool DeleteSensor(TSensor* sensor);
    void ClearSensors();
    void ResetState();

    // The vector holds pointers, so a TSensor* stays valid while the vector grows and ends when
    // its entry is removed.
    std::vector<std::unique_ptr<TSensor>> Sensors;
    std::string Sketch;
    std::string Version;
    // 0x0201 is major 1, minor 2; comparing the raw numbers would therefore rank the minor version
    // first.
    uint16_t BootloaderVersion = 0xFFFF; // low byte major, high byte minor
    uint16_t FirmwareVersion = 0xFFFF;
    uint16_t FirmwareType = 0xFFFF;
    uint16_t FirmwareCRC = 0xFFFF;
    // Not owned, like Parent below; null means none.
    TFirmware* AssignedFirmware = nullptr;
    TDateTime LastReboot = 0;
    bool BootloaderCommandsPending = false;
    bool ClearEEPROMPending = false;
    uint8_t NewID = 0xFF;
    uint8_t NewParentID = 0xFF;
    TNode* Parent = nullptr;
    uint8_t BatteryLevel = 0xFF;
    int32_t LastHeartbeat = 0;
    bool Rebootable = true;
    bool FirmwareAssignable = true;
    bool Configurable = true;
    bool SensorsAddable = true;
    bool Battery = false;
    bool Fennick = false;
    bool SystemNode = false;
    bool ZARBootloader = false;
    bool FirmwareUpdateRunning = false;
    uint8_t Repeater = TriUnknown;
    uint8_t FirmwareProgress = 0;
    uint8_t Signing = TriUnknown;
    uint8_t Whitelisting = TriUnknown;
    std::unique_ptr<THardwareConfig> HardwareConfig;
};

// An outgoing message waiting in the send queue.
class TSendMessageTrigger {
public:
    virtual ~TSendMessageTrigger() = default;

    int32_t Trigger = 0; // 0 due, 1 held until the node transmits
    std::unique_ptr<TZARTelegram> Message;
};
