// Controllers of two networks writing one PostgreSQL database: `zarnet serve` and the window, each
// against a simulated network of its own, and `zarnet history` reading what they wrote.
#include "controller/uController.h"
#include "uConsoleProcess.h"
#include "uPostgresServer.h"
#include "uProcessRun.h"
#include "uRunUntil.h"
#include "uWindowControls.h"
#include "ui/uMain.h"

#include <QAction>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <algorithm>
#include <csignal>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

using ::testing::StartsWith;

namespace {

constexpr int WaitMs = 60000;
const QString Zarnet = QStringLiteral(ZARNET_BINARY_DIR "/tools/zarnet/zarnet");
const QString Window = QStringLiteral(ZARNET_BINARY_DIR "/src/app/ZARController");
const QStringList Fast{"--tcp", "127.0.0.1:0", "--time-scale", "20"};

void WriteFile(const QString& path, const QByteArray& text, QFile::Permissions permissions = {}) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(text);
    file.close();
    if (permissions)
        file.setPermissions(permissions);
}

// A line of the traffic, which the controller keeps as a row.
bool IsTraffic(const QString& line) {
    return line.startsWith("RX ") || line.startsWith("TX ") || line.startsWith("!TX ");
}

// A server whose user "writer" owns the database zarnet and logs in with a password.
class HistoryOnAServer : public ::testing::Test {
protected:
    void SetUp() override {
        if (const QString missing = TPostgresServer::Missing(); !missing.isEmpty())
            GTEST_SKIP() << missing.toStdString();
        ASSERT_TRUE(Server.Start()) << Server.Log().toStdString();
        ASSERT_TRUE(Server.AddDatabaseOfOwner("zarnet", "writer", "writer-secret"))
            << Server.LastSqlError().toStdString();
        // PostgreSQL's own password file, for those that have no other way to the password.
        WriteFile(PasswordFile(),
                  QStringLiteral("127.0.0.1:%1:zarnet:writer:writer-secret\n").arg(Server.Port()).toUtf8(),
                  QFile::ReadOwner | QFile::WriteOwner);
    }

    // A network of the simulator's; its port.
    QString StartNetwork(TSimProcess& network, const char* seed) {
        return network.Start(Fast + QStringList{"--seed", seed}, R"(listening on 127\.0\.0\.1:(\d+))");
    }

    // The settings of a controller of the network `name` at `port`, its history on the server.
    QByteArray Settings(const QString& name, const QString& port) const {
        return QStringLiteral("[GENERAL]\nNETWORKNAME=%1\n[COMMUNICATION]\nTCPACTIVE=1\nIP=127.0.0.1\n"
                              "PORT=%2\nAUTOUPDATE=0\n[STATUS]\nAUTOID=1\nSAVENODES=0\n[HISTORY]\n"
                              "DRIVER=postgresql\nHOST=127.0.0.1\nPORT=%3\nUSER=writer\n")
            .arg(name, port)
            .arg(Server.Port())
            .toUtf8();
    }

    // No keyring answers, here or on a developer's desktop.
    static void WithoutKeyring(QProcessEnvironment& environment) {
        environment.insert("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/zarnet-test-bus");
        environment.remove("PGPASSWORD");
    }

    QString PasswordFile() const { return Dir.filePath("pgpass"); }
    QString Uri() const {
        return QStringLiteral("postgresql://writer@127.0.0.1:%1/zarnet").arg(Server.Port());
    }

    // None before the first controller has made the tables.
    qint64 ServerRows(const QString& network) {
        QString count;
        return Server.Sql("SELECT count(*) FROM telegrams WHERE network = '" + network + "'", "zarnet",
                          &count)
                   ? count.toLongLong()
                   : 0;
    }

