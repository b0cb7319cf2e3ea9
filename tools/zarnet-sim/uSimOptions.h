#pragma once

#include <QHostAddress>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>

struct TSimOptions {
    enum class TLink { Tcp, Pty };
    TLink Link = TLink::Tcp;
    QHostAddress Host = QHostAddress(QHostAddress::LocalHost);
    quint16 Port = 5003;
    QString NetworkFile;
    bool DebugLog = false;
    double Rate = 0; // lines per second of periodic reports; 0 keeps the network's own intervals
    double TimeScale = 1;
    std::optional<uint32_t> Seed;
    bool Split = false;
    double Garbage = 0;
    double DisconnectAfter = 0; // seconds; 0 never
};

struct TSimCommandLine {
    enum class TAction { Run, Help, Version, Error };
    TAction Action = TAction::Run;
    TSimOptions Options;
    QString Text; // the help, the version or what is wrong
};

// Reads the program's arguments (the first is the program itself).
TSimCommandLine ParseSimCommandLine(const QStringList& arguments);
