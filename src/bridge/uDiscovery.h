#pragma once

#include <cstdint>
#include <span>
#include <string>

class TNode;
class TSensor;

// The hub's components the network's sensors become.
enum class THubComponent : uint8_t { BinarySensor, Switch, Light, Cover, Sensor };

// "binary_sensor", "switch", "light", "cover", "sensor": the level of the discovery topic.
const char* ComponentName(THubComponent component);

// One row of the mapping: a presented sensor type and the variable its entity is named after.
struct TDiscoveryRow {
    uint8_t SensorType = 0;
    uint8_t Variable = 0;
    THubComponent Component = THubComponent::Sensor;
    const char* DeviceClass = ""; // "": none
    const char* Unit = "";        // "": none; TemperatureUnit: the network's unit system decides
    const char* StateClass = "";  // "": none
};

// The unit that stands for °C or °F.
constexpr const char* TemperatureUnit = "temperature";

// The mapping, grouped by sensor type.
std::span<const TDiscoveryRow> DiscoveryTable();
// The rows of a sensor type; none for a type the mapping leaves a plain sensor.
std::span<const TDiscoveryRow> RowsOf(uint8_t sensorType);
// The variables the row's entity reads or sets beside its own: a light's on and off, a cover's
// moves.
std::span<const uint8_t> CommandVariables(THubComponent component);
// A variable the entities of a sensor type show: it needs no plain sensor of its own.
bool ShownByRows(uint8_t sensorType, uint8_t variable);
// A value the hub may set on a sensor of that type.
bool AcceptsCommand(uint8_t sensorType, uint8_t variable);

// What the configs say beyond the sensor: where the topics lie and whose network it is.
struct TDiscoveryContext {
    std::string Prefix = "zarnet";
    std::string DiscoveryPrefix = "homeassistant";
    std::string Network = "Zarnet";
    bool MetricSystem = true;

    bool operator==(const TDiscoveryContext&) const = default;
};

struct TDiscoveryConfig {
    std::string Topic; // DISCOVERYPREFIX/<component>/<object id>/config
    std::string Json;
};

// The config of a row for one presented sensor. A plain sensor is a row of no class or unit.
TDiscoveryConfig SensorConfig(const TDiscoveryContext& context, const TNode& node, const TSensor& sensor,
                              const TDiscoveryRow& row);
TDiscoveryConfig PlainSensorConfig(const TDiscoveryContext& context, const TNode& node, const TSensor& sensor,
                                   uint8_t variable);
// The node's battery level, once the node has told one.
TDiscoveryConfig BatteryConfig(const TDiscoveryContext& context, const TNode& node);
