/*
 * Turns the network's nodes and sensors into discovery configs for the hub, each a topic paired
 * with compact JSON. The Rows table decides what a sensor type becomes; RowsOf cuts a type's rows
 * out of it, and ShownByRows and AcceptsCommand answer from those rows together with
 * CommandVariables. SensorConfig and BatteryConfig both start from Entity, which brings in
 * availability and device, then add their own fields and finish in Config. No state is kept here
 * between calls.
 */
#include "bridge/uDiscovery.h"

#include "bridge/uBridgeTopics.h"
#include "core/uTypeTables.h"
#include "model/uHealthState.h"
#include "model/uZarnetComponents.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>

namespace {

using enum THubComponent;

// Rows of one sensor type must stand next to each other, since RowsOf returns only the first
// unbroken run of a type. A text field left out is "", which keeps its key out of the config.
constexpr TDiscoveryRow Rows[] = {
    {S_DOOR, V_TRIPPED, BinarySensor, "door"},
    {S_MOTION, V_TRIPPED, BinarySensor, "motion"},
    {S_SMOKE, V_TRIPPED, BinarySensor, "smoke"},
    {S_BINARY, V_STATUS, Switch},
    {S_DIMMER, V_PERCENTAGE, Light},
    {S_COVER, V_PERCENTAGE, Cover},
    {S_TEMP, V_TEMP, Sensor, "temperature", TemperatureUnit, "measurement"},
    {S_HUM, V_HUM, Sensor, "humidity", "%", "measurement"},
    {S_BARO, V_PRESSURE, Sensor, "pressure", "hPa", "measurement"},
    {S_POWER, V_WATT, Sensor, "power", "W", "measurement"},
    {S_POWER, V_KWH, Sensor, "energy", "kWh", "total_increasing"},
    {S_LIGHT_LEVEL, V_LIGHT_LEVEL, Sensor, "", "%", "measurement"},
    {S_LIGHT_LEVEL, V_LEVEL, Sensor, "illuminance", "lx", "measurement"},
    {S_MULTIMETER, V_VOLTAGE, Sensor, "voltage", "V", "measurement"},
    {S_MULTIMETER, V_CURRENT, Sensor, "current", "A", "measurement"},
    {S_WATER_LEAK, V_TRIPPED, BinarySensor, "moisture"},
    {S_MOISTURE, V_LEVEL, Sensor, "moisture", "%", "measurement"},
};

// These arrays have static storage, so the spans CommandVariables hands out stay valid.
constexpr uint8_t SwitchVariables[] = {V_STATUS};
constexpr uint8_t LightVariables[] = {V_STATUS, V_PERCENTAGE};
constexpr uint8_t CoverVariables[] = {V_UP, V_DOWN, V_STOP, V_PERCENTAGE};

// The view may point into the local buffer, so the QString is made as a copy before that buffer
// goes out of scope.
QString Text(std::string_view bytes) {
    std::string escaped;
    const std::string_view text = HubText(bytes, escaped);
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

QString Topic(const std::string& topic) {
    return QString::fromStdString(topic);
}

// Node 5 of the network "Zarnet" becomes "zarnet_Zarnet_5". Device uses this text both as a node's
// identifier and as via_device, and the hub links a node to its gateway by matching the two.
QString DeviceID(const TDiscoveryContext& context, uint8_t node) {
    return QStringLiteral("zarnet_%1_%2").arg(Text(context.Network)).arg(node);
}

// The node's own device; the gateway carries the others.
QJsonObject Device(const TDiscoveryContext& context, const TNode& node) {
    QJsonObject device{
        {"identifiers", QJsonArray{DeviceID(context, node.ID)}},
        {"name", node.Sketch.empty() ? QStringLiteral("Node %1").arg(node.ID) : Text(node.Sketch)},
    };
    if (!node.Version.empty())
        device.insert("sw_version", Text(node.Version));
    // Node 0 is the gateway: a via_device here would point back at its own identifier.
    if (node.ID != 0)
        device.insert("via_device", DeviceID(context, 0));
    return device;
}

// The bridge's state, and the node's own while it has a health.
QJsonArray Availability(const TDiscoveryContext& context, const TNode& node) {
    QJsonArray availability{QJsonObject{{"topic", Topic(BridgeStateTopic(context.Prefix))}}};
    // A node without a health must not list its topic: in mode "all", a topic that never says
    // "online" would keep its entities unavailable.
    if (HasHealth(node.ID))
        availability.append(
            QJsonObject{{"topic", Topic(NodeTopic(context.Prefix, node.ID, "availability"))}});
    return availability;
}

// With mode "all" the hub takes the entity as available only while every listed topic says
// "online", so a bridge that is offline outweighs a node that still reads "online".
QJsonObject Entity(const TDiscoveryContext& context, const TNode& node, const QString& name,
                   const QString& uniqueID) {
    return {{"name", name},
            {"unique_id", uniqueID},
            {"availability", Availability(context, node)},
            {"availability_mode", "all"},
            {"device", Device(context, node)}};
}

// Replaces the hub's default payloads ON and OFF with the digits used on the value topics.
void AddOnOff(QJsonObject& config) {
    config.insert("payload_on", "1");
    config.insert("payload_off", "0");
}

// The component's own fields: where it reads and sets its values.
void AddComponentFields(QJsonObject& config, const TDiscoveryContext& context, const TNode& node,
                        const TSensor& sensor, const TDiscoveryRow& row) {
    const auto topic = [&](uint8_t variable) {
        return Topic(ValueTopic(context.Prefix, node.ID, sensor.ID, variable));
    };
    const auto command = [&](uint8_t variable) { return topic(variable) + "/set"; };
    switch (row.Component) {
    case BinarySensor:
        config.insert("state_topic", topic(row.Variable));
        AddOnOff(config);
        break;
    case Switch:
        config.insert("state_topic", topic(V_STATUS));
        config.insert("command_topic", command(V_STATUS));
        AddOnOff(config);
        break;
    // Switching and dimming are two variables with a topic pair each. The scale of 100 makes the
    // hub send and read brightness as a percentage instead of its default range up to 255.
    case Light:
        config.insert("state_topic", topic(V_STATUS));
        config.insert("command_topic", command(V_STATUS));
        config.insert("brightness_state_topic", topic(V_PERCENTAGE));
        config.insert("brightness_command_topic", command(V_PERCENTAGE));
        config.insert("brightness_scale", 100);
        AddOnOff(config);
        break;
    case Cover:
        // One command topic takes open, close and stop: the position's, which opens at 100 and
        // closes at 0. V_UP, V_DOWN and V_STOP have their own topics for the hub's automations.
        config.insert("position_topic", topic(V_PERCENTAGE));
        config.insert("set_position_topic", command(V_PERCENTAGE));
        config.insert("command_topic", command(V_PERCENTAGE));
        config.insert("payload_open", "100");
        config.insert("payload_close", "0");
        // A default QJsonValue is JSON null, so the key is present without a payload. Leaving the
        // key out would make the hub fall back to its default text "STOP".
        config.insert("payload_stop", QJsonValue());
        break;
    case Sensor:
        config.insert("state_topic", topic(row.Variable));
        break;
    }
    if (*row.DeviceClass)
        config.insert("device_class", row.DeviceClass);
    // The comparison is of pointers, not of text: a row gets °C or °F only by naming
    // TemperatureUnit itself, not by spelling out the same word.
    if (*row.Unit)
        config.insert("unit_of_measurement", row.Unit != TemperatureUnit ? QString::fromUtf8(row.Unit)
                                             : context.MetricSystem      ? QStringLiteral("°C")
                                                                         : QStringLiteral("°F"));
    if (*row.StateClass)
        config.insert("state_class", row.StateClass);
}

// With the default prefix, the battery of node 5 goes to
// "homeassistant/sensor/zarnet_5_battery/config". The component is a level of the topic, so an
// entity that changes component also changes its topic.
TDiscoveryConfig Config(const TDiscoveryContext& context, THubComponent component, const QString& objectID,
                        const QJsonObject& config) {
    return {context.DiscoveryPrefix + '/' + ComponentName(component) + '/' + objectID.toStdString() +
                "/config",
            QJsonDocument(config).toJson(QJsonDocument::Compact).toStdString()};
}

} // namespace

const char* ComponentName(THubComponent component) {
    switch (component) {
    case BinarySensor:
        return "binary_sensor";
    case Switch:
        return "switch";
    case Light:
        return "light";
    case Cover:
        return "cover";
    case Sensor:
        break;
    }
    return "sensor";
}

std::span<const TDiscoveryRow> DiscoveryTable() {
    return Rows;
}

// Finds the first row of the type, then the first row after it of another type. S_POWER gives two
// rows, V_WATT and V_KWH; for a type not in the table both searches end at the table's end and the
// span is empty.
std::span<const TDiscoveryRow> RowsOf(uint8_t sensorType) {
    const auto first = std::find_if(std::begin(Rows), std::end(Rows), [sensorType](const TDiscoveryRow& row) {
        return row.SensorType == sensorType;
    });
    const auto last = std::find_if(first, std::end(Rows), [sensorType](const TDiscoveryRow& row) {
        return row.SensorType != sensorType;
    });
    return {first, last};
}

// Empty for the components that only report, which is what makes AcceptsCommand refuse them.
std::span<const uint8_t> CommandVariables(THubComponent component) {
    switch (component) {
    case Switch:
        return SwitchVariables;
    case Light:
        return LightVariables;
    case Cover:
        return CoverVariables;
    case BinarySensor:
    case Sensor:
        break;
    }
    return {};
}

// Counts the command variables as well as the row's own: S_DIMMER has a single row, for
// V_PERCENTAGE, yet V_STATUS is shown too, because the light entity reads it.
bool ShownByRows(uint8_t sensorType, uint8_t variable) {
    return std::ranges::any_of(RowsOf(sensorType), [variable](const TDiscoveryRow& row) {
        return row.Variable == variable || std::ranges::count(CommandVariables(row.Component), variable) > 0;
    });
}

// Stricter than ShownByRows, as the row's own variable does not count by itself: V_TRIPPED of
// S_DOOR is shown but takes no command.
bool AcceptsCommand(uint8_t sensorType, uint8_t variable) {
    return std::ranges::any_of(RowsOf(sensorType), [variable](const TDiscoveryRow& row) {
        return std::ranges::count(CommandVariables(row.Component), variable) > 0;
    });
}

TDiscoveryConfig SensorConfig(const TDiscoveryContext& context, const TNode& node, const TSensor& sensor,
                              const TDiscoveryRow& row) {
    // The object ID goes into the topic and leaves the network out; the unique ID below includes
    // it, so equal node and sensor numbers in two networks stay distinct entities.
    const QString objectID = QStringLiteral("zarnet_%1_%2_%3").arg(node.ID).arg(sensor.ID).arg(row.Variable);
    QString name = sensor.Description.empty()
                       ? QStringLiteral("%1 %2")
                             .arg(QString::fromStdString(PresentationName(sensor.Type)))
                             .arg(sensor.ID)
                       : Text(sensor.Description);
    // A sensor that shows as several entities tells them apart by their variables.
    const std::span<const TDiscoveryRow> rows = RowsOf(sensor.Type);
    // Only the sole row of a type keeps the bare name: V_TEMP of S_TEMP does, while both rows of
    // S_POWER and any plain sensor get the variable's name added. The size is tested first, so
    // front() is never called on an empty span.
    if (rows.size() != 1 || rows.front().Variable != row.Variable)
        name += ' ' + QString::fromStdString(VariableName(row.Variable));
    QJsonObject config = Entity(context, node, name,
                                QStringLiteral("zarnet_%1_%2_%3_%4")
                                    .arg(Text(context.Network))
                                    .arg(node.ID)
                                    .arg(sensor.ID)
                                    .arg(row.Variable));
    AddComponentFields(config, context, node, sensor, row);
    return Config(context, row.Component, objectID, config);
}

// The row made here has no class or unit and need not be in the table. It lives until SensorConfig
// returns, which is long enough because the config holds its own strings.
TDiscoveryConfig PlainSensorConfig(const TDiscoveryContext& context, const TNode& node, const TSensor& sensor,
                                   uint8_t variable) {
    return SensorConfig(context, node, sensor, TDiscoveryRow{sensor.Type, variable, THubComponent::Sensor});
}

// The level belongs to the node and not to a sensor, so the word "battery" stands in both IDs
// where SensorConfig puts sensor and variable numbers.
TDiscoveryConfig BatteryConfig(const TDiscoveryContext& context, const TNode& node) {
    QJsonObject config =
        Entity(context, node, QStringLiteral("Battery"),
               QStringLiteral("zarnet_%1_%2_battery").arg(Text(context.Network)).arg(node.ID));
    config.insert("state_topic", Topic(NodeTopic(context.Prefix, node.ID, "battery")));
    config.insert("device_class", "battery");
    config.insert("unit_of_measurement", "%");
    config.insert("state_class", "measurement");
    return Config(context, THubComponent::Sensor, QStringLiteral("zarnet_%1_battery").arg(node.ID), config);
}
