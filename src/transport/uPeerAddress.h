#pragma once

#include <cstdint>
#include <string>

// What is wrong with the peer a link's settings name, or "" when it can be tried: no host at all,
// a host that is neither an IP address nor a host name ("192.168.0.300", "gate way"), or port 0.
// A name that parses may still not resolve; that is a loss, told when it happens.
std::string CheckPeerAddress(const std::string& host, uint16_t port);
