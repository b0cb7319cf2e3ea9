/*
 * Connects the simulated gateway to its controller over a TCP server, a pseudo-terminal or an MQTT
 * broker, all behind the same calls and signals. Open starts a link, Received hands on incoming
 * bytes, Write sends bytes out, and the connect and disconnect signals tell when somebody is at
 * the other end. The first two links pass bytes on in whatever pieces they come, while the MQTT
 * link turns messages into lines and lines into messages. Work is driven by Qt signals, notifiers
 * and timers, so a link advances only while the event loop runs.
 */
#include "uSimLinks.h"

#include <QSocketNotifier>
#include <QTcpServer>
#include <QTcpSocket>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>
#include <utility>

namespace {

// What a controller that stopped reading may leave queued before old data is thrown away.
constexpr qint64 MaxQueuedBytes = 1024 * 1024;
// Compared before new bytes are added, so the buffer can pass this by the length of one write.
constexpr qsizetype MaxPtyPending = 64 * 1024;
// What the simulated gateway takes as one line from the broker.
constexpr size_t MaxLineBytes = 64 * 1024;
// No controller sets a serial port to 50 baud: when the speed changes, one has opened the device.
constexpr speed_t UnsetSpeed = B50;
// Time between two looks at the device's speed, and so roughly the longest delay before a
// controller is noticed.
constexpr int WatchMs = 50;
constexpr int BrokerRetryMs = 1000;

} // namespace

TSimTcpLink::TSimTcpLink(QHostAddress host, quint16 port, QObject* parent)
    : TSimLink(parent), FHost(std::move(host)), FPort(port), FServer(new QTcpServer(this)) {
    connect(FServer, &QTcpServer::newConnection, this, &TSimTcpLink::Accept);
}

QString TSimTcpLink::Open() {
    if (FServer->listen(FHost, FPort))
        return {};
    return QStringLiteral("cannot listen on %1:%2: %3")
        .arg(FHost.toString())
        .arg(FPort)
        .arg(FServer->errorString());
}

QString TSimTcpLink::Address() const {
    // Asks the server and not FPort, so that port 0 shows the port the system picked.
    return QStringLiteral("%1:%2").arg(FServer->serverAddress().toString()).arg(FServer->serverPort());
}

void TSimTcpLink::Accept() {
    // One signal may stand for several waiting connections, so take them until none is left.
    while (QTcpSocket* socket = FServer->nextPendingConnection()) {
        if (FClient) {
            emit Notice(
                QStringLiteral("refused a second controller from %1").arg(socket->peerAddress().toString()));
            // Closes at once without sending anything; the socket belongs to the server and would
            // otherwise live as long as it does.
            socket->abort();
            socket->deleteLater();
            continue;
        }
        // Set before ControllerConnected is emitted, so that a handler which writes straight away
        // already finds its client.
        FClient = socket;
        // Short lines go out at once instead of being gathered into larger packets.
        socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { emit Received(socket->readAll()); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            // Deleted later, since this runs inside a signal of the socket itself.
            socket->deleteLater();
            if (FClient == socket) {
                FClient = nullptr;
                emit ControllerDisconnected();
            }
        });
        emit Notice(QStringLiteral("controller connected from %1:%2")
                        .arg(socket->peerAddress().toString())
                        .arg(socket->peerPort()));
        emit ControllerConnected();
    }
}

void TSimTcpLink::Write(const QByteArray& bytes) {
    // After DropController the client stays set until its disconnected signal, so the state has to
    // be checked as well.
    if (!FClient || FClient->state() != QAbstractSocket::ConnectedState)
        return;
    if (FClient->bytesToWrite() > MaxQueuedBytes)
        return; // the controller does not read; a real gateway loses these too
    FClient->write(bytes);
}

// Bytes already queued are still sent before the connection closes; FClient is cleared by the
// disconnected handler and not here.
void TSimTcpLink::DropController() {
    if (FClient)
        FClient->disconnectFromHost();
}

TSimPtyLink::TSimPtyLink(QObject* parent) : TSimLink(parent) {
    FWatch.setInterval(WatchMs);
    connect(&FWatch, &QTimer::timeout, this, &TSimPtyLink::WatchForController);
}

TSimPtyLink::~TSimPtyLink() {
    Close();
}

