#pragma once

#include "core/uLink.h"

#include <QIODevice>
#include <string_view>

// Writes data to an open device unless its unsent output would grow beyond cap.
inline TWriteResult WriteWithinBacklog(QIODevice& device, std::string_view data, qint64 cap) {
    if (device.bytesToWrite() + qint64(data.size()) > cap)
        return TWriteResult::Full;
    device.write(data.data(), qint64(data.size()));
    return TWriteResult::Written;
}
