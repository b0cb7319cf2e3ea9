// `zarnet serve` as a process: against zarnet-sim over TCP, with its files in a state folder of
// the test's and systemd's notification socket played by the test.
#include "uConsoleProcess.h"
#include "uMQTTHub.h"
#include "uMosquittoBroker.h"
#include "uPostgresServer.h"
#include "uProcessRun.h"
#include "uSavedNodes.h"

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

// The service on a settings file of the test's, its gateway the simulated network.
class ServeTest : public ::testing::Test {
protected:
    void SetUp() override { StartNetwork({}); }

    // The simulator with `options` besides its own, and settings for it with `more` at their end.
    void StartNetwork(const QStringList& options, const std::string& more = {}) {
        NetworkPort = Network.Start(QStringList{"--tcp", "127.0.0.1:0", "--time-scale", "20"} + options,
                                    R"(listening on 127\.0\.0\.1:(\d+))");
        ASSERT_FALSE(NetworkPort.isEmpty()) << Network.Console.join('\n').toStdString();
        WriteSettings(Settings() + "LOGGING=1\n" + more);
    }

    // The link to the network, and the section STATUS begun.
    std::string Settings() const {
        return "[COMMUNICATION]\nTCPACTIVE=1\nIP=127.0.0.1\nPORT=" + NetworkPort.toStdString() +
               "\nAUTOUPDATE=0\n[STATUS]\nAUTOID=1\n";
    }

    void WriteSettings(const std::string& text) const {
        QFile file(IniFile());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text.data(), static_cast<qint64>(text.size()));
    }

    QString IniFile() const { return Dir.filePath("service.ini"); }
    // Where systemd would put what LoadCredential= names.
    QString Credentials() const { return Dir.filePath("credentials"); }
    // A credential as systemd hands it over: a file of that name in the credentials folder.
    void WriteCredential(const QString& name, const QByteArray& secret) const {
        ASSERT_TRUE(QDir().mkpath(Credentials()));
        QFile file(QDir(Credentials()).filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(secret);
    }
    QString State(const QString& name = {}) const { return QDir(Dir.filePath("state")).filePath(name); }

    // Started with the environment systemd gives a service; its first line matching `pattern`.
    QString StartService(const QString& pattern,
                         QProcessEnvironment environment = QProcessEnvironment::systemEnvironment()) {
        environment.insert("STATE_DIRECTORY", State());
        environment.insert("NOTIFY_SOCKET", Notify.Path);
        if (QDir(Credentials()).exists())
            environment.insert("CREDENTIALS_DIRECTORY", Credentials());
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
    QString NetworkPort;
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

// The service bridged to a broker that wants a login, whose password systemd hands over; node 1
// reports every half second and falls out of reach a second after the network is on, for eight.
class BridgedServeTest : public ServeTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(Broker.AddUser("zarnet", "bridge secret"));
        ASSERT_TRUE(Broker.Start()) << Broker.Log().toStdString();
        StartNetwork(
            {"--silence", "1@20+160"},
            "[HEALTH]\nDEFAULTINTERVAL=1\nSILENTAFTER=2\nDEADAFTER=4\n[BRIDGE]\nENABLED=1\nUSER=zarnet\n"
            "PORT=" +
                std::to_string(Broker.Port()) + "\n");
        WriteCredential("bridge-password", "bridge secret\n");
    }
    // The first capture of the service's next line matching `pattern`, while the event loop runs.
    QString ServiceLine(const QString& pattern) {
        QString found;
        RunUntil([&] { return !(found = Service.TakeLine(pattern)).isEmpty(); }, TConsoleProcess::TimeoutMs);
        return found;
    }

    TMosquittoBroker Broker;
};

TEST_F(BridgedServeTest, BridgesTheNetworkAndTellsTheHealthOfASilencedNode) {
    ASSERT_FALSE(StartService(R"(^INFO (Bridge: connected) to MQTT broker )").isEmpty())
        << Service.Console.join('\n').toStdString();
    THub hub(Broker.Port(), "zarnet", "bridge secret");
    EXPECT_TRUE(hub.WaitFor("zarnet/bridge/state", "online"));
    EXPECT_TRUE(hub.WaitFor("homeassistant/switch/zarnet_3_1_2/config"));
    EXPECT_TRUE(hub.WaitFor("zarnet/2/0/V_LIGHT_LEVEL"));
    EXPECT_TRUE(RunUntil(
        [this] { return Notify.Messages().filter(QRegularExpression("; Bridge: online$")).size() > 0; },
        TConsoleProcess::TimeoutMs))
        << Notify.Messages().join('|').toStdString();

    const std::string state = "zarnet/3/1/V_STATUS";
    ASSERT_TRUE(hub.WaitFor(state));
    const std::string wanted = hub.Last[state].Payload == "1" ? "0" : "1";
    hub.Publish(state + "/set", wanted);
    EXPECT_EQ(ServiceLine(R"(^TX (3;1;1;0;2;\d)$)").toStdString(), "3;1;1;0;2;" + wanted);
    EXPECT_TRUE(hub.WaitFor(state, wanted));

    for (const char* change : {"silent", "dead", "back"})
        EXPECT_EQ(ServiceLine(QStringLiteral("^HEALTH Node 1 is (%1) ").arg(change)), change)
            << Service.Console.join('\n').toStdString();
    EXPECT_TRUE(hub.WaitFor("zarnet/1/availability", "online"));
    EXPECT_TRUE(std::ranges::any_of(hub.Heard, [](const TMQTTMessage& message) {
        return message.Topic == "zarnet/1/availability" && message.Payload == "offline";
    }));

    Service.Process.terminate();
    ASSERT_TRUE(Service.Process.waitForFinished(TConsoleProcess::TimeoutMs));
    EXPECT_EQ(Service.Process.exitCode(), 0);
    EXPECT_TRUE(hub.WaitFor("zarnet/bridge/state", "offline"));
}

