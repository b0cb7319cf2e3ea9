#include "transport/uSerialSystem.h"

#include <QSerialPort>
#include <QSocketNotifier>
#include <grp.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

bool DeviceAccessible(const QString& path) {
    return ::access(path.toLocal8Bit().constData(), R_OK | W_OK) == 0;
}

QString DeviceOwnerGroup(const QString& path) {
    struct stat info {};
    if (::stat(path.toLocal8Bit().constData(), &info) != 0)
        return {};
    const group* owner = ::getgrgid(info.st_gid);
    return owner ? QString::fromLocal8Bit(owner->gr_name) : QString();
}

// A hung-up tty polls readable forever while every read returns nothing.
bool DeviceHungUp(const QSerialPort& port) {
    pollfd watch{int(port.handle()), POLLIN, 0};
    return ::poll(&watch, 1, 0) > 0 && (watch.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
}

// QSerialPort swallows zero-byte reads and would be woken again at once, for ever; its own read
// notifier is the one place that sees the wake-up.
void WatchForHangUp(QSerialPort& port, QObject& filter) {
    for (QSocketNotifier* notifier : port.findChildren<QSocketNotifier*>())
        if (notifier->type() == QSocketNotifier::Read)
            notifier->installEventFilter(&filter);
}