    // The rows `zarnet history` lists as CSV, without the header.
    QStringList ListedRows(const QStringList& options) const {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("PGPASSFILE", PasswordFile());
        const TProcessRun run =
            RunProcess(Zarnet, QStringList{"history", Uri(), "--csv"} + options, environment);
        EXPECT_EQ(run.Status, 0) << run.Errors.toStdString();
        QStringList lines = run.Output.split("\r\n", Qt::SkipEmptyParts);
        EXPECT_THAT(lines.value(0).toStdString(), StartsWith("Time,Direction,Node"));
        return lines.mid(1);
    }

    QTemporaryDir Dir;
    TPostgresServer Server;
};

// The service, with its password as a systemd credential, beside the window as the program runs,
// with its password in PostgreSQL's password file (no keyring here): each writes its network's
// rows, and `zarnet history` tells them apart.
TEST_F(HistoryOnAServer, AServiceAndAWindowWriteOneDatabaseToldApartByNetwork) {
    TSimProcess serviceNetwork, demoNetwork;
    const QString servicePort = StartNetwork(serviceNetwork, "3");
    const QString demoPort = StartNetwork(demoNetwork, "4");
    ASSERT_FALSE(servicePort.isEmpty() || demoPort.isEmpty());

    ASSERT_TRUE(QDir(Dir.path()).mkpath("credentials"));
    WriteFile(Dir.filePath("credentials/history-password"), "writer-secret\n", QFile::ReadOwner);
    WriteFile(Dir.filePath("service.ini"), Settings("Service", servicePort));
    TConsoleProcess service;
    QProcessEnvironment serviceEnvironment = QProcessEnvironment::systemEnvironment();
    WithoutKeyring(serviceEnvironment);
    serviceEnvironment.insert("STATE_DIRECTORY", Dir.filePath("state"));
    serviceEnvironment.insert("CREDENTIALS_DIRECTORY", Dir.filePath("credentials"));
    serviceEnvironment.insert("PGPASSFILE", Dir.filePath("no-such-file"));
    service.Process.setProcessEnvironment(serviceEnvironment);
    ASSERT_FALSE(service
                     .Start("tools/zarnet/zarnet", {"serve", "--ini", Dir.filePath("service.ini")},
                            R"(^INFO (Connected) to )")
                     .isEmpty())
        << service.Console.join('\n').toStdString();

    ASSERT_TRUE(QDir(Dir.path()).mkpath("window"));
    WriteFile(Dir.filePath("window/ZARController.ini"), Settings("Demo", demoPort));
    QProcess window;
    QProcessEnvironment windowEnvironment = QProcessEnvironment::systemEnvironment();
    WithoutKeyring(windowEnvironment);
    windowEnvironment.insert("QT_QPA_PLATFORM", "offscreen");
    windowEnvironment.insert("PGPASSFILE", PasswordFile());
    window.setProcessEnvironment(windowEnvironment);
    window.setProcessChannelMode(QProcess::MergedChannels);
    window.setWorkingDirectory(Dir.filePath("window"));
    window.start(Window, {"--ini", Dir.filePath("window/ZARController.ini"), "--connect"});

    // Both networks present themselves, and both controllers' rows reach the server.
    QDeadlineTimer deadline(WaitMs);
    while ((ServerRows("Service") < 50 || ServerRows("Demo") < 50) && !deadline.hasExpired()) {
        service.Process.waitForReadyRead(100);
        service.ReadLines();
    }
    ASSERT_GE(ServerRows("Service"), 50) << service.Console.join('\n').toStdString();
    ASSERT_GE(ServerRows("Demo"), 50) << window.readAll().toStdString();

    ::kill(pid_t(window.processId()), SIGTERM);
    service.Process.terminate();
    ASSERT_TRUE(window.waitForFinished(WaitMs));
    ASSERT_TRUE(service.Process.waitForFinished(WaitMs));
    EXPECT_EQ(window.exitCode(), 0) << window.readAll().toStdString();
    EXPECT_EQ(service.Process.exitCode(), 0);
    service.ReadLines();
    EXPECT_EQ(service.Console.filter(QRegularExpression("^ERROR ")).join('\n').toStdString(), "");
    // Every line the service heard and sent is a row of its network.
    EXPECT_EQ(ServerRows("Service"),
              std::count_if(service.Console.begin(), service.Console.end(), IsTraffic));

    const QStringList demo = ListedRows({"--network", "Demo"});
    const QStringList serviceRows = ListedRows({"--network", "Service"});
    EXPECT_EQ(demo.size(), ServerRows("Demo"));
    EXPECT_EQ(serviceRows.size(), ServerRows("Service"));
    QStringList every = ListedRows({});
    QStringList both = demo + serviceRows;
    every.sort();
    both.sort();
    EXPECT_EQ(every.join('\n').toStdString(), both.join('\n').toStdString());
}

