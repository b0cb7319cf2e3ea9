#pragma once

#include "model/uHealthState.h"
#include "model/uTextFormat.h"

#include <cstdint>
#include <string>
#include <string_view>

class TNode;

// The bridge's topics under its prefix: "PREFIX/bridge/state", "PREFIX/N/S/V_NAME" with its
// "…/set", and "PREFIX/N/battery", "PREFIX/N/availability", "PREFIX/N/info".
std::string BridgeStateTopic(std::string_view prefix);
std::string ValueTopic(std::string_view prefix, uint8_t node, uint8_t sensor, uint8_t variable);
std::string NodeTopic(std::string_view prefix, uint8_t node, std::string_view leaf);
// The filter that takes every command.
std::string CommandFilter(std::string_view prefix);

constexpr std::string_view Online = "online";
constexpr std::string_view Offline = "offline";
// "online" while the node is alive or silent, "offline" once it is dead; empty while unknown.
std::string_view AvailabilityText(THealthState state);

struct TCommandAddress {
    uint8_t Node = 0;
    uint8_t Sensor = 0;
    uint8_t Variable = 0;
};

// Where a message on the command filter goes: an empty text, or why it goes nowhere.
std::string ParseCommandTopic(std::string_view prefix, std::string_view topic, TCommandAddress& address);
// An empty text when the payload may stand in a line to a node, else why not.
std::string CheckCommandPayload(std::string_view payload);
constexpr size_t MaxCommandPayload = 25;

// The node's facts for PREFIX/N/info: sketch, version, parent, last seen (UTC), health.
std::string NodeInfoJson(const TNode& node, THealthState state);
// A local date-time of the program as "YYYY-MM-DDTHH:MM:SSZ", by the zone's offset at that time.
std::string IsoUtcSeconds(double localDateTime);
// Printable ASCII only: as it is for the hub.
inline bool IsPlainText(std::string_view bytes) {
    for (const char c : bytes)
        if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x80)
            return false;
    return true;
}
// Payload bytes as the hub gets them: UTF-8 as it is, any other byte and control bytes as \xNN.
// Inline: every value received passes here, and nearly every one is plain.
inline std::string_view HubText(std::string_view bytes, std::string& escaped) {
    if (IsPlainText(bytes))
        return bytes;
    escaped = VisibleBytes(bytes);
    return escaped;
}
