/*
 * Checks the discovery messages built for sensors and node batteries, both topic and JSON, against
 * a mapping written out by hand in MappingCases. The parameterised Mapping test takes one case at
 * a time, finds the matching row, builds its config and compares it field by field, while a
 * MappingTable test compares the cases with DiscoveryTable() as a whole, so a row added on one
 * side alone fails. Configs reuses the node, sensor and context of Mapping for what the cases
 * leave out: Fahrenheit, sensors without a row, the battery, the gateway and texts that are not
 * UTF-8.
 */
#include "bridge/uDiscovery.h"
#include "core/uTypeTables.h"
#include "model/uZarnetComponents.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>
#include <map>
#include <string>

namespace {

// The mapping as users read it in the README: sensor type, variable, component and its fields.
struct TMappingCase {
    // Becomes the last part of the GoogleTest name, so it must be unique and hold only letters,
    // digits and underscores.
    const char* Name;
    const char* SensorType;
    const char* Variable;
    // The second part of the config topic, as in homeassistant/switch/....
    const char* Component;
    // Each component field with its value as JSON text; a field not named must be absent.
    std::map<std::string, std::string> Fields;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// TMappingCase; without it a failing case is printed as raw bytes.
void PrintTo(const TMappingCase& value, std::ostream* out) {
    *out << value.Name;
}

// The quotes belong to the values: "\"1\"" is the JSON string "1", whereas the 100 of
// brightness_scale further down is a JSON number.
const std::map<std::string, std::string> OnOff = {{"payload_on", "\"1\""}, {"payload_off", "\"0\""}};

// Takes the first map by value, so OnOff itself stays unchanged from case to case.
std::map<std::string, std::string> With(std::map<std::string, std::string> fields,
                                        const std::map<std::string, std::string>& more) {
    // insert() keeps an entry that is already there: for a key in both maps the value of the first
    // map wins.
    fields.insert(more.begin(), more.end());
    return fields;
}

// Expected fields of a measuring sensor on node 5, sensor 1. Measured("V_HUM", "humidity", "%")
// gives the state topic zarnet/5/1/V_HUM, unit %, state class measurement and device class
// humidity.
std::map<std::string, std::string> Measured(const char* state, const char* deviceClass, const char* unit,
                                            const char* stateClass = "measurement") {
    std::map<std::string, std::string> fields = {{"state_topic", std::string("\"zarnet/5/1/") + state + "\""},
                                                 {"unit_of_measurement", std::string("\"") + unit + "\""},
                                                 {"state_class", std::string("\"") + stateClass + "\""}};
    // With an empty class the key is left out rather than set to "", which makes the test demand
    // that the config has no device_class at all; V_LIGHT_LEVEL relies on this.
    if (*deviceClass)
        fields["device_class"] = std::string("\"") + deviceClass + "\"";
    return fields;
}

// Has to stay below OnOff: objects of one source file are initialised from top to bottom, and
// these cases copy OnOff while they are built. The dimmer's row is listed under V_PERCENTAGE, yet
// its state and command topics are those of V_STATUS; the percentage only feeds the brightness
// topics.
const TMappingCase MappingCases[] = {
    {"DoorTripped", "S_DOOR", "V_TRIPPED", "binary_sensor",
     With(OnOff, {{"state_topic", "\"zarnet/5/1/V_TRIPPED\""}, {"device_class", "\"door\""}})},
    {"Motion", "S_MOTION", "V_TRIPPED", "binary_sensor",
     With(OnOff, {{"state_topic", "\"zarnet/5/1/V_TRIPPED\""}, {"device_class", "\"motion\""}})},
    {"Smoke", "S_SMOKE", "V_TRIPPED", "binary_sensor",
     With(OnOff, {{"state_topic", "\"zarnet/5/1/V_TRIPPED\""}, {"device_class", "\"smoke\""}})},
    {"WaterLeak", "S_WATER_LEAK", "V_TRIPPED", "binary_sensor",
     With(OnOff, {{"state_topic", "\"zarnet/5/1/V_TRIPPED\""}, {"device_class", "\"moisture\""}})},
    {"BinaryIsASwitch", "S_BINARY", "V_STATUS", "switch",
     With(OnOff,
          {{"state_topic", "\"zarnet/5/1/V_STATUS\""}, {"command_topic", "\"zarnet/5/1/V_STATUS/set\""}})},
    {"DimmerIsALightWithBrightness", "S_DIMMER", "V_PERCENTAGE", "light",
     With(OnOff, {{"state_topic", "\"zarnet/5/1/V_STATUS\""},
                  {"command_topic", "\"zarnet/5/1/V_STATUS/set\""},
                  {"brightness_state_topic", "\"zarnet/5/1/V_PERCENTAGE\""},
                  {"brightness_command_topic", "\"zarnet/5/1/V_PERCENTAGE/set\""},
                  {"brightness_scale", "100"}})},
    {"CoverByItsPosition",
     "S_COVER",
     "V_PERCENTAGE",
     "cover",
     {{"position_topic", "\"zarnet/5/1/V_PERCENTAGE\""},
      {"set_position_topic", "\"zarnet/5/1/V_PERCENTAGE/set\""},
      {"command_topic", "\"zarnet/5/1/V_PERCENTAGE/set\""},
      {"payload_open", "\"100\""},
      {"payload_close", "\"0\""},
      {"payload_stop", "null"}}},
    {"TemperatureInCelsius", "S_TEMP", "V_TEMP", "sensor", Measured("V_TEMP", "temperature", "\u00B0C")},
    {"Humidity", "S_HUM", "V_HUM", "sensor", Measured("V_HUM", "humidity", "%")},
    {"Pressure", "S_BARO", "V_PRESSURE", "sensor", Measured("V_PRESSURE", "pressure", "hPa")},
    {"Power", "S_POWER", "V_WATT", "sensor", Measured("V_WATT", "power", "W")},
    {"EnergyTotal", "S_POWER", "V_KWH", "sensor", Measured("V_KWH", "energy", "kWh", "total_increasing")},
    {"LightLevelPercent", "S_LIGHT_LEVEL", "V_LIGHT_LEVEL", "sensor", Measured("V_LIGHT_LEVEL", "", "%")},
    {"Illuminance", "S_LIGHT_LEVEL", "V_LEVEL", "sensor", Measured("V_LEVEL", "illuminance", "lx")},
    {"Voltage", "S_MULTIMETER", "V_VOLTAGE", "sensor", Measured("V_VOLTAGE", "voltage", "V")},
    {"Current", "S_MULTIMETER", "V_CURRENT", "sensor", Measured("V_CURRENT", "current", "A")},
    {"Moisture", "S_MOISTURE", "V_LEVEL", "sensor", Measured("V_LEVEL", "moisture", "%")},
};

// Number of a name in a type table.
uint8_t Named(TTypeTable table, const char* name) {
    for (int i = 0; i < table.Count; ++i)
        if (std::string(table.Rows[i].Name) == name)
            return table.Rows[i].Value;
    // ADD_FAILURE() marks the test as failed but lets it run on with 0, so checks that fail after
    // this message may only be its consequence.
    ADD_FAILURE() << "no type " << name;
    return 0;
}

// A text that doesn't parse fails here with the JSON in the message and gives an empty object, so
// the caller's lookups find nothing. EXPECT is needed because ASSERT works only in functions
// returning void.
QJsonObject Parsed(const TDiscoveryConfig& config) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromStdString(config.Json), &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << config.Json;
    return document.object();
}

// Turns a single value into compact JSON text, which keeps types apart: the number 100 gives 100,
// the string "100" gives "100" with its quotes, and null gives null.
std::string JsonText(const QJsonValue& value) {
    // A QJsonDocument takes only an object or an array at its top, hence the array of one element,
    // whose brackets are cut off again: [100] becomes 100.
    const QJsonDocument document(QJsonArray{value});
    const std::string array = document.toJson(QJsonDocument::Compact).toStdString();
    return array.substr(1, array.size() - 2);
}

// Node 5 "Weather" 1.4 with sensor 1, on network "Garden".
class Mapping : public testing::TestWithParam<TMappingCase> {
protected:
    // GoogleTest makes a new fixture for each test, so what one test changes in the node, sensor
    // or context doesn't reach the next.
    Mapping() {
        Node.Sketch = "Weather";
        Node.Version = "1.4";
        Sensor = Node.AddSensor(1);
    }
    // The network name goes into the unique and device IDs but not into the topics:
    // zarnet_Garden_5_1_... as against zarnet/5/1/....
    TDiscoveryContext Context{"zarnet", "homeassistant", "Garden", true};
    TNode Node{5};
    // Points to the sensor that Node.AddSensor() returned; the fixture doesn't delete it.
    TSensor* Sensor;
};

// Checked one by one in the test and left out of the comparison with Fields. A new field that
// every entity gets must be added here, or all cases fail.
const char* const CommonFields[] = {"name", "unique_id", "availability", "availability_mode", "device"};

TEST_P(Mapping, PresentationGivesItsConfigFieldByField) {
    const TMappingCase& c = GetParam();
    Sensor->Type = Named(PresentationTable(), c.SensorType);
    Sensor->Description = "Patio";
    const uint8_t variable = Named(VariableTable(), c.Variable);
    // Kept in a variable because row points into it and its size decides the name: S_DOOR has one
    // row and is called "Patio", S_POWER has two and gives "Patio V_WATT" and "Patio V_KWH".
    const auto rows = RowsOf(Sensor->Type);
    const auto row = std::ranges::find(rows, variable, &TDiscoveryRow::Variable);
    // Must stop the test here, since the next step dereferences row.
    ASSERT_NE(row, rows.end());

    const TDiscoveryConfig config = SensorConfig(Context, Node, *Sensor, *row);
    // The topic carries the variable's number, while the state topics in Fields carry its name.
    EXPECT_EQ(config.Topic, std::string("homeassistant/") + c.Component + "/zarnet_5_1_" +
                                std::to_string(variable) + "/config");
    const QJsonObject json = Parsed(config);
    // Several entities of one sensor are told apart by their variables.
    EXPECT_EQ(json["name"].toString().toStdString(),
              rows.size() == 1 ? std::string("Patio") : std::string("Patio ") + c.Variable);
    EXPECT_EQ(json["unique_id"].toString().toStdString(), "zarnet_Garden_5_1_" + std::to_string(variable));
    EXPECT_EQ(JsonText(json["availability"]),
              R"([{"topic":"zarnet/bridge/state"},{"topic":"zarnet/5/availability"}])");
    // With "all" the hub takes the entity as available only while both topics say so, the bridge's
    // and the node's.
    EXPECT_EQ(json["availability_mode"].toString(), "all");
    // QJsonObject keeps its keys sorted, so the expected text lists them alphabetically.
    // via_device names node 0, the gateway.
    EXPECT_EQ(
        JsonText(json["device"]),
        R"({"identifiers":["zarnet_Garden_5"],"name":"Weather","sw_version":"1.4","via_device":"zarnet_Garden_0"})");
    // Whatever isn't common is collected and compared as a whole map, so a missing field, an extra
    // one and a wrong value each fail.
    std::map<std::string, std::string> fields;
    for (auto it = json.begin(); it != json.end(); ++it)
        if (std::ranges::count(CommonFields, it.key().toStdString()) == 0)
            fields[it.key().toStdString()] = JsonText(it.value());
    EXPECT_EQ(fields, c.Fields);
}

INSTANTIATE_TEST_SUITE_P(Rows, Mapping, testing::ValuesIn(MappingCases),
                         [](const testing::TestParamInfo<TMappingCase>& info) {
                             return std::string(info.param.Name);
                         });

// Compares type and variable only; the contents of the rows are the business of the Mapping test.
TEST(MappingTable, HoldsTheseRowsAndNoOthers) {
    std::vector<std::pair<std::string, std::string>> expected, table;
    for (const TMappingCase& c : MappingCases)
        expected.emplace_back(c.SensorType, c.Variable);
    for (const TDiscoveryRow& row : DiscoveryTable())
        table.emplace_back(PresentationName(row.SensorType), VariableName(row.Variable));
    // Sorting makes the order of rows irrelevant, while a pair that stands twice on one side still
    // makes the lists differ.
    std::ranges::sort(expected);
    std::ranges::sort(table);
    EXPECT_EQ(table, expected);
}

// Tries all 65536 pairs of type and variable. Some accepted pairs have no discovery row of their
// own, such as V_UP, V_DOWN and V_STOP of a cover, whose row is V_PERCENTAGE.
TEST(MappingTable, CommandsAreTheActuatorsVariablesOnly) {
    const std::vector<std::pair<uint8_t, uint8_t>> accepted = {
        {S_BINARY, V_STATUS}, {S_DIMMER, V_STATUS}, {S_DIMMER, V_PERCENTAGE}, {S_COVER, V_UP},
        {S_COVER, V_DOWN},    {S_COVER, V_STOP},    {S_COVER, V_PERCENTAGE}};
    // The counters are int because a uint8_t wraps from 255 to 0 and would never end the loop.
    for (int type = 0; type < 256; ++type)
        for (int variable = 0; variable < 256; ++variable) {
            const std::pair<uint8_t, uint8_t> pair(type, variable);
            EXPECT_EQ(AcceptsCommand(pair.first, pair.second), std::ranges::count(accepted, pair) == 1)
                << PresentationName(type) << " " << VariableName(variable);
        }
}

// Gives the tests below a suite of their own. They are plain TEST_F tests without a parameter, so
// GetParam() must not be called in them.
class Configs : public Mapping {};

TEST_F(Configs, FahrenheitWithoutTheMetricSystem) {
    Sensor->Type = S_TEMP;
    Context.MetricSystem = false;
    EXPECT_EQ(Parsed(SensorConfig(Context, Node, *Sensor, RowsOf(S_TEMP)[0]))["unit_of_measurement"],
              "\u00B0F");
}

TEST_F(Configs, AnyOtherSensorIsAPlainSensorNamedByTypeAndVariable) {
    Sensor->Type = Named(PresentationTable(), "S_WIND");
    // Without a row there is nothing to pass to SensorConfig, so PlainSensorConfig takes the
    // variable itself.
    EXPECT_TRUE(RowsOf(Sensor->Type).empty());
    const TDiscoveryConfig config =
        PlainSensorConfig(Context, Node, *Sensor, Named(VariableTable(), "V_GUST"));
    EXPECT_EQ(config.Topic, "homeassistant/sensor/zarnet_5_1_9/config");
    const QJsonObject json = Parsed(config);
    // Without a description the name is put together from type, sensor ID and variable.
    EXPECT_EQ(json["name"], "S_WIND 1 V_GUST");
    EXPECT_EQ(json["state_topic"], "zarnet/5/1/V_GUST");
    for (const char* key : {"device_class", "unit_of_measurement", "state_class", "command_topic"})
        EXPECT_FALSE(json.contains(key)) << key;
}

// The battery belongs to the node, not to a sensor, so the word battery replaces the sensor and
// variable numbers in topic and ID.
TEST_F(Configs, NodeBatteryIsABatteryPercentage) {
    const TDiscoveryConfig config = BatteryConfig(Context, Node);
    EXPECT_EQ(config.Topic, "homeassistant/sensor/zarnet_5_battery/config");
    const QJsonObject json = Parsed(config);
    EXPECT_EQ(json["state_topic"], "zarnet/5/battery");
    EXPECT_EQ(json["device_class"], "battery");
    EXPECT_EQ(json["unit_of_measurement"], "%");
    EXPECT_EQ(json["unique_id"], "zarnet_Garden_5_battery");
}

TEST_F(Configs, NodeWithoutSketchIsNamedByItsIDAndTheGatewayHasNoNodeAvailability) {
    Node.Sketch.clear();
    Node.Version.clear();
    Sensor->Type = S_HUM;
    const QJsonObject device =
        Parsed(SensorConfig(Context, Node, *Sensor, RowsOf(S_HUM)[0]))["device"].toObject();
    EXPECT_EQ(device["name"], "Node 5");
    EXPECT_FALSE(device.contains("sw_version"));

    // Node 0 is the device the other nodes name in via_device, so it names none itself, and its
    // sensors depend on the bridge's state alone.
    TNode gateway(0);
    gateway.Sketch = "Gateway";
    TSensor* attached = gateway.AddSensor(2);
    attached->Type = S_HUM;
    const QJsonObject json = Parsed(SensorConfig(Context, gateway, *attached, RowsOf(S_HUM)[0]));
    EXPECT_EQ(json["name"], "S_HUM 2");
    EXPECT_EQ(JsonText(json["availability"]), R"([{"topic":"zarnet/bridge/state"}])");
    EXPECT_FALSE(json["device"].toObject().contains("via_device"));
}

// JSON text has to be UTF-8. A byte that isn't, such as E4, is expected as the four characters
// \xE4 instead.
TEST_F(Configs, TextsThatAreNoUTF8ReachTheHubEscaped) {
    Node.Sketch = "Wetter\xE4";
    Sensor->Type = S_HUM;
    // Split in two because a hex escape takes in every hex digit that follows: in one piece, the c
    // of "che" would become part of the number.
    Sensor->Description = "K\xFC"
                          "che";
    const QJsonObject json = Parsed(SensorConfig(Context, Node, *Sensor, RowsOf(S_HUM)[0]));
    EXPECT_EQ(json["name"], "K\\xFCche");
    EXPECT_EQ(json["device"].toObject()["name"], "Wetter\\xE4");
}

} // namespace
