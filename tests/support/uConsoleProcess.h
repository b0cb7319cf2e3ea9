#pragma once

#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QStringList>

// A program of the build as a child process, its console read for what it announces; stopped by
// its process id when the test is done.
class TConsoleProcess {
public:
    static constexpr int TimeoutMs = 10000;

    ~TConsoleProcess() {
        Process.terminate();
        Process.waitForFinished(TimeoutMs);
    }

    // Starts the program (a path below the build folder) and returns the first capture of the
    // first console line matching `pattern`, or an empty text.
    QString Start(const QString& program, const QStringList& arguments, const QString& pattern) {
        Process.start(QStringLiteral(ZARNET_BINARY_DIR "/") + program, arguments);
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

    // The first capture of a matching line among those the program has written so far, or an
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

    // Every line the program has written so far, into Console.
    void ReadLines() {
        while (Process.canReadLine())
            Console << QString::fromLocal8Bit(Process.readLine()).trimmed();
    }

    QProcess Process;
    QStringList Console;
};

// zarnet-sim, which announces where it listens ("listening on ...", "serial device ...").
class TSimProcess : public TConsoleProcess {
public:
    QString Start(const QStringList& arguments, const QString& pattern) {
        return TConsoleProcess::Start(QStringLiteral("tools/zarnet-sim/zarnet-sim"), arguments, pattern);
    }
};
