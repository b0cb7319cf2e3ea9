#pragma once

#include "uServerProcess.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <csignal>
#include <pwd.h>
#include <unistd.h>

// A real Mosquitto broker on a free loopback port, started from a configuration file written
// here and stopped by its process id. Started again, it comes back on the same port.
class TMosquittoBroker {
public:
    static constexpr int TimeoutMs = 10000;

    // From now on clients must log in; this one may. Call before Start.
    bool AddUser(const QString& user, const QString& password) {
        const QString tool = Find("mosquitto_passwd");
        QStringList arguments{"-b", PasswordFile(), user, password};
        if (!QFile::exists(PasswordFile()))
            arguments.prepend("-c");
        return !tool.isEmpty() && QProcess::execute(tool, arguments) == 0;
    }

    // From now on the port speaks TLS only, with a certificate for 127.0.0.1 signed by a
    // certificate authority of its own (CAFile). Call before Start.
    bool EnableTLS() {
        const QString tool = QStandardPaths::findExecutable("openssl");
        const auto file = [this](const char* name) { return Folder.filePath(name); };
        QFile extensions(file("server.ext"));
        if (tool.isEmpty() || !extensions.open(QIODevice::WriteOnly))
            return false;
        extensions.write("subjectAltName=IP:127.0.0.1\n");
        extensions.close();
        const QList<QStringList> steps = {
            {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", file("ca.key"), "-out", CAFile(),
             "-days", "2", "-subj", "/CN=Zarnet test authority"},
            {"req", "-newkey", "rsa:2048", "-nodes", "-keyout", file("server.key"), "-out",
             file("server.csr"), "-subj", "/CN=127.0.0.1"},
            {"x509", "-req", "-in", file("server.csr"), "-CA", CAFile(), "-CAkey", file("ca.key"),
             "-CAcreateserial", "-out", file("server.pem"), "-days", "2", "-extfile", extensions.fileName()}};
        for (const QStringList& step : steps) {
            QProcess openssl;
            openssl.start(tool, step);
            if (!openssl.waitForFinished(TimeoutMs) || openssl.exitCode() != 0)
                return false;
        }
        TLS = true;
        return true;
    }
    QString CAFile() const { return Folder.filePath("ca.pem"); }

    // Returns once the broker listens; false when it does not come up.
    bool Start() {
        return Server.Start(
            [this] {
                ListenPort = FreeLoopbackPort();
                CheckPort = FreeLoopbackPort();
            },
            [this] { return Launch(); });
    }
    // Stops the broker by its process id and waits until it has gone.
    void Stop() { Server.Stop(); }

    quint16 Port() const { return ListenPort; }
    qint64 ProcessId() const { return Server.ProcessId(); }
    // What the broker has said so far.
    QString Log() { return Server.Log(); }

private:
    static QString Find(const QString& name) {
        const QString found = QStandardPaths::findExecutable(name);
        return found.isEmpty() ? QStandardPaths::findExecutable(name, {"/usr/sbin", "/usr/local/sbin"})
                               : found;
    }
    static QByteArray UserName() {
        const passwd* user = ::getpwuid(::geteuid());
        return user ? QByteArray(user->pw_name) : QByteArray("mosquitto");
    }
    QString PasswordFile() const { return Folder.filePath("passwords"); }

    bool Launch() {
        QFile config(Folder.filePath("mosquitto.conf"));
        if (!config.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return false;
        // As the user that runs the test: started as root, it would drop to one that cannot read
        // the files here.
        QByteArray text = "user " + UserName() +
                          "\npersistence false\nlog_dest stderr\nlog_type error\nlog_type warning\n"
                          "log_type notice\nlog_type information\n";
        text += "listener " + QByteArray::number(CheckPort) + " 127.0.0.1\n";
        text += "listener " + QByteArray::number(ListenPort) + " 127.0.0.1\n";
        if (TLS)
            text += "cafile " + CAFile().toLocal8Bit() + "\ncertfile " +
                    Folder.filePath("server.pem").toLocal8Bit() + "\nkeyfile " +
                    Folder.filePath("server.key").toLocal8Bit() + "\n";
        text += QFile::exists(PasswordFile())
                    ? "allow_anonymous false\npassword_file " + PasswordFile().toLocal8Bit() + "\n"
                    : QByteArray("allow_anonymous true\n");
        config.write(text);
        config.close();
        if (!Server.Run(Find("mosquitto"), {"-c", config.fileName()}, " running"))
            return false;
        if (Answers())
            return true;
        Server.Stop(); // before the next attempt takes its process
        return false;
    }

    // The broker says it runs a moment before its loop does, and a stop in that moment would
    // be lost: its answer to a client is the sign that it serves. It answers on a plain port of
    // its own, which TLS leaves alone.
    bool Answers() const {
        static const QByteArray Connect = QByteArray::fromHex("100c00044d5154540402003c0000");
        QTcpSocket client;
        client.connectToHost(QHostAddress::LocalHost, CheckPort);
        if (!client.waitForConnected(TimeoutMs) || client.write(Connect) != Connect.size())
            return false;
        QByteArray answer;
        while (answer.size() < 2 && client.waitForReadyRead(TimeoutMs))
            answer += client.readAll();
        return answer.startsWith(char(0x20)); // CONNACK, accepted or not
    }

    QTemporaryDir Folder;
    TServerProcess Server{SIGTERM, TimeoutMs};
    quint16 ListenPort = 0;
    quint16 CheckPort = 0;
    bool TLS = false;
};
