/*
 * Puts a map in memory in front of the desktop's keyring. Read answers from the map when it can
 * and otherwise starts a job whose finished handler fills it; Write changes the map first, then
 * starts a job that stores or deletes the entry. The first job without an answer sets
 * KeyringProblem, and from then on both work with the map alone.
 */
#include "services/uSecretStore.h"

#include <qt6keychain/keychain.h>

namespace {

// The keyring is there and has no such entry, or it is there and answered.
bool KeyringAnswered(const QKeychain::Job& job) {
    // EntryNotFound counts as an answer, so reading or deleting an absent entry does not switch
    // the keyring off.
    return job.error() == QKeychain::NoError || job.error() == QKeychain::EntryNotFound;
}

QString BrokerPasswordKey(const std::string& user, const std::string& host, uint16_t port) {
    return QStringLiteral("mqtt://%1@%2:%3")
        .arg(QString::fromStdString(user), QString::fromStdString(host))
        .arg(port);
}

} // namespace

TSecretStore::TSecretStore(QString service, QObject* parent) : QObject(parent), Service(std::move(service)) {}

void TSecretStore::Read(const QString& key, ReadHandler done) {
    // On this path done runs before Read returns.
    if (Memory.contains(key) || !HasKeyring()) {
        done(Memory.value(key));
        return;
    }
    auto* job = new QKeychain::ReadPasswordJob(Service, this);
    job->setKey(key);
    connect(job, &QKeychain::Job::finished, this,
            [this, key, done = std::move(done)](QKeychain::Job* finished) {
                const auto& read = static_cast<const QKeychain::ReadPasswordJob&>(*finished);
                // A Write made while this job ran has put a newer secret in Memory, which the
                // value read must not replace.
                if (!KeyringAnswered(read))
                    KeyringFailed(read.errorString());
                else if (read.error() == QKeychain::NoError && !Memory.contains(key))
                    Memory.insert(key, read.textData());
                done(Memory.value(key));
            });
    job->start();
}

void TSecretStore::Write(const QString& key, const QString& secret) {
    if (secret.isEmpty())
        Memory.remove(key);
    else
        Memory.insert(key, secret);
    if (!HasKeyring())
        return;
    QKeychain::Job* job = nullptr;
    if (secret.isEmpty()) {
        job = new QKeychain::DeletePasswordJob(Service, this);
    } else {
        auto* write = new QKeychain::WritePasswordJob(Service, this);
        write->setTextData(secret);
        job = write;
    }
    job->setKey(key);
    connect(job, &QKeychain::Job::finished, this, [this](QKeychain::Job* finished) {
        if (!KeyringAnswered(*finished))
            KeyringFailed(finished->errorString());
    });
    job->start();
}

void TSecretStore::KeyringFailed(const QString& reason) {
    // Several jobs may be under way when the keyring fails; only the first failure is reported.
    if (!HasKeyring())
        return;
    // HasKeyring() tests this text for emptiness, so an empty reason would leave the keyring
    // counted as present.
    KeyringProblem = reason.isEmpty() ? QStringLiteral("no keyring answers") : reason;
    emit NoKeyring(KeyringProblem);
}

QString MQTTPasswordKey(const TMQTTSettings& broker) {
    return BrokerPasswordKey(broker.User, broker.Host, broker.Port);
}

QString BridgePasswordKey(const TBridgeSettings& bridge) {
    return BrokerPasswordKey(bridge.User, bridge.Host, bridge.Port);
}

QString HistoryPasswordKey(const THistoryServer& server) {
    return QStringLiteral("postgresql://%1@%2:%3")
        .arg(QString::fromStdString(server.User), QString::fromStdString(server.Host))
        .arg(server.Port);
}
