#include "transport/uMQTTClient.h"

#include <QFile>
#include <QSocketNotifier>
#include <cerrno>
#include <cstring>
#include <mosquitto.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <utility>

namespace {

constexpr int HousekeepingMs = 1000;
// Reads of one turn; each reads at most one packet.
constexpr int MaxReadsPerTurn = 4096;
// What a message takes on the wire beyond its topic and payload, at the least.
constexpr size_t MessageOverhead = 4;

void InitialiseLibrary() {
    static const int initialised = mosquitto_lib_init();
    static_cast<void>(initialised);
}

QString Sentence(const char* text) {
    QString sentence = QString::fromUtf8(text);
    if (sentence.endsWith(QLatin1Char('.')))
        sentence.chop(1);
    return sentence;
}

QString ErrorText(int result, int error) {
    if (result == MOSQ_ERR_ERRNO)
        return error != 0 ? Sentence(std::strerror(error)) : QStringLiteral("the connection failed");
    return Sentence(mosquitto_strerror(result));
}

int PendingSocketError(int fd) {
    int error = 0;
    socklen_t size = sizeof error;
    return ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) == 0 ? error : errno;
}

// The return codes of a refused connection that the settings cause.
TMQTTRefusal RefusalOf(int connackCode) {
    constexpr int IdentifierRejected = 2, BadUserNameOrPassword = 4, NotAuthorised = 5;
    switch (connackCode) {
    case IdentifierRejected:
        return TMQTTRefusal::ClientID;
    case BadUserNameOrPassword:
    case NotAuthorised:
        return TMQTTRefusal::Login;
    default:
        return TMQTTRefusal::None;
    }
}

size_t BytesWaiting(int fd) {
    int count = 0;
    return ::ioctl(fd, FIONREAD, &count) == 0 && count > 0 ? size_t(count) : 0;
}

// The connection is gone, or was never made, and nothing it brought is left to read.
bool HungUp(int fd) {
    pollfd watched{fd, POLLIN | POLLRDHUP, 0};
    return ::poll(&watched, 1, 0) == 1 && (watched.revents & (POLLHUP | POLLRDHUP | POLLERR)) != 0 &&
           BytesWaiting(fd) == 0;
}

// Why a connection could not be made, when only the failed call's errno can tell.
QString ConnectErrorText(int error) {
    if (error == 0 || error == EINPROGRESS || error == EAGAIN)
        return QStringLiteral("the connection failed");
    return Sentence(std::strerror(error));
}

} // namespace

TMQTTClient::TMQTTClient(QObject* parent) : QObject(parent) {
    HousekeepingTimer.setInterval(HousekeepingMs);
    connect(&HousekeepingTimer, &QTimer::timeout, this, &TMQTTClient::Housekeeping);
}

TMQTTClient::~TMQTTClient() {
    Disconnect();
}

void TMQTTClient::Connect(const TMQTTEndpoint& endpoint, const std::string& filter) {
    Disconnect();
    InitialiseLibrary();
    Filter = filter;
    Handle = mosquitto_new(endpoint.ClientID.empty() ? nullptr : endpoint.ClientID.c_str(), true, this);
    if (!Handle) {
        Fail(QStringLiteral("no MQTT client could be made: %1").arg(Sentence(std::strerror(errno))));
        return;
    }
    mosquitto_connect_callback_set(Handle, &TMQTTClient::ConnectCallback);
    mosquitto_subscribe_callback_set(Handle, &TMQTTClient::SubscribeCallback);
    mosquitto_message_callback_set(Handle, &TMQTTClient::MessageCallback);
    mosquitto_publish_callback_set(Handle, &TMQTTClient::PublishCallback);
    mosquitto_disconnect_callback_set(Handle, &TMQTTClient::DisconnectCallback);
    mosquitto_log_callback_set(Handle, &TMQTTClient::LogCallback);
    if (!Configure(endpoint))
        return;
    const int result =
        mosquitto_connect_async(Handle, endpoint.Host.c_str(), endpoint.Port, KeepAliveSeconds);
    const int error = errno;
    if (result != MOSQ_ERR_SUCCESS) {
        Fail(ErrorText(result, error));
        return;
    }
    HousekeepingTimer.start();
    // With TLS the same call has begun the handshake: a refusal that came at once went to its
    // first write, whose errno alone still tells it.
    if (ConnectFailed(ConnectErrorText(error)))
        return;
    WatchSocket();
}

