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

    // Blocks the caller's event loop while it waits.
    QString WaitForLine(const QString& pattern) {
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < TimeoutMs) {
            if (const QString found = TakeLine(pattern); !found.isEmpty())
                return found;
            Process.waitForReadyRead(100);
        }
        return {};
    }

    // The first capture of a matching line among those the simulator has written so far, or an
    // empty text; waits for nothing, so a caller can run its event loop meanwhile.
    QString TakeLine(const QString& pattern) {
        const QRegularExpression expression(pattern);
        while (Process.canReadLine()) {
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
