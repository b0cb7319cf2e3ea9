#include "core/uTypeTables.h"

#include "model/uTextFormat.h"

#include <array>
#include <string_view>

namespace {

// Lookup compares Value and does not use the position as an index, so a table may have gaps or
// repeat a number.
constexpr TTypeRow CommandRows[] = {
    {0, "C_PRESENTATION"}, {1, "C_SET"}, {2, "C_REQ"}, {3, "C_INTERNAL"}, {4, "C_STREAM"},
};

// Value 3 stands here twice. PresentationName(3) gives "S_BINARY" because that row comes later,
// while a list built from the table offers both names. Swapping the two rows would change the
// displayed name.
constexpr TTypeRow PresentationRows[] = {
    {0, "S_DOOR"},
    {1, "S_MOTION"},
    {2, "S_SMOKE"},
    {3, "S_LIGHT"},
    {3, "S_BINARY"},
    {4, "S_DIMMER"},
    {5, "S_COVER"},
    {6, "S_TEMP"},
    {7, "S_HUM"},
    {8, "S_BARO"},
    {9, "S_WIND"},
    {10, "S_RAIN"},
    {11, "S_UV"},
    {12, "S_WEIGHT"},
    {13, "S_POWER"},
    {14, "S_HEATER"},
    {15, "S_DISTANCE"},
    {16, "S_LIGHT_LEVEL"},
    {17, "S_ARDUINO_NODE"},
    {18, "S_ARDUINO_REPEATER_NODE"},
    {19, "S_LOCK"},
    {20, "S_IR"},
    {21, "S_WATER"},
    {22, "S_AIR_QUALITY"},
    {23, "S_CUSTOM"},
    {24, "S_DUST"},
    {25, "S_SCENE_CONTROLLER"},
    {26, "S_RGB_LIGHT"},
    {27, "S_RGBW_LIGHT"},
    {28, "S_COLOR_SENSOR"},
    {29, "S_HVAC"},
    {30, "S_MULTIMETER"},
    {31, "S_SPRINKLER"},
    {32, "S_WATER_LEAK"},
    {33, "S_SOUND"},
    {34, "S_VIBRATION"},
    {35, "S_MOISTURE"},
    {36, "S_INFO"},
    {37, "S_GAS"},
    {38, "S_GPS"},
    {39, "S_WATER_QUALITY"},
};

// Value 21 is double: VariableName(21) gives "V_HVAC_FLOW_STATE", and "V_HEATER" is seen only by
// code that walks the rows. Their order matters for the same reason as in PresentationRows.
constexpr TTypeRow VariableRows[] = {
    {0, "V_TEMP"},
    {1, "V_HUM"},
    {2, "V_STATUS"},
    {3, "V_PERCENTAGE"},
    {4, "V_PRESSURE"},
    {5, "V_FORECAST"},
    {6, "V_RAIN"},
    {7, "V_RAINRATE"},
    {8, "V_WIND"},
    {9, "V_GUST"},
    {10, "V_DIRECTION"},
    {11, "V_UV"},
    {12, "V_WEIGHT"},
    {13, "V_DISTANCE"},
    {14, "V_IMPEDANCE"},
    {15, "V_ARMED"},
    {16, "V_TRIPPED"},
    {17, "V_WATT"},
    {18, "V_KWH"},
    {19, "V_SCENE_ON"},
    {20, "V_SCENE_OFF"},
    {21, "V_HEATER"},
    {21, "V_HVAC_FLOW_STATE"},
    {22, "V_HVAC_SPEED"},
    {23, "V_LIGHT_LEVEL"},
    {24, "V_VAR1"},
    {25, "V_VAR2"},
    {26, "V_VAR3"},
    {27, "V_VAR4"},
    {28, "V_VAR5"},
    {29, "V_UP"},
    {30, "V_DOWN"},
    {31, "V_STOP"},
    {32, "V_IR_SEND"},
    {33, "V_IR_RECEIVE"},
    {34, "V_FLOW"},
    {35, "V_VOLUME"},
    {36, "V_LOCK_STATUS"},
    {37, "V_LEVEL"},
    {38, "V_VOLTAGE"},
    {39, "V_CURRENT"},
    {40, "V_RGB"},
    {41, "V_RGBW"},
    {42, "V_ID"},
    {43, "V_UNIT_PREFIX"},
    {44, "V_HVAC_SETPOINT_COOL"},
    {45, "V_HVAC_SETPOINT_HEAT"},
    {46, "V_HVAC_FLOW_MODE"},
    {47, "V_TEXT"},
    {48, "V_CUSTOM"},
    {49, "V_POSITION"},
    {50, "V_IR_RECORD"},
    {51, "V_PH"},
    {52, "V_ORP"},
    {53, "V_EC"},
    {54, "V_VAR"},
    {55, "V_VA"},
    {56, "V_POWER_FACTOR"},
};

// These numbers repeat the I_ constants of the header. The compiler does not compare the two, so a
// new type has to be entered in both places.
constexpr TTypeRow InternalRows[] = {
    {0, "I_BATTERY_LEVEL"},
    {1, "I_TIME"},
    {2, "I_VERSION"},
    {3, "I_ID_REQUEST"},
    {4, "I_ID_RESPONSE"},
    {5, "I_INCLUSION_MODE"},
    {6, "I_CONFIG"},
    {7, "I_FIND_PARENT_REQUEST"},
    {8, "I_FIND_PARENT_RESPONSE"},
    {9, "I_LOG_MESSAGE"},
    {10, "I_CHILDREN"},
    {11, "I_SKETCH_NAME"},
    {12, "I_SKETCH_VERSION"},
    {13, "I_REBOOT"},
    {14, "I_GATEWAY_READY"},
    {15, "I_SIGNING_PRESENTATION"},
    {16, "I_NONCE_REQUEST"},
    {17, "I_NONCE_RESPONSE"},
    {18, "I_HEARTBEAT_REQUEST"},
    {19, "I_PRESENTATION"},
    {20, "I_DISCOVER_REQUEST"},
    {21, "I_DISCOVER_RESPONSE"},
    {22, "I_HEARTBEAT_RESPONSE"},
    {23, "I_LOCKED"},
    {24, "I_PING"},
    {25, "I_PONG"},
    {26, "I_REGISTRATION_REQUEST"},
    {27, "I_REGISTRATION_RESPONSE"},
    {28, "I_DEBUG"},
};

// Mirrors the ST_ constants of the header and has to be kept in step with them.
constexpr TTypeRow StreamRows[] = {
    {0, "ST_FIRMWARE_CONFIG_REQUEST"},
    {1, "ST_FIRMWARE_CONFIG_RESPONSE"},
    {2, "ST_FIRMWARE_REQUEST"},
    {3, "ST_FIRMWARE_RESPONSE"},
    {4, "ST_SOUND"},
    {5, "ST_IMAGE"},
    {6, "ST_FIRMWARE_VALIDATION_REQUEST"},
    {7, "ST_FIRMWARE_VALIDATION_RESPONSE"},
};

// The names leave out the P_ prefix of the header's constants. TypeName does not reach this table,
// since a payload type does not depend on the command; use PayloadTypeName.
constexpr TTypeRow PayloadTypeRows[] = {
    {0, "STRING"}, {1, "BYTE"},    {2, "INT16"},  {3, "UINT16"},
    {4, "LONG32"}, {5, "ULONG32"}, {6, "CUSTOM"}, {7, "FLOAT32"},
};

// Taking the array by reference lets the compiler deduce N, so Count follows when rows are added.
// A plain pointer parameter would lose the length.
template <size_t N> constexpr TTypeTable Table(const TTypeRow (&rows)[N]) {
    return {rows, static_cast<int>(N)};
}

// A table's names by value, walked once at compile time: of two rows with one value the later
// one is the name, and every lookup is one step.
using TNameIndex = std::array<std::string_view, 256>;

template <size_t N> constexpr TNameIndex IndexOf(const TTypeRow (&rows)[N]) {
    TNameIndex names{};
    for (const TTypeRow& row : rows)
        names[row.Value] = row.Name;
    return names;
}

constexpr TNameIndex CommandNames = IndexOf(CommandRows);
constexpr TNameIndex PresentationNames = IndexOf(PresentationRows);
constexpr TNameIndex VariableNames = IndexOf(VariableRows);
constexpr TNameIndex InternalNames = IndexOf(InternalRows);
constexpr TNameIndex StreamNames = IndexOf(StreamRows);
constexpr TNameIndex PayloadTypeNames = IndexOf(PayloadTypeRows);

std::string Lookup(const TNameIndex& names, int32_t value) {
    if (value >= 0 && value < static_cast<int32_t>(names.size()) &&
        !names[static_cast<size_t>(value)].empty())
        return std::string(names[static_cast<size_t>(value)]);
    return FormatPattern("NA (%d)", value);
}

} // namespace

