#pragma once

#include "uServerProcess.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <csignal>
#include <pwd.h>
#include <unistd.h>

// A real PostgreSQL server of Debian's package, made by initdb in a folder of its own and run on
// a free loopback port, its socket in that folder; stopped by its process id. Started again, it
// comes back on the same port with the same data. The server refuses to run as root: under root
// it runs as "nobody", which then owns the folder.
class TPostgresServer {
public:
    static constexpr int TimeoutMs = 30000;
    // The superuser, who logs in over the socket without a password.
    static constexpr const char* Admin = "postgres";

    // Why no server can run here, or "" when one can.
    static QString Missing() {
        if (Binaries().isEmpty())
            return QStringLiteral("PostgreSQL's programs are missing (Debian package postgresql)");
        if (::geteuid() == 0 && !::getpwnam("nobody"))
            return QStringLiteral("running as root, and there is no user \"nobody\" to run the server as");
        return {};
    }

    // Returns once the server takes connections; false when it does not come up.
    bool Start() {
        if (!Made && !Make())
            return false;
        return Server.Start([this] { ListenPort = FreeLoopbackPort(); }, [this] { return Launch(); });
    }
    // Stops the server by its process id (a fast shutdown, which ends the sessions) and waits
    // until it has gone.
    void Stop() { Server.Stop(); }

    quint16 Port() const { return ListenPort; }
    // Runs SQL as the superuser, in the database given; the rows' text in output.
    bool Sql(const QString& statements, const QString& database = QStringLiteral("postgres"),
             QString* output = nullptr) {
        QProcess psql;
        psql.start(Binaries() + "/psql",
                   {"-X", "-q", "-A", "-t", "-v", "ON_ERROR_STOP=1", "-h", Folder.path(), "-p",
                    QString::number(ListenPort), "-U", Admin, "-d", database, "-c", statements});
        const bool ran = psql.waitForFinished(TimeoutMs) && psql.exitStatus() == QProcess::NormalExit &&
                         psql.exitCode() == 0;
        if (output)
            *output = QString::fromLocal8Bit(psql.readAllStandardOutput()).trimmed();
        LastError = QString::fromLocal8Bit(psql.readAllStandardError());
        return ran;
    }
    // A new database, owned by a new user who logs in with the password.
    bool AddDatabaseOfOwner(const QString& database, const QString& owner, const QString& password) {
        return Sql("CREATE ROLE " + owner + " LOGIN PASSWORD '" + password + "'") &&
               Sql("CREATE DATABASE " + database + " OWNER " + owner);
    }
    QString LastSqlError() const { return LastError; }
    // What initdb and the server have said so far.
    QString Log() { return Server.Log(); }

private:
    // The newest version's programs.
    static QString Binaries() {
        QStringList versions =
            QDir(QStringLiteral("/usr/lib/postgresql")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        std::sort(versions.begin(), versions.end(),
                  [](const QString& a, const QString& b) { return a.toInt() > b.toInt(); });
        for (const QString& version : versions) {
            const QString bin = "/usr/lib/postgresql/" + version + "/bin";
            if (QFile::exists(bin + "/initdb") && QFile::exists(bin + "/postgres") &&
                QFile::exists(bin + "/psql"))
                return bin;
        }
        return {};
    }
    // The command line that runs a program as the server's user.
    static QStringList AsServerUser(const QString& program, const QStringList& arguments) {
        if (::geteuid() != 0)
            return QStringList{program} + arguments;
        const passwd* nobody = ::getpwnam("nobody");
        return QStringList{"setpriv",
                           "--reuid=" + QString::number(nobody->pw_uid),
                           "--regid=" + QString::number(nobody->pw_gid),
                           "--clear-groups",
                           "--",
                           program} +
               arguments;
    }

    QString DataFolder() const { return Folder.filePath(QStringLiteral("data")); }

    bool Make() {
        if (::geteuid() == 0) {
            const passwd* nobody = ::getpwnam("nobody");
            if (!nobody ||
                ::chown(QFile::encodeName(Folder.path()).constData(), nobody->pw_uid, nobody->pw_gid) != 0)
                return false;
        }
        QFile password(Folder.filePath(QStringLiteral("admin-password")));
        if (!password.open(QIODevice::WriteOnly))
            return false;
        password.write("admin\n");
        password.close();
        password.setPermissions(QFile::ReadOwner | QFile::ReadOther);
        QProcess initdb;
        initdb.setProcessChannelMode(QProcess::MergedChannels);
        const QStringList command = AsServerUser(
            Binaries() + "/initdb",
            {"-D", DataFolder(), "-U", Admin, "--pwfile=" + password.fileName(), "--auth-local=trust",
             "--auth-host=scram-sha-256", "-E", "UTF8", "--locale=C", "--no-sync"});
        initdb.start(command.first(), command.mid(1));
        const bool made = initdb.waitForFinished(TimeoutMs) && initdb.exitStatus() == QProcess::NormalExit &&
                          initdb.exitCode() == 0;
        Server.AddToLog(initdb.readAll());
        return Made = made;
    }

    bool Launch() {
        // A test's server need not survive a crash of the machine.
        const QStringList command =
            AsServerUser(Binaries() + "/postgres",
                         {"-D", DataFolder(), "-p", QString::number(ListenPort), "-k", Folder.path(), "-c",
                          "listen_addresses=127.0.0.1", "-c", "fsync=off", "-c", "full_page_writes=off", "-c",
                          "logging_collector=off", "-c", "max_connections=40"});
        return Server.Run(command.first(), command.mid(1), "database system is ready to accept connections");
    }

    QTemporaryDir Folder;
    TServerProcess Server{SIGINT, TimeoutMs};
    QString LastError;
    quint16 ListenPort = 0;
    bool Made = false;
};