QString TSimPtyLink::Open() {
    // Both ends stay open here: the slave end serves to read the speed, and it keeps reads on the
    // master from failing while no controller has the device open.
    if (openpty(&FMaster, &FSlave, nullptr, nullptr, nullptr) != 0)
        return QStringLiteral("cannot open a pseudo-terminal: %1").arg(strerror(errno));
    char name[PATH_MAX];
    if (ptsname_r(FMaster, name, sizeof name) != 0) {
        Close();
        return QStringLiteral("cannot name the pseudo-terminal: %1").arg(strerror(errno));
    }
    FPath = QString::fromLocal8Bit(name);
    // Raw, so that nothing the controller receives is echoed back or held for a whole line.
    termios settings{};
    tcgetattr(FSlave, &settings);
    cfmakeraw(&settings);
    cfsetspeed(&settings, UnsetSpeed);
    // Has to be done before the watch starts, or the speed the device was created with would pass
    // for a controller's.
    tcsetattr(FSlave, TCSANOW, &settings);
    // Flush writes until the terminal takes no more; on a blocking descriptor that would stop the
    // event loop.
    fcntl(FMaster, F_SETFL, fcntl(FMaster, F_GETFL) | O_NONBLOCK);
    // Child processes must not inherit the two ends, or the device would live on after Close.
    fcntl(FMaster, F_SETFD, FD_CLOEXEC);
    fcntl(FSlave, F_SETFD, FD_CLOEXEC);
    FReadNotifier = new QSocketNotifier(FMaster, QSocketNotifier::Read, this);
    connect(FReadNotifier, &QSocketNotifier::activated, this, &TSimPtyLink::ReadMaster);
    FWriteNotifier = new QSocketNotifier(FMaster, QSocketNotifier::Write, this);
    // It fires for as long as there is room to write, so it is on only while Flush has bytes left
    // over.
    FWriteNotifier->setEnabled(false);
    connect(FWriteNotifier, &QSocketNotifier::activated, this, &TSimPtyLink::Flush);
    FWatch.start();
    return {};
}

// A controller flushes what waits on the device when it opens it, so the network starts only
// once one is there.
void TSimPtyLink::WatchForController() {
    termios settings{};
    // The speed belongs to the device and not to one descriptor, so a change made by the
    // controller shows on this end.
    if (tcgetattr(FSlave, &settings) != 0 || cfgetospeed(&settings) == UnsetSpeed)
        return;
    // One sighting is enough: from here on the link counts as attached until Close.
    FWatch.stop();
    FAttached = true;
    emit Notice(QStringLiteral("controller opened %1").arg(FPath));
    emit ControllerConnected();
}

// Also cleans up after a failed Open and may run twice, because pointers and descriptors are reset
// to null and -1. The notifiers go first, as they watch the master descriptor.
void TSimPtyLink::Close() {
    FWatch.stop();
    FAttached = false;
    delete FReadNotifier;
    delete FWriteNotifier;
    FReadNotifier = FWriteNotifier = nullptr;
    if (FMaster >= 0)
        ::close(FMaster);
    if (FSlave >= 0)
        ::close(FSlave);
    FMaster = FSlave = -1;
    FPending.clear();
}

void TSimPtyLink::ReadMaster() {
    char buffer[4096];
    // Takes at most 4096 bytes per call; if more is waiting the notifier fires again.
    const ssize_t count = ::read(FMaster, buffer, sizeof buffer);
    if (count > 0)
        emit Received(QByteArray(buffer, static_cast<qsizetype>(count)));
}

void TSimPtyLink::Write(const QByteArray& bytes) {
    // Before a controller is there, lines are dropped and not queued.
    if (!FAttached)
        return;
    if (FPending.size() > MaxPtyPending) {
        // Nobody reads the device: throw the stale lines away so that a controller that opens it
        // later starts with recent traffic.
        tcflush(FSlave, TCIFLUSH);
        FPending.clear();
    }
    FPending += bytes;
    Flush();
}

void TSimPtyLink::Flush() {
    while (!FPending.isEmpty()) {
        // The terminal may take only part: if it accepts 4095 of 10000 bytes, the other 5905 stay
        // in front for the next round. Zero or an error ends the loop, and the write notifier
        // resumes it.
        const ssize_t count = ::write(FMaster, FPending.constData(), static_cast<size_t>(FPending.size()));
        if (count <= 0)
            break;
        FPending.remove(0, count);
    }
    FWriteNotifier->setEnabled(!FPending.isEmpty());
}

