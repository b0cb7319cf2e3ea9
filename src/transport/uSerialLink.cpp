/*
 * Runs the gateway connection over a serial port. Connect opens the device, throws away stale
 * input and then reports the link open; from there received bytes go from PortReadyRead to
 * DeliverInSlices. Trouble on an open port comes in two ways, through the port's error signal and
 * through the event filter that spots a hang-up, and both end in Fail. That closes the port before
 * it reports the link lost.
 */
#include "transport/uSerialLink.h"

#include "transport/uSerialSystem.h"

#include <QEvent>

namespace {

constexpr qint32 BaudTable[] = {9600, 19200, 38400, 57600, 115200};

} // namespace

TOpenFailure ClassifyOpenFailure(QSerialPort::SerialPortError error, bool accessible) {
    switch (error) {
    case QSerialPort::DeviceNotFoundError:
        return TOpenFailure::Missing;
    case QSerialPort::PermissionError:
        // Qt reports a lock held by another program as a permission error too.
        return accessible ? TOpenFailure::Busy : TOpenFailure::NoAccess;
    default:
        return TOpenFailure::Other;
    }
}

QString OpenFailureHint(TOpenFailure failure, const QString& path, const QString& reason,
                        const QString& ownerGroup) {
    switch (failure) {
    case TOpenFailure::Missing:
        return QStringLiteral("Device %1 does not exist: is the gateway plugged in?").arg(path);
    case TOpenFailure::NoAccess: {
        // The group is empty when the system could not name one. For /dev/ttyUSB0 without a known
        // group the user is told to run "sudo usermod -aG dialout $USER".
        const QString group = ownerGroup.isEmpty() ? QStringLiteral("dialout") : ownerGroup;
        return QStringLiteral("No permission to use %1: add your user to the group \"%2\" "
                              "(sudo usermod -aG %2 $USER), then log in again")
            .arg(path, group);
    }
    case TOpenFailure::Busy:
        return QStringLiteral("Device %1 is busy: another program is using it").arg(path);
    case TOpenFailure::Other:
        break;
    }
    return QStringLiteral("Device %1: %2").arg(path, reason);
}

TSerialLink::TSerialLink(QObject* parent) : QObject(parent) {
    // Index 4 is the last entry of BaudTable, 115200, and holds until SetSpeedIndex picks another.
    Port.setBaudRate(BaudForIndex(4));
    Port.setDataBits(QSerialPort::Data8);
    Port.setParity(QSerialPort::NoParity);
    Port.setStopBits(QSerialPort::OneStop);
    Port.setFlowControl(QSerialPort::NoFlowControl);
    connect(&Port, &QSerialPort::readyRead, this, &TSerialLink::PortReadyRead);
    connect(&Port, &QSerialPort::errorOccurred, this, &TSerialLink::PortError);
}

TSerialLink::~TSerialLink() {
    Close();
}

void TSerialLink::Close() {
    EndStream();
    if (Port.isOpen())
        Port.close();
    Report(TLinkState::Closed);
}

void TSerialLink::Connect() {
    if (DeviceName.isEmpty()) {
        ReportSettingsFault("no serial device chosen", "choose one in Settings");
        return;
    }
    Report(TLinkState::Connecting);
    if (const std::optional<QString> failure = Open()) {
        Report(TLinkState::Lost, "Could not open device " + SystemLocation().toStdString(),
               failure->toStdString());
        return;
    }
    Notify("INFO", "Flushing FIFO");
    // Drained before Open is reported, so that bytes from before this connection do not reach the
    // handlers as fresh data.
    Drain();
    Report(TLinkState::Open);
}

QString TSerialLink::SystemLocation() const {
    if (DeviceName.startsWith(QLatin1Char('/')))
        return DeviceName;
    return QStringLiteral("/dev/") + DeviceName;
}

// An index outside the table falls back to 115200: 0 gives 9600, while -1 and 5 both give the
// fallback.
qint32 TSerialLink::BaudForIndex(int index) {
    return index >= 0 && index < int(std::size(BaudTable)) ? BaudTable[index] : 115200;
}

void TSerialLink::SetSpeedIndex(int index) {
    Port.setBaudRate(BaudForIndex(index));
}

std::optional<QString> TSerialLink::Open() {
    const QString path = SystemLocation();
    // QSerialPort refuses to open a port that is already open, so a second Connect has to close it
    // first.
    if (Port.isOpen())
        Port.close();
    Port.setPortName(path);
    if (!Port.open(QIODevice::ReadWrite)) {
        // The error code and text must be read before clearError resets them.
        const TOpenFailure failure = ClassifyOpenFailure(Port.error(), DeviceAccessible(path));
        const QString hint = OpenFailureHint(failure, path, Port.errorString(), DeviceOwnerGroup(path));
        Port.clearError();
        return hint;
    }
    WatchForHangUp(Port, *this);
    StartStream();
    return std::nullopt;
}

// waitForReadyRead(0) polls without waiting but may emit readyRead; Draining makes PortReadyRead
// leave those bytes to this loop. The limit is checked before each read, so the last chunk may
// overshoot it.
void TSerialLink::Drain() {
    Draining = true;
    qint64 dropped = Port.readAll().size();
    while (Port.isOpen() && dropped < MaxDrainBytes && Port.waitForReadyRead(0))
        dropped += Port.readAll().size();
    Draining = false;
}

TWriteResult TSerialLink::Write(std::string_view data) {
    if (!Port.isOpen())
        return TWriteResult::NotOpen;
    return WriteWithinBacklog(Port, data, MaxPendingOutput);
}

void TSerialLink::PortReadyRead() {
    if (Draining)
        return;
    DeliverInSlices(Port.readAll());
}

// A failed open emits errorOccurred too. The port is not open then, so it is ignored here and
// Connect alone reports the failure.
void TSerialLink::PortError(QSerialPort::SerialPortError error) {
    // Modem-line and other soft errors (a pseudo-terminal has no DTR) never close the link.
    if (!Port.isOpen() || (error != QSerialPort::ResourceError && error != QSerialPort::ReadError))
        return;
    // After a hang-up the port's own text names a stale errno.
    Fail(DeviceHungUp(Port) ? QStringLiteral("the device hung up") : Port.errorString());
}

bool TSerialLink::eventFilter(QObject* watched, QEvent* event) {
    // The port must be open before its handle is polled. Returning true keeps the wake-up from a
    // notifier whose port Fail has just closed.
    if (event->type() == QEvent::SockAct && Port.isOpen() && DeviceHungUp(Port)) {
        Fail(QStringLiteral("the device hung up"));
        return true;
    }
    return QObject::eventFilter(watched, event);
}

void TSerialLink::Fail(const QString& reason) {
    // Closed before the report, so a handler that reacts to Lost finds the port closed and Write
    // answers NotOpen.
    Port.close();
    Port.clearError();
    Report(TLinkState::Lost, reason.toStdString());
}
