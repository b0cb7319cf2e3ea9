#pragma once

// What became of data handed to a gateway link.
enum class TWriteResult {
    Written,
    NotOpen,
    Full, // the link's output backlog is at its cap: the gateway is not keeping up
};