void TSimPtyLink::DropController() {
    // Closing both ends hangs up on the controller. Open then creates a new terminal whose path
    // may differ, which is why the notice names it.
    Close();
    emit ControllerDisconnected();
    const QString error = Open();
    emit Notice(error.isEmpty() ? QStringLiteral("serial device now %1").arg(FPath) : error);
}

TSimMqttLink::TSimMqttLink(QHostAddress host, quint16 port, std::string outPrefix, std::string inPrefix,
                           QObject* parent)
    : TSimLink(parent), FHost(std::move(host)), FPort(port), FOutPrefix(std::move(outPrefix)),
      FInPrefix(std::move(inPrefix)) {
    FRetry.setSingleShot(true);
    FRetry.setInterval(BrokerRetryMs);
    connect(&FRetry, &QTimer::timeout, this, &TSimMqttLink::Connect);
    FClient.SetMessageHandler([this](std::span<const TMQTTMessage> messages) { Receive(messages); });
    connect(&FClient, &TMQTTClient::Failed, this, &TSimMqttLink::Failed);
    connect(&FClient, &TMQTTClient::Ready, this, [this] {
        // Lets the next outage be reported again.
        FToldFailure = false;
        FConnected = true;
        emit Notice(QStringLiteral("connected to the broker at %1: lines go to %2, lines come from %3")
                        .arg(Address(), QString::fromStdString(SubscriptionFilter(FOutPrefix)),
                             QString::fromStdString(SubscriptionFilter(FInPrefix))));
        emit ControllerConnected();
    });
}

QString TSimMqttLink::Open() {
    // Only starts the attempt; a broker that cannot be reached is reported by Failed and tried
    // again, so Open itself has no error to return.
    Connect();
    return {};
}

QString TSimMqttLink::Address() const {
    return QStringLiteral("%1:%2").arg(FHost.toString()).arg(FPort);
}

void TSimMqttLink::Connect() {
    FClient.Connect({FHost.toString().toStdString(), FPort, {}, {}, {}, false, {}},
                    SubscriptionFilter(FInPrefix));
}

void TSimMqttLink::Failed(const QString& reason) {
    // Every failed retry comes through here, but only the first of an outage is announced.
    if (!FToldFailure)
        emit Notice(QStringLiteral("broker %1: %2; trying again every %3 s")
                        .arg(Address(), reason)
                        .arg(BrokerRetryMs / 1000));
    FToldFailure = true;
    // Half a line from before the outage must not be joined to what is written after it.
    FPartial.clear();
    // Retries that never got as far as Ready do not report a second disconnect.
    if (std::exchange(FConnected, false))
        emit ControllerDisconnected();
    FRetry.start();
}

void TSimMqttLink::Receive(std::span<const TMQTTMessage> messages) {
    // A batch leaves as one Received signal; a message that makes no line costs a notice, and the
    // others still go through.
    std::string lines;
    for (const TMQTTMessage& message : messages)
        if (const std::string why =
                AppendLineForMessage(FInPrefix, message.Topic, message.Payload, MaxLineBytes, lines);
            !why.empty())
            emit Notice(QString::fromStdString(why));
    if (!lines.empty())
        emit Received(QByteArray::fromStdString(lines));
}

// Lines the broker cannot carry (the garbage fault makes them) are lost, as a real gateway's are.
void TSimMqttLink::Write(const QByteArray& bytes) {
    // Bytes may end in the middle of a line: after "a" with a line feed and then "b", the first is
    // published and "b" waits here.
    FPartial += bytes;
    qsizetype start = 0;
    for (qsizetype end = FPartial.indexOf('\n'); end >= 0; end = FPartial.indexOf('\n', start)) {
        TMQTTMessage message;
        // Points into FPartial, which is why the used part is removed only after the loop.
        const std::string_view line(FPartial.constData() + start, size_t(end - start));
        std::string error;
        if (MessageForLine(FOutPrefix, line, message).empty())
            FClient.Publish(message, error);
        start = end + 1;
    }
    FPartial.remove(0, start);
}

void TSimMqttLink::DropController() {
    // The same steps as in Failed but without its notice, so the link is back after the retry
    // pause.
    FClient.Disconnect();
    FPartial.clear();
    if (std::exchange(FConnected, false))
        emit ControllerDisconnected();
    FRetry.start();
}
