#pragma once

#include <cstdint>
#include <string>

// Protocol commands.
enum : uint8_t { C_PRESENTATION = 0, C_SET = 1, C_REQ = 2, C_INTERNAL = 3, C_STREAM = 4 };

// Presentation types that are compared against by value.
enum : uint8_t {
    S_DOOR = 0,
    S_MOTION = 1,
    S_SMOKE = 2,
    S_BINARY = 3,
    S_DIMMER = 4,
    S_COVER = 5,
    S_TEMP = 6,
    S_HUM = 7,
    S_BARO = 8,
    S_POWER = 13,
    S_LIGHT_LEVEL = 16,
    S_ARDUINO_NODE = 17,
    S_ARDUINO_REPEATER_NODE = 18,
    S_CUSTOM = 23,
    S_MULTIMETER = 30,
    S_WATER_LEAK = 32,
    S_MOISTURE = 35,
};

// Variable types that are compared against by value.
enum : uint8_t {
    V_TEMP = 0,
    V_HUM = 1,
    V_STATUS = 2,
    V_PERCENTAGE = 3,
    V_PRESSURE = 4,
    V_TRIPPED = 16,
    V_WATT = 17,
    V_KWH = 18,
    V_LIGHT_LEVEL = 23,
    V_UP = 29,
    V_DOWN = 30,
    V_STOP = 31,
    V_LEVEL = 37,
    V_VOLTAGE = 38,
    V_CURRENT = 39,
};

// Internal message types.
enum : uint8_t {
    I_BATTERY_LEVEL = 0,
    I_TIME = 1,
    I_VERSION = 2,
    I_ID_REQUEST = 3,
    I_ID_RESPONSE = 4,
    I_INCLUSION_MODE = 5,
    I_CONFIG = 6,
    I_FIND_PARENT_REQUEST = 7,
    I_FIND_PARENT_RESPONSE = 8,
    I_LOG_MESSAGE = 9,
    I_CHILDREN = 10,
    I_SKETCH_NAME = 11,
    I_SKETCH_VERSION = 12,
    I_REBOOT = 13,
    I_GATEWAY_READY = 14,
    I_SIGNING_PRESENTATION = 15,
    I_NONCE_REQUEST = 16,
    I_NONCE_RESPONSE = 17,
    I_HEARTBEAT_REQUEST = 18,
    I_PRESENTATION = 19,
    I_DISCOVER_REQUEST = 20,
    I_DISCOVER_RESPONSE = 21,
    I_HEARTBEAT_RESPONSE = 22,
    I_LOCKED = 23,
    I_PING = 24,
    I_PONG = 25,
    I_REGISTRATION_REQUEST = 26,
    I_REGISTRATION_RESPONSE = 27,
    I_DEBUG = 28,
};

// Stream types.
enum : uint8_t {
    ST_FIRMWARE_CONFIG_REQUEST = 0,
    ST_FIRMWARE_CONFIG_RESPONSE = 1,
    ST_FIRMWARE_REQUEST = 2,
    ST_FIRMWARE_RESPONSE = 3,
    ST_SOUND = 4,
    ST_IMAGE = 5,
    ST_FIRMWARE_VALIDATION_REQUEST = 6,
    ST_FIRMWARE_VALIDATION_RESPONSE = 7,
};

// Payload types of the gateway's debug output.
enum : uint8_t {
    P_STRING = 0,
    P_BYTE = 1,
    P_INT16 = 2,
    P_UINT16 = 3,
    P_LONG32 = 4,
    P_ULONG32 = 5,
    P_CUSTOM = 6,
    P_FLOAT32 = 7,
};

// Name lookups; an unknown number gives "NA (%d)". Of two rows with one value the later wins.
std::string CommandName(int32_t value);
std::string PresentationName(int32_t value);
std::string VariableName(int32_t value);
std::string InternalName(int32_t value);
std::string StreamName(int32_t value);
std::string PayloadTypeName(int32_t value);

// The type's name in the table its command selects; "N/A" for any other command.
std::string TypeName(int32_t command, int32_t type);

// One row of a type table, for lists that offer every type (the send panel).
struct TTypeRow {
    uint8_t Value;
    const char* Name;
};
struct TTypeTable {
    const TTypeRow* Rows;
    int Count;
};
TTypeTable CommandTable();
TTypeTable PresentationTable();
TTypeTable VariableTable();
TTypeTable InternalTable();
TTypeTable StreamTable();
TTypeTable PayloadTypeTable();
