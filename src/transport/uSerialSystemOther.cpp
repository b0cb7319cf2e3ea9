#include "transport/uSerialSystem.h"

// Without a way to ask, the port's open error and its resource error tell the user instead.
bool DeviceAccessible(const QString&) {
    return true;
}

QString DeviceOwnerGroup(const QString&) {
    return {};
}

bool DeviceHungUp(const QSerialPort&) {
    return false;
}

void WatchForHangUp(QSerialPort&, QObject&) {}
