// The zarnet-sim program itself: its exit codes, and its links as a controller meets them.
#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpSocket>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace {

const QString Program = QStringLiteral(ZARNET_BINARY_DIR "/tools/zarnet-sim/zarnet-sim");
constexpr int TimeoutMs = 8000;

struct TRun {
    int ExitCode;
    QString Output;
    QString Errors;
};

TRun RunToEnd(const QStringList& arguments) {
    QProcess process;
    process.start(Program, arguments);
    EXPECT_TRUE(process.waitForFinished(TimeoutMs));
    return {process.exitCode(), process.readAllStandardOutput(), process.readAllStandardError()};
}

TEST(SimProgram, BadOptionsExitWithStatus2) {
    // The four cases fail at different points: an unknown option, a value that is no number, a
    // file that cannot be read, and a node that the network does not have.
    for (const QStringList& arguments :
         {QStringList{"--bogus"}, QStringList{"--garbage", "x"},
          QStringList{"--network", "/nonexistent/net.json"}, QStringList{"--silence", "99@1"}}) {
        const auto run = RunToEnd(arguments);
        EXPECT_EQ(run.ExitCode, 2) << arguments.join(' ').toStdString();
        EXPECT_TRUE(run.Errors.startsWith("zarnet-sim: ")) << run.Errors.toStdString();
    }
}

TEST(SimProgram, HelpAndVersionExitWithStatus0) {
    const auto help = RunToEnd({"--help"});
    EXPECT_EQ(help.ExitCode, 0);
    EXPECT_TRUE(help.Output.contains("--tcp <[HOST:]PORT>"));
    const auto version = RunToEnd({"--version"});
    EXPECT_EQ(version.ExitCode, 0);
    EXPECT_TRUE(version.Output.startsWith("zarnet-sim "));
}

// A running simulator whose console is read for the address it serves.
class RunningSim : public ::testing::Test {
protected:
    // Process is destroyed after this body. Waiting here lets the simulator end on the request to
    // terminate, where the destructor of a running QProcess would kill it.
    ~RunningSim() override {
        Process.terminate();
        Process.waitForFinished(TimeoutMs);
    }
    QString Start(const QStringList& arguments, const QString& pattern) {
        // The scale of 20 turns one real second into 20 simulated ones, so a boot of 12 s fits
        // well into TimeoutMs.
        Process.start(Program, arguments + QStringList{"--time-scale", "20", "--seed", "1"});
        return WaitFor(pattern);
    }
    // Serving TCP on a free loopback port, with `more` options; the port, or empty.
    QString StartOnTCP(const QStringList& more = {}) {
        // Port 0 lets the system pick a free port, so tests that run side by side do not collide.
        // The port is then read from the console line.
        return Start(QStringList{"--tcp", "127.0.0.1:0"} + more,
                     R"(^zarnet-sim: listening on 127\.0\.0\.1:(\d+)$)");
    }
    // The first capture of the next console line that matches, or empty after the timeout.
    QString WaitFor(const QString& pattern) {
        QElapsedTimer clock;
        clock.start();
        const QRegularExpression expression(pattern);
        while (clock.elapsed() < TimeoutMs) {
            // Buffered lines are checked before the wait, because they raise no new signal and the
            // wait would run out on them. A line is consumed whether it matches or not, so calls
            // must follow the order in which the simulator prints.
            if (!Process.canReadLine() && !Process.waitForReadyRead(200))
                continue;
            const auto match = expression.match(QString::fromLocal8Bit(Process.readLine()).trimmed());
            if (match.hasMatch())
                return match.captured(1);
        }
        return {};
    }
    QProcess Process;
};

// Whether the socket reached the simulator on its TCP port.
bool ConnectTo(QTcpSocket& socket, const QString& port) {
    socket.connectToHost("127.0.0.1", port.toUShort());
    return socket.waitForConnected(TimeoutMs);
}

bool ReadUntil(QTcpSocket& socket, const QByteArray& line, QByteArray* seen = nullptr) {
    QElapsedTimer clock;
    clock.start();
    QByteArray received;
    while (clock.elapsed() < TimeoutMs) {
        // Bytes still in the buffer are read even after the other side has closed. A wait that
        // runs out ends the loop just when the connection is gone; otherwise it goes on until
        // TimeoutMs.
        if (socket.bytesAvailable() == 0 && !socket.waitForReadyRead(100)) {
            if (socket.state() != QAbstractSocket::ConnectedState)
                break;
            continue;
        }
        received += socket.readAll();
        if (seen)
            *seen = received;
        // The line has to match as a whole, between two line breaks or at the very start, where no
        // break precedes it. This keeps "9;255;..." from matching inside "19;255;...".
        if (received.contains("\n" + line + "\n") || received.startsWith(line + "\n"))
            return true;
    }
    return false;
}

