#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// What a simulated network consists of: the built-in one or one read from a JSON file.

enum class TSimValueKind {
    Analog,   // a measured value drifting within [Min, Max]
    Binary,   // 0/1 that flips now and then (doors, motion)
    Actuator, // holds what the controller sets, reports it back
    Clock,    // "HH:MM" from the time the controller gave
};

enum class TSimBootloaderKind { None, ZAR, Fennick };

struct TSimChildPlan {
    uint8_t ID = 0;
    uint8_t SensorType = 0;   // S_ value
    uint8_t VariableType = 0; // V_ value
    std::string Description;
    TSimValueKind Kind = TSimValueKind::Analog;
    double Value = 0;
    double Min = 0;
    double Max = 100;
    double Step = 1;
    int Decimals = 1;
    double FlipChance = 0.2; // Binary: chance per report that the value flips
};

// What a bootloader node runs when it is switched on.
struct TSimFirmwarePlan {
    uint16_t Type = 1;
    uint16_t Version = 1;
    uint16_t Blocks = 80;
    uint16_t CRC = 0x1234;
};

// A stretch of time in which the node is out of reach: nothing it sends is heard, nothing reaches it.
struct TSimSilence {
    double AfterSeconds = 0;          // from the network's switching on
    std::optional<double> ForSeconds; // none: for good
};

struct TSimNodePlan {
    std::optional<uint8_t> ID; // none: the node asks the controller for one
    std::string Sketch;
    std::string SketchVersion = "1.0";
    bool Battery = false; // sleeps between reports, listens only right after it transmits
    int BatteryLevel = 100;
    bool Repeater = false;
    uint8_t Parent = 0;
    double IntervalSeconds = 10; // between two rounds of reports
    double BootDelaySeconds = 0;
    bool RequestTime = false;
    uint8_t SigningFlags = 0; // bit 0 signing, bit 1 whitelisting
    TSimBootloaderKind Bootloader = TSimBootloaderKind::None;
    TSimFirmwarePlan Firmware;
    std::vector<TSimChildPlan> Children;
    std::optional<TSimSilence> Silence;
};

struct TSimNetworkPlan {
    std::vector<TSimNodePlan> Nodes;
};

TSimNetworkPlan DefaultNetwork();

// Fills the plan from JSON text; returns an empty text on success, else what is wrong.
std::string ParseNetworkJson(const std::string& json, TSimNetworkPlan& plan);
std::string LoadNetworkFile(const std::string& fileName, TSimNetworkPlan& plan);
// Silences the node with that ID; returns an empty text, or what is wrong.
std::string SetSilence(TSimNetworkPlan& plan, uint8_t nodeID, const TSimSilence& silence);
