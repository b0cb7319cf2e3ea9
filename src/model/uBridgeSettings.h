#pragma once

#include <cstdint>
#include <string>

// Section BRIDGE: the network's decoded values on a home-automation hub's broker. The password
// is no part of it: it lives in the keyring.
struct TBridgeSettings {
    bool Enabled = false;
    std::string Host = "127.0.0.1";
    uint16_t Port = 1883;
    std::string ClientID; // empty: "zarnet-bridge-" and the host name
    std::string User;     // empty: none
    bool TLS = false;
    std::string CAFile;            // empty: the system's certificate authorities
    std::string Prefix = "zarnet"; // of the state and command topics
    bool Discovery = true;         // announces every sensor to the hub
    std::string DiscoveryPrefix = "homeassistant";
    bool Commands = true; // takes values to set from the hub
};