bool TMQTTClient::Configure(const TMQTTEndpoint& endpoint) {
    mosquitto_int_option(Handle, MOSQ_OPT_TCP_NODELAY, 1);
    mosquitto_int_option(Handle, MOSQ_OPT_SEND_MAXIMUM, MaxInFlight);
    if (endpoint.Will && !SetWill(*endpoint.Will))
        return false;
    if (!endpoint.User.empty()) {
        const int result = mosquitto_username_pw_set(
            Handle, endpoint.User.c_str(), endpoint.Password.empty() ? nullptr : endpoint.Password.c_str());
        if (result != MOSQ_ERR_SUCCESS) {
            Fail(ErrorText(result, errno));
            return false;
        }
    }
    if (!endpoint.TLS)
        return true;
    // The library would say no more than "Invalid function arguments provided".
    if (QFile authorities(QString::fromStdString(endpoint.CAFile));
        !endpoint.CAFile.empty() && !authorities.open(QIODevice::ReadOnly)) {
        Fail(QStringLiteral("Cannot read the CA file %1: %2")
                 .arg(authorities.fileName(), authorities.errorString()));
        return false;
    }
    const int result = endpoint.CAFile.empty() ? mosquitto_int_option(Handle, MOSQ_OPT_TLS_USE_OS_CERTS, 1)
                                               : mosquitto_tls_set(Handle, endpoint.CAFile.c_str(), nullptr,
                                                                   nullptr, nullptr, nullptr);
    if (result != MOSQ_ERR_SUCCESS) {
        Fail(QStringLiteral("TLS cannot be set up with the certificate authorities %1: %2")
                 .arg(endpoint.CAFile.empty() ? QStringLiteral("of the system")
                                              : QString::fromStdString(endpoint.CAFile),
                      ErrorText(result, errno)));
        return false;
    }
    return true;
}

bool TMQTTClient::SetWill(const TMQTTMessage& will) {
    const int result = mosquitto_will_set(Handle, will.Topic.c_str(), int(will.Payload.size()),
                                          will.Payload.data(), 1, true);
    if (result != MOSQ_ERR_SUCCESS) {
        Fail(QStringLiteral("the last will on %1 cannot be set: %2")
                 .arg(QString::fromStdString(will.Topic), ErrorText(result, errno)));
        return false;
    }
    return true;
}

void TMQTTClient::Disconnect() {
    if (Handle && IsConnected)
        mosquitto_disconnect(Handle);
    Release();
}

void TMQTTClient::Release() {
    DropSocketWatch();
    HousekeepingTimer.stop();
    if (Handle)
        mosquitto_destroy(Handle);
    Handle = nullptr;
    ++Session;
    IsConnected = IsSubscribed = SubscribedNow = false;
    Failure.clear();
    Detail.clear();
    Refusal = TMQTTRefusal::None;
    Unsent = 0;
    Awaiting.reset();
    AwaitingCount = 0;
    AcknowledgedNow = false;
}

void TMQTTClient::Fail(const QString& reason) {
    const QString detail = std::exchange(Detail, {});
    const TMQTTRefusal refusal = Refusal;
    Release();
    const bool told = detail.isEmpty() || reason.contains(detail) || refusal != TMQTTRefusal::None;
    emit Failed(told ? reason : reason + " (" + detail + ")", refusal);
}

