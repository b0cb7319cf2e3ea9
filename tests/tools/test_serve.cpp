// `zarnet serve` as a process: against zarnet-sim over TCP, with its files in a state folder of
// the test's and systemd's notification socket played by the test.
#include "core/uNodeFile.h"
#include "core/uZarnetCore.h"
#include "uConsoleProcess.h"
#include "uProcessRun.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <csignal>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using ::testing::HasSubstr;

namespace {

const QString Zarnet = QStringLiteral(ZARNET_BINARY_DIR "/tools/zarnet/zarnet");

// What systemd hears of a service of Type=notify: datagrams on a socket named by NOTIFY_SOCKET.
class TNotifySocket {
public:
    explicit TNotifySocket(const QString& path) : Path(path) {
        Socket = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray name = QFile::encodeName(path);
        std::copy(name.begin(), name.end(), address.sun_path);
        Bound = bind(Socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    }
    ~TNotifySocket() { close(Socket); }

    bool Bound = false;

    // Every message so far, one a line of "KEY=value" lines.
    QStringList Messages() {
        char buffer[4096];
        for (ssize_t size; (size = recv(Socket, buffer, sizeof buffer, 0)) > 0;)
            Received << QString::fromUtf8(buffer, size);
        return Received;
    }

    QString Path;

private:
    int Socket = -1;
    QStringList Received;
};

// The nodes a node file adds to a registry of its own.
std::vector<int> SavedNodes(const QString& file) {
    TZarnet core(nullptr, nullptr, nullptr);
    if (!TNodeFile(core).LoadNodes(file.toStdString()).empty())
        return {};
    std::vector<int> ids;
    for (const auto& node : core.Nodes)
        ids.push_back(node->ID);
    return ids;
}

// The service on a settings file of the test's, its gateway the simulated network.
class ServeTest : public ::testing::Test {
protected:
    void SetUp() override {
        const QString port = Network.Start({"--tcp", "127.0.0.1:0", "--time-scale", "20"},
                                           R"(listening on 127\.0\.0\.1:(\d+))");
        ASSERT_FALSE(port.isEmpty()) << Network.Console.join('\n').toStdString();
        WriteSettings("[COMMUNICATION]\nTCPACTIVE=1\nIP=127.0.0.1\nPORT=" + port.toStdString() +
                      "\nAUTOUPDATE=0\n[STATUS]\nAUTOID=1\nLOGGING=1\n");
    }

    void WriteSettings(const std::string& text) const {
        QFile file(IniFile());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text.data(), static_cast<qint64>(text.size()));
    }

    QString IniFile() const { return Dir.filePath("service.ini"); }
    QString State(const QString& name = {}) const { return QDir(Dir.filePath("state")).filePath(name); }

    // Started with the environment systemd gives a service; its first line matching `pattern`.
    QString StartService(const QString& pattern) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("STATE_DIRECTORY", State());
        environment.insert("NOTIFY_SOCKET", Notify.Path);
        Service.Process.setProcessEnvironment(environment);
        return Service.Start("tools/zarnet/zarnet", {"serve", "--ini", IniFile()}, pattern);
    }

    // The rows `zarnet history` lists, which reads the file while the service writes it.
    qsizetype HistoryRows() const {
        const TProcessRun history = RunProcess(Zarnet, {"history", State("Zarnet-history.db")});
        return history.Status == 0 ? history.Output.count('\n') - 1 : 0;
    }

    QString LogFile() const {
        const QStringList logs = QDir(State()).entryList({"Zarnet_*.log"}, QDir::Files);
        return logs.isEmpty() ? QString() : State(logs.first());
    }

    QTemporaryDir Dir;
    TNotifySocket Notify{Dir.filePath("notify")};
    TSimProcess Network;
    TConsoleProcess Service;
};