struct TCredentialCase {
    const char* Name;
    const char* Credential; // the file history-password holds; none without
    // The history's lines, regular expressions; REFUSED stands for the start of a refusal.
    std::vector<const char*> Lines;
};

void PrintTo(const TCredentialCase& credentialCase, std::ostream* out) {
    *out << credentialCase.Name;
}

// A history server that wants a password: the service takes it from systemd's credentials alone.
class ServeHistoryPassword : public ServeTest, public ::testing::WithParamInterface<TCredentialCase> {
protected:
    void SetUp() override {
        if (const QString missing = TPostgresServer::Missing(); !missing.isEmpty())
            GTEST_SKIP() << missing.toStdString();
        ServeTest::SetUp();
        ASSERT_TRUE(Server.Start()) << Server.Log().toStdString();
        ASSERT_TRUE(Server.AddDatabaseOfOwner("zarnet", "writer", "writer-secret"))
            << Server.LastSqlError().toStdString();
        WriteSettings(Settings() + "[HISTORY]\nDRIVER=postgresql\nHOST=127.0.0.1\nUSER=writer\nPORT=" +
                      std::to_string(Server.Port()) + "\n");
    }

    QRegularExpression Expected(const char* line) const {
        const QString refused = QStringLiteral("^ERROR Could not use the history database "
                                               "postgresql://writer@127\\.0\\.0\\.1:%1/zarnet: ")
                                    .arg(Server.Port());
        return QRegularExpression(QString(line).replace("REFUSED", refused));
    }
    // None before the service has made the tables.
    int ServerRows() {
        QString rows;
        return Server.Sql("SELECT count(*) FROM telegrams", "zarnet", &rows) ? rows.toInt() : 0;
    }

    TPostgresServer Server;
};

TEST_P(ServeHistoryPassword, LogsInWithTheCredentialOrSaysWhyNotAndServesOn) {
    const TCredentialCase& c = GetParam();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("PGPASSFILE", Dir.filePath("no-such-file"));
    environment.remove("PGPASSWORD");
    if (c.Credential)
        WriteCredential("history-password", c.Credential);
    // The network is served all the same: a node is given its ID.
    ASSERT_FALSE(StartService(R"(^TX 255;255;3;0;4;(\d+)$)", environment).isEmpty())
        << Service.Console.join('\n').toStdString();
    QDeadlineTimer deadline(TConsoleProcess::TimeoutMs);
    const auto told = [&] {
        Service.ReadLines();
        return c.Lines.empty() ? ServerRows() > 0
                               : !Service.Console.filter(Expected(c.Lines.back())).isEmpty();
    };
    while (!told() && !deadline.hasExpired())
        Service.Process.waitForReadyRead(100);
    Service.Process.terminate();
    ASSERT_TRUE(Service.Process.waitForFinished(TConsoleProcess::TimeoutMs));
    EXPECT_EQ(Service.Process.exitCode(), 0);
    Service.ReadLines();

    const QStringList lines =
        Service.Console.filter(QRegularExpression("^(ERROR|INFO) .*(istory|credential)"));
    ASSERT_EQ(lines.size(), qsizetype(c.Lines.size())) << lines.join('\n').toStdString();
    for (size_t i = 0; i < c.Lines.size(); ++i)
        EXPECT_TRUE(Expected(c.Lines[i]).match(lines[qsizetype(i)]).hasMatch())
            << lines[qsizetype(i)].toStdString();
    EXPECT_EQ(ServerRows() > 0, c.Lines.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Credentials, ServeHistoryPassword,
    ::testing::Values(TCredentialCase{"Right", "writer-secret\n", {}},
                      TCredentialCase{
                          "Wrong",
                          "guess",
                          {"REFUSED.*password authentication failed for user \"writer\"; history is off$"}},
                      TCredentialCase{"None",
                                      nullptr,
                                      {"^INFO No credential history-password: logging in without a password$",
                                       "REFUSED.*no password supplied; history is off$"}}),
    [](const auto& info) { return std::string(info.param.Name); });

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
