#pragma once

#include <QString>

class QObject;
class QSerialPort;

// What the serial link asks of the operating system beyond the port itself. Where the system
// has no such answer, the plain one is given and the link relies on the port's own errors.
bool DeviceAccessible(const QString& path);
// The group that owns the device, or empty when unknown.
QString DeviceOwnerGroup(const QString& path);
bool DeviceHungUp(const QSerialPort& port);
// Lets filter see the open port's read wake-ups, the only place a hang-up shows.
void WatchForHangUp(QSerialPort& port, QObject& filter);