// The returned pointer refers to an array with static storage, so callers may keep the table for
// the whole run and must not free it.
TTypeTable CommandTable() {
    return Table(CommandRows);
}
TTypeTable PresentationTable() {
    return Table(PresentationRows);
}
TTypeTable VariableTable() {
    return Table(VariableRows);
}
TTypeTable InternalTable() {
    return Table(InternalRows);
}
TTypeTable StreamTable() {
    return Table(StreamRows);
}
TTypeTable PayloadTypeTable() {
    return Table(PayloadTypeRows);
}

std::string CommandName(int32_t value) {
    return Lookup(CommandNames, value);
}
std::string PresentationName(int32_t value) {
    return Lookup(PresentationNames, value);
}
std::string VariableName(int32_t value) {
    return Lookup(VariableNames, value);
}
std::string InternalName(int32_t value) {
    return Lookup(InternalNames, value);
}
std::string StreamName(int32_t value) {
    return Lookup(StreamNames, value);
}
std::string PayloadTypeName(int32_t value) {
    return Lookup(PayloadTypeNames, value);
}

// The same number means different things under different commands: type 0 is "S_DOOR" for
// C_PRESENTATION, "V_TEMP" for C_SET and "I_BATTERY_LEVEL" for C_INTERNAL.
std::string TypeName(int32_t command, int32_t type) {
    switch (command) {
    case C_PRESENTATION:
        return PresentationName(type);
    // Setting a value and asking for it name the same variables, so both commands share one table.
    case C_SET:
    case C_REQ:
        return VariableName(type);
    case C_INTERNAL:
        return InternalName(type);
    case C_STREAM:
        return StreamName(type);
    // The two fallbacks differ: an unknown command gives "N/A" whatever the type, while an unknown
    // type under a known command gives "NA (200)" or the like.
    default:
        return "N/A";
    }
}
