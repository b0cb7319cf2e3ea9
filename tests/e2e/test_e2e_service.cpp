// A window that watches a network `zarnet serve` serves: attached to the service's relay with
// ANSWERREQUESTS=0, it shows the traffic and answers nothing, so each request is answered once.
// The test plays the gateway, so it sees every line the network gets.
#include "controller/uController.h"
#include "core/uZarnetCore.h"
#include "uConsoleProcess.h"
#include "uLoopbackPort.h"
#include "uRunUntil.h"
#include "uWindowControls.h"
#include "ui/uMain.h"

#include <QAction>
#include <QFile>
#include <QLabel>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

constexpr int WaitMs = 15000;

void WriteFile(const QString& path, const QByteArray& text) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
}

class AttachedWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(GatewayServer.listen(QHostAddress::LocalHost, 0));
        QObject::connect(&GatewayServer, &QTcpServer::newConnection, [this] {
            Gateway = GatewayServer.nextPendingConnection();
            QObject::connect(Gateway, &QTcpSocket::readyRead, [this] {
                while (Gateway->canReadLine())
                    Heard << QString::fromLatin1(Gateway->readLine()).trimmed();
            });
        });
    }
    ~AttachedWindowTest() override { Window.reset(); }

    // The service on the test's gateway, its relay on a free port; the port it listens on.
    QString StartService() {
        const quint16 relayPort = FreeLoopbackPort();
        WriteFile(Dir.filePath("service.ini"),
                  QStringLiteral("[COMMUNICATION]\nTCPACTIVE=1\nIP=127.0.0.1\nPORT=%1\n"
                                 "RELAYPORT=%2\nAUTOUPDATE=0\n")
                      .arg(GatewayServer.serverPort())
                      .arg(relayPort)
                      .toUtf8());
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("STATE_DIRECTORY", Dir.filePath("state"));
        Service.Process.setProcessEnvironment(environment);
        return Service.Start("tools/zarnet/zarnet",
                             {"serve", "--relay", "--ini", Dir.filePath("service.ini")},
                             R"(^INFO Listening on port (\d+)$)");
    }

    void OpenWindow(const QString& relayPort) {
        WriteFile(Dir.filePath("ZARController.ini"),
                  ("[COMMUNICATION]\nTCPACTIVE=1\nIP=127.0.0.1\nPORT=" + relayPort +
                   "\nANSWERREQUESTS=0\nAUTOUPDATE=0\n[STATUS]\nAUTOID=1\nAUTOFW=1\nSAVENODES=0\n[HISTORY]"
                   "\nENABLED=0\n")
                      .toUtf8());
        Window = std::make_unique<TfrmMain>(TProgramFiles::InOneFolder(Dir.path()));
        Control<QAction>(*Window, "tbConnect")->trigger();
    }

    QString StatusText() const { return Control<QLabel>(*Window, "sbPanel0")->text(); }
    qsizetype HeardCount(const QString& prefix) const {
        return std::count_if(Heard.begin(), Heard.end(),
                             [&](const QString& line) { return line.startsWith(prefix); });
    }

    QTemporaryDir Dir;
    QTcpServer GatewayServer;
    QTcpSocket* Gateway = nullptr;
    QStringList Heard; // what the network got, a line each
    TConsoleProcess Service;
    std::unique_ptr<TfrmMain> Window;
};

TEST_F(AttachedWindowTest, ATimeRequestIsAnsweredOnceAndTheWindowShowsItViewOnly) {
    const QString relayPort = StartService();
    ASSERT_FALSE(relayPort.isEmpty()) << Service.Console.join('\n').toStdString();
    OpenWindow(relayPort);
    const QString attached = "Connected to 127.0.0.1:" + relayPort + " (view only)";
    ASSERT_TRUE(RunUntil([&] { return Gateway && StatusText() == attached; }, WaitMs))
        << StatusText().toStdString();
    ASSERT_FALSE(Service.WaitForLine(R"(^INFO Incoming connection from (127\.0\.0\.1))").isEmpty());

    Gateway->write("6;255;3;0;1;\n");
    ASSERT_TRUE(RunUntil(
        [&] { return Window->Parts().Controller.Core().RxCount == 1 && HeardCount("6;255;3;0;1;") == 1; },
        WaitMs));
    // What the window sends goes the same way as any answer of its own would: once the network has
    // it, such an answer would have been there before it.
    Window->Parts().Controller.Core().RequestHeartbeat(Window->Parts().Controller.Core().FindNode(6));
    ASSERT_TRUE(RunUntil([&] { return HeardCount("6;0;3;0;18;") == 1; }, WaitMs))
        << Heard.join('|').toStdString();
    EXPECT_EQ(HeardCount("6;255;3;0;1;"), 1) << Heard.join('|').toStdString();
    EXPECT_EQ(Heard.size(), 2) << Heard.join('|').toStdString();
}

} // namespace