TWriteResult TMQTTClient::Publish(const TMQTTMessage& message, std::string& error, TMQTTDelivery delivery) {
    if (!IsSubscribed)
        return TWriteResult::NotOpen;
    const qint64 size = qint64(message.Topic.size() + message.Payload.size());
    if (Unsent + size > MaxUnsentBytes)
        return TWriteResult::Full;
    int id = 0;
    const int result = mosquitto_publish(Handle, &id, message.Topic.c_str(), int(message.Payload.size()),
                                         message.Payload.data(), delivery.QoS, delivery.Retain);
    if (result != MOSQ_ERR_SUCCESS) {
        error = ErrorText(result, errno).toStdString();
        return TWriteResult::Rejected;
    }
    if (delivery.QoS > 0 && !Awaiting.test(size_t(id))) {
        Awaiting.set(size_t(id));
        ++AwaitingCount;
    }
    if (mosquitto_want_write(Handle)) {
        Unsent += size;
        WriteNotifier->setEnabled(true);
    }
    return TWriteResult::Written;
}

// A connection the system could not make shows as an error on the socket, or, once a TLS
// handshake's write has taken that error, as a socket that has hung up: the library takes the
// write's failure for a wait and would try its handshake again and again until the attempt's
// time is up, spinning on a socket that is always ready.
bool TMQTTClient::ConnectFailed(const QString& hungUpReason) {
    if (IsConnected)
        return false;
    const int fd = mosquitto_socket(Handle);
    if (const int error = PendingSocketError(fd); error != 0) {
        Fail(Sentence(std::strerror(error)));
        return true;
    }
    if (HungUp(fd)) {
        Fail(hungUpReason);
        return true;
    }
    return false;
}

void TMQTTClient::ReadTurn() {
    if (ConnectFailed())
        return;
    InboxCount = InboxBytes = 0;
    // Each question of what waits costs a system call, as each read does: it is asked again only
    // when the messages read may have used up what it said.
    const int fd = mosquitto_socket(Handle);
    size_t waiting = BytesWaiting(fd);
    for (int reads = 0; reads < MaxReadsPerTurn && InboxBytes < MaxBytesPerTurn; ++reads) {
        const size_t count = InboxCount;
        const size_t bytes = InboxBytes;
        const int awaited = AwaitingCount;
        const int result = mosquitto_loop_read(Handle, 1);
        if (result != MOSQ_ERR_SUCCESS) {
            if (Failure.isEmpty())
                Failure = ErrorText(result, errno);
            break;
        }
        // No whole message nor acknowledgement: the rest of it, or of what came instead, wakes the
        // notifier again.
        if (!Failure.isEmpty() || (InboxCount == count && AwaitingCount == awaited))
            break;
        const size_t used = InboxBytes - bytes + MessageOverhead;
        waiting = used < waiting ? waiting - used : BytesWaiting(fd);
        if (waiting == 0)
            break;
    }
    // Ready first: the messages that came with the subscription's answer belong to it.
    const uint64_t session = Session;
    if (SubscribedNow && Failure.isEmpty()) {
        SubscribedNow = false;
        IsSubscribed = true;
        emit Ready();
    }
    if (Session == session && InboxCount > 0 && OnMessages)
        OnMessages(std::span<const TMQTTMessage>(Inbox.data(), InboxCount));
    if (Session == session && std::exchange(AcknowledgedNow, false))
        emit Acknowledged();
    // A handler that disconnected has ended what follows.
    if (Session == session)
        AfterLibraryCall();
}

void TMQTTClient::WriteTurn() {
    if (ConnectFailed())
        return;
    const int result = mosquitto_loop_write(Handle, 1);
    if (result != MOSQ_ERR_SUCCESS && Failure.isEmpty())
        Failure = ErrorText(result, errno);
    AfterLibraryCall(true);
}

void TMQTTClient::Housekeeping() {
    mosquitto_loop_misc(Handle);
    AfterLibraryCall();
}

void TMQTTClient::AfterLibraryCall(bool wrote) {
    if (!Failure.isEmpty()) {
        Fail(QString(Failure));
        return;
    }
    if (mosquitto_socket(Handle) < 0) {
        Fail(QStringLiteral("the connection is closed"));
        return;
    }
    WatchSocket();
    // Before the broker has accepted the connection, a write turn is followed by its answer: the
    // TLS handshake keeps saying it wants to write while it waits for the broker, and the socket
    // is always ready, so the next write waits for a read.
    const bool toWrite = mosquitto_want_write(Handle);
    if (!toWrite)
        Unsent = 0;
    WriteNotifier->setEnabled(toWrite && (IsConnected || !wrote));
}

