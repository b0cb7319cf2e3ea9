#pragma once

#include "history/uHistoryTarget.h"
#include "model/uBridgeSettings.h"
#include "transport/uGatewaySettings.h"

#include <QHash>
#include <QObject>
#include <QString>
#include <functional>

// Secrets kept in the desktop's keyring, never in a file of ours. Where no keyring answers,
// a secret given in this run is kept in memory until the program ends. Every call returns at
// once; the keyring's answers arrive later.
class TSecretStore : public QObject {
    Q_OBJECT
public:
    using ReadHandler = std::function<void(const QString& secret)>;

    explicit TSecretStore(QString service, QObject* parent = nullptr);

    // `done` gets the secret, or an empty text when there is none.
    void Read(const QString& key, ReadHandler done);
    // An empty secret removes it.
    void Write(const QString& key, const QString& secret);
    // False once a keyring failed to answer: secrets then last for this run only.
    bool HasKeyring() const { return KeyringProblem.isEmpty(); }
    QString NoKeyringReason() const { return KeyringProblem; }

signals:
    // The first time the keyring fails, with its reason.
    void NoKeyring(const QString& reason);

private:
    void KeyringFailed(const QString& reason);

    QString Service;
    QHash<QString, QString> Memory; // what this run was given or has read
    QString KeyringProblem;
};

// Where the password of the broker's user is kept: the gateway's broker and the bridge's share
// it when they are the same broker and user.
QString MQTTPasswordKey(const TMQTTSettings& broker);
QString BridgePasswordKey(const TBridgeSettings& bridge);
// Where the password of the history server's user is kept: a user belongs to the server, not
// to one of its databases.
QString HistoryPasswordKey(const THistoryServer& server);