TEST_F(RunningSim, ServesOneControllerOverTcp) {
    const QString port = StartOnTCP();
    ASSERT_FALSE(port.isEmpty());
    QTcpSocket controller;
    ASSERT_TRUE(ConnectTo(controller, port));
    EXPECT_TRUE(ReadUntil(controller, "0;255;3;0;14;Gateway ready"));

    QTcpSocket second;
    EXPECT_TRUE(ConnectTo(second, port));
    // The system can complete the connection before the simulator turns it away, so ConnectTo
    // succeeds. If the socket is closed by now, waitForDisconnected returns false, which is why
    // the state is tested first.
    EXPECT_TRUE(second.state() == QAbstractSocket::UnconnectedState || second.waitForDisconnected(TimeoutMs))
        << "one controller at a time";

    EXPECT_TRUE(ReadUntil(controller, "255;255;3;0;3;"));
    controller.write("255;255;3;0;4;9\n");
    EXPECT_TRUE(ReadUntil(controller, "9;255;3;0;11;Motion"));
}

TEST_F(RunningSim, DropsTheControllerAndTakesItBack) {
    const QString port = StartOnTCP({"--disconnect-after", "0.3"});
    ASSERT_FALSE(port.isEmpty());
    QTcpSocket controller;
    ASSERT_TRUE(ConnectTo(controller, port));
    EXPECT_TRUE(controller.waitForDisconnected(TimeoutMs));
    QTcpSocket again;
    ASSERT_TRUE(ConnectTo(again, port));
    EXPECT_TRUE(ReadUntil(again, "0;255;3;0;14;Gateway ready"));
}

// 40 s and 40 s more on the simulated clock take 2 s each at the scale of 20 (and 40 s without it).
TEST_F(RunningSim, SilenceFollowsTheTimeScale) {
    const QString port = StartOnTCP({"--silence", "1@40+40"});
    ASSERT_FALSE(port.isEmpty());
    QTcpSocket controller;
    ASSERT_TRUE(ConnectTo(controller, port));
    // Each wait ends after 8 s at the latest. The scaled 2 s fit into that and an unscaled 40 s
    // would not, so the time limit is what proves the scale.
    EXPECT_EQ(WaitFor("^zarnet-sim: (node 1 falls silent)$"), "node 1 falls silent");
    EXPECT_EQ(WaitFor("^zarnet-sim: (node 1 is heard again)$"), "node 1 is heard again");
}

// Reads lines from a device until one equals `line`.
bool ReadDeviceUntil(int fd, const std::string& line) {
    QElapsedTimer clock;
    clock.start();
    // The leading line break lets the first line match the same "\n" + line + "\n" pattern as the
    // later ones.
    std::string received = "\n";
    while (clock.elapsed() < TimeoutMs) {
        pollfd ready{fd, POLLIN, 0};
        if (poll(&ready, 1, 100) <= 0)
            continue;
        char buffer[4096];
        const ssize_t count = ::read(fd, buffer, sizeof buffer);
        if (count <= 0)
            return false;
        received.append(buffer, static_cast<size_t>(count));
        if (received.find("\n" + line + "\n") != std::string::npos)
            return true;
    }
    return false;
}

TEST_F(RunningSim, ServesAControllerOnAPseudoTerminal) {
    const QString device = Start({"--pty"}, R"(^zarnet-sim: serial device (/dev/\S+)$)");
    ASSERT_FALSE(device.isEmpty());
    const int fd = ::open(device.toLocal8Bit().constData(), O_RDWR | O_NOCTTY);
    ASSERT_GE(fd, 0);
    termios settings{};
    tcgetattr(fd, &settings);
    // A terminal starts in line mode with echo, which would send the simulator's own lines back to
    // it as input. Raw mode switches off echo, line editing and the conversion of line ends.
    cfmakeraw(&settings);
    cfsetspeed(&settings, B115200); // as a controller sets its port up
    tcsetattr(fd, TCSANOW, &settings);
    EXPECT_TRUE(ReadDeviceUntil(fd, "0;255;3;0;14;Gateway ready"));
    const std::string request = "0;0;3;0;2;\n";
    EXPECT_EQ(::write(fd, request.data(), request.size()), static_cast<ssize_t>(request.size()));
    EXPECT_TRUE(ReadDeviceUntil(fd, "0;255;3;0;2;2.0"));
    ::close(fd);
}

} // namespace
