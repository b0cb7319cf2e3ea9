#pragma once

#include <cstdint>
#include <string_view>

// What node health tells of a node, in the words every layer shares.
enum class THealthState : uint8_t {
    Unknown, // not heard in this run
    Alive,
    Silent,
    Dead,
};

// "unknown", "alive", "silent", "dead".
constexpr std::string_view HealthStateName(THealthState state) {
    switch (state) {
    case THealthState::Alive:
        return "alive";
    case THealthState::Silent:
        return "silent";
    case THealthState::Dead:
        return "dead";
    case THealthState::Unknown:
        break;
    }
    return "unknown";
}

struct THealthChange {
    uint8_t Node = 0;
    THealthState From = THealthState::Unknown;
    THealthState To = THealthState::Unknown;
    double SinceHeard = 0; // the silence that ended (back) or that lasts so far
    double Interval = 0;   // the node's usual interval at the change
};

// The gateway and the broadcast address have no health.
constexpr bool HasHealth(uint8_t node) {
    return node != 0 && node != 255;
}
