#pragma once

#include "transport/uMQTTClient.h"

#include <QByteArray>
#include <QHostAddress>
#include <QObject>
#include <QString>
#include <QTimer>

class QSocketNotifier;
class QTcpServer;
class QTcpSocket;

// Where the simulated gateway meets its controller: bytes in, bytes out.
class TSimLink : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    // Returns an empty text when the link is open, else why not.
    virtual QString Open() = 0;
    // What the controller should open: "127.0.0.1:5003" or "/dev/pts/3".
    virtual QString Address() const = 0;
    virtual bool HasController() const = 0;
    virtual void Write(const QByteArray& bytes) = 0;
    // Ends the controller's connection, as a gateway that goes away.
    virtual void DropController() = 0;

signals:
    void ControllerConnected();
    void ControllerDisconnected();
    void Received(const QByteArray& bytes);
    void Notice(const QString& text);
};

// A TCP server that serves one controller at a time.
class TSimTcpLink : public TSimLink {
    Q_OBJECT
public:
    TSimTcpLink(QHostAddress host, quint16 port, QObject* parent = nullptr);
    QString Open() override;
    QString Address() const override;
    bool HasController() const override { return FClient != nullptr; }
    void Write(const QByteArray& bytes) override;
    void DropController() override;

private:
    void Accept();

    QHostAddress FHost;
    quint16 FPort;
    QTcpServer* FServer;
    QTcpSocket* FClient = nullptr;
};

// A pseudo-terminal: the controller opens its device as a serial port.
class TSimPtyLink : public TSimLink {
    Q_OBJECT
public:
    explicit TSimPtyLink(QObject* parent = nullptr);
    ~TSimPtyLink() override;
    QString Open() override;
    QString Address() const override { return FPath; }
    // A controller has opened the device and set it up.
    bool HasController() const override { return FAttached; }
    void Write(const QByteArray& bytes) override;
    void DropController() override;

private:
    void Close();
    void ReadMaster();
    void Flush();
    void WatchForController();

    int FMaster = -1;
    bool FAttached = false;
    QTimer FWatch;
    int FSlave = -1;
    QString FPath;
    QSocketNotifier* FReadNotifier = nullptr;
    QSocketNotifier* FWriteNotifier = nullptr;
    QByteArray FPending;
};

// A gateway that publishes its lines on a broker and hears the controller's there. Being
// connected to the broker counts as having a controller; a broker that goes away is tried again.
class TSimMqttLink : public TSimLink {
    Q_OBJECT
public:
    TSimMqttLink(QHostAddress host, quint16 port, std::string outPrefix, std::string inPrefix,
                 QObject* parent = nullptr);
    QString Open() override;
    QString Address() const override;
    bool HasController() const override { return FClient.IsReady(); }
    void Write(const QByteArray& bytes) override;
    // Leaves the broker, and comes back after a pause.
    void DropController() override;

private:
    void Connect();
    void Receive(std::span<const TMQTTMessage> messages);
    void Failed(const QString& reason);

    QHostAddress FHost;
    quint16 FPort;
    std::string FOutPrefix;
    std::string FInPrefix;
    TMQTTClient FClient;
    QTimer FRetry;
    QByteArray FPartial; // a line not yet ended
    bool FConnected = false;
    bool FToldFailure = false; // once per outage
};