void TMQTTClient::WatchSocket() {
    const int fd = mosquitto_socket(Handle);
    if (ReadNotifier && ReadNotifier->socket() == fd)
        return;
    DropSocketWatch();
    if (fd < 0)
        return;
    ReadNotifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    connect(ReadNotifier, &QSocketNotifier::activated, this, &TMQTTClient::ReadTurn);
    WriteNotifier = new QSocketNotifier(fd, QSocketNotifier::Write, this);
    WriteNotifier->setEnabled(mosquitto_want_write(Handle));
    connect(WriteNotifier, &QSocketNotifier::activated, this, &TMQTTClient::WriteTurn);
}

// The notifiers may be the ones whose signal runs now: disabled at once, deleted later.
void TMQTTClient::DropSocketWatch() {
    for (QSocketNotifier* notifier : {ReadNotifier, WriteNotifier}) {
        if (!notifier)
            continue;
        notifier->setEnabled(false);
        notifier->disconnect(this);
        notifier->deleteLater();
    }
    ReadNotifier = WriteNotifier = nullptr;
}

void TMQTTClient::ConnectCallback(mosquitto* handle, void* self, int result) {
    auto& client = *static_cast<TMQTTClient*>(self);
    if (result != 0) {
        client.Refusal = RefusalOf(result);
        const QString words = Sentence(mosquitto_connack_string(result));
        client.Failure = client.Refusal == TMQTTRefusal::None
                             ? QStringLiteral("the broker refused the connection (%1)").arg(words)
                             : QString(words).remove(QStringLiteral("Connection Refused: "));
        return;
    }
    client.IsConnected = true;
    if (client.Filter.empty()) {
        client.SubscribedNow = true;
        return;
    }
    const int subscribed = mosquitto_subscribe(handle, nullptr, client.Filter.c_str(), 0);
    if (subscribed != MOSQ_ERR_SUCCESS)
        client.Failure = QStringLiteral("cannot subscribe to %1: %2")
                             .arg(QString::fromStdString(client.Filter), ErrorText(subscribed, errno));
}

void TMQTTClient::SubscribeCallback(mosquitto*, void* self, int, int count, const int* granted) {
    auto& client = *static_cast<TMQTTClient*>(self);
    // A refused filter is granted 0x80, beyond every QoS.
    if (count < 1 || granted[0] > 2)
        client.Failure = QStringLiteral("the broker refused the subscription to %1")
                             .arg(QString::fromStdString(client.Filter));
    else
        client.SubscribedNow = true;
}

void TMQTTClient::MessageCallback(mosquitto*, void* self, const mosquitto_message* message) {
    auto& client = *static_cast<TMQTTClient*>(self);
    if (client.InboxCount == client.Inbox.size())
        client.Inbox.emplace_back();
    TMQTTMessage& kept = client.Inbox[client.InboxCount++];
    kept.Topic.assign(message->topic);
    kept.Payload.assign(static_cast<const char*>(message->payload), size_t(message->payloadlen));
    kept.Retained = message->retain;
    client.InboxBytes += kept.Topic.size() + kept.Payload.size();
}

// Called for messages of QoS 0 too, as they leave: only those awaited count.
void TMQTTClient::PublishCallback(mosquitto*, void* self, int mid) {
    auto& client = *static_cast<TMQTTClient*>(self);
    if (!client.Awaiting.test(size_t(mid)))
        return;
    client.Awaiting.reset(size_t(mid));
    --client.AwaitingCount;
    client.AcknowledgedNow = true;
}

void TMQTTClient::DisconnectCallback(mosquitto*, void* self, int result) {
    const int error = errno;
    auto& client = *static_cast<TMQTTClient*>(self);
    if (result != MOSQ_ERR_SUCCESS && client.Failure.isEmpty())
        client.Failure = ErrorText(result, error);
}

void TMQTTClient::LogCallback(mosquitto*, void* self, int level, const char* text) {
    if (level & MOSQ_LOG_ERR)
        static_cast<TMQTTClient*>(self)->Detail = Sentence(text);
}
