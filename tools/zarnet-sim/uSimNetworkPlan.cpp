/*
 * Builds the plan of nodes and children for a simulated network, either the built-in one or one
 * read from JSON. The reading helpers return a checked value or throw, and ParseNetworkJson turns
 * the exception into a returned text that starts with the place, such as nodes[2].children[0].
 * Nodes are read one by one first and their routes are checked afterwards, since a parent may be
 * listed after the nodes that use it. The caller's plan is replaced only once everything has been
 * accepted.
 */
#include "uSimNetworkPlan.h"

#include "core/uTypeTables.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <cmath>
#include <stdexcept>

namespace {

// A type by its protocol name, from the core's tables.
std::optional<uint8_t> FindType(TTypeTable table, std::string_view name) {
    // The whole name must match, upper and lower case included; the first matching row wins.
    for (int row = 0; row < table.Count; ++row)
        if (name == table.Rows[row].Name)
            return table.Rows[row].Value;
    return std::nullopt;
}

TSimChildPlan Analog(uint8_t id, const char* sensor, const char* variable, const char* description,
                     double value, double min, double max, double step, int decimals = 1) {
    TSimChildPlan child;
    child.ID = id;
    // A name that is not in the table makes value() throw, so a misspelt type in the built-in
    // network shows at once instead of becoming some other type.
    child.SensorType = FindType(PresentationTable(), sensor).value();
    child.VariableType = FindType(VariableTable(), variable).value();
    child.Description = description;
    child.Value = value;
    child.Min = min;
    child.Max = max;
    child.Step = step;
    child.Decimals = decimals;
    return child;
}

TSimChildPlan Switch(uint8_t id, const char* sensor, const char* variable, const char* description,
                     TSimValueKind kind, double value = 0) {
    // Starts as an analog value from 0 to 1 in steps of 1 without decimals, and then changes only
    // what differs.
    TSimChildPlan child = Analog(id, sensor, variable, description, value, 0, 1, 1, 0);
    child.Kind = kind;
    // A percentage needs the wider range, or the dimmer's starting value of 40 would lie above its
    // maximum.
    if (child.VariableType == V_PERCENTAGE)
        child.Max = 100;
    return child;
}

TSimNodePlan Node(std::optional<uint8_t> id, const char* sketch, const char* version) {
    TSimNodePlan node;
    // An empty ID stays empty in the plan; the built-in motion sensor makes use of that.
    node.ID = id;
    node.Sketch = sketch;
    node.SketchVersion = version;
    return node;
}

// The JSON reader reports a problem by throwing; ParseNetworkJson turns it into the returned text.
struct TPlanError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Being marked as not returning, it can be the last statement of a function that has to return a
// value, as in KindValue.
[[noreturn]] void Fail(const QString& where, const QString& what) {
    throw TPlanError((where + ": " + what).toStdString());
}

void CheckKeys(const QJsonObject& object, const QStringList& known, const QString& where) {
    // An unknown key is an error, because a misspelt one would otherwise leave the default in
    // place without a word.
    for (const auto& key : object.keys())
        if (!known.contains(key))
            Fail(where, QStringLiteral("unknown key \"%1\"").arg(key));
}

double Number(const QJsonObject& object, const char* key, double fallback, double min, double max,
              const QString& where) {
    const auto value = object.value(QLatin1String(key));
    // Only a missing key gives the fallback, which is not checked against the range; an explicit
    // null is refused below.
    if (value.isUndefined())
        return fallback;
    // Both limits are allowed values.
    if (!value.isDouble() || !std::isfinite(value.toDouble()) || value.toDouble() < min ||
        value.toDouble() > max)
        Fail(where, QStringLiteral("\"%1\" must be a number from %2 to %3").arg(key).arg(min).arg(max));
    return value.toDouble();
}

int Integer(const QJsonObject& object, const char* key, int fallback, int min, int max,
            const QString& where) {
    const double value = Number(object, key, fallback, min, max, where);
    // 3.0 passes and 3.5 does not. Number has already checked the range, so the cast below fits as
    // long as the caller's limits fit an int.
    if (value != std::floor(value))
        Fail(where, QStringLiteral("\"%1\" must be a whole number").arg(key));
    return static_cast<int>(value);
}

bool Boolean(const QJsonObject& object, const char* key, bool fallback, const QString& where) {
    const auto value = object.value(QLatin1String(key));
    if (value.isUndefined())
        return fallback;
    if (!value.isBool())
        Fail(where, QStringLiteral("\"%1\" must be true or false").arg(key));
    return value.toBool();
}

std::string Text(const QJsonObject& object, const char* key, const std::string& fallback,
                 const QString& where) {
    const auto value = object.value(QLatin1String(key));
    if (value.isUndefined())
        return fallback;
    if (!value.isString())
        Fail(where, QStringLiteral("\"%1\" must be a text").arg(key));
    const QByteArray text = value.toString().toUtf8();
    // The size is counted in UTF-8 bytes and not in letters: 13 letters of two bytes each make 26
    // and are refused. A semicolon or line feed would break up the lines these texts end up in.
    if (text.contains(';') || text.contains('\n') || text.size() > 25)
        Fail(where, QStringLiteral("\"%1\" must be at most 25 bytes without \";\" or line breaks").arg(key));
    return text.toStdString();
}

// A type given by its protocol name ("S_TEMP") or its number.
uint8_t TypeValue(const QJsonObject& object, const char* key, TTypeTable table, const QString& where) {
    const auto value = object.value(QLatin1String(key));
    // A text is looked up only as a name, so "7" in quotes fails while a plain 7 is accepted. A
    // number need not be in the table.
    if (value.isString()) {
        if (const auto type = FindType(table, value.toString().toStdString()))
            return *type;
        Fail(where, QStringLiteral("\"%1\" names no known type: %2").arg(key, value.toString()));
    }
    // Has to be caught here, since Integer would return its fallback 0 for a missing key, and 0 is
    // a valid type number.
    if (value.isUndefined())
        Fail(where, QStringLiteral("\"%1\" is missing").arg(key));
    return static_cast<uint8_t>(Integer(object, key, 0, 0, 255, where));
}

TSimValueKind KindValue(const QJsonObject& object, const QString& where) {
    // A missing "kind" means analog; any text other than the four below is an error.
    const QString kind = QString::fromStdString(Text(object, "kind", "analog", where));
    if (kind == "analog")
        return TSimValueKind::Analog;
    if (kind == "binary")
        return TSimValueKind::Binary;
    if (kind == "actuator")
        return TSimValueKind::Actuator;
    if (kind == "clock")
        return TSimValueKind::Clock;
    Fail(where, QStringLiteral("\"kind\" must be analog, binary, actuator or clock"));
}

TSimChildPlan ReadChild(const QJsonObject& object, const QString& where) {
    CheckKeys(object,
              {"id", "type", "variable", "description", "kind", "value", "min", "max", "step", "decimals",
               "flipChance"},
              where);
    TSimChildPlan child;
    // Unlike a node's, a child's ID is required; without this check a missing one would silently
    // become child 0.
    if (!object.contains("id"))
        Fail(where, QStringLiteral("\"id\" is missing"));
    // 255 is refused, as messages carry it when they concern no child.
    child.ID = static_cast<uint8_t>(Integer(object, "id", 0, 0, 254, where));
    child.SensorType = TypeValue(object, "type", PresentationTable(), where);
    child.VariableType = TypeValue(object, "variable", VariableTable(), where);
    child.Description = Text(object, "description", "", where);
    child.Kind = KindValue(object, where);
    // Decides the defaults for range and decimals: a binary child runs from 0 to 1 without
    // decimals and an analog one from 0 to 100 with one. An actuator for V_PERCENTAGE keeps 0 to
    // 100, but without decimals.
    const bool onOff = child.Kind == TSimValueKind::Binary || child.Kind == TSimValueKind::Actuator;
    child.Min = Number(object, "min", 0, -1e6, 1e6, where);
    child.Max =
        Number(object, "max", onOff && child.VariableType != V_PERCENTAGE ? 1 : 100, -1e6, 1e6, where);
    // Defaults take part in this: a "min" of 200 without a "max" ends here, since the maximum is
    // then 100.
    if (child.Min > child.Max)
        Fail(where, QStringLiteral("\"min\" is above \"max\""));
    // Comes after the range because it uses it for its limits and its default: with "min" 14 and
    // "max" 28, a missing value starts at 14 and 30 is refused.
    child.Value = Number(object, "value", child.Min, child.Min, child.Max, where);
    child.Step = Number(object, "step", 1, 0, 1e6, where);
    child.Decimals = Integer(object, "decimals", onOff ? 0 : 1, 0, 6, where);
    child.FlipChance = Number(object, "flipChance", 0.2, 0, 1, where);
    return child;
}

TSimFirmwarePlan ReadFirmware(const QJsonObject& object, const QString& where) {
    CheckKeys(object, {"type", "version", "blocks", "crc"}, where);
    TSimFirmwarePlan firmware;
    // Each key may be left out on its own and then keeps the plan's default. The limits given to
    // Integer fit 16 bits, so the casts lose nothing.
    firmware.Type = static_cast<uint16_t>(Integer(object, "type", firmware.Type, 0, 65535, where));
    firmware.Version = static_cast<uint16_t>(Integer(object, "version", firmware.Version, 0, 65535, where));
    firmware.Blocks = static_cast<uint16_t>(Integer(object, "blocks", firmware.Blocks, 0, 2048, where));
    firmware.CRC = static_cast<uint16_t>(Integer(object, "crc", firmware.CRC, 0, 65535, where));
    return firmware;
}

TSimSilence ReadSilence(const QJsonObject& object, const QString& where) {
    CheckKeys(object, {"after", "for"}, where);
    if (!object.contains("after"))
        Fail(where, QStringLiteral("\"after\" is missing"));
    TSimSilence silence;
    silence.AfterSeconds = Number(object, "after", 0, 0, 864000, where);
    // Set only when the key is there, so a silence without "for" keeps the plan's default. The
    // lower limit refuses a silence of no length; the upper one is ten days.
    if (object.contains("for"))
        silence.ForSeconds = Number(object, "for", 1, 0.001, 864000, where);
    return silence;
}

TSimBootloaderKind BootloaderValue(const QJsonObject& object, const QString& where) {
    // A missing key means no bootloader.
    const QString kind = QString::fromStdString(Text(object, "bootloader", "none", where));
    if (kind == "none")
        return TSimBootloaderKind::None;
    if (kind == "zar")
        return TSimBootloaderKind::ZAR;
    if (kind == "fennick")
        return TSimBootloaderKind::Fennick;
    Fail(where, QStringLiteral("\"bootloader\" must be none, zar or fennick"));
}

TSimNodePlan ReadNode(const QJsonObject& object, const QString& where) {
    CheckKeys(object,
              {"id", "sketch", "sketchVersion", "power", "batteryLevel", "repeater", "parent", "interval",
               "bootDelay", "requestTime", "signing", "whitelisting", "bootloader", "firmware", "children",
               "silence"},
              where);
    TSimNodePlan node;
    // A node may go without an ID, and the plan then holds none. The limits leave out 0, the
    // gateway, and 255, the broadcast address.
    if (object.contains("id"))
        node.ID = static_cast<uint8_t>(Integer(object, "id", 1, 1, 254, where));
    node.Sketch = Text(object, "sketch", "Node", where);
    node.SketchVersion = Text(object, "sketchVersion", node.SketchVersion, where);
    const std::string power = Text(object, "power", "mains", where);
    if (power != "mains" && power != "battery")
        Fail(where, QStringLiteral("\"power\" must be mains or battery"));
    // Must be known before the interval is read, whose default is 20 seconds on battery and 10 on
    // mains.
    node.Battery = power == "battery";
    node.BatteryLevel = Integer(object, "batteryLevel", node.BatteryLevel, 0, 100, where);
    node.Repeater = Boolean(object, "repeater", false, where);
    // 0 stands for the gateway itself. Here only the range is checked; whether the parent exists
    // and repeats is left to CheckRoutes, which sees all nodes.
    node.Parent = static_cast<uint8_t>(Integer(object, "parent", 0, 0, 254, where));
    node.IntervalSeconds = Number(object, "interval", node.Battery ? 20 : 10, 0.1, 86400, where);
    node.BootDelaySeconds = Number(object, "bootDelay", 0, 0, 86400, where);
    node.RequestTime = Boolean(object, "requestTime", false, where);
    // Two separate bits: signing alone gives 1, whitelisting alone 2, and both together 3.
    node.SigningFlags = static_cast<uint8_t>((Boolean(object, "signing", false, where) ? 1 : 0) |
                                             (Boolean(object, "whitelisting", false, where) ? 2 : 0));
    node.Bootloader = BootloaderValue(object, where);
    if (object.contains("firmware")) {
        // toObject turns any other value into an empty object, which would pass as a firmware made
        // of defaults.
        if (!object.value("firmware").isObject())
            Fail(where, QStringLiteral("\"firmware\" must be an object"));
        node.Firmware = ReadFirmware(object.value("firmware").toObject(), where + ".firmware");
    }
    if (object.contains("silence")) {
        if (!object.value("silence").isObject())
            Fail(where, QStringLiteral("\"silence\" must be an object"));
        node.Silence = ReadSilence(object.value("silence").toObject(), where + ".silence");
    }
    const auto children = object.value("children");
    // A missing list is allowed: it converts to an empty array, and the loop below does not run.
    if (!children.isUndefined() && !children.isArray())
        Fail(where, QStringLiteral("\"children\" must be a list"));
    // IDs have to be unique within one node only, so two nodes may both have a child 0.
    QSet<int> childIDs;
    for (qsizetype i = 0; i < children.toArray().size(); ++i) {
        const QString childWhere = QStringLiteral("%1.children[%2]").arg(where).arg(i);
        if (!children.toArray().at(i).isObject())
            Fail(childWhere, QStringLiteral("must be an object"));
        node.Children.push_back(ReadChild(children.toArray().at(i).toObject(), childWhere));
        if (childIDs.contains(node.Children.back().ID))
            Fail(childWhere, QStringLiteral("child %1 is listed twice").arg(node.Children.back().ID));
        childIDs.insert(node.Children.back().ID);
    }
    return node;
}

void CheckRoutes(const TSimNetworkPlan& plan) {
    // The first pass collects all IDs and repeaters, so that the second can accept a parent that
    // comes later in the list.
    QSet<int> ids, repeaters;
    for (size_t i = 0; i < plan.Nodes.size(); ++i) {
        const auto& node = plan.Nodes[i];
        if (node.ID && ids.contains(*node.ID))
            Fail(QStringLiteral("nodes[%1]").arg(i), QStringLiteral("node %1 is listed twice").arg(*node.ID));
        // Nodes without an ID are passed over: they cannot clash, and a repeater among them cannot
        // be named as a parent.
        if (node.ID) {
            ids.insert(*node.ID);
            if (node.Repeater)
                repeaters.insert(*node.ID);
        }
    }
    for (size_t i = 0; i < plan.Nodes.size(); ++i) {
        const auto& node = plan.Nodes[i];
        // An empty ID never equals a number, so a node without one passes the test for being its
        // own parent.
        if (node.Parent != 0 && (!repeaters.contains(node.Parent) || node.ID == node.Parent))
            Fail(QStringLiteral("nodes[%1]").arg(i),
                 QStringLiteral("parent %1 is not another repeater of this network").arg(node.Parent));
    }
}

} // namespace