TEST_F(ServeTest, GivesTheNodeAnIDKeepsTheHistoryAndSavesTheNodesOnSigterm) {
    ASSERT_TRUE(Notify.Bound);
    const QString id = StartService(R"(^TX 255;255;3;0;4;(\d+)$)");
    ASSERT_FALSE(id.isEmpty()) << Service.Console.join('\n').toStdString();
    EXPECT_TRUE(Notify.Messages().contains("READY=1")) << Notify.Messages().join('|').toStdString();
    EXPECT_EQ(Service.WaitForLine(QStringLiteral("^RX (%1);").arg(id)), id) << "the node took its ID";

    // The store writes in batches of its own: rows are there while it runs, and all at the end.
    QDeadlineTimer deadline(TConsoleProcess::TimeoutMs);
    qsizetype running = 0;
    while ((running = HistoryRows()) == 0 && !deadline.hasExpired())
        Service.Process.waitForReadyRead(100);
    EXPECT_GT(running, 0);

    Service.Process.terminate();
    ASSERT_TRUE(Service.Process.waitForFinished(TConsoleProcess::TimeoutMs));
    EXPECT_EQ(Service.Process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(Service.Process.exitCode(), 0);
    EXPECT_THAT(SavedNodes(State("Zarnet.xml")), ::testing::Contains(id.toInt()));
    // Every line that came and went is a row.
    Service.ReadLines();
    const auto traffic =
        std::count_if(Service.Console.begin(), Service.Console.end(),
                      [](const QString& line) { return line.startsWith("RX ") || line.startsWith("TX "); });
    EXPECT_EQ(HistoryRows(), traffic);
    EXPECT_TRUE(Notify.Messages().contains("STOPPING=1"));
}

TEST_F(ServeTest, SighupOpensTheLogFileAgainAfterItWasMovedAway) {
    ASSERT_FALSE(StartService(R"(^INFO (Connected) to )").isEmpty())
        << Service.Console.join('\n').toStdString();
    const QString log = LogFile();
    ASSERT_FALSE(log.isEmpty());
    ASSERT_TRUE(QFile::rename(log, log + ".1"));
    kill(static_cast<pid_t>(Service.Process.processId()), SIGHUP);
    // The network goes on talking; its lines land in a new file of the old name.
    QDeadlineTimer deadline(TConsoleProcess::TimeoutMs);
    while (QFileInfo(log).size() == 0 && !deadline.hasExpired())
        Service.Process.waitForReadyRead(100);
    EXPECT_GT(QFileInfo(log).size(), 0);
    EXPECT_GT(QFileInfo(log + ".1").size(), 0);
}

struct TBadStartCase {
    const char* Name;
    QStringList Arguments; // after "serve"; {INI} stands for a settings file of the case
    std::string Settings;  // written to {INI} when not empty
    int Status;
    QString Message; // on standard error for status 2; how the one ERROR line begins for 1
};

void PrintTo(const TBadStartCase& badCase, std::ostream* out) {
    *out << badCase.Name;
}

class ServeStartTest : public ::testing::TestWithParam<TBadStartCase> {};

TEST_P(ServeStartTest, EndsWithAClearMessage) {
    const TBadStartCase& c = GetParam();
    QTemporaryDir dir;
    const QString ini = dir.filePath("zarnet.ini");
    if (!c.Settings.empty()) {
        QFile file(ini);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(c.Settings.data(), static_cast<qint64>(c.Settings.size()));
    }
    QStringList arguments = {"serve"};
    for (const QString& argument : c.Arguments)
        arguments << QString(argument).replace("{INI}", ini).replace("{DIR}", dir.path());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("STATE_DIRECTORY", dir.filePath("state"));
    const TProcessRun run = RunProcess(Zarnet, arguments, environment);
    ASSERT_TRUE(run.Ended) << run.Errors.toStdString();
    EXPECT_EQ(run.Status, c.Status);
    const QString message = QString(c.Message).replace("{INI}", ini).replace("{DIR}", dir.path());
    if (c.Status == 2) {
        EXPECT_THAT(run.Errors.toStdString(), HasSubstr(message.toStdString()));
        EXPECT_TRUE(run.Output.isEmpty());
    } else {
        const QStringList errors = run.Output.split('\n').filter(QRegularExpression("^ERROR "));
        ASSERT_EQ(errors.size(), 1) << run.Output.toStdString();
        EXPECT_TRUE(errors.front().startsWith(message)) << run.Output.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ServeStartTest,
    ::testing::Values(
        TBadStartCase{"UnknownOption", {"--bogus"}, {}, 2, "zarnet serve: unknown option '--bogus'"},
        TBadStartCase{"IniWithoutFile", {"--ini"}, {}, 2, "--ini needs a value FILE"},
        TBadStartCase{"StrayArgument", {"capture.txt"}, {}, 2, "unexpected argument 'capture.txt'"},
        TBadStartCase{"MissingSettings",
                      {"--ini", "{INI}"},
                      {},
                      1,
                      "ERROR Could not read the settings file {INI}: no such file"},
        TBadStartCase{"SettingsAreAFolder",
                      {"--ini", "{DIR}"},
                      {},
                      1,
                      "ERROR Could not read the settings file {DIR}: "},
        TBadStartCase{"NotASettingsFile",
                      {"--ini", "{INI}"},
                      "COM=/dev/ttyUSB0\n",
                      1,
                      "ERROR Could not understand the settings file {INI}: it is no settings file"},
        TBadStartCase{"NoSerialDevice",
                      {"--ini", "{INI}"},
                      "[COMMUNICATION]\nCOM=\nAUTOUPDATE=0\n",
                      1,
                      "ERROR Cannot connect: no serial device chosen"},
        TBadStartCase{"TcpWithoutPort",
                      {"--ini", "{INI}"},
                      "[COMMUNICATION]\nTCPACTIVE=1\nPORT=0\nAUTOUPDATE=0\n",
                      1,
                      "ERROR Cannot connect: port 0 is no port to connect to"}),
    [](const auto& info) { return std::string(info.param.Name); });

} // namespace
