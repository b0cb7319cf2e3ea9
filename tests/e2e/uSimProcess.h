#pragma once

#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QStringList>

// zarnet-sim as a child process, its console read for what it announces.
class TSimProcess {
public:
    static constexpr int TimeoutMs = 10000;

    ~TSimProcess() {
        Process.terminate();
        Process.waitForFinished(TimeoutMs);
    }

    // Starts the simulator and returns the first capture of the first console line matching
    // `pattern` ("listening on ...", "serial device ..."), or an empty text.
    QString Start(const QStringList& arguments, const QString& pattern) {
        Process.start(QStringLiteral(ZARNET_BINARY_DIR "/tools/zarnet-sim/zarnet-sim"), arguments);
        return WaitForLine(pattern);
    }

    QString WaitForLine(const QString& pattern) {
        const QRegularExpression expression(pattern);
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < TimeoutMs) {
            if (!Process.canReadLine() && !Process.waitForReadyRead(100))
                continue;
            const QString line = QString::fromLocal8Bit(Process.readLine()).trimmed();
            Console << line;
            if (const auto match = expression.match(line); match.hasMatch())
                return match.captured(1);
        }
        return {};
    }

    QProcess Process;
    QStringList Console;
};
