/*
 * Manages the sensors a node owns and puts a node's reported data back to its starting values.
 * AddSensor looks the child ID up first and returns an existing sensor, which keeps IDs unique
 * within the node.
 */
#include "model/uZarnetComponents.h"

#include <algorithm>

TSensor::TSensor(uint8_t childID) {
    ID = childID;
}

TNode::TNode(uint8_t id) : HardwareConfig(std::make_unique<THardwareConfig>()) {
    ID = id;
    ResetState();
}

TSensor* TNode::AddSensor(uint8_t childID) {
    if (TSensor* existing = FindSensor(childID))
        return existing;
    auto sensor = std::make_unique<TSensor>(childID);
    sensor->OnLog = OnLog;
    return Sensors.emplace_back(std::move(sensor)).get();
}

TSensor* TNode::FindSensor(uint8_t childID) const {
    for (const auto& sensor : Sensors)
        if (sensor->ID == childID)
            return sensor.get();
    return nullptr;
}

// Matches by address, so a sensor of another node is left alone and gives false. On success the
// sensor is freed and the caller's pointer dangles.
bool TNode::DeleteSensor(TSensor* sensor) {
    const auto it =
        std::find_if(Sensors.begin(), Sensors.end(), [sensor](const auto& s) { return s.get() == sensor; });
    if (it == Sensors.end())
        return false;
    Sensors.erase(it);
    return true;
}

void TNode::ClearSensors() {
    Sensors.clear();
}

// Leaves the ID, the sensors, the parent and the assigned firmware untouched.
void TNode::ResetState() {
    BootloaderVersion = 0xFFFF;
    FirmwareVersion = 0xFFFF;
    FirmwareType = 0xFFFF;
    FirmwareCRC = 0xFFFF;
    BatteryLevel = 0xFF;
    Sketch.clear();
    Version.clear();
    Configurable = true;
    Battery = false;
    Fennick = false;
    ZARBootloader = false;
    FirmwareUpdateRunning = false;
    FirmwareProgress = 0;
}