// Returned as it stands, without the checks that JSON gets from CheckRoutes, so whoever changes it
// has to keep IDs unique and parents pointing at repeaters by hand.
TSimNetworkPlan DefaultNetwork() {
    TSimNetworkPlan plan;

    auto weather = Node(1, "Weather", "1.4");
    weather.Children = {Analog(0, "S_TEMP", "V_TEMP", "Outside", 12.5, -15, 35, 0.3),
                        Analog(1, "S_HUM", "V_HUM", "Outside", 68, 20, 100, 1.5, 0),
                        Analog(2, "S_BARO", "V_PRESSURE", "Pressure", 1013, 960, 1050, 0.8)};
    auto repeater = Node(2, "Repeater", "2.0");
    // Nodes 3 and 4 and the motion sensor name this node as their parent; without the flag the
    // gateway would treat them as linked to it directly.
    repeater.Repeater = true;
    repeater.RequestTime = true;
    repeater.Children = {Analog(0, "S_LIGHT_LEVEL", "V_LIGHT_LEVEL", "Hallway", 40, 0, 100, 4, 0)};
    auto relay = Node(3, "Relay", "1.1");
    relay.Parent = 2;
    relay.Children = {Switch(0, "S_BINARY", "V_STATUS", "Lamp", TSimValueKind::Actuator),
                      Switch(1, "S_BINARY", "V_STATUS", "Pump", TSimValueKind::Actuator, 1)};
    auto door = Node(4, "DoorSensor", "1.0");
    door.Parent = 2;
    door.Battery = true;
    door.BatteryLevel = 87;
    door.IntervalSeconds = 15;
    door.Children = {Switch(0, "S_DOOR", "V_TRIPPED", "FrontDoor", TSimValueKind::Binary)};
    auto climate = Node(5, "Climate", "3.2");
    climate.Battery = true;
    climate.BatteryLevel = 64;
    climate.IntervalSeconds = 20;
    // The same bit that "signing" sets in a JSON network.
    climate.SigningFlags = 1;
    climate.Children = {Analog(0, "S_TEMP", "V_TEMP", "Bedroom", 20.5, 14, 28, 0.2),
                        Analog(1, "S_HUM", "V_HUM", "Bedroom", 45, 25, 80, 1, 0)};
    auto clock = Node(6, "Clock", "1.0");
    clock.RequestTime = true;
    clock.IntervalSeconds = 30;
    clock.Children = {Switch(0, "S_INFO", "V_TEXT", "Display", TSimValueKind::Clock)};
    auto dimmer = Node(7, "Dimmer", "2.0");
    dimmer.Bootloader = TSimBootloaderKind::ZAR;
    dimmer.Firmware = {1, 2, 96, 0x5A3C};
    dimmer.Children = {Switch(0, "S_DIMMER", "V_PERCENTAGE", "Ceiling", TSimValueKind::Actuator, 40)};
    auto fennick = Node(8, "Multisensor", "1.0");
    fennick.Bootloader = TSimBootloaderKind::Fennick;
    fennick.Firmware = {2, 1, 120, 0x0B17};
    fennick.Children = {Analog(0, "S_TEMP", "V_TEMP", "Kitchen", 22, 16, 30, 0.2),
                        Analog(1, "S_LIGHT_LEVEL", "V_LIGHT_LEVEL", "Kitchen", 60, 0, 100, 5, 0)};
    auto motion = Node(std::nullopt, "Motion", "1.0");
    motion.Parent = 2;
    motion.BootDelaySeconds = 4; // after the others, so the controller knows which IDs are taken
    motion.Children = {Switch(0, "S_MOTION", "V_TRIPPED", "Garage", TSimValueKind::Binary)};

    plan.Nodes = {weather, repeater, relay, door, climate, clock, dimmer, fennick, motion};
    return plan;
}

