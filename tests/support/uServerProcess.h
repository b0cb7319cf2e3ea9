#pragma once

#include "uLoopbackPort.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <csignal>
#include <functional>

// A server program that a test runs on free loopback ports: launched again on fresh ports when
// another process took one meanwhile, ready once it says so, stopped by its process id. Started
// again, it comes back on the same ports.
class TServerProcess {
public:
    TServerProcess(int stopSignal, int timeoutMs) : StopSignal(stopSignal), TimeoutMs(timeoutMs) {}
    ~TServerProcess() { Stop(); }
    TServerProcess(const TServerProcess&) = delete;
    TServerProcess& operator=(const TServerProcess&) = delete;

    // Picks the ports and launches until a launch takes; false when none does.
    bool Start(const std::function<void()>& pickPorts, const std::function<bool()>& launch) {
        for (int attempt = 0; attempt < 5; ++attempt) {
            if (!Ran) // another process may have taken the last ones meanwhile
                pickPorts();
            if (launch())
                return Ran = true;
            if (Ran)
                return false; // a restart keeps its ports
        }
        return false;
    }

    // Sends the stop signal and waits until the server has gone; kills it when it outstays the
    // time.
    void Stop() {
        if (Process.state() == QProcess::NotRunning)
            return;
        const pid_t pid = pid_t(Process.processId());
        ::kill(pid, StopSignal);
        if (!Process.waitForFinished(TimeoutMs)) {
            ::kill(pid, SIGKILL);
            Process.waitForFinished(TimeoutMs);
        }
        Output += Process.readAll();
    }

    // Runs the server, its output and errors in one log, and waits until it says `readyLine`;
    // when it ends or the time runs out first, it is stopped.
    bool Run(const QString& program, const QStringList& arguments, const QByteArray& readyLine) {
        Process.setProcessChannelMode(QProcess::MergedChannels);
        Process.start(program, arguments);
        const qsizetype from = Output.size();
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < TimeoutMs && Process.state() != QProcess::NotRunning) {
            Process.waitForReadyRead(100);
            Output += Process.readAll();
            if (Output.indexOf(readyLine, from) >= 0)
                return true;
        }
        Output += Process.readAll();
        Stop();
        return false;
    }

    // What the server, and the programs that prepared it, have said so far.
    QString Log() {
        Output += Process.readAll();
        return QString::fromLocal8Bit(Output);
    }
    void AddToLog(const QByteArray& text) { Output += text; }

    qint64 ProcessId() const { return Process.processId(); }

private:
    QProcess Process;
    const int StopSignal;
    const int TimeoutMs;
    QByteArray Output;
    bool Ran = false;
};
