#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// One radio message of the simulated network. Uplink: Node is the sender; downlink: the addressee.
struct TSimMessage {
    uint8_t Node = 0;
    uint8_t Child = 255;
    uint8_t Command = 0;
    bool Ack = false;
    uint8_t Type = 0;
    std::string Payload;

    std::string Line() const;
};

// A line from the controller as the gateway reads it; none when it is not a clean six-field line.
std::optional<TSimMessage> ParseControllerLine(std::string_view line);

// The gateway's transport trace of one radio message, in the grammar of its debug log.
std::string TraceRead(const TSimMessage& message, uint8_t lastHop);
std::string TraceSend(const TSimMessage& message, uint8_t nextHop, bool delivered);
