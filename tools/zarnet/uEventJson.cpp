/*
 * Writes nodes, telegrams and events as JSON objects into a writer that the caller owns and reads
 * out. The public functions build the outer object and hand nested values to the helpers, each of
 * which writes one complete object. Such a helper may therefore be called right after Key() or
 * inside an array, but not in the middle of an open object. References between records become IDs,
 * while sensors, log telegrams and hardware data are written out in place.
 */
#include "uEventJson.h"

#include "core/uTypeTables.h"
#include "firmware/uFirmwareRepository.h"

namespace {

// Lets callers pass a pointer that may be null, such as the sensor of a telegram that has none,
// without testing it first. The empty result stays distinct from the valid number 0.
std::optional<long long> IdOf(const TBaseClass* record) {
    if (!record)
        return std::nullopt;
    return record->ID;
}

// Copies the values as they are, without the names that WriteTelegram adds to its own. Valid is
// written along, so a reader can see the state of a telegram that did not pass.
void WriteLogTelegram(TJsonWriter& json, const TZARLogTelegram& log) {
    json.BeginObject()
        .Field("Sender", log.Sender)
        .Field("Last", log.Last)
        .Field("Next", log.Next)
        .Field("Destination", log.Destination)
        .Field("ChildID", log.ChildID)
        .Field("Command", log.Command)
        .Field("MsgType", log.MsgType)
        .Field("PayloadType", log.PayloadType)
        .Field("Length", log.Length)
        .Field("Signed", log.Signed)
        .Field("Payload", log.Payload)
        .Field("Valid", log.Valid)
        .Field("ReadMode", log.ReadMode)
        .Field("Status", log.Status)
        .EndObject();
}

// Called for valid data only, so Valid is true wherever this object appears within a node.
void WriteHardwareConfig(TJsonWriter& json, const THardwareConfig& config) {
    json.BeginObject()
        .Field("Valid", config.Valid)
        .Field("MCUSR", config.MCUSR)
        .Field("CompiledFrequency", config.CompiledFrequency)
        .Field("ClockPrescaler", config.ClockPrescaler)
        .Field("ClockCalibration", config.ClockCalibration)
        .Field("MeasuredFrequency", config.MeasuredFrequency)
        .Field("Voltage", config.Voltage)
        .Field("LowFuse", config.LowFuse)
        .Field("LockFuse", config.LockFuse)
        .Field("ExtendedFuse", config.ExtendedFuse)
        .Field("HighFuse", config.HighFuse)
        .Field("ZARID", config.ZARID)
        .EndObject();
}

void WriteSensor(TJsonWriter& json, const TSensor& sensor) {
    json.BeginObject()
        .Field("ID", sensor.ID)
        .Field("LastSeen", sensor.LastSeen)
        .Field("MessageCount", sensor.MessageCount)
        .Field("LastPayload", sensor.LastPayload)
        .Field("Description", sensor.Description)
        .Field("Type", sensor.Type)
        .EndObject();
}

// The order of the calls is the order of the keys in the output. The chain is broken up where a
// value depends on a condition, but the object stays open until the last line.
void WriteNode(TJsonWriter& json, const TNode& node) {
    json.BeginObject()
        .Field("ID", node.ID)
        .Field("LastSeen", node.LastSeen)
        .Field("MessageCount", node.MessageCount)
        .Field("Deletable", node.Deletable)
        .Field("Sketch", node.Sketch)
        .Field("Version", node.Version)
        .Field("BootloaderVersion", node.BootloaderVersion)
        .Field("FirmwareVersion", node.FirmwareVersion)
        .Field("FirmwareType", node.FirmwareType)
        .Field("FirmwareCRC", node.FirmwareCRC)
        .Key("AssignedFirmware");
    // The key is already written, so both branches must write exactly one value. The firmware
    // appears by name; its details are left to the firmware listing.
    if (node.AssignedFirmware)
        json.String(node.AssignedFirmware->Name);
    else
        json.Null();
    // Goes on in the same object. The parent is given as an ID and not as a nested node, which
    // would repeat the whole chain of parents up the tree for each node.
    json.Field("LastReboot", node.LastReboot)
        .Field("BootloaderCommandsPending", node.BootloaderCommandsPending)
        .Field("ClearEEPROMPending", node.ClearEEPROMPending)
        .Field("NewID", node.NewID)
        .Field("NewParentID", node.NewParentID)
        .Field("Parent", IdOf(node.Parent))
        .Field("BatteryLevel", node.BatteryLevel)
        .Field("LastHeartbeat", node.LastHeartbeat)
        .Field("Rebootable", node.Rebootable)
        .Field("FirmwareAssignable", node.FirmwareAssignable)
        .Field("Configurable", node.Configurable)
        .Field("SensorsAddable", node.SensorsAddable)
        .Field("Battery", node.Battery)
        .Field("Fennick", node.Fennick)
        .Field("SystemNode", node.SystemNode)
        .Field("ZARBootloader", node.ZARBootloader)
        .Field("FirmwareUpdateRunning", node.FirmwareUpdateRunning)
        .Field("Repeater", node.Repeater)
        .Field("FirmwareProgress", node.FirmwareProgress)
        .Field("Signing", node.Signing)
        .Field("Whitelisting", node.Whitelisting);
    // The key is left out when there is no report or it is not valid, unlike AssignedFirmware,
    // which is null then. A reader has to allow for the missing key.
    if (node.HardwareConfig && node.HardwareConfig->Valid) {
        json.Key("HardwareConfig");
        WriteHardwareConfig(json, *node.HardwareConfig);
    }
    // The array is written even for a node without sensors. Its entries are dereferenced
    // unchecked, so the list must hold no null pointers.
    json.Key("Sensors").BeginArray();
    for (const auto& sensor : node.Sensors)
        WriteSensor(json, *sensor);
    json.EndArray().EndObject();
}

} // namespace

