#pragma once

#include "uSimNetworkPlan.h"

#include <QHostAddress>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>
#include <vector>

struct TSimSilenceOption {
    uint8_t Node = 0;
    TSimSilence Silence;
};

struct TSimOptions {
    enum class TLink { Tcp, Pty, Mqtt };
    TLink Link = TLink::Tcp;
    QHostAddress Host = QHostAddress(QHostAddress::LocalHost); // served, or the broker's
    quint16 Port = 5003;
    // Over MQTT: the topic prefixes of the gateway's lines and of the controller's.
    QString MqttOut = QStringLiteral("zarnet-out");
    QString MqttIn = QStringLiteral("zarnet-in");
    QString NetworkFile;
    bool DebugLog = false;
    double Rate = 0; // lines per second of periodic reports; 0 keeps the network's own intervals
    double TimeScale = 1;
    std::optional<uint32_t> Seed;
    bool Split = false;
    double Garbage = 0;
    double DisconnectAfter = 0;              // seconds; 0 never
    std::vector<TSimSilenceOption> Silences; // over what the network says
};

struct TSimCommandLine {
    enum class TAction { Run, Help, Version, Error };
    TAction Action = TAction::Run;
    TSimOptions Options;
    QString Text; // the help, the version or what is wrong
};

// Reads the program's arguments (the first is the program itself).
TSimCommandLine ParseSimCommandLine(const QStringList& arguments);
