#pragma once

#include "ui/uDebugSink.h"

#include <QObject>
#include <QString>
#include <memory>
#include <string>

class TRelayServer;
class TSerialLink;
class TTCPLink;
struct TAppSettings;

// The window's links to the gateway and to a relay client: opens and closes the active one,
// writes lines to it and reports what the links report. Nothing else in the window names a
// concrete link.
class TWindowLinks : public QObject {
    Q_OBJECT
public:
    TWindowLinks(const TAppSettings& settings, TDebugSink log, QObject* parent = nullptr);
    ~TWindowLinks() override;

    // The link of the connection mode; each returns the status text. Connecting closes the relay.
    std::string Open();
    std::string Close();
    // Writes as far as the link keeps up; a stall is reported once.
    void Write(const std::string& line);
    // The links take the settings at the next connect; the speed also at once.
    void ApplySettings();
    void SetRelay(bool listening);
    // The relay serves only the clients its allow list names; a broken entry is told, once when
    // read and again when changed, not at every listen.
    void ApplyRelayAllowList();

    TSerialLink& Serial() const { return *SerialPort; }
    TTCPLink& TCP() const { return *TCPPort; }
    TRelayServer& Relay() const { return *GWModePort; }

signals:
    void TCPError(const QString& message);
    void SerialFailed(const QString& reason);
    void RelayAccepted(const QString& address, quint16 port);
    void RelayClientDropped(const QString& address, quint16 port, qint64 backlog);
    void RelayClientRefused(const QString& address, quint16 port);
    void RelayClientNotAllowed(const QString& address);

private:
    std::string OpenTCP();
    std::string OpenSerial();

    const TAppSettings& Settings;
    TDebugSink Log;
    std::unique_ptr<TSerialLink> SerialPort;
    std::unique_ptr<TTCPLink> TCPPort;
    std::unique_ptr<TRelayServer> GWModePort;
    bool Stalled = false;
};