// Writes the bare telegram, which also serves as the inner object of WriteTelegramEvent. The
// command and type are given both as numbers and as names; the type's name is looked up with the
// command, since the type number alone does not settle it.
void WriteTelegram(TJsonWriter& json, const TZARTelegram& telegram) {
    json.BeginObject()
        .Field("MsgID", telegram.MsgID)
        .Field("Node", IdOf(telegram.Node))
        .Field("Sensor", IdOf(telegram.Sensor))
        .Field("Command", telegram.Command)
        .Field("Ack", telegram.Ack)
        .Field("MsgType", telegram.MsgType)
        .Field("Payload", telegram.Payload)
        .Field("CommandName", CommandName(telegram.Command))
        .Field("TypeName", TypeName(telegram.Command, telegram.MsgType));
    // Present just for telegrams that carry their log form; otherwise the key is missing, not
    // null.
    if (telegram.LogTelegram) {
        json.Key("LogTelegram");
        WriteLogTelegram(json, *telegram.LogTelegram);
    }
    json.EndObject();
}

// The kind is fixed here, so callers cannot label a log line as something else; the other event
// writers take the kind from the caller.
void WriteLogEvent(TJsonWriter& json, std::string_view category, std::string_view text) {
    json.BeginObject().Field("Kind", ZM_LOG).Field("Category", category).Field("Text", text).EndObject();
}

void WriteTextEvent(TJsonWriter& json, int32_t kind, std::string_view text) {
    json.BeginObject().Field("Kind", kind).Field("Text", text).EndObject();
}

// Key() leaves the writer waiting for a value, which WriteTelegram supplies as a whole object;
// EndObject then closes the event around it.
void WriteTelegramEvent(TJsonWriter& json, int32_t kind, const TZARTelegram& telegram) {
    json.BeginObject().Field("Kind", kind).Key("Telegram");
    WriteTelegram(json, telegram);
    json.EndObject();
}

// Kind and Node are common to these events, and the kind alone decides on a third key. With
// ZM_SENSOR_ADDED the sensor's ID follows, with ZM_PARENT_CHANGED the parent's; for other kinds a
// sensor passed in is ignored.
void WriteNodeEvent(TJsonWriter& json, int32_t kind, const TNode* node, const TSensor* sensor) {
    json.BeginObject().Field("Kind", kind).Field("Node", IdOf(node));
    if (kind == ZM_SENSOR_ADDED)
        json.Field("Sensor", IdOf(sensor));
    else if (kind == ZM_PARENT_CHANGED)
        json.Field("Parent", IdOf(node ? node->Parent : nullptr));
    json.EndObject();
}

// Wraps the list in an object with the single key "Nodes", so an empty registry still gives a
// complete document. The pointers in the list must not be null.
void WriteNodes(TJsonWriter& json, const std::vector<std::unique_ptr<TNode>>& nodes) {
    json.BeginObject().Key("Nodes").BeginArray();
    for (const auto& node : nodes)
        WriteNode(json, *node);
    json.EndArray().EndObject();
}

// Has "Debug" as its outer key and no "Kind", which lets a reader of mixed lines tell these from
// the core's events.
void WriteDebugLine(TJsonWriter& json, std::string_view category, std::string_view text) {
    json.BeginObject()
        .Key("Debug")
        .BeginObject()
        .Field("Category", category)
        .Field("Text", text)
        .EndObject()
        .EndObject();
}