// The server goes away under a running window and comes back: each row the controller handed over
// meanwhile reaches it.
TEST_F(HistoryOnAServer, EveryRowOfATimeWithoutTheServerArrivesOnceItIsBack) {
    TSimProcess network;
    const QString port = StartNetwork(network, "5");
    ASSERT_FALSE(port.isEmpty()) << network.Console.join('\n').toStdString();
    WriteFile(Dir.filePath("ZARController.ini"), Settings("Demo", port));
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/zarnet-test-bus");
    qputenv("PGPASSFILE", PasswordFile().toLocal8Bit());
    auto window = std::make_unique<TfrmMain>(TProgramFiles::InOneFolder(Dir.path()));
    TController& controller = window->Parts().Controller;
    qint64 handedOver = 0;
    QStringList lines;
    QObject::connect(&controller, &TController::TelegramReceived, [&handedOver] { ++handedOver; });
    QObject::connect(&controller, &TController::TelegramSent, [&handedOver] { ++handedOver; });
    QObject::connect(&controller, &TController::LogLine,
                     [&lines](TLogSource, const std::string& category, const std::string& text) {
                         if (QString::fromStdString(text).startsWith("History "))
                             lines << QString::fromStdString(category + " " + text);
                     });
    Control<QAction>(*window, "tbConnect")->trigger();
    ASSERT_TRUE(RunUntil([&] { return ServerRows("Demo") > 0; }, WaitMs));

    Server.Stop();
    const QString away =
        QStringLiteral("^ERROR History server 127\\.0\\.0\\.1:%1 unreachable: .+ \\((\\d+) rows "
                       "waiting\\)$")
            .arg(Server.Port());
    ASSERT_TRUE(RunUntil([&] { return !lines.filter(QRegularExpression(away)).isEmpty(); }, WaitMs))
        << lines.join('\n').toStdString();
    const qint64 waiting = QRegularExpression(away)
                               .match(lines.filter(QRegularExpression(away)).front())
                               .captured(1)
                               .toLongLong();
    const qint64 wentAway = handedOver;
    // The network goes on talking while its rows wait.
    ASSERT_TRUE(RunUntil([&] { return handedOver >= wentAway + 100; }, WaitMs));
    const qint64 beforeBack = handedOver;
    ASSERT_TRUE(Server.Start()) << Server.Log().toStdString();

    const QRegularExpression back(R"(^INFO History server back: (\d+) rows written$)");
    ASSERT_TRUE(RunUntil([&] { return !lines.filter(back).isEmpty(); }, WaitMs))
        << lines.join('\n').toStdString();
    EXPECT_GE(back.match(lines.filter(back).front()).captured(1).toLongLong(),
              waiting + beforeBack - wentAway);
    window.reset(); // the store writes what it holds as it goes
    EXPECT_EQ(ServerRows("Demo"), handedOver);
    EXPECT_EQ(lines.size(), 2) << lines.join('\n').toStdString(); // no row dropped for the bound
    qunsetenv("PGPASSFILE");
}

} // namespace
