#pragma once

#include <cstdint>
#include <string>

// The gateway behind an MQTT broker. The password is no part of it: it is kept apart, in memory.
struct TMQTTSettings {
    bool Active = false; // the MQTT link is the gateway link, instead of serial or TCP
    std::string Host = "127.0.0.1";
    uint16_t Port = 1883;
    std::string Subscribe = "zarnet-out"; // the prefix of the gateway's lines
    std::string Publish = "zarnet-in";    // the prefix of the lines for the gateway
    std::string ClientID;                 // empty: a unique one is made
    std::string User;                     // empty: none
    bool TLS = false;
    std::string CAFile; // empty: the system's certificate authorities
};

enum class TGatewayKind { Serial, TCP, MQTT };

// What the links are opened with.
struct TGatewaySettings {
    bool TCPActive = false;
    std::string COM;
    int32_t SpeedIndex = 4;
    std::string IP = "192.168.0.5";
    uint16_t Port = 5003;
    TMQTTSettings MQTT;
    bool Reconnect = true; // after a loss the user did not ask for
};

inline TGatewayKind ActiveKind(const TGatewaySettings& settings) {
    if (settings.MQTT.Active)
        return TGatewayKind::MQTT;
    return settings.TCPActive ? TGatewayKind::TCP : TGatewayKind::Serial;
}