// Returns an empty text on success, else the first problem found.
std::string ParseNetworkJson(const std::string& json, TSimNetworkPlan& plan) {
    QJsonParseError error;
    const auto document = QJsonDocument::fromJson(QByteArray::fromStdString(json), &error);
    if (document.isNull())
        return QStringLiteral("not valid JSON at offset %1: %2")
            .arg(error.offset)
            .arg(error.errorString())
            .toStdString();
    try {
        // A list at the top is valid JSON and gets past the parser, so it has to be refused here.
        if (!document.isObject())
            Fail("network", "must be a JSON object");
        CheckKeys(document.object(), {"nodes"}, "network");
        const auto nodes = document.object().value("nodes");
        // 254 is also how many node IDs there are, from 1 to 254.
        if (!nodes.isArray() || nodes.toArray().isEmpty() || nodes.toArray().size() > 254)
            Fail("network", "\"nodes\" must be a list of 1 to 254 nodes");
        // Filled apart from the caller's plan, so that an error in the last node does not leave
        // half a network behind.
        TSimNetworkPlan read;
        for (qsizetype i = 0; i < nodes.toArray().size(); ++i) {
            const QString where = QStringLiteral("nodes[%1]").arg(i);
            if (!nodes.toArray().at(i).isObject())
                Fail(where, "must be an object");
            read.Nodes.push_back(ReadNode(nodes.toArray().at(i).toObject(), where));
        }
        CheckRoutes(read);
        plan = std::move(read);
        return {};
    } catch (const TPlanError& failure) {
        return failure.what();
    }
}

std::string LoadNetworkFile(const std::string& fileName, TSimNetworkPlan& plan) {
    QFile file(QString::fromStdString(fileName));
    constexpr qint64 MaxFileSize = 1024 * 1024;
    if (!file.open(QIODevice::ReadOnly))
        return "cannot read " + fileName + ": " + file.errorString().toStdString();
    // Checked before reading, so that a huge file is not loaded into memory first.
    if (file.size() > MaxFileSize)
        return fileName + ": larger than 1 MiB";
    const std::string error = ParseNetworkJson(file.readAll().toStdString(), plan);
    // The file name goes in front of the place, as in "net.json: nodes[0]: must be an object".
    return error.empty() ? error : fileName + ": " + error;
}

std::string SetSilence(TSimNetworkPlan& plan, uint8_t nodeID, const TSimSilence& silence) {
    // Replaces a silence the node may already have. Call it before the gateway is built from the
    // plan, because the gateway's constructor notes whether any node has one. A node without an ID
    // cannot be chosen.
    for (auto& node : plan.Nodes) {
        if (node.ID == nodeID) {
            node.Silence = silence;
            return {};
        }
    }
    return "no node " + std::to_string(nodeID) + " in the network";
}
