#pragma once

#include <QIODevice>
#include <string>

// What became of data handed to a gateway link.
enum class TWriteResult {
    Written,
    NotOpen,
    Full,     // the link's output backlog is at its cap: the gateway is not keeping up
    Rejected, // the link cannot carry this data
};

// Writes data to an open device unless its unsent output would grow beyond cap.
inline TWriteResult WriteWithinBacklog(QIODevice& device, const std::string& data, qint64 cap) {
    if (device.bytesToWrite() + qint64(data.size()) > cap)
        return TWriteResult::Full;
    device.write(data.data(), qint64(data.size()));
    return TWriteResult::Written;
}
